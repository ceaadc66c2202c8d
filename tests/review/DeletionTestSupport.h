#pragma once

#include <map>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "engine/scan/PhotoItem.h"
#include "review/audit/AuditEntry.h"
#include "review/model/ReviewViewModel.h"
#include "review/types/PhotoGroup.h"
#include "tests/support/FileAttributes.h"

namespace lanternfold::test {

// SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray fileChecksum(const QString& path);
// Every file of a folder (not its subfolders) by name, with its checksum.
std::map<QString, QByteArray> checksums(const QString& folder);
// The home Trash of the test's private HOME.
QString homeTrash();
// Number of entries in the home Trash's files folder.
int trashedCount();

// The shared audit log's entries about these items, after its queued writes.
QList<AuditEntry> sharedAuditOf(const QList<PhotoItem>& items);

// The item of a real file, as a folder scan makes it.
PhotoItem realFileItem(const QString& path);
// A group of these items, keeping the given indices.
PhotoGroup groupOf(const QList<PhotoItem>& items, std::set<qsizetype> kept, const QString& explanation = {});

// A controller whose review a test sets directly.
class ReviewFixtureModel : public ReviewViewModel {
public:
    using ReviewViewModel::ReviewViewModel;
    void setReview(QList<PhotoGroup> groups, QList<PhotoGroup> staged = {});
};

// Spins the event loop until the controller's removal has ended (bound against a hang only).
[[nodiscard]] bool waitForDeletion(ReviewViewModel& vm);
// Runs a task to its end.
void runToEnd(QCoro::Task<> task);

}  // namespace lanternfold::test
