#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QUuid>
#include <Qt>

#include "review_ui/kit/ShortcutRow.h"

class QKeyEvent;

namespace lanternfold {

class ReviewViewModel;

// The review actions the keyboard reaches.
enum class ReviewCommand {
    moveSelection,       // argument: offset (+1 or -1)
    toggleKeep,          // argument: photo index (0 to 8)
    keepAll,
    markAllForDeletion,
    setAside,
    deleteGroupNow,
    faceToFace,
    undo,
    closeOverlay,
};

// One key binding: the key code and the exact modifier set it needs (the keypad flag is never
// looked at), never the typed text, so layouts and Caps Lock do not change what a key does.
struct ReviewKeyBinding {
    ReviewCommand command;
    int key;
    Qt::KeyboardModifiers modifiers;
    int argument = 0;
    bool actsOnRepeat = true;  // false: a held key acts once, on its first press
};

// One entry of the registry: a line of the legend and the keys bound to it (none for the
// mouse gestures the legend also names).
struct ReviewKeyEntry {
    ShortcutRow row;
    QList<ReviewKeyBinding> bindings;
};

// What the review screen provides to the key map beyond the controller.
struct ReviewKeyTarget {
    // Closes the side-by-side comparison: clears faceToFaceGroupID, leaves the enlarged layout
    // and gives the keyboard focus back to the review content. When empty, the key map only
    // clears faceToFaceGroupID.
    std::function<void()> closeFaceToFace;
    // Shows the "Delete photos?" confirmation for this group. Called only when every removal
    // must be confirmed; when empty, D does nothing then (never a deletion unasked).
    std::function<void(QUuid)> confirmGroupDelete;
};

// The review screen's keyboard map: the one registry of its key actions, their legend texts and
// shortcuts, and the handler that turns a key press into a controller call. Main thread only.
class ReviewKeyMap {
public:
    ReviewKeyMap(ReviewViewModel& viewModel, ReviewKeyTarget target = {});

    // The registry, in legend order.
    static const QList<ReviewKeyEntry>& entries();
    // The legend's thirteen lines, in order.
    static QList<ShortcutRow> shortcutRows();
    // The binding a key press with these modifiers matches, if any.
    static std::optional<ReviewKeyBinding> match(int key, Qt::KeyboardModifiers modifiers);

    // Handles a key press of the review content; returns whether it was consumed. While the
    // side-by-side comparison is open every key is consumed, only Esc (close) and Ctrl+Z
    // (undo) act: the comparison's own keys (choice, zoom, and the arrows, Up and Down among
    // them) are offered to the comparison before they reach here.
    bool handle(const QKeyEvent& event);
    bool handle(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);

    // The comparison counts as open only while faceToFaceGroupID names a group under review:
    // a stale id must not swallow every key with nothing on screen.
    bool isOverlayOpen() const;
    // Whether the command would act now (for menus and buttons that show the same actions).
    bool isEnabled(ReviewCommand command, int argument = 0) const;
    // The undo window is open: the controller offers undo and its expiry still lies ahead on
    // the controller's clock (the timer that closes it may not have run yet).
    bool isUndoWindowOpen() const;

private:
    // The index of the selected group in groups(), or -1.
    qsizetype selectedIndex() const;
    bool perform(const ReviewKeyBinding& binding, bool autoRepeat);
    void deleteSelectedGroupNow();
    void closeOverlay();

    ReviewViewModel& viewModel_;
    ReviewKeyTarget target_;
};

}  // namespace lanternfold
