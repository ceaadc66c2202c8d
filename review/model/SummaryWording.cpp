#include "review/model/SummaryWording.h"

namespace lanternfold {

SummaryWording SummaryWording::forMode(bool holdForReview, bool isFolderScan) {
    if (!holdForReview) {
        SummaryWording words{QStringLiteral("All done!"),
                             QStringLiteral("Your library is cleaner now."),
                             QStringLiteral("trash.fill"),
                             QStringLiteral("Photos deleted"),
                             false,
                             QStringLiteral("Space freed"),
                             {}};
        words.recoveryNote =
            isFolderScan ? QStringLiteral("Deleted photos are in the **Trash**.")
                         : QStringLiteral("Deleted photos are in **Recently Deleted** and can be recovered for 30 days.");
        return words;
    }
    if (!isFolderScan)
        return {QStringLiteral("Staged for review!"),
                QStringLiteral("Photos are in your library under \"Lanternfold Review\"."),
                QStringLiteral("tray.full"),
                QStringLiteral("Photos staged"),
                false,
                QStringLiteral("Estimated space to free"),
                QStringLiteral("Open your library to audit the staged album; remove from there when you're ready.")};
    return {QStringLiteral("Left in place"),
            QStringLiteral("Folder images were left where they are. Nothing was deleted."),
            QStringLiteral("folder"),
            QStringLiteral("Files left in place"),
            true,
            QStringLiteral("Space freed"),
            QStringLiteral("Nothing was moved to Trash or staged in your library. Delete folder files manually when you're "
                           "ready.")};
}

QString SummaryWording::keptLabel() { return QStringLiteral("Photos kept"); }

QString SummaryWording::failureText(qint64 failedCount) {
    return QStringLiteral("%1 file%2 couldn't be deleted")
        .arg(failedCount)
        .arg(failedCount == 1 ? QString() : QStringLiteral("s"));
}

QString SummaryWording::undoButton(bool restorable) {
    return restorable ? QStringLiteral("Undo") : QStringLiteral("Recover from Recently Deleted");
}

QString SummaryWording::undoHelp(bool restorable, qsizetype photoCount) {
    if (restorable)
        return QStringLiteral("Puts the photos back where they were.");
    if (photoCount == 1)
        return QStringLiteral("Puts the photo back into your library.");
    return QStringLiteral("Puts the %1 photos back into your library.").arg(photoCount);
}

}  // namespace lanternfold
