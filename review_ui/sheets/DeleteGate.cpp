/*
 * Decides what a tap on delete leads to and holds the wording shared by the delete questions.
 * deleteTapped first asks the view model whether removal is refused at present; if not, the two
 * settings pick the confirmation sheet, the one-time alert or removal at once. The alert records
 * itself as seen only when its delete button is clicked, so later taps can skip it.
 */
#include "review_ui/sheets/DeleteGate.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

namespace {
// Shared by the reader and the writer below, so both use the same settings entry.
const QString hasSeenDeleteInfoKey = QStringLiteral("hasSeenDeleteInfo");
}

// Confirming each time outranks the seen flag: (true, true) still gives confirmSheet. With it off,
// (false, false) gives the alert and (false, true) deletes at once.
DeleteGate::Step DeleteGate::step(bool confirmBeforeDelete, bool hasSeenDeleteInfo) {
    if (confirmBeforeDelete)
        return Step::confirmSheet;
    return hasSeenDeleteInfo ? Step::deleteNow : Step::deleteInfoAlert;
}

DeleteGate::Step DeleteGate::currentStep() { return step(AppSettings::confirmBeforeDelete(), hasSeenDeleteInfo()); }

void DeleteGate::deleteTapped(ReviewViewModel& viewModel, QWidget* parent) {
    // Checked before the step is chosen, so a refusal stops all three paths and neither shows the
    // one-time alert nor marks it as seen.
    if (const std::optional<QString> refusal = viewModel.removalRefusal()) {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Nothing can be deleted now"),
                                      QStringLiteral("Nothing can be deleted now"), QMessageBox::Ok, parent);
        alert->setObjectName(QStringLiteral("removalRefusedAlert"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setInformativeText(*refusal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
        return;
    }
    switch (currentStep()) {
    case Step::confirmSheet:
        // Only raises the flag; the sheet is opened by whoever listens for the change, as
        // ConfirmDeleteSheet::presentWhenRequested does.
        viewModel.setShowConfirmDelete(true);
        break;
    case Step::deleteInfoAlert:
        openDeleteInfoAlert(viewModel, parent);
        break;
    case Step::deleteNow: {
        auto deletion = viewModel.deleteMarked();  // runs to its end without being awaited
        break;
    }
    }
}

QString DeleteGate::deletePhotosLabel(qint64 count) {
    return QStringLiteral("Delete %1 Photos").arg(count);
}

QString DeleteGate::deleteInfoTitle() { return QStringLiteral("Delete is immediate"); }

QString DeleteGate::deleteInfoMessage(bool folderUnderReview) {
    return folderUnderReview
               ? QStringLiteral("Marked photos are removed right away \u2014 they go to the Trash. You can turn on a "
                                "confirmation each time in Settings.")
               : QStringLiteral("Marked photos are removed right away \u2014 they go to Recently Deleted in your library and "
                                "stay recoverable for 30 days. You can turn on a confirmation each time in Settings.");
}

QString DeleteGate::recoverableMessage(bool folderUnderReview) {
    return folderUnderReview ? QStringLiteral("They go to the Trash.")
                             : QStringLiteral("They go to Recently Deleted in your library and stay recoverable for 30 days.");
}

QString DeleteGate::deleteNowToolTip(bool folderUnderReview) {
    return folderUnderReview
               ? QStringLiteral("Delete this group's extra photos now \u2014 they go to the Trash")
               : QStringLiteral("Delete this group's extra photos now \u2014 they go to Recently Deleted (recoverable 30 days)");
}

// Returns without waiting for an answer. The alert deletes itself on close, so a caller that keeps
// the pointer needs a guarded one such as QPointer.
QMessageBox* DeleteGate::openDeleteInfoAlert(ReviewViewModel& viewModel, QWidget* parent) {
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("deleteInfoAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* deleteButton = setUpDeleteQuestion(alert, deleteInfoTitle(), deleteInfoMessage(viewModel.isFolderScan()),
                                                    viewModel.markedForDeletionCount());
    QObject::connect(deleteButton, &QPushButton::clicked, &viewModel, [&viewModel] {
        // Set only on this click: after Cancel the flag stays as it was and the next tap asks
        // again.
        markDeleteInfoSeen();
        auto deletion = viewModel.deleteMarked();  // runs to its end without being awaited
    });
    alert->open();
    return alert;
}

// Prepares the box but neither opens it nor connects the delete button; the caller does both with
// the returned button, which the box owns.
QPushButton* DeleteGate::setUpDeleteQuestion(QMessageBox* box, const QString& title, const QString& message,
                                             qint64 count) {
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    // The title is repeated as the main text because macOS shows no window title on a message box.
    box->setText(title);
    box->setInformativeText(message);
    QPushButton* deleteButton = box->addButton(deletePhotosLabel(count), QMessageBox::DestructiveRole);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    QPushButton* cancelButton = box->addButton(QMessageBox::Cancel);
    cancelButton->setText(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Cancel is both the default and the escape button, so a stray Return or Esc removes nothing.
    box->setDefaultButton(cancelButton);
    box->setEscapeButton(cancelButton);
    return deleteButton;
}

bool DeleteGate::hasSeenDeleteInfo() { return appDefaults().boolValue(hasSeenDeleteInfoKey); }

// Nothing in this class sets the flag back to false, so once stored it rules out the alert step.
void DeleteGate::markDeleteInfoSeen() { appDefaults().set(hasSeenDeleteInfoKey, true); }

}  // namespace lanternfold
