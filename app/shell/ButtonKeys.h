#pragma once

#include <QObject>

class QAbstractButton;
class QKeyEvent;

namespace lanternfold {

// Return and keypad Enter press the push or tool button that has the keyboard focus, in every
// window of the application, as Space does: a button reached with Tab acts on either key, ahead
// of any shortcut or default button bound to Return. Check boxes and radio buttons keep theirs.
class ButtonKeys : public QObject {
public:
    explicit ButtonKeys(QObject* parent = nullptr);

    // The button that a Return or Enter press delivered to receiver presses, or null.
    static QAbstractButton* pressedButton(QObject* receiver, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lanternfold
