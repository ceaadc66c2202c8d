#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace lanternfold {

// Puts a visible ring around the control that has the keyboard focus once the user moves the
// focus with the keyboard (Tab, Shift-Tab, a shortcut), and takes it away at the next click.
// A value control (slider, spin box, combo box) focused by a click shows it too, since the
// wheel then changes it. A widget with the property "focusRing" set to false never gets one.
// A widget whose "focusRingAround" property names another widget is ringed around that one
// (the review, around the group its keys act on); one whose "focusRingRect" property holds a
// rectangle is ringed around that part of itself (a control drawn in a corner of its click
// area). The ring lies in the nearest parent that holds it whole, so a control at the edge of
// its own parent is ringed on every side; it follows the control as it moves, and goes with it.
class FocusRing : public QObject {
    Q_OBJECT

public:
    explicit FocusRing(QObject* parent = nullptr);

    // The control the ring is around now, or none.
    QWidget* ringedWidgetForTests() const;
    // The widget that draws the ring, while one is shown.
    QWidget* ringFrameForTests() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focus);
    void place();

    bool keyboardMode_ = false;
    QPointer<QWidget> target_;
    QPointer<QWidget> frame_;
};

}  // namespace lanternfold
