// The buffers files are read into whole: lent again once given back, grown only to the file,
// and no more kept idle than the bound however many threads read at once; and the few heaps
// the decoding threads share.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/imaging/ReadBuffer.h"
#include "platform/imaging/VipsFile.h"
#include "tests/support/ChildTest.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::imaging {
namespace {

using detail::ReadBuffer;

constexpr qint64 kBufferStep = qint64(256) << 10;

qint64 roundedToStep(qint64 bytes) {
    return (bytes + kBufferStep - 1) / kBufferStep * kBufferStep;
}

class ReadBufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        large_ = test::writePhotoLikeJpeg(folder_->path(), QStringLiteral("large.jpg"), {1600, 1200}, 1);
        small_ = test::writePhotoLikeJpeg(folder_->path(), QStringLiteral("small.jpg"), {640, 480}, 2);
        ASSERT_FALSE(large_.isEmpty());
        ASSERT_FALSE(small_.isEmpty());
        ASSERT_GT(QFileInfo(large_).size(), 2 * QFileInfo(small_).size());
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        initialiseImageLibraries();
        ReadBuffer::dropIdleForTests();
    }
    void TearDown() override { ReadBuffer::dropIdleForTests(); }

    // The hash stage's read of a file with its header: whole, into a lent buffer.
    static void hashStageRead(const QString& path) {
        std::optional<ImageProperties> header;
        ASSERT_TRUE(areaThumbnailOfImageFile(path, 9, 0, JpegScale::atOrAbove, nullptr, &header)) << path.toStdString();
        ASSERT_TRUE(header) << path.toStdString();
    }

    static QTemporaryDir* folder_;
    static QString large_;
    static QString small_;
};

QTemporaryDir* ReadBufferTest::folder_ = nullptr;
QString ReadBufferTest::large_;
QString ReadBufferTest::small_;

TEST_F(ReadBufferTest, ABufferGivenBackIsLentAgainAndHoldsItsLargestFile) {
    const qint64 largeBytes = QFileInfo(large_).size();
    hashStageRead(large_);
    ASSERT_EQ(ReadBuffer::idleCountForTests(), 1);
    const qint64 held = ReadBuffer::idleBytesForTests();
    EXPECT_GE(held, largeBytes);
    EXPECT_LE(held, roundedToStep(largeBytes) + 1);  // the file rounded up, not a growth step

    // A smaller file is read into the same buffer, which neither grows nor is doubled.
    for (const QString& path : {small_, large_, small_}) {
        hashStageRead(path);
        EXPECT_EQ(ReadBuffer::idleCountForTests(), 1) << path.toStdString();
        EXPECT_EQ(ReadBuffer::idleBytesForTests(), held) << path.toStdString();
    }

    // The buffer lent is the idle one; while it is out none is idle.
    const char* idleData = nullptr;
    {
        ReadBuffer lent;
        EXPECT_EQ(lent.bytes().capacity(), held);
        EXPECT_EQ(ReadBuffer::idleCountForTests(), 0);
        idleData = lent.bytes().constData();
    }
    ReadBuffer again;
    EXPECT_EQ(again.bytes().constData(), idleData);
}

TEST_F(ReadBufferTest, ABufferOverTheKeptSizeIsReleased) {
    {
        ReadBuffer huge;
        huge.bytes().resize(ReadBuffer::kMostKeptBytes + 1);
    }
    EXPECT_EQ(ReadBuffer::idleCountForTests(), 0);
    QByteArray stillHeld;
    {
        ReadBuffer shared;
        shared.bytes().resize(1024);
        stillHeld = shared.bytes();  // its bytes still referenced: not lent again
    }
    EXPECT_EQ(ReadBuffer::idleCountForTests(), 0);
    {
        ReadBuffer alone;
        alone.bytes().resize(1024);
    }
    EXPECT_EQ(ReadBuffer::idleCountForTests(), 1);
}

// More threads read at once than the pool keeps idle: each reads its file whole into its own
// buffer, and once all are given back only the bound stays.
TEST_F(ReadBufferTest, ThreadsBeyondTheBoundLeaveNoMoreIdleThanIt) {
    const int readers = ReadBuffer::mostIdle() + 4;
    QFile file(large_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll();
    std::latch allHolding(readers);
    std::vector<int> matched(std::size_t(readers), 0);
    std::vector<const char*> data(std::size_t(readers), nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&, i] {
            ReadBuffer buffer;
            const std::optional<detail::VipsFile> opened =
                detail::VipsFile::open(large_, true, &buffer.bytes(), ReadBuffer::kMostKeptBytes);
            matched[std::size_t(i)] = opened && opened->wholeFile() == &buffer.bytes() && buffer.bytes() == expected;
            data[std::size_t(i)] = buffer.bytes().constData();
            allHolding.arrive_and_wait();  // every buffer is out at once
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < readers; ++i)
        EXPECT_TRUE(matched[std::size_t(i)]) << "reader " << i;
    std::sort(data.begin(), data.end());
    EXPECT_EQ(std::adjacent_find(data.begin(), data.end()), data.end()) << "two readers shared a buffer";
    EXPECT_EQ(ReadBuffer::idleCountForTests(), ReadBuffer::mostIdle());
    EXPECT_LE(ReadBuffer::idleBytesForTests(), qint64(ReadBuffer::mostIdle()) * (roundedToStep(expected.size()) + 1));
}

// A decoding thread may give its buffer back while the process exits, after main has returned
// and the statics made after its start are gone.
TEST(ReadBufferAtExitChild, GivesABufferBackAfterMain) {
    if (!test::ChildTest::isChild())
        GTEST_SKIP() << "runs only as the child of ReadBufferTest.ABufferGivenBackAtExitIsSafe";
    static ReadBuffer* heldPastMain = nullptr;
    // Registered before the pool is made, so it runs after anything the pool's making registers.
    ASSERT_EQ(std::atexit([] { delete heldPastMain; }), 0);
    {
        ReadBuffer idle;
        idle.bytes().resize(4096);
    }
    heldPastMain = new ReadBuffer;
    heldPastMain->bytes().resize(4096);
}

TEST_F(ReadBufferTest, ABufferGivenBackAtExitIsSafe) {
    test::ChildTest child(QStringLiteral("ReadBufferAtExitChild.GivesABufferBackAfterMain"), {});
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(child.finish(60'000));
    EXPECT_TRUE(child.exitedCleanly()) << child.output().toStdString();
}

// How many heaps (arenas) malloc has made in this process.
int mallocHeaps() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream)
        return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    const std::string info(text, size);
    std::free(text);
    int heaps = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++heaps;
    return heaps;
}

// Each thread that allocates would get a heap of its own, which keeps what the thread freed;
// the decoding threads share a few instead.
TEST(MallocArenas, ManyAllocatingThreadsShareFourHeaps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no heaps of glibc's";
#else
    initialiseImageLibraries();
    const int before = mallocHeaps();
    ASSERT_GE(before, 1);
    constexpr int kThreads = 12;
    std::latch allAllocated(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            std::vector<char> bytes(std::size_t(1) << 20, char(1));
            allAllocated.arrive_and_wait();
        });
    for (std::thread& thread : threads)
        thread.join();
    // Heaps made before the bound was set stay; no thread adds one beyond it.
    EXPECT_LE(mallocHeaps(), std::max(before, 4));
#endif
}

}  // namespace
}  // namespace lanternfold::imaging
