#pragma once

#include <QList>
#include <QString>

#include "platform/files/FreedesktopTrash.h"

namespace lanternfold {

// The summary after the review's removal, in the wording of the mode in force: the done screen
// shows it and fernwick-scan reports it. A pure function of "holdForReview" and the kind of source.
struct SummaryWording {
    QString title;
    QString subtitle;
    QString iconName;       // symbol of the first figure
    QString firstRowLabel;
    bool firstRowBlue = false;  // else red
    QString spaceLabel;
    QString recoveryNote;   // with **bold** markup

    static SummaryWording forMode(bool holdForReview, bool isFolderScan);
    // The recovery note once an undo or recover has brought back every photo the removal took.
    static QString allRestoredNote(bool isFolderScan);
    // The label of the second figure, the same in every mode.
    static QString keptLabel();
    // "1 file couldn't be deleted", "3 files couldn't be deleted".
    static QString failureText(qint64 failedCount);
    // The button offered while the last removal's receipt is held: restorable when its files
    // can be put back from the Trash, else the photos are in Recently Deleted.
    static QString undoButton(bool restorable);
    // What that button does: "Puts the photos back where they were.", or for library photos
    // "Puts the 3 photos back into your library." (photoCount photos).
    static QString undoHelp(bool restorable, qsizetype photoCount);
    // The notice after an undo put back restored of total files; empty when all came back.
    // When every file left behind is gone from the Trash: "Restored 2 of 3 files.", or
    // "Couldn't restore — files are no longer in the Trash." Otherwise it says, for each
    // reason in left (one per file that did not come back), how many files it kept and why.
    static QString undoFilesNotice(qsizetype restored, qsizetype total, const QList<FreedesktopTrash::Restored>& left);
};

}  // namespace lanternfold
