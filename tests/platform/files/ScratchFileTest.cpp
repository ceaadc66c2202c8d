#include <sys/statvfs.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/files/ScratchFile.h"
#include "tests/support/TmpfsMount.h"

namespace lanternfold {
namespace {

QStringList scratchFolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// What is appended is read back from its offset, in any order, from a file that never has a
// name in its folder; a read past what was written fails and says why.
TEST(ScratchFile, ReadsBackWhatWasAppendedAndLeavesNoName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QList<QByteArray> blocks{QByteArray(4224, 'a'), QByteArray("x"), QByteArray(100'000, '\x7f'),
                                   QByteArray::fromHex("00ff10ef")};
    std::vector<qint64> offsets;
    {
        ScratchFile file(folder.path());
        ASSERT_TRUE(file.isOpen()) << file.error().toStdString();
        for (const QByteArray& block : blocks) {
            const std::optional<qint64> offset = file.append(block.constData(), block.size());
            ASSERT_TRUE(offset);
            offsets.push_back(*offset);
        }
        EXPECT_EQ(scratchFolderEntries(folder.path()), QStringList());
        for (int i = int(blocks.size()) - 1; i >= 0; --i) {
            QByteArray read(blocks[i].size(), '\0');
            ASSERT_TRUE(file.read(offsets[std::size_t(i)], read.data(), read.size()));
            EXPECT_EQ(read, blocks[i]) << i;
        }
        char beyond[8];
        EXPECT_FALSE(file.read(offsets.back() + 2, beyond, sizeof beyond));
        EXPECT_FALSE(file.error().isEmpty());
    }
    EXPECT_EQ(scratchFolderEntries(folder.path()), QStringList());
}

TEST(ScratchFile, AMissingFolderIsAClearError) {
    QTemporaryDir folder;
    ScratchFile file(folder.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.error().isEmpty());
    EXPECT_FALSE(file.append("abc", 3));
    char read[3];
    EXPECT_FALSE(file.read(0, read, 3));
}

// Sets an environment variable while it lives, and puts the old value back after.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentOverride() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

qint64 freeBytesOf(const QString& folder) {
    struct statvfs system {};
    return ::statvfs(QFile::encodeName(folder).constData(), &system) == 0 ? qint64(system.f_bavail) * qint64(system.f_frsize)
                                                                          : -1;
}

// What is parked is to leave the memory: where the temporary folder keeps its files in memory,
// the file goes to the user's cache folder instead, and takes none of the temporary one's room.
TEST(ScratchFile, ATemporaryFolderHeldInMemoryIsPassedOver) {
    QTemporaryDir base, cache;
    ASSERT_TRUE(base.isValid() && cache.isValid());
    const test::TmpfsMount memory(base.filePath(QStringLiteral("memory")), QStringLiteral("size=8m"));
    if (!memory.mounted())
        GTEST_SKIP() << "no tmpfs: " << memory.whyNot().toStdString();
    const EnvironmentOverride temporary("TMPDIR", memory.path());
    const EnvironmentOverride cacheHome("XDG_CACHE_HOME", cache.path());
    const qint64 freeBefore = freeBytesOf(memory.path());
    ScratchFile file;
    ASSERT_TRUE(file.isOpen()) << file.error().toStdString();
    const QByteArray block(4 << 20, 'p');
    const std::optional<qint64> offset = file.append(block.constData(), block.size());
    ASSERT_TRUE(offset);
    QByteArray read(block.size(), '\0');
    ASSERT_TRUE(file.read(*offset, read.data(), read.size()));
    EXPECT_EQ(read, block);
    EXPECT_EQ(freeBytesOf(memory.path()), freeBefore);
    EXPECT_EQ(scratchFolderEntries(memory.path()), QStringList());
    EXPECT_EQ(scratchFolderEntries(cache.path()), QStringList());
}

}  // namespace
}  // namespace lanternfold
