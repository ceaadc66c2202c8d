#pragma once

#include <optional>

#include <QString>

namespace lanternfold::FreedesktopTrash {

// Moves the file at path into the freedesktop.org Trash that serves it (the home Trash under
// $XDG_DATA_HOME, or the Trash of the file's own mount). Returns the path in the Trash, or
// none with *error set. Never copies and never deletes: a file that cannot be renamed into a
// Trash stays where it is.
std::optional<QString> moveToTrash(const QString& path, QString* error = nullptr);

// Moves a trashed file back to originalPath without ever replacing what lies there and without
// creating folders, then removes its .trashinfo. False with *error when it did not move.
bool restore(const QString& trashedPath, const QString& originalPath, QString* error = nullptr);

// The .trashinfo file that belongs to trashedPath (…/files/NAME -> …/info/NAME.trashinfo);
// empty when trashedPath does not lie in a Trash's files folder.
QString infoPathFor(const QString& trashedPath);

}  // namespace lanternfold::FreedesktopTrash
