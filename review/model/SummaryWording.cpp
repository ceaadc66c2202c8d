/*
 * Turns the result of a removal or an undo into the English text the user reads. It keeps no
 * state: the text depends on the arguments alone. Two facts steer the summary, whether photos were
 * held back and whether they came from a folder or the library. The undo notice takes more work:
 * it tallies why files stayed behind and gives each reason a sentence. It returns an empty string
 * when there is nothing to tell, and ReviewViewModel::undoLastDelete relies on that to move on to
 * its photo notice.
 */
#include "review/model/SummaryWording.h"

#include <map>

namespace lanternfold {

// Four combinations of the flags give three wordings. Without a hold the source changes only the
// recovery note. With a hold the two sources read quite differently, because library photos go
// into an album while folder files are merely left alone.
SummaryWording SummaryWording::forMode(bool holdForReview, bool isFolderScan) {
    if (!holdForReview) {
        // The values are matched to the struct's fields by position, here and in the two lists
        // below. A field added or moved in SummaryWording has to be followed in all three.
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

QString SummaryWording::allRestoredNote(bool isFolderScan) {
    return isFolderScan ? QStringLiteral("Every deleted photo is back where it was.")
                        : QStringLiteral("Every deleted photo is back in your library.");
}

QString SummaryWording::keptLabel() { return QStringLiteral("Photos kept"); }

QString SummaryWording::failureText(qint64 failedCount) {
    // Only exactly 1 drops the plural, so 0 reads "0 files couldn't be deleted".
    return QStringLiteral("%1 file%2 couldn't be deleted")
        .arg(failedCount)
        .arg(failedCount == 1 ? QString() : QStringLiteral("s"));
}

QString SummaryWording::undoButton(bool restorable) {
    return restorable ? QStringLiteral("Undo") : QStringLiteral("Recover from Recently Deleted");
}

QString SummaryWording::undoHelp(bool restorable, qsizetype photoCount) {
    // photoCount matters only for library photos; when files can be put back it is ignored.
    if (restorable)
        return QStringLiteral("Puts the photos back where they were.");
    if (photoCount == 1)
        return QStringLiteral("Puts the photo back into your library.");
    return QStringLiteral("Puts the %1 photos back into your library.").arg(photoCount);
}

QString SummaryWording::undoFilesNotice(qsizetype restored, qsizetype total,
                                       const QList<FreedesktopTrash::Restored>& left) {
    using FreedesktopTrash::RestoreOutcome;
    if (total == 0 || restored >= total)
        return {};
    // Files are grouped by reason, and the map sorts the groups by the enum's order. The sentences
    // therefore come in the same order however the files were listed.
    std::map<RestoreOutcome, qsizetype> counts;
    QString firstError;
    for (const FreedesktopTrash::Restored& file : left) {
        ++counts[file.outcome];
        // The first failure that carries a text speaks for all failed files; the texts of later
        // ones are not shown.
        if (file.outcome == RestoreOutcome::failed && firstError.isEmpty())
            firstError = file.error;
    }
    // True when there is a single group and it is notInTrash. One file left behind for another
    // reason makes it false, and then each group is spelled out.
    const bool allGone = counts.size() == 1 && counts.count(RestoreOutcome::notInTrash);
    const QString head = restored == 0 ? QStringLiteral("Couldn't restore — ")
                                       : QStringLiteral("Restored %1 of %2 files.").arg(restored).arg(total);
    // An empty list of reasons is worded like files gone from the Trash. With some files back, the
    // head alone is enough: "Restored 1 of 3 files."
    if (left.isEmpty() || allGone)
        return restored == 0 ? head + QStringLiteral("files are no longer in the Trash.") : head;
    QStringList sentences;
    for (const auto& [outcome, count] : counts) {
        const bool one = count == 1;
        const QString stay = one ? QStringLiteral("1 file stays in the Trash: ")
                                 : QStringLiteral("%1 files stay in the Trash: ").arg(count);
        // There is no default branch, so a compiler that checks switches over enums can point out
        // a reason added later without a sentence. The restored case adds nothing because such a
        // file did not stay behind.
        switch (outcome) {
        case RestoreOutcome::restored:
            break;
        case RestoreOutcome::notInTrash:
            sentences.append(one ? QStringLiteral("1 file is no longer in the Trash.")
                                 : QStringLiteral("%1 files are no longer in the Trash.").arg(count));
            break;
        case RestoreOutcome::unrecorded:
            sentences.append(stay + (one ? QStringLiteral("the Trash no longer records where it came from.")
                                         : QStringLiteral("the Trash no longer records where they came from.")));
            break;
        case RestoreOutcome::changedInTrash:
            sentences.append(stay + (one ? QStringLiteral("it was changed there since it was removed.")
                                         : QStringLiteral("they were changed there since they were removed.")));
            break;
        case RestoreOutcome::placeTaken:
            sentences.append(stay + (one ? QStringLiteral("another file now stands where it was.")
                                         : QStringLiteral("other files now stand where they were.")));
            break;
        case RestoreOutcome::folderOnAnotherDrive:
            sentences.append(stay + (one ? QStringLiteral("its folder is now on another drive.")
                                         : QStringLiteral("their folders are now on another drive.")));
            break;
        case RestoreOutcome::folderMissing:
            sentences.append(stay + (one ? QStringLiteral("its folder no longer exists.")
                                         : QStringLiteral("their folders no longer exist.")));
            break;
        case RestoreOutcome::failed: {
            // The full stop is added only when the error lacks one, so "Permission denied" and
            // "Permission denied." both end up with a single stop.
            QString why = firstError.isEmpty() ? QStringLiteral("they could not be moved back.") : firstError;
            if (!why.endsWith(QLatin1Char('.')))
                why += QLatin1Char('.');
            sentences.append(stay + why);
            break;
        }
        }
    }
    // The "Couldn't restore" head already ends in a space, the other ends in a full stop and needs
    // one. With 2 of 5 restored and 3 places taken: "Restored 2 of 5 files. 3 files stay in the
    // Trash: other files now stand where they were."
    return restored == 0 ? head + sentences.join(QLatin1Char(' ')) : head + QLatin1Char(' ') + sentences.join(QLatin1Char(' '));
}

}  // namespace lanternfold
