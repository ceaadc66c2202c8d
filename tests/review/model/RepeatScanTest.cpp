// "Rescan" and "Scan Again" repeat the last scan through the action the starter stored. That
// action calls the starter again, which replaces the stored action while it runs: the starter
// must not read its argument from the closure being replaced. Freed memory is overwritten with
// zeros while the repeat runs, so a read through a dangling reference shows as a scan of an
// empty argument instead of passing on the bytes glibc happens to leave in place.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/kit/ReviewCommands.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

namespace {

std::atomic<int> scribbling{0};

// Zeros every block freed, on any thread, while it lives.
struct ScribbleFreedMemory {
    ScribbleFreedMemory() { ++scribbling; }
    ~ScribbleFreedMemory() { --scribbling; }
};

}  // namespace

// The program's deallocation functions (every other form forwards to these two). Under
// AddressSanitizer, which owns every allocation function and reports any read of freed memory
// itself, they stay its own.
#if !defined(__SANITIZE_ADDRESS__)
void operator delete(void* block) noexcept {
    // explicit_bzero: a plain memset before free is a dead store the compiler drops.
    if (block && scribbling.load(std::memory_order_relaxed) > 0)
        explicit_bzero(block, malloc_usable_size(block));
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
#endif

namespace lanternfold::test {
namespace {

// What each source's repeated scan must show first.
struct RepeatCase {
    const char* name;
    std::function<void(ReviewViewModel&, const PhotoAlbum&, const QStringList&, const QUrl&)> start;
    QString firstMessage;
    bool throughReviewCommands;  // the review screens' Rescan, else the action called in place
};

void PrintTo(const RepeatCase& row, std::ostream* out) { *out << row.name; }

class RepeatScanTest : public ::testing::TestWithParam<RepeatCase> {
protected:
    // One library of two photos in an album, and a folder of the same two photos.
    static void SetUpTestSuite() {
        root_ = new QTemporaryDir;
        library_ = new std::shared_ptr<PhotoLibrary>(
            installLibrary(root_->filePath(QStringLiteral("library")), AuthorizationStatus::authorized));
        for (int i = 0; i < 2; ++i) {
            JpegRecipe recipe;
            recipe.size = {96, 72};
            recipe.pixels = photoLikeImage(recipe.size, 7 + i);
            const QString path = writeJpeg(root_->filePath(QStringLiteral("photos")),
                                           QStringLiteral("photo-%1.jpg").arg(i), recipe);
            PhotoLibrary::ImportOptions options;
            options.albumTitle = QStringLiteral("Trip");
            if (const auto imported = (*library_)->importFile(path, options).asset)
                identifiers_.append(imported->localIdentifier);
        }
    }
    static void TearDownTestSuite() {
        PhotoLibrary::setShared(nullptr);
        delete library_;
        delete root_;
    }
    void SetUp() override { PhotoLibrary::setShared(*library_); }

    static PhotoAlbum album() {
        for (const AssetCollection& collection : (*library_)->fetchUserAlbums())
            return PhotoAlbum{collection.localIdentifier, *collection.localizedTitle, 2, collection,
                              CollectionType::album};
        return {};
    }

    static inline QTemporaryDir* root_ = nullptr;
    static inline std::shared_ptr<PhotoLibrary>* library_ = nullptr;
    static inline QStringList identifiers_;
};

TEST_P(RepeatScanTest, RepeatScansTheSameSource) {
    const RepeatCase& row = GetParam();
    ASSERT_EQ(identifiers_.size(), 2);
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    row.start(vm, album(), identifiers_, QUrl::fromLocalFile(root_->filePath(QStringLiteral("photos"))));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing()) << vm.scanState().caseName().toStdString();

    recorder.states.clear();
    {
        const ScribbleFreedMemory scribble;
        if (row.throughReviewCommands)
            reviewcommands::rescan(vm);
        else
            vm.lastScanAction()();
    }
    ASSERT_TRUE(recorder.waitForEnd());
    const auto scanning = recorder.scanningStates();
    ASSERT_FALSE(scanning.empty());
    EXPECT_EQ(scanning.front().scanningInfo()->message.toStdString(), row.firstMessage.toStdString());
    ASSERT_TRUE(vm.scanState().isReviewing()) << (vm.scanState().isError()
                                                      ? vm.scanState().errorInfo()->message.toStdString()
                                                      : vm.scanState().caseName().toStdString());
}

const auto scanAlbum = [](ReviewViewModel& vm, const PhotoAlbum& album, const QStringList&, const QUrl&) {
    vm.scanAlbum(album);
};
const auto scanSelected = [](ReviewViewModel& vm, const PhotoAlbum&, const QStringList& ids, const QUrl&) {
    vm.scanSelectedPhotos(ids);
};
const auto scanFolder = [](ReviewViewModel& vm, const PhotoAlbum&, const QStringList&, const QUrl& folder) {
    vm.scanFolder(folder);
};

INSTANTIATE_TEST_SUITE_P(
    Sources, RepeatScanTest,
    ::testing::Values(RepeatCase{"AlbumRescan", scanAlbum, QStringLiteral("Loading Trip…"), true},
                      RepeatCase{"AlbumAction", scanAlbum, QStringLiteral("Loading Trip…"), false},
                      RepeatCase{"SelectedRescan", scanSelected, QStringLiteral("Loading 2 selected photos…"), true},
                      RepeatCase{"SelectedAction", scanSelected, QStringLiteral("Loading 2 selected photos…"), false},
                      RepeatCase{"FolderRescan", scanFolder, QStringLiteral("Reading folder…"), true},
                      RepeatCase{"FolderAction", scanFolder, QStringLiteral("Reading folder…"), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanternfold::test
