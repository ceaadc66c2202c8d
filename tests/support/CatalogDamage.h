#pragma once

#include <QString>

namespace lanternfold::test {

// Writes random bytes over the first (root) page of one table or index of a SQLite file, as
// a failing disk would: the rest of the file, its header and schema page included, stays as
// it was. The file must be closed by everyone else; its write-ahead log is folded in first.
// False when the object is not in the file or the file cannot be written.
bool garbleRootPage(const QString& databasePath, const QString& tableOrIndex);

}  // namespace lanternfold::test
