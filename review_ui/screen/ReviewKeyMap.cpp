/*
 * Turns key presses into calls on the view model, driven by one static table that also supplies
 * the rows of the shortcut legend. A press goes from handle() to match(), which finds its binding,
 * and on to perform(), which asks isEnabled() before it acts. The map keeps no state of its own
 * between presses: selection, open comparison and undo window are read from the model each time.
 * The returned bool says whether the key was consumed, which is not the same as whether anything
 * happened.
 */
#include "review_ui/screen/ReviewKeyMap.h"

#include <QKeyEvent>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

namespace {

ReviewKeyBinding bind(ReviewCommand command, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      int argument = 0, bool actsOnRepeat = true) {
    return ReviewKeyBinding{command, key, modifiers, argument, actsOnRepeat};
}

// Key n carries the zero-based photo index n - 1, so 1 gives 0 and 9 gives 8. The sum with
// Qt::Key_0 works because Qt numbers its digit keys consecutively.
QList<ReviewKeyBinding> digitBindings() {
    QList<ReviewKeyBinding> bindings;
    for (int n = 1; n <= 9; ++n)
        bindings.append(bind(ReviewCommand::toggleKeep, Qt::Key_0 + n, Qt::NoModifier, n - 1));
    return bindings;
}

// What a key press returns when its command has nothing to act on: the digits, Ctrl+Z and Esc
// let the key go on; the others consume it.
bool handledWithoutTarget(ReviewCommand command) {
    switch (command) {
    case ReviewCommand::toggleKeep:
    case ReviewCommand::undo:
    case ReviewCommand::closeOverlay:
        return false;
    default:
        return true;
    }
}

}  // namespace

// The view model is held by reference and must outlive the map.
ReviewKeyMap::ReviewKeyMap(ReviewViewModel& viewModel, ReviewKeyTarget target)
    : viewModel_(viewModel), target_(std::move(target)) {}

const QList<ReviewKeyEntry>& ReviewKeyMap::entries() {
    using C = ReviewCommand;
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. match() takes the first hit, so a key and modifier pair entered twice would
    // only ever reach its first command.
    static const QList<ReviewKeyEntry> table = {
        {{QStringLiteral("Next / previous group"), QStringLiteral("J / K  or  \u2193 / \u2191")},
         {bind(C::moveSelection, Qt::Key_J, Qt::NoModifier, +1), bind(C::moveSelection, Qt::Key_Down, Qt::NoModifier, +1),
          bind(C::moveSelection, Qt::Key_K, Qt::NoModifier, -1), bind(C::moveSelection, Qt::Key_Up, Qt::NoModifier, -1)}},
        {{QStringLiteral("Keep photo 1\u20139"), QStringLiteral("1 \u2013 9")}, digitBindings()},
        {{QStringLiteral("Keep one (the rest are removed)"), QStringLiteral("Ctrl-click")}, {}},
        {{QStringLiteral("Keep several"), QStringLiteral("Click")}, {}},
        {{QStringLiteral("Keep all in group"), QStringLiteral("Shift+K")}, {bind(C::keepAll, Qt::Key_K, Qt::ShiftModifier)}},
        {{QStringLiteral("Delete all in group"), QStringLiteral("Shift+D")},
         {bind(C::markAllForDeletion, Qt::Key_D, Qt::ShiftModifier)}},
        {{QStringLiteral("Archive (set aside) group"), QStringLiteral("Return")},
         {bind(C::setAside, Qt::Key_Return), bind(C::setAside, Qt::Key_Enter)}},
        // A held D deletes the selected group once, not every group the selection moves on to.
        {{QStringLiteral("Delete selected group now"), QStringLiteral("D")},
         {bind(C::deleteGroupNow, Qt::Key_D, Qt::NoModifier, 0, false)}},
        {{QStringLiteral("Side-by-side compare"), QStringLiteral("F")}, {bind(C::faceToFace, Qt::Key_F)}},
        {{QStringLiteral("Full-size view"), QStringLiteral("Double-click")}, {}},
        // Keys of the viewers themselves: the full-size view zooms by the plain wheel as well.
        {{QStringLiteral("Zoom in / out, fit, 100 %"), QStringLiteral("+ \u2212 0 1, Ctrl+scroll")}, {}},
        {{QStringLiteral("Undo last delete"), QStringLiteral("Ctrl+Z")}, {bind(C::undo, Qt::Key_Z, Qt::ControlModifier)}},
        {{QStringLiteral("Close overlay"), QStringLiteral("Esc")}, {bind(C::closeOverlay, Qt::Key_Escape)}},
    };
    return table;
}

QList<ShortcutRow> ReviewKeyMap::shortcutRows() {
    QList<ShortcutRow> rows;
    for (const ReviewKeyEntry& entry : entries())
        rows.append(entry.row);
    return rows;
}

std::optional<ReviewKeyBinding> ReviewKeyMap::match(int key, Qt::KeyboardModifiers modifiers) {
    // Keypad keys carry this flag, and the comparison below is exact: without clearing it, Enter
    // or a digit on the keypad would match nothing. The other modifiers must agree fully, so K and
    // Shift+K stay apart and Ctrl+Shift+Z is not undo.
    modifiers &= ~Qt::KeypadModifier;
    for (const ReviewKeyEntry& entry : entries())
        for (const ReviewKeyBinding& binding : entry.bindings)
            if (binding.key == key && binding.modifiers == modifiers)
                return binding;
    return std::nullopt;
}

bool ReviewKeyMap::handle(const QKeyEvent& event) {
    return handle(event.key(), event.modifiers(), event.isAutoRepeat());
}

