#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace lanternfold {

// Puts a visible ring around the control that has the keyboard focus once the user moves the
// focus with the keyboard (Tab, Shift-Tab, a shortcut), and takes it away at the next click.
// A widget with the property "focusRing" set to false never gets one (the review surface, whose
// keys work without a ring).
class FocusRing : public QObject {
public:
    explicit FocusRing(QObject* parent = nullptr);

    // The control the ring is around now, or none.
    QWidget* ringedWidget() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focus);

    bool keyboardMode_ = false;
    QPointer<QFocusFrame> frame_;
};

}  // namespace lanternfold
