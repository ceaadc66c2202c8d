#include <memory>
#include <thread>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/grouping/SimilarityGrouper.h"
#include "engine/grouping/VisualDetailStore.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SceneFixtures.h"

namespace lanternfold {
namespace {

constexpr qint64 kParkedBytes = 64 * 64 + 2 * 8 * 8;
constexpr int kCacheBound = VisualDetailStore::kCacheShards * VisualDetailStore::kCachedPerShard;

// The details of real photographs and of copies of them, made once for the suite.
const std::vector<VisualDetail>& photoDetails() {
    static const std::vector<VisualDetail> details = [] {
        std::vector<VisualDetail> made;
        for (const char* name : {"dolphin", "northern_harrier", "cheetah"}) {
            const QImage canvas = test::debianPhoto(QString::fromLatin1(name));
            if (canvas.isNull())
                continue;
            const QSize size(canvas.width() * 7 / 10, canvas.height() * 7 / 10);
            for (const QImage& pixels : {test::movedPhoto(canvas, size, 0, 0, 0), test::movedPhoto(canvas, size, 0, 0, 2.0),
                                         test::editedPhoto(canvas, size, test::PhotoEdit::crop10, 5).pixels})
                made.push_back(*SimilarityGrouper::signatureOf(pixels)->detail);
        }
        return made;
    }();
    return details;
}

// Keeps the photos' details in turn until count are kept.
void keepDetails(VisualDetailStore& store, int count) {
    const std::vector<VisualDetail>& details = photoDetails();
    for (int n = 0; n < count; ++n)
        ASSERT_EQ(store.keep(details[std::size_t(n) % details.size()]), n);
}

void expectAllReadBack(const VisualDetailStore& store) {
    const std::vector<VisualDetail>& details = photoDetails();
    for (int n = 0; n < int(store.size()); ++n) {
        const std::shared_ptr<const VisualDetail> read = store.get(n);
        ASSERT_TRUE(read) << n;
        EXPECT_TRUE(*read == details[std::size_t(n) % details.size()]) << n;
    }
}

class VisualDetailStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(photoDetails().empty()) << "gcompris-qt-data is not installed";
        ASSERT_TRUE(folder_.isValid());
    }
    QStringList leftInFolder() const {
        return QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QTemporaryDir folder_;
};

// Read back in and out of the cache, in order and backwards, the details match as the ones
// kept; they take no memory while parked, and the file they are parked in has no name.
TEST_F(VisualDetailStoreTest, EveryDetailReadBackEqualsTheOneKept) {
    const int count = 3 * kCacheBound;
    {
        VisualDetailStore store(folder_.path());
        keepDetails(store, count);
        EXPECT_TRUE(store.parking());
        EXPECT_EQ(store.heldInMemoryForTests(), 0);
        EXPECT_EQ(leftInFolder(), QStringList());
        expectAllReadBack(store);
        EXPECT_LE(store.heldInMemoryForTests(), kCacheBound);
        for (int n = count - 1; n >= 0; --n)
            ASSERT_TRUE(*store.get(n) == photoDetails()[std::size_t(n) % photoDetails().size()]) << n;
        // One detail asked again and again is the one copy the cache holds.
        EXPECT_EQ(store.get(5).get(), store.get(5).get());
    }
    EXPECT_EQ(leftInFolder(), QStringList());
}

// A released detail is not given again, nor held: neither while parked nor where it was held
// in memory, and the others stay as they were.
TEST_F(VisualDetailStoreTest, AReleasedDetailIsNeverGivenAgainNorHeld) {
    for (const bool parked : {true, false}) {
        SCOPED_TRACE(parked ? "parked" : "held in memory");
        VisualDetailStore store(parked ? folder_.path() : folder_.filePath(QStringLiteral("missing")));
        ASSERT_EQ(store.parking(), parked);
        constexpr int count = 40;
        keepDetails(store, count);
        expectAllReadBack(store);
        const qsizetype held = store.heldInMemoryForTests();
        for (int n = 0; n < count; n += 2)
            store.release(n);
        EXPECT_EQ(store.heldInMemoryForTests(), held - count / 2);
        for (int n = 0; n < count; ++n) {
            const std::shared_ptr<const VisualDetail> read = store.get(n);
            if (n % 2 == 0)
                EXPECT_FALSE(read) << n;
            else
                EXPECT_TRUE(read && *read == photoDetails()[std::size_t(n) % photoDetails().size()]) << n;
        }
    }
}

// No scratch file can be made, or it stops taking writes part of the way: the details that
// could not be parked are held in memory, and every one is given back as it was kept.
TEST_F(VisualDetailStoreTest, WhatCannotBeParkedIsHeldInMemory) {
    struct Case {
        const char* name;
        bool makeFolder;
        int parkable;  // details the file takes before its writes fail; -1: no limit
    };
    const Case cases[] = {{"no folder", false, -1}, {"writes fail after three", true, 3}, {"first write fails", true, 0}};
    constexpr int count = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString where = c.makeFolder ? folder_.path() : folder_.filePath(QStringLiteral("missing"));
        VisualDetailStore store(where);
        {
            std::unique_ptr<test::FileSizeLimit> limit;
            if (c.parkable >= 0) {
                limit = std::make_unique<test::FileSizeLimit>(rlim_t(c.parkable * kParkedBytes + kParkedBytes / 2));
                ASSERT_TRUE(limit->set());
            }
            keepDetails(store, count);
        }
        EXPECT_FALSE(store.parking());
        const int held = c.parkable < 0 ? count : count - c.parkable;
        EXPECT_EQ(store.heldInMemoryForTests(), held);
        expectAllReadBack(store);
    }
}

// Threads reading at once, the same details and different ones, each get them as kept while
// others release theirs.
TEST_F(VisualDetailStoreTest, ThreadsReadingAtOnceGetTheDetailsAsKept) {
    VisualDetailStore store(folder_.path());
    constexpr int threads = 6, perThread = 2 * kCacheBound / threads, shared = 12;
    const int count = shared + threads * perThread;
    keepDetails(store, count);
    const std::vector<VisualDetail>& details = photoDetails();
    std::vector<int> wrong(threads, 0);
    {
        std::vector<std::jthread> readers;
        for (int t = 0; t < threads; ++t)
            readers.emplace_back([&, t] {
                const int own = shared + t * perThread;
                for (int round = 0; round < 3; ++round)
                    for (int k = 0; k < perThread; ++k) {
                        for (const int n : {k % shared, own + k}) {
                            const std::shared_ptr<const VisualDetail> read = store.get(n);
                            wrong[std::size_t(t)] += !read || !(*read == details[std::size_t(n) % details.size()]);
                        }
                        if (round == 2)
                            store.release(own + k);
                    }
            });
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(wrong[std::size_t(t)], 0) << t;
    for (int n = shared; n < count; ++n)
        EXPECT_FALSE(store.get(n)) << n;
}

}  // namespace
}  // namespace lanternfold
