#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/files/ScratchFile.h"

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

}  // namespace
}  // namespace lanternfold
