#pragma once

#include <QByteArray>
#include <QStringList>

namespace lanternfold {

// Told by the deletion service about each step of a removal, on the deletion thread: what is
// about to be removed before it is, so that a process killed part-way leaves no removal
// unrecorded, and afterwards what of it happened and what did not. Ids are PhotoItem ids, in
// item order.
class RemovalJournal {
public:
    virtual ~RemovalJournal() = default;
    virtual void willRemove(const QStringList& ids) = 0;
    virtual void settled(const QStringList& removed, const QStringList& notRemoved) = 0;
    // What the Trash records of this removal carry, so that a later run can tell them apart
    // from any other program's; empty for none.
    virtual QByteArray trashTag() const { return {}; }
};

}  // namespace lanternfold
