#pragma once

class QFileDialog;

namespace lanternfold {

// Opens dialog as the desktop's own file dialog: the XDG desktop portal's, or the desktop's
// through its platform theme; where the platform offers none, Qt's built-in dialog, whose detail
// view then shows the size, type and date columns whole and gives the name the room left.
void openFileDialog(QFileDialog* dialog);

}  // namespace lanternfold
