#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace lanternfold {

// A freedesktop.org Trash that can take a file by a rename on its own file system: the home
// Trash ($XDG_DATA_HOME/Trash) when the file lives on the same mount, else the Trash at the top
// of the file's own mount ($topdir/.Trash/UID when the administrator made a sticky .Trash there,
// else $topdir/.Trash-UID). Folders it makes are owner-only; links are never taken for the
// folders of a mount's Trash.
struct TrashFolder {
    QByteArray path;    // the Trash, holding files/ and info/
    QByteArray topdir;  // the mount's top, from which its records' paths start; empty for the home Trash

    QByteArray filesDir() const { return path + "/files"; }
    QByteArray infoDir() const { return path + "/info"; }

    // The Trash for the file at nativePath (absolute, its folder's links resolved: see
    // realLocation), its folders made where missing; none with *error when no Trash on the
    // file's mount can be used. The home Trash counts where it really lies, a link followed.
    static std::optional<TrashFolder> forFile(const QByteArray& nativePath, QString* error);
    // nativePath (absolute) with every link in its folder's path followed, its own name kept
    // (a link itself is trashed as a link): where the file really lies, from which its mount
    // and $topdir are found. Empty when the folder cannot be resolved.
    static QByteArray realLocation(const QByteArray& nativePath);
    // The folder a relative record path of the Trash at trashPath starts from: $topdir for a
    // mount's Trash, $XDG_DATA_HOME for the home Trash.
    static QByteArray relativeBase(const QByteArray& trashPath);
    // Every Trash that may have taken a file from nativePath (absolute, as realLocation gives it):
    // the home Trash and the two of the mount its folder lies on, whether they exist or not.
    // Nothing is made; none when the folder cannot be looked at.
    static QList<QByteArray> candidatesFor(const QByteArray& nativePath);
};

}  // namespace lanternfold
