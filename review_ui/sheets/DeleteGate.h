#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace lanternfold {

class ReviewViewModel;

// The toolbar's way into removing every marked photo, and the texts of the review screen's
// delete confirmations.
class DeleteGate {
public:
    // What the toolbar's Delete button does; exactly one of the three.
    enum class Step {
        confirmSheet,     // ask with ConfirmDeleteSheet (showConfirmDelete)
        deleteInfoAlert,  // the one-time alert "Delete is immediate"
        deleteNow,        // deleteMarked at once
    };

    // The confirmation setting comes first: with it on the one-time alert never shows.
    static Step step(bool confirmBeforeDelete, bool hasSeenDeleteInfo);
    // The step for the settings as they are now.
    static Step currentStep();

    // The toolbar action: takes the current step. The alert is opened window-modal over parent.
    // While the controller refuses removals, an alert says why instead and nothing else happens.
    static void deleteTapped(ReviewViewModel& viewModel, QWidget* parent);

    // "Delete %lld Photos": the word stays "Photos" for every count.
    static QString deletePhotosLabel(qint64 count);

    static QString deleteInfoTitle();
    // The one-time alert's message, by the kind of source under review.
    static QString deleteInfoMessage(bool folderUnderReview);
    // The message of the group and set-aside confirmations, by the kind of source. The Trash
    // keeps files until it is emptied; only Recently Deleted keeps them for 30 days.
    static QString recoverableMessage(bool folderUnderReview);
    // The tool tip of the group detail's Delete button, by the kind of source.
    static QString deleteNowToolTip(bool folderUnderReview);

    // Opens the alert "Delete is immediate" (window-modal, open()); its Delete button stores
    // hasSeenDeleteInfo and starts deleteMarked, Cancel only closes it. The alert deletes
    // itself when closed.
    static QMessageBox* openDeleteInfoAlert(ReviewViewModel& viewModel, QWidget* parent);

    // Makes box a window-modal warning whose buttons are a destructive "Delete %lld Photos"
    // (object name "deleteButton", returned) and "Cancel" ("cancelButton", the default and the
    // Esc button, so Return alone never deletes).
    static QPushButton* setUpDeleteQuestion(QMessageBox* box, const QString& title, const QString& message,
                                            qint64 count);

    static bool hasSeenDeleteInfo();
    static void markDeleteInfoSeen();
};

}  // namespace lanternfold
