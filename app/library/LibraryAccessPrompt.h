#pragma once

#include <QPointer>
#include <QWidget>

namespace lanternfold {

// The question the library asks while this application's access is not yet determined: a
// window-modal alert over the main window with "Allow Full Access" and "Don't Allow". Limited
// access is chosen later in the "Photo Library Access" window.
class LibraryAccessPrompt {
public:
    // Installs the prompt as the library's prompter, shown over window (or over the dialog
    // that is modal at that moment). Requests made after window is gone stay undetermined.
    static void install(QWidget* window);
    static void uninstall();
};

}  // namespace lanternfold
