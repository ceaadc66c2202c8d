#pragma once

#include <QObject>

class QWidget;

namespace lanternfold {

// Keeps the mouse wheel from changing a value control (slider, spin box, combo box) of a
// scrolled form that the user has not focused: over such a control the wheel scrolls the form
// instead, and it no longer gives the control the focus. A control with the focus takes the
// wheel as usual.
class WheelNeedsFocus : public QObject {
public:
    // Guards every value control inside form, now; controls added later are not guarded.
    static void guardValueControls(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelNeedsFocus(QObject* parent) : QObject(parent) {}
};

}  // namespace lanternfold
