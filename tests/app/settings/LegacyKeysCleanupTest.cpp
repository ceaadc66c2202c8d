/*
 * Checks that wiping a Keys folder removes the folder and changes nothing outside it. The base
 * fixture builds a temporary tree with a data folder, where Keys may appear, and an outside folder
 * whose files are recorded before the wipe. Tests fill the Keys path with files, links or a pipe,
 * run the wipe on its parent, and then compare the outside files with the record. Parameterised
 * rows vary what sits at or inside Keys, while separate tests look at overwriting, a parent that
 * cannot be written, and the background entry point.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/settings/LegacyKeysCleanup.h"
#include "platform/files/AppPaths.h"

using namespace lanternfold;

namespace {

// Fills size bytes with seed, seed + 1 and so on, starting over after 97 bytes. With the seeds
// used here no byte is zero, so a zeroed file cannot be mistaken for its old contents.
QByteArray pattern(qint64 size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 97);
    return bytes;
}

// A failed assertion returns from this helper only, so the calling test carries on. The file is
// flushed and closed when QFile goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker text keeps a missing or locked file from comparing equal to an empty one.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Uses lstat so that a link counts by itself: a symlink left at the path is reported as existing
// even when its target is gone, which a check that follows links would miss.
bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A folder beside Keys with files that links inside Keys point at: they must survive as they were.
class LegacyKeysCleanupTest : public ::testing::Test {
protected:
    // Leaves keys_ uncreated, because each test decides whether that path is a folder, a link, a
    // pipe or nothing. The outside files are read back only after they are all written, so before_
    // holds what is really on disk.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        parent_ = root_.filePath(QStringLiteral("data"));
        outside_ = root_.filePath(QStringLiteral("outside"));
        keys_ = parent_ + QStringLiteral("/Keys");
        QDir().mkpath(parent_);
        QDir().mkpath(outside_ + QStringLiteral("/tree"));
        writeBytes(outside_ + QStringLiteral("/secret.txt"), pattern(64, 'a'));
        writeBytes(outside_ + QStringLiteral("/linked.bin"), pattern(300, 'k'));
        writeBytes(outside_ + QStringLiteral("/tree/deep.txt"), pattern(20, 'd'));
        for (const QString& name : {QStringLiteral("secret.txt"), QStringLiteral("linked.bin"),
                                    QStringLiteral("tree/deep.txt")})
            before_.insert(name, readBytes(outside_ + QLatin1Char('/') + name));
    }
    // Compares contents by the relative names kept in before_. The expectations are non-fatal, so
    // one run reports each damaged file instead of stopping at the first.
    void expectOutsideUntouched() {
        for (auto it = before_.cbegin(); it != before_.cend(); ++it)
            EXPECT_EQ(readBytes(outside_ + QLatin1Char('/') + it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(QFileInfo(outside_ + QStringLiteral("/tree")).isDir());
    }
    // Owns the whole tree and deletes it when the fixture is destroyed, so the paths below are
    // valid only as long as this member.
    QTemporaryDir root_;
    QString parent_;
    QString outside_;
    QString keys_;
    // Maps a path relative to outside_ to the bytes it held before the wipe.
    QMap<QString, QByteArray> before_;
};

TEST_F(LegacyKeysCleanupTest, NoKeysFolderTouchesNothing) {
    writeBytes(parent_ + QStringLiteral("/keep.txt"), "keep");
    wipeLegacyKeysFolder(parent_);
    EXPECT_EQ(readBytes(parent_ + QStringLiteral("/keep.txt")), QByteArray("keep"));
    expectOutsideUntouched();
}

// Tells overwriting from mere unlinking by reading the files through descriptors after the wipe.
// The empty file and the dot file are edge cases: a listing that skips hidden entries would leave
// .hidden behind, and the folder could not be removed.
TEST_F(LegacyKeysCleanupTest, SmallFilesAreZeroedBeforeRemovalOthersOnlyRemoved) {
    QDir().mkpath(keys_);
    const QString small = keys_ + QStringLiteral("/small.key");
    const QString big = keys_ + QStringLiteral("/big.key");
    writeBytes(small, pattern(10, 's'));
    writeBytes(keys_ + QStringLiteral("/empty.key"), QByteArray());
    writeBytes(big, pattern(2 * 1024 * 1024, 'b'));
    writeBytes(keys_ + QStringLiteral("/.hidden"), pattern(5, 'h'));
    // Descriptors opened before the wipe still reach the inodes after their names are gone.
    const int smallFd = ::open(QFile::encodeName(small).constData(), O_RDONLY);
    const int bigFd = ::open(QFile::encodeName(big).constData(), O_RDONLY);
    ASSERT_GE(smallFd, 0);
    ASSERT_GE(bigFd, 0);

    wipeLegacyKeysFolder(parent_);

    EXPECT_FALSE(exists(keys_));
    // The buffer is larger than the file, so a result of 10 also proves that the zeroing kept the
    // length, neither truncating nor extending it.
    char smallBytes[16] = {};
    EXPECT_EQ(::pread(smallFd, smallBytes, sizeof smallBytes, 0), 10);
    EXPECT_EQ(QByteArray(smallBytes, 10), QByteArray(10, '\0'));
    QByteArray bigStart(8, '\0');
    EXPECT_EQ(::pread(bigFd, bigStart.data(), 8, 0), 8);
    // The first eight bytes are still 'b' to 'i', as written.
    EXPECT_EQ(bigStart, pattern(2 * 1024 * 1024, 'b').left(8));  // 2 MiB: removed unwritten
    ::close(smallFd);
    ::close(bigFd);
}

struct LinkCase {
    const char* name;
    // Builds the row's layout. It returns void because the ASSERT macros inside need that, and a
    // failure there leaves the lambda without ending the test.
    std::function<void(const QString& keys, const QString& outside)> make;
    // True when the Keys path itself is the link, so the folder it points at must outlive it.
    bool keysIsLink;
};
// Lets GoogleTest print a row by its name instead of dumping the bytes of the struct.
void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }

class LegacyKeysLinkTest : public LegacyKeysCleanupTest, public ::testing::WithParamInterface<LinkCase> {};

// The same three steps serve each row: build the layout, wipe, then check that the name is gone
// and the outside files are unchanged. A wipe that followed a link would show up as a missing or
// zeroed outside file.
TEST_P(LegacyKeysLinkTest, RemovesKeysAndLeavesEverythingOutsideByteIdentical) {
    GetParam().make(keys_, outside_);
    wipeLegacyKeysFolder(parent_);
    EXPECT_FALSE(exists(keys_));
    expectOutsideUntouched();
    if (GetParam().keysIsLink) {
        EXPECT_TRUE(QFileInfo(outside_).isDir());
    }
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyKeysLinkTest,
    ::testing::Values(
        LinkCase{"symlinkedEntry",
                 [](const QString& keys, const QString& outside) {
                     QDir().mkpath(keys);
                     ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), keys + QStringLiteral("/a.key")));
                 },
                 false},
        LinkCase{"hardLinkedFile",
                 [](const QString& keys, const QString& outside) {
                     // To lstat a hard link is an ordinary file, and only its link count shows
                     // that it is shared. Zeroing hard.key would therefore overwrite the 300 bytes
                     // of linked.bin as well. Both names lie under one temporary root, since hard
                     // links cannot cross file systems.
                     QDir().mkpath(keys);
                     ASSERT_EQ(::link(QFile::encodeName(outside + QStringLiteral("/linked.bin")).constData(),
                                      QFile::encodeName(keys + QStringLiteral("/hard.key")).constData()),
                               0);
                 },
                 false},
        LinkCase{"symlinkedSubfolderAndNestedLinks",
                 [](const QString& keys, const QString& outside) {
                     // Puts links at three depths, two of them to a folder, beside a real file. A
                     // recursive removal has to descend into sub and inner but unlink dirlink and
                     // up without entering them.
                     QDir().mkpath(keys + QStringLiteral("/sub/inner"));
                     ASSERT_TRUE(QFile::link(outside + QStringLiteral("/tree"), keys + QStringLiteral("/dirlink")));
                     ASSERT_TRUE(QFile::link(outside + QStringLiteral("/tree"), keys + QStringLiteral("/sub/inner/up")));
                     ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"),
                                             keys + QStringLiteral("/sub/secret-link")));
                     QFile file(keys + QStringLiteral("/sub/inner/note.txt"));
                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                     file.write("x");
                 },
                 false},
        LinkCase{"keysFolderIsASymlink",
                 [](const QString& keys, const QString& outside) {
                     // Keys was never created, so the link takes its name and points at the whole
                     // outside folder.
                     ASSERT_TRUE(QFile::link(outside, keys));
                 },
                 true},
        LinkCase{"keysIsAFifo",
                 [](const QString& keys, const QString&) {
                     // A plain open of a pipe with nobody at the other end blocks, so a wipe that
                     // opened this path before checking its type would hang.
                     ASSERT_EQ(::mkfifo(QFile::encodeName(keys).constData(), 0600), 0);
                 },
                 false},
        LinkCase{"fifoInside",
                 [](const QString& keys, const QString&) {
                     QDir().mkpath(keys);
                     ASSERT_EQ(::mkfifo(QFile::encodeName(keys + QStringLiteral("/pipe")).constData(), 0600), 0);
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Mode 0500 lets the parent be listed and entered but not changed, so the Keys entry cannot be
// removed from it. The test asks only that the folder remains, not what became of a.key inside.
TEST_F(LegacyKeysCleanupTest, ReadOnlyParentLeavesKeysForTheNextLaunch) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores directory permissions";
    QDir().mkpath(keys_);
    writeBytes(keys_ + QStringLiteral("/a.key"), "abc");
    ::chmod(QFile::encodeName(parent_).constData(), 0500);
    // Write permission is given back right after this call and before the expectations, so the
    // temporary tree can be deleted even when one of them fails.
    wipeLegacyKeysFolder(parent_);
    ::chmod(QFile::encodeName(parent_).constData(), 0700);
    EXPECT_TRUE(exists(keys_));
    expectOutsideUntouched();
}

// Works in the folder that AppPaths::dataDir() returns, not in parent_, because the background
// call takes no path.
TEST_F(LegacyKeysCleanupTest, BackgroundWipeUsesTheApplicationDataFolder) {
    const QString data = AppPaths::dataDir();
    ASSERT_FALSE(data.isEmpty());
    QDir().mkpath(data + QStringLiteral("/Keys/sub"));
    writeBytes(data + QStringLiteral("/Keys/sub/x.key"), "x");
    ASSERT_TRUE(QFile::link(outside_ + QStringLiteral("/secret.txt"), data + QStringLiteral("/Keys/link")));
    // The wipe has to finish before the folder is inspected, hence the wait on the returned
    // future.
    wipeLegacyKeysFolderInBackground().waitForFinished();
    EXPECT_FALSE(exists(data + QStringLiteral("/Keys")));
    // Only the Keys entry goes; the data folder holding it stays.
    EXPECT_TRUE(QFileInfo(data).isDir());
    expectOutsideUntouched();
}

}  // namespace
