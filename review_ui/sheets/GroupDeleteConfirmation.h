#pragma once

#include <optional>

#include <QMessageBox>
#include <QUuid>

class QAbstractButton;
class QPushButton;

namespace lanternfold {

class ReviewViewModel;

// The window-modal "Delete photos?" dialog the D key raises when every removal must be
// confirmed. It holds the group waiting for confirmation (the review screen's pending delete
// group): present() sets it and shows the dialog; Delete starts deleteGroupNow for it and clears
// it at once without waiting; Cancel, Esc and any other close clear it.
class GroupDeleteConfirmation : public QMessageBox {
    Q_OBJECT

public:
    explicit GroupDeleteConfirmation(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // Shows the dialog for this group (texts built for it now); a null id only clears.
    void present(const QUuid& groupID);
    std::optional<QUuid> pendingDeleteGroupID() const { return pendingDeleteGroupID_; }

    // "Delete %lld Photos" with the number of photos marked in the first group with this id
    // under review, 0 when none has it.
    QString deleteButtonTitle(const QUuid& groupID) const;
    QString messageText() const;

    // Starts deleteGroupNow for the pending group and closes; Cancel only clears and closes.
    void confirm();
    void cancel();

Q_SIGNALS:
    void pendingDeleteGroupIDChanged();

private:
    void setPending(std::optional<QUuid> groupID);

    ReviewViewModel& viewModel_;
    std::optional<QUuid> pendingDeleteGroupID_;
    QPushButton* deleteButton_;
    QAbstractButton* closingButton_ = nullptr;
};

}  // namespace lanternfold
