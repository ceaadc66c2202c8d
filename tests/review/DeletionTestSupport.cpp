/*
 * Gives removal tests their measurements and their starting state. The checksum, Trash and audit
 * helpers read what is really on disk or logged, so a test calls them before and after a removal
 * and compares. The group and review helpers build a review by hand, without a scan, and the last
 * two block the test until asynchronous work has ended.
 */
#include "tests/review/DeletionTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest/QTest>

#include "review/audit/AuditLogger.h"

namespace lanternfold::test {

QByteArray fileChecksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An empty file still yields the 64 hex digits of a hash, so only an unopened file gives an
    // empty result.
    hash.addData(&file);
    return hash.result().toHex();
}

std::map<QString, QByteArray> checksums(const QString& folder) {
    std::map<QString, QByteArray> sums;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        sums[name] = fileChecksum(QDir(folder).filePath(name));
    return sums;
}

QString homeTrash() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

int trashedCount() {
    // A Trash folder not yet created lists nothing and counts as 0.
    return QDir(homeTrash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

QList<AuditEntry> sharedAuditOf(const QList<PhotoItem>& items) {
    AuditLogger::shared().flush().waitForFinished();
    // The log is shared, so entries are picked by photo id; they keep the log's order.
    QSet<QString> ids;
    for (const PhotoItem& item : items)
        ids.insert(item.id);
    QList<AuditEntry> found;
    for (const AuditEntry& entry : AuditLogger::shared().entries())
        if (ids.contains(entry.photoID))
            found.append(entry);
    return found;
}

PhotoItem realFileItem(const QString& path) {
    return PhotoItem(QUrl::fromLocalFile(path));
}

PhotoGroup groupOf(const QList<PhotoItem>& items, std::set<qsizetype> kept, const QString& explanation) {
    PhotoGroup group;
    group.id = QUuid::createUuid();
    group.items = items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Scores and qualities run parallel to items, one per index.
        group.scores.append(0.5);
        group.qualities.append(PhotoQuality{});
    }
    group.keptIndices = std::move(kept);
    // The set is sorted, so keeping {2, 1} proposes 1; keeping none falls back to 0.
    group.proposedKeeperIndex = group.keptIndices.empty() ? 0 : *group.keptIndices.begin();
    if (!explanation.isEmpty())
        group.localExplanation = explanation;
    return group;
}

void ReviewFixtureModel::setReview(QList<PhotoGroup> review, QList<PhotoGroup> staged) {
    setGroups(std::move(review));
    setStagedGroups(std::move(staged));
    // Reads the groups just set, so it must follow setGroups.
    setSelectedGroupID(groups().isEmpty() ? QUuid() : groups().first().id);
    setScanState(ScanState::reviewing());
}

bool waitForDeletion(ReviewViewModel& vm) {
    return QTest::qWaitFor([&] { return !vm.isDeleting(); }, 600000);  // a hang's bound
}

void runToEnd(QCoro::Task<> task) {
    // Unlike waitForDeletion, this has no time limit.
    QCoro::waitFor(std::move(task));
}

}  // namespace lanternfold::test
