// Removals that meet a changed world: a photo replaced after the scan, a removal killed part-way,
// an audit log that cannot be written. Real files, a real Trash under the test's own HOME.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "review/DeletionService.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

QString writePhoto(const QString& folder, const QString& name, quint32 seed) {
    JpegRecipe recipe;
    recipe.size = {320, 240};
    recipe.pixels = photoLikeImage(recipe.size, seed);
    return writeJpeg(folder, name, recipe);
}

// Overwrites the file in place (same inode) with bytes, then sets its modification time.
bool rewriteInPlace(const QString& path, const QByteArray& bytes, qint64 shiftSeconds) {
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec + shiftSeconds, before.st_mtim.tv_nsec}};
    const bool timed = ::futimens(fd, times) == 0;
    ::close(fd);
    return written && timed;
}

// How the photo at a path changes between the scan and the removal.
struct ReplacedCase {
    const char* name;
    std::function<bool(const QString& path, const QString& scratch)> change;
    bool removed;  // the removal still takes it
};

void PrintTo(const ReplacedCase& row, std::ostream* out) { *out << row.name; }

class ReplacedFileTest : public ::testing::TestWithParam<ReplacedCase> {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    QTemporaryDir root_;
};

// The scanned item remembers which file it was: a path that now shows another photo (moved in
// over it, or rewritten in place) is left alone and counted skipped, never trashed.
TEST_P(ReplacedFileTest, OnlyTheScannedFileIsTrashed) {
    const QString folder = root_.filePath(QStringLiteral("photos"));
    const QString scratch = root_.filePath(QStringLiteral("scratch"));
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(scratch));
    const QString path = writePhoto(folder, QStringLiteral("copy.jpg"), 1);
    const PhotoItem scanned = realFileItem(path);
    ASSERT_TRUE(GetParam().change(path, scratch));
    const QByteArray now = fileChecksum(path);
    const int trashBefore = trashedCount();

    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking({scanned}, false, QUrl::fromLocalFile(folder), {});

    EXPECT_EQ(receipt.failedCount, 0);
    if (GetParam().removed) {
        ASSERT_EQ(receipt.trashedFiles.size(), 1);
        EXPECT_EQ(fileChecksum(receipt.trashedFiles[0].trashedPath), now);
        EXPECT_EQ(receipt.skippedCount, 0);
        return;
    }
    EXPECT_TRUE(receipt.trashedFiles.isEmpty());
    EXPECT_EQ(receipt.skippedCount, 1);
    EXPECT_EQ(fileChecksum(path), now);
    EXPECT_EQ(trashedCount(), trashBefore);
    EXPECT_FALSE(receipt.failureSummary());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReplacedFileTest,
    ::testing::Values(
        ReplacedCase{"Unchanged", [](const QString&, const QString&) { return true; }, true},
        ReplacedCase{"AnotherPhotoMovedOverIt",
                     [](const QString& path, const QString& scratch) {
                         const QString other = writePhoto(scratch, QStringLiteral("other.jpg"), 2);
                         return ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
                     },
                     false},
        ReplacedCase{"RewrittenInPlaceWithAnotherSize",
                     [](const QString& path, const QString& scratch) {
                         QFile other(writePhoto(scratch, QStringLiteral("other.jpg"), 3));
                         return other.open(QIODevice::ReadOnly) && rewriteInPlace(path, other.readAll(), 0);
                     },
                     false},
        ReplacedCase{"SameSizeNewContentLater",
                     [](const QString& path, const QString&) {
                         QFile file(path);
                         if (!file.open(QIODevice::ReadOnly))
                             return false;
                         QByteArray bytes = file.readAll();
                         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
                         return rewriteInPlace(path, bytes, 5);
                     },
                     false}),
    [](const ::testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.name); });

}  // namespace
