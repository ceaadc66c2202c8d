// File names are bytes: names that are not UTF-8 (an old camera's Latin-1) are scanned, removed
// and brought back under their own bytes, and two names that show alike stay two photos.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/files/FileStamp.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/files/LocalPath.h"
#include "review/audit/AuditLogger.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ManualClock.h"
#include "tests/review/ScanRecorder.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// SHA-256 of the file at a path of bytes; empty when it cannot be read.
QByteArray checksumOf(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        hash.addData(QByteArrayView(buffer, n));
    ::close(fd);
    return hash.result().toHex();
}

// Every name in a folder, as bytes, with the checksum of what it holds.
std::map<QByteArray, QByteArray> namesIn(const QString& folder) {
    std::map<QByteArray, QByteArray> names;
    const QByteArray native = LocalPath::encode(folder);
    if (DIR* dir = ::opendir(native.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names[QByteArray(entry->d_name)] = checksumOf(native + '/' + entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Removes a tree whatever its names; Qt cannot name the files whose names do not decode.
void removeTree(const QByteArray& path) {
    ::nftw(path.constData(), [](const char* entry, const struct stat*, int, FTW*) { return ::remove(entry); }, 16,
           FTW_DEPTH | FTW_PHYS);
}

class FileNameBytesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    void TearDown() override {
        removeTree(LocalPath::encode(root_.path()));
        for (const QString& path : trashed_)
            removeTree(LocalPath::encode(path));
    }

    // The near-duplicate folder with two of its copies renamed to the given bytes.
    NearDuplicateFolder folderWithNames(const QByteArray& blurredName, const QByteArray& resavedName) {
        NearDuplicateFolder fixture =
            writeNearDuplicateFolder(root_.filePath(QStringLiteral("photos")), 11, 0, false, {640, 480});
        const QByteArray folder = LocalPath::encode(fixture.path);
        EXPECT_EQ(::rename(QFile::encodeName(fixture.blurred).constData(), (folder + '/' + blurredName).constData()), 0);
        EXPECT_EQ(::rename(QFile::encodeName(fixture.resaved).constData(), (folder + '/' + resavedName).constData()), 0);
        fixture.blurred = LocalPath::decode(folder + '/' + blurredName);
        fixture.resaved = LocalPath::decode(folder + '/' + resavedName);
        return fixture;
    }

    // Scans the folder and removes everything marked; the group it found.
    PhotoGroup scanAndDelete(ReviewViewModel& vm, const QString& folder) {
        ScanRecorder recorder(vm);
        vm.scanFolder(LocalPath::toURL(folder));
        EXPECT_TRUE(recorder.waitForEnd());
        EXPECT_TRUE(vm.scanState().isReviewing()) << vm.scanState().caseName().toStdString();
        if (vm.groups().size() != 1) {
            ADD_FAILURE() << vm.groups().size() << " groups";
            return {};
        }
        const PhotoGroup group = vm.groups().first();
        runToEnd(vm.deleteMarked());
        EXPECT_TRUE(vm.scanState().isDone()) << vm.scanState().caseName().toStdString();
        return group;
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    QTemporaryDir root_;
    QStringList trashed_;  // left in the Trash by the test: removed at its end
};

TEST_F(FileNameBytesTest, Latin1NamesAreScannedRemovedAndComeBackUnderTheirBytes) {
    const NearDuplicateFolder fixture = folderWithNames("caf\xe9.jpg", "caf\xe9 (copie).jpg");
    const std::map<QByteArray, QByteArray> before = namesIn(fixture.path);
    ASSERT_EQ(before.size(), 3u);
    ReviewViewModel vm(clock_);
    const PhotoGroup group = scanAndDelete(vm, fixture.path);
    ASSERT_EQ(group.items.size(), 3);
    QStringList shown;
    for (const PhotoItem& item : group.items)
        shown.append(QUrl(item.id).fileName());
    EXPECT_TRUE(shown.contains(QStringLiteral("caf\ufffd.jpg"))) << shown.join(',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("caf\ufffd (copie).jpg"))) << shown.join(',').toStdString();
    EXPECT_EQ(QUrl(group.items[group.proposedKeeperIndex].id).fileName(), QStringLiteral("sharp.jpg"));

    // In the Trash under records that name the original bytes.
    ASSERT_TRUE(vm.lastReceipt());
    ASSERT_EQ(vm.lastReceipt()->trashedFiles.size(), 2);
    for (const TrashedFile& file : vm.lastReceipt()->trashedFiles) {
        const auto record = FreedesktopTrash::recordFor(file.trashedPath);
        ASSERT_TRUE(record) << LocalPath::display(file.trashedPath).toStdString();
        EXPECT_EQ(record->originalPath, LocalPath::encode(file.originalPath));
        EXPECT_TRUE(LocalPath::hasUndecodableBytes(file.originalPath));
        const QByteArray name = record->originalPath.mid(record->originalPath.lastIndexOf('/') + 1);
        EXPECT_EQ(checksumOf(LocalPath::encode(file.trashedPath)), before.at(name));
    }
    EXPECT_EQ(namesIn(fixture.path).size(), 1u);
    EXPECT_EQ(sharedAuditOf(group.items).size(), 2);

    runToEnd(vm.undoLastDelete());
    EXPECT_EQ(namesIn(fixture.path), before);
    EXPECT_TRUE(vm.transientNotice().isNull()) << vm.transientNotice().toStdString();
    for (const AuditEntry& entry : sharedAuditOf(group.items))
        EXPECT_TRUE(entry.restored) << entry.photoID.toStdString();
}

// "y\xe9.jpg" shows as "y\ufffd.jpg", the very text of the other name: still two photos, each
// trashed, logged and counted once.
TEST_F(FileNameBytesTest, TwoNamesThatShowAlikeAreTwoPhotos) {
    const NearDuplicateFolder fixture = folderWithNames("y\xe9.jpg", "y\xef\xbf\xbd.jpg");
    const qint64 bytes = QFileInfo(fixture.resaved).size() + FileStamp::of(fixture.blurred)->size;
    ReviewViewModel vm(clock_);
    const PhotoGroup group = scanAndDelete(vm, fixture.path);
    ASSERT_EQ(group.items.size(), 3);
    QSet<QString> ids;
    for (const PhotoItem& item : group.items)
        ids.insert(item.id);
    EXPECT_EQ(ids.size(), 3);
    ASSERT_TRUE(vm.scanState().doneInfo());
    EXPECT_EQ(vm.scanState().doneInfo()->deletedCount, 2);
    EXPECT_EQ(vm.scanState().doneInfo()->freedBytes, bytes);
    EXPECT_EQ(namesIn(fixture.path).size(), 1u);
    ASSERT_TRUE(vm.lastReceipt());
    for (const TrashedFile& file : vm.lastReceipt()->trashedFiles)
        trashed_ << file.trashedPath << FreedesktopTrash::infoPathFor(file.trashedPath);
    const QList<AuditEntry> logged = sharedAuditOf(group.items);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_NE(logged[0].photoID, logged[1].photoID);
}

}  // namespace
