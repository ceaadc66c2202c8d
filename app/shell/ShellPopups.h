#pragma once

#include <QObject>

class QMessageBox;

namespace lanternfold {

// The application's tool tips and message boxes, shaped as they show: a long plain tool tip
// wraps at a readable width instead of running across the screen, and a message box shows its
// title once, as a bold heading above the body, at a width that suits its text.
class ShellPopups : public QObject {
public:
    explicit ShellPopups(QObject* parent = nullptr);

    // Heading, body width and window title of one box (done for every box as it shows).
    static void shape(QMessageBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lanternfold
