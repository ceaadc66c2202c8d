#pragma once

#include <QByteArray>
#include <QString>

namespace lanternfold::PrivateFile {

// Replaces the file at path with data in one step: the bytes go to a new file of mode 0600 in
// the same folder, created with that mode so no wider right ever exists, synced, then renamed
// over path. A reader sees the old file or the new one, never a mix. False with *error.
bool writeAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Creates a new file of mode 0600 at nativePath (never over another file, never through a
// link), writes data and syncs it. 0, or the errno of the step that failed; nothing is left at
// nativePath then. EEXIST when the name is taken. Where the file system allows, the file is
// written unnamed and given its name once whole, so a process killed meanwhile leaves nothing
// under the name; elsewhere a kill may leave it short.
int writeNewFile(const QByteArray& nativePath, const QByteArray& data);

// Makes folder (its parent must exist) a directory owned by this user with mode 0700,
// tightening the mode of one that exists. False when it cannot be made so, or when something
// else (a link, another user's folder) is in its place.
bool ensurePrivateFolder(const QString& folder);

}  // namespace lanternfold::PrivateFile
