/*
 * Turns the way a message box closes into one decision about the pending group. present() records
 * the group and opens the box without blocking; the clicked button is remembered, and the finished
 * handler then calls confirm() or cancel(). Both can also be called directly on an open box,
 * because each clears the pending group before it closes anything.
 */
#include "review_ui/sheets/GroupDeleteConfirmation.h"

#include <QPushButton>

#include "review/model/ReviewViewModel.h"
#include "review_ui/sheets/DeleteGate.h"

namespace lanternfold {

GroupDeleteConfirmation::GroupDeleteConfirmation(ReviewViewModel& viewModel, QWidget* parent)
    : QMessageBox(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("groupDeleteConfirmation"));
    deleteButton_ = DeleteGate::setUpDeleteQuestion(this, QStringLiteral("Delete photos?"), QString(), 0);
    // QMessageBox closes itself before a button's own clicked handlers would run, so the
    // decision is taken from the button that closed it.
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) { closingButton_ = button; });
    connect(this, &QDialog::finished, this, [this] {
        if (closingButton_ == deleteButton_)
            confirm();
        else
            cancel();
    });
}

void GroupDeleteConfirmation::present(const QUuid& groupID) {
    if (groupID.isNull()) {
        setPending(std::nullopt);
        if (isVisible())
            done(QMessageBox::Cancel);
        return;
    }
    // A close without a button click, such as done() from code, has to count as a cancel; a Delete
    // remembered from an earlier showing would confirm this group instead.
    closingButton_ = nullptr;
    setPending(groupID);
    deleteButton_->setText(deleteButtonTitle(groupID));
    setInformativeText(messageText());
    if (!isVisible())
        open();
}

QString GroupDeleteConfirmation::deleteButtonTitle(const QUuid& groupID) const {
    for (const PhotoGroup& group : viewModel_.groups())
        if (group.id == groupID)
            return DeleteGate::deletePhotosLabel(group.itemsToDelete().size());
    return DeleteGate::deletePhotosLabel(0);
}

QString GroupDeleteConfirmation::messageText() const {
    return DeleteGate::recoverableMessage(viewModel_.isFolderScan());
}

void GroupDeleteConfirmation::confirm() {
    // Copied, because setPending() empties the field before the deletion needs the id.
    const std::optional<QUuid> groupID = pendingDeleteGroupID_;
    // Cleared first: the deletion starts with nothing pending any more.
    setPending(std::nullopt);
    // Already hidden when the finished handler led here. After a direct call, done() emits
    // finished, which runs cancel() and finds nothing pending.
    if (isVisible())
        done(QMessageBox::Cancel);
    if (groupID)
        auto deletion = viewModel_.deleteGroupNow(*groupID);  // runs to its end without being awaited
}

void GroupDeleteConfirmation::cancel() {
    setPending(std::nullopt);
    if (isVisible())
        done(QMessageBox::Cancel);
}

void GroupDeleteConfirmation::setPending(std::optional<QUuid> groupID) {
    if (pendingDeleteGroupID_ == groupID)
        return;
    pendingDeleteGroupID_ = groupID;
    Q_EMIT pendingDeleteGroupIDChanged();
}

}  // namespace lanternfold
