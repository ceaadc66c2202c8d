#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace lanternfold::test {

QString screenshotFolder() {
    QString dir = qEnvironmentVariable("FERNWICK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

bool saveScreenshot(QWidget* widget, const QString& name, QWidget* over) {
    // A change of size travels up one layout per pass of the event loop.
    for (int pass = 0; pass < 6; ++pass)
        QApplication::processEvents();
    QPixmap picture = widget->grab();
    if (over) {
        const QPixmap dialog = over->grab();
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 40));
        const QPoint at((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 3);
        painter.drawPixmap(at, dialog);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(QRect(at, dialog.size()).adjusted(0, 0, -1, -1));
    }
    // Parallel test processes may save the same picture: each one replaces the file whole.
    QSaveFile file(QDir(screenshotFolder()).filePath(name + QStringLiteral(".png")));
    return file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
}

}  // namespace lanternfold::test