bool ReviewKeyMap::handle(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    const std::optional<ReviewKeyBinding> binding = match(key, modifiers);
    if (isOverlayOpen()) {
        // The comparison owns the keyboard: only closing it and undo act.
        if (binding && (binding->command == ReviewCommand::closeOverlay || binding->command == ReviewCommand::undo))
            perform(*binding, autoRepeat);
        // The result of perform() is dropped on purpose of this rule: even an undo with nothing to
        // undo is consumed here, although the same press is let go when no comparison is open.
        return true;
    }
    return binding ? perform(*binding, autoRepeat) : false;
}

bool ReviewKeyMap::isOverlayOpen() const {
    const QUuid id = viewModel_.faceToFaceGroupID();
    if (id.isNull())
        return false;
    for (const PhotoGroup& group : viewModel_.groups())
        if (group.id == id)
            return true;
    return false;
}

bool ReviewKeyMap::isUndoWindowOpen() const {
    const QDateTime expiresAt = viewModel_.undoBannerExpiresAt();
    // The expiry itself is already outside the window: with an expiry of 12:00:10, undo works at
    // 12:00:09 and no longer at 12:00:10. An invalid expiry counts as closed.
    return viewModel_.isUndoAvailable() && expiresAt.isValid() && viewModel_.clock().now() < expiresAt;
}

// Gives -1 both when nothing is selected and when the selected id is no longer in the list, so
// callers must test for it before they index groups().
qsizetype ReviewKeyMap::selectedIndex() const {
    const QUuid id = viewModel_.selectedGroupID();
    if (id.isNull())
        return -1;
    const QList<PhotoGroup>& groups = viewModel_.groups();
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (groups[i].id == id)
            return i;
    return -1;
}

// The order of the checks matters. Undo and closing are answered first because they must work
// while the comparison is open; the check after them then switches off every other command.
bool ReviewKeyMap::isEnabled(ReviewCommand command, int argument) const {
    if (command == ReviewCommand::undo)
        return isUndoWindowOpen();
    if (command == ReviewCommand::closeOverlay)
        return isOverlayOpen();
    if (isOverlayOpen())
        return false;
    const qsizetype index = selectedIndex();
    switch (command) {
    case ReviewCommand::moveSelection:
        return true;  // the controller keeps the selection at either end
    case ReviewCommand::keepAll:
    case ReviewCommand::markAllForDeletion:
        return !viewModel_.selectedGroupID().isNull();
    case ReviewCommand::setAside:
        return index >= 0;
    case ReviewCommand::toggleKeep:
        // In a group of 3 photos the keys 1 to 3 pass as 0 to 2. Key 4 arrives as 3 and fails, and
        // perform() then lets the press go on.
        return index >= 0 && argument >= 0 && argument < viewModel_.groups()[index].items.size();
    case ReviewCommand::faceToFace:
        return index >= 0 && viewModel_.groups()[index].items.size() >= 2;
    case ReviewCommand::deleteGroupNow:
        // The index is tested first, so groups() is never read at -1. A group with nothing to
        // delete leaves D without effect, though the press is still consumed.
        return index >= 0 && !viewModel_.groups()[index].itemsToDelete().isEmpty();
    default:
        return false;
    }
}

// Repeats are sorted out before anything else: a held D is consumed without acting, whether or not
// the command is enabled at that moment.
bool ReviewKeyMap::perform(const ReviewKeyBinding& binding, bool autoRepeat) {
    if (autoRepeat && !binding.actsOnRepeat)
        return true;
    if (!isEnabled(binding.command, binding.argument))
        return handledWithoutTarget(binding.command);
    const QUuid selected = viewModel_.selectedGroupID();
    switch (binding.command) {
    case ReviewCommand::moveSelection:
        viewModel_.moveSelection(binding.argument);
        break;
    case ReviewCommand::toggleKeep:
        viewModel_.toggleKeep(selected, binding.argument);
        break;
    case ReviewCommand::keepAll:
        viewModel_.keepAll(selected);
        break;
    case ReviewCommand::markAllForDeletion:
        viewModel_.markAllForDeletion(selected);
        break;
    case ReviewCommand::setAside:
        viewModel_.setAside(selected);
        break;
    case ReviewCommand::deleteGroupNow:
        deleteSelectedGroupNow();
        break;
    case ReviewCommand::faceToFace:
        viewModel_.setFaceToFaceGroupID(selected);
        break;
    case ReviewCommand::undo: {
        auto undo = viewModel_.undoLastDelete();  // runs to its end without being awaited
        break;
    }
    case ReviewCommand::closeOverlay:
        closeOverlay();
        break;
    }
    return true;
}

// The setting is read at each press, so a change applies to the next D. With confirmation on, this
// only passes the group's id to the callback and returns; no deletion starts here.
void ReviewKeyMap::deleteSelectedGroupNow() {
    const QUuid selected = viewModel_.selectedGroupID();
    if (AppSettings::confirmBeforeDelete()) {
        if (target_.confirmGroupDelete)
            target_.confirmGroupDelete(selected);
        return;
    }
    auto deletion = viewModel_.deleteGroupNow(selected);  // runs to its end without being awaited
}

void ReviewKeyMap::closeOverlay() {
    // Calling an empty std::function throws, hence the test. The id is cleared below in either
    // case, so the comparison ends in the model whatever the callback did.
    if (target_.closeFaceToFace)
        target_.closeFaceToFace();
    viewModel_.setFaceToFaceGroupID({});
}

}  // namespace lanternfold
