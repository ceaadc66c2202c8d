#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/files/FileStamp.h"
#include "platform/files/TrashRecord.h"

// The freedesktop.org Trash, written by hand to its published layout rather than through QFile
// (whose Qt 6.4 version spins forever when a record cannot be made, and writes Path unescaped).
// Paths are in LocalPath form, so a name that is not UTF-8 keeps its bytes.
namespace lanternfold::FreedesktopTrash {

enum class Outcome { moved, failed, notTheExpectedFile };

struct Result {
    Outcome outcome = Outcome::failed;
    QString trashedPath;  // moved: where the file now lies
    QString error;        // why not, as the user reads it after "Could not move NAME to Trash: "
    bool moved() const { return outcome == Outcome::moved; }
};

// Moves the file at path into the Trash that serves it (see TrashFolder), in the freedesktop.org
// order: the .trashinfo record first, created exclusively beside no other of its name, written
// and synced, then the file renamed into files/ under the record's name, never over another
// file. On any failure the record is removed and the file stays where it is; nothing is ever
// copied or deleted. No step waits or retries on a failure, so every attempt ends in the time a
// few file-system calls take. A name too long to take ".trashinfo" goes in under a shorter one;
// the record keeps the whole path. With expected, a path that no longer shows that stamp
// (another file in its place, or the file changed) is left alone: notTheExpectedFile. A run
// given is written into the record (TrashRecord::run).
Result moveToTrash(const QString& path, const std::optional<FileStamp>& expected = std::nullopt,
                   const QByteArray& run = {});

// Why a trashed file did not move back, one case per thing the user can be told.
enum class RestoreOutcome {
    restored,
    notInTrash,            // nothing lies under its name in the Trash
    unrecorded,            // its record is missing, or names another place
    changedInTrash,        // it is not the file that went there, or it changed since
    placeTaken,            // something lies at its original path
    folderOnAnotherDrive,  // its folder now lies on another drive than the Trash
    folderMissing,         // its folder no longer exists
    failed,
};

struct Restored {
    RestoreOutcome outcome = RestoreOutcome::failed;
    QString error;  // why not, as a sentence for the user
    bool restored() const { return outcome == RestoreOutcome::restored; }
};

// Moves a trashed file back to originalPath when its record still names that place, never
// replacing what lies there and creating no folder, then removes the record. With expected
// (what the file was in the Trash when it went there), a file under that name that shows
// another file, size or modification time is left in the Trash: changedInTrash.
Restored restore(const QString& trashedPath, const QString& originalPath,
                 const std::optional<FileStamp>& expected = std::nullopt);

// The .trashinfo file that belongs to trashedPath (…/files/NAME -> …/info/NAME.trashinfo);
// empty when trashedPath does not lie in a Trash's files folder.
QString infoPathFor(const QString& trashedPath);
// The record of a trashed file; none when it is missing or unreadable.
std::optional<TrashRecord> recordFor(const QString& trashedPath);

// What the Trashes that may serve a set of places hold: each Trash's records read once, so
// that asking about many places costs a pass over the records and a look-up per place.
class TrashContents {
public:
    // Reads the records of every Trash that may have taken a file from one of originalPaths.
    explicit TrashContents(const QStringList& originalPaths);

    // Whether a Trash that serves originalPath (one of those given) holds a file moved there
    // from that place at or after since, with the record that says so; none when a Trash
    // cannot be read. Looks only at the names moveToTrash would have given the file.
    std::optional<bool> holdsFileTrashedSince(const QString& originalPath, const QDateTime& since);

    // Removes the records run wrote whose file is not in their Trash: a move cut short
    // between its two steps. Records of other runs and of other programs are never touched.
    // Only for a run that has ended. The number removed.
    qsizetype removeRecordsWithoutFile(const QByteArray& run);

private:
    struct Record {
        QByteArray trashedName;
        qint64 deletedAt = 0;  // seconds since the epoch
        QByteArray run;
    };
    struct Trash {
        QByteArray path;
        bool readable = true;                      // a Trash that is not there reads as empty
        QHash<QByteArray, QList<Record>> byPlace;  // by the record's original path
    };
    struct Place {
        QByteArray given;  // absolute, as named
        QByteArray real;   // where it really lies; given when that cannot be told
        QList<qsizetype> trashes;
    };

    Place placeOf(const QString& originalPath);
    qsizetype trashAt(const QByteArray& path);

    std::vector<Trash> trashes_;
    QHash<QByteArray, qsizetype> trashIndex_;
    QHash<QByteArray, std::pair<QByteArray, QList<qsizetype>>> folders_;  // folder -> real folder, its Trashes
};

}  // namespace lanternfold::FreedesktopTrash
