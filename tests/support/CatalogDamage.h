#pragma once

#include <memory>

#include <QString>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold::test {

// How much of the page the noise covers: all of it, or all but its b-tree page header, so
// that SQLite still takes it for a page of its kind with as many cells, whose places and
// contents are noise (a lookup of one row then finds nothing rather than failing).
enum class PageDamage { wholePage, cellsOnly };

// Writes random bytes over the first (root) page of one table or index of a SQLite file, as
// a failing disk would: the rest of the file, its header and schema page included, stays as
// it was. The file must be closed by everyone else; its write-ahead log is folded in first.
// False when the object is not in the file or the file cannot be written.
bool garbleRootPage(const QString& databasePath, const QString& tableOrIndex,
                    PageDamage damage = PageDamage::wholePage);

// Closes the shared library, garbles the root page of one of its catalog's tables or indexes
// and opens it again as the shared library with the same access. False when any step fails.
bool garbleSharedLibrary(std::shared_ptr<PhotoLibrary>& library, const QString& tableOrIndex);

}  // namespace lanternfold::test
