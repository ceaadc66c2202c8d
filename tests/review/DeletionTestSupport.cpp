#include "tests/review/DeletionTestSupport.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest/QTest>

namespace lanternfold::test {

QByteArray fileChecksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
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
    return QDir(homeTrash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

LockedFolder::LockedFolder(QString path) : path_(std::move(path)) {
    locked_ = QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
    if (::geteuid() == 0)
        setImmutable(true);
}

LockedFolder::~LockedFolder() {
    if (immutable_)
        setImmutable(false);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void LockedFolder::setImmutable(bool on) {
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        locked_ = false;
        return;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    if (on) {
        immutable_ = done;
        locked_ = locked_ && done;
    }
}

PhotoItem realFileItem(const QString& path) {
    return PhotoItem(QUrl::fromLocalFile(path));
}

PhotoGroup groupOf(const QList<PhotoItem>& items, std::set<qsizetype> kept, const QString& explanation) {
    PhotoGroup group;
    group.id = QUuid::createUuid();
    group.items = items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        group.scores.append(0.5);
        group.qualities.append(PhotoQuality{});
    }
    group.keptIndices = std::move(kept);
    group.proposedKeeperIndex = group.keptIndices.empty() ? 0 : *group.keptIndices.begin();
    if (!explanation.isEmpty())
        group.localExplanation = explanation;
    return group;
}

void ReviewFixtureModel::setReview(QList<PhotoGroup> review, QList<PhotoGroup> staged) {
    setGroups(std::move(review));
    setStagedGroups(std::move(staged));
    setSelectedGroupID(groups().isEmpty() ? QUuid() : groups().first().id);
    setScanState(ScanState::reviewing());
}

bool waitForDeletion(ReviewViewModel& vm) {
    return QTest::qWaitFor([&] { return !vm.isDeleting(); }, 60000);
}

void runToEnd(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

}  // namespace lanternfold::test
