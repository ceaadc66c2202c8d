#pragma once

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <QCoroTask>

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lanternfold {

class ReviewViewModel;

// The window-modal sheet listing the set-aside groups (one SetAsideRow each, with a footer on
// what deleting them does), or "Nothing set aside". Every action is a controller call; the
// sheet closes itself on Close, after Restore All, and after bringing back or deleting when no
// set-aside group is left. It follows the controller's set-aside list while open.
class SetAsideView : public QDialog {
    Q_OBJECT

public:
    explicit SetAsideView(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // Photos marked for deletion (M) and kept photos (N) over the set-aside groups.
    qint64 totalToDelete() const;
    qint64 totalKept() const;
    // "Deleting these keeps N photo(s) and removes M. They go to the Trash." for a folder, else
    // "... They go to Recently Deleted and stay recoverable for 30 days."
    static QString footerText(qint64 kept, qint64 toDelete, bool folderUnderReview);

    void bringBack(QUuid groupID);
    void restoreAll();
    // The Delete button: asks first when confirmBeforeDelete is on, else starts deleteAll.
    void deleteTapped();
    // Removes the marked photos of every set-aside group, then closes when none is left.
    QCoro::Task<> deleteAll();

    // The delete confirmation while it is shown.
    QMessageBox* deleteConfirmationForTests() const { return deleteConfirm_; }

private:
    void rebuild();
    void openDeleteConfirmation();

    ReviewViewModel& viewModel_;
    QPushButton* restoreAllButton_;
    QPushButton* deleteButton_;
    QStackedWidget* pages_;
    QWidget* listPage_;
    QVBoxLayout* rowsLayout_;
    QLabel* footer_;
    QPointer<QMessageBox> deleteConfirm_;
};

}  // namespace lanternfold
