#pragma once

#include <QString>

class QWidget;

namespace lanternfold::test {

// The folder screenshots go to: $FERNWICK_SCREENSHOT_DIR when set, else screenshots/ beside
// the test program. Made when missing.
QString screenshotFolder();

// Saves a picture of widget as <screenshotFolder()>/<name>.png once pending layouts have
// settled; with over, that dialog is drawn centred on it (offscreen nothing places dialogs).
// False when the picture could not be written.
bool saveScreenshot(QWidget* widget, const QString& name, QWidget* over = nullptr);

}  // namespace lanternfold::test
