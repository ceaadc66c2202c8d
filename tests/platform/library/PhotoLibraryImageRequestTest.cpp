// Image and video requests: delivery modes, sizes, cloud originals, downloads and cancel.
#include <future>
#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/platform/library/LibraryTestFixture.h"

namespace lanternfold::test {
namespace {

// Runs image and video requests against a library freshly filled by each test and checks what the
// handler receives. The image tests mostly go through request(), which blocks until the final
// delivery and returns the whole sequence, so a test can assert both the number of calls and their
// order. Tests delete originals or derivative files between requests to prove which stored file an
// answer came from. Parameterized suites below derive from this fixture to cover sizing and cloud
// rules as tables, and the cancel tests call the library directly because they need the request ID
// while the request is still running.
class PhotoLibraryImageRequestTest : public LibraryTestFixture {
protected:
    std::vector<Deliveries::Delivery> request(const QString& id, QSizeF size, ImageDeliveryMode mode,
                                              bool network = false,
                                              ImageContentMode contentMode = ImageContentMode::aspectFit,
                                              ImageResizeMode resize = ImageResizeMode::fast) {
        ImageRequestOptions options;
        options.deliveryMode = mode;
        options.resizeMode = resize;
        options.networkAccessAllowed = network;
        Deliveries deliveries;
        const ImageRequestID requestID = library_->requestImage(id, size, contentMode, options, deliveries.handler());
        // These are EXPECT rather than ASSERT because a fatal assertion can only be used in a
        // function returning void.
        EXPECT_NE(requestID, invalidImageRequestID);
        // Deliveries arrive on another thread, so the list is complete only after this wait;
        // reading it earlier could miss the final image.
        EXPECT_TRUE(deliveries.waitForFinal());
        return deliveries.all();
    }

    QStringList derivativeFiles() const {
        return QDir(libraryFolder() + QStringLiteral("/derivatives")).entryList(QDir::Files);
    }

    // Removes every stored preview, so a later request has nothing but the original to work from.
    // A failed ASSERT here leaves this helper only, not the test that called it.
    void removeDerivatives() {
        for (const QString& name : derivativeFiles())
            ASSERT_TRUE(QFile::remove(libraryFolder() + QStringLiteral("/derivatives/") + name));
    }
};

TEST_F(PhotoLibraryImageRequestTest, OpportunisticDeliversADegradedPreviewThenTheFinalImage) {
    const QString id = importJpeg(QStringLiteral("big.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    const auto deliveries = request(id, QSizeF(600, 600), ImageDeliveryMode::opportunistic);
    // The count is a fatal check because the lines below index both entries.
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_TRUE(deliveries[0].info.degraded);
    ASSERT_TRUE(deliveries[0].image);
    EXPECT_FALSE(deliveries[1].info.degraded);
    ASSERT_TRUE(deliveries[1].image);
    // Fitting 1600x1200 into 600x600 scales by 600/1600 = 0.375, which gives 600x450.
    EXPECT_EQ(deliveries[1].image->size(), QSize(600, 450));
    for (const auto& delivery : deliveries) {
        EXPECT_FALSE(delivery.onMainThread);
        EXPECT_TRUE(delivery.info.error.isEmpty());
    }
}

TEST_F(PhotoLibraryImageRequestTest, HighQualityDeliversOneImageFromTheOriginal) {
    const QString id = importJpeg(QStringLiteral("big.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    auto deliveries = request(id, QSizeF(1200, 1200), ImageDeliveryMode::highQualityFormat);
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(deliveries[0].image);
    // Larger than the biggest stored preview (1024), so it can only come from the original.
    EXPECT_EQ(deliveries[0].image->size(), QSize(1200, 900));

    // With the original gone, the same mode must fail although the 1024-pixel preview would be big
    // enough for a 600-pixel request. An asset whose original is in the cloud behaves differently:
    // the offline rows of the cloud table still get an image from a preview.
    ASSERT_TRUE(QFile::remove(*library_->localOriginalPathForTests(id)));
    deliveries = request(id, QSizeF(600, 600), ImageDeliveryMode::highQualityFormat);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(deliveries[0].image);
    EXPECT_FALSE(deliveries[0].info.error.isEmpty());
}

TEST_F(PhotoLibraryImageRequestTest, FastFormatIsServedFromTheStoredPreviewWithoutTheOriginal) {
    const QString id = importJpeg(QStringLiteral("big.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    // Removing the original before the first request means that any image delivered must come from
    // a stored preview.
    ASSERT_TRUE(QFile::remove(*library_->localOriginalPathForTests(id)));
    auto deliveries = request(id, QSizeF(600, 600), ImageDeliveryMode::fastFormat);
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(deliveries[0].image);
    EXPECT_FALSE(deliveries[0].info.degraded);
    EXPECT_EQ(deliveries[0].image->size(), QSize(600, 450));

    // Now neither a preview nor the original exists, so the request has to end in one call
    // carrying an error and no image, rather than in silence.
    removeDerivatives();
    deliveries = request(id, QSizeF(600, 600), ImageDeliveryMode::fastFormat);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(deliveries[0].image);
    EXPECT_FALSE(deliveries[0].info.error.isEmpty());
}

// At the nearest JPEG scale (the scorer's load) the preview is decoded as a JPEG file is:
// the 1024-pixel preview at 1/2 for a 512 request, and still as JPEG only.
TEST_F(PhotoLibraryImageRequestTest, NearestScaleDecodesThePreviewAsTheScorerDecodesAFile) {
    const QString id = importJpeg(QStringLiteral("big.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::fastFormat;
    options.jpegScale = imaging::JpegScale::nearest;
    // Each call uses a fresh Deliveries, so the second fetch cannot count or return what the first
    // one received.
    const auto fetch = [&] {
        Deliveries deliveries;
        library_->requestImage(id, QSizeF(512, 512), ImageContentMode::aspectFit, options, deliveries.handler());
        EXPECT_TRUE(deliveries.waitForFinal());
        return deliveries.all();
    };
    QString large;
    for (const QString& name : derivativeFiles()) {
        const QString path = libraryFolder() + QStringLiteral("/derivatives/") + name;
        // Finds the larger preview by its pixels, not by its file name. The source is landscape,
        // so the width is the long side and equals 1024.
        if (QImage(path).width() == 1024)
            large = path;
    }
    ASSERT_FALSE(large.isEmpty());
    // The expected picture is computed straight from the preview file, before the request, with
    // the same target and scale. Halving 1024x768 gives the 512x384 checked below.
    const std::optional<QImage> expected = imaging::thumbnailOfImageFile(large, 512, imaging::JpegScale::nearest);
    ASSERT_TRUE(expected);
    auto deliveries = fetch();
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(deliveries[0].image);
    EXPECT_EQ(deliveries[0].image->size(), QSize(512, 384));
    // QImage treats images of different formats as unequal, so both are converted to one format
    // and the comparison is about pixels alone.
    EXPECT_EQ(deliveries[0].image->convertToFormat(QImage::Format_RGB32), expected->convertToFormat(QImage::Format_RGB32));

    ASSERT_TRUE(QFile::remove(large));
    // Puts PNG data under the preview's own path, passing the format explicitly so that the file's
    // extension plays no part. The original and the small preview are still on disk, so an empty
    // result also shows that neither is used as a substitute.
    ASSERT_TRUE(QImage(1024, 768, QImage::Format_RGB32).save(large, "PNG"));
    deliveries = fetch();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(deliveries[0].image) << "a preview that is not a JPEG was decoded";
}

// One sizing case, always applied to a 1600x1200 original. The name becomes part of the test's
// name, so it must be unique within the table and hold only letters, digits or underscores.
struct SizeRow {
    const char* name;
    QSizeF target;
    ImageContentMode contentMode;
    ImageResizeMode resizeMode;
    QSize expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeRow. Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const SizeRow& row, std::ostream* out) { *out << row.name; }

class PhotoLibraryImageSizeTest : public PhotoLibraryImageRequestTest, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(PhotoLibraryImageSizeTest, SizesTheFinalImageByContentAndResizeMode) {
    const SizeRow& row = GetParam();
    const QString id = importJpeg(QStringLiteral("big.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    // High quality mode yields a single delivery, so the size checked is that of the final image
    // and not of a degraded preview.
    const auto deliveries =
        request(id, row.target, ImageDeliveryMode::highQualityFormat, false, row.contentMode, row.resizeMode);
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(deliveries[0].image);
    EXPECT_EQ(deliveries[0].image->size(), row.expected);
}

// Fit scales by the smaller ratio, 300/1600, giving 300x225; fill scales by the larger, 300/1200 =
// 0.25, giving 400x300, which only the exact mode brings down to 300x300. With resize mode none, a
// target of -1 by -1 or a target beyond the original, the result keeps the full 1600x1200.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoLibraryImageSizeTest,
    ::testing::Values(
        SizeRow{"fitFast", {300, 300}, ImageContentMode::aspectFit, ImageResizeMode::fast, {300, 225}},
        SizeRow{"fitExact", {300, 300}, ImageContentMode::aspectFit, ImageResizeMode::exact, {300, 225}},
        SizeRow{"fillFast", {300, 300}, ImageContentMode::aspectFill, ImageResizeMode::fast, {400, 300}},
        SizeRow{"fillExact", {300, 300}, ImageContentMode::aspectFill, ImageResizeMode::exact, {300, 300}},
        SizeRow{"fitNone", {300, 300}, ImageContentMode::aspectFit, ImageResizeMode::none, {1600, 1200}},
        SizeRow{"fullSize", {-1, -1}, ImageContentMode::aspectFit, ImageResizeMode::fast, {1600, 1200}},
        SizeRow{"neverEnlarged", {4000, 4000}, ImageContentMode::aspectFit, ImageResizeMode::fast, {1600, 1200}}),
    [](const auto& info) { return std::string(info.param.name); });

// One cloud case: the first fields set up the request, those starting with want are the expected
// outcome. Rows are filled by position and most fields are bool, so swapping two of them still
// compiles.
struct CloudRow {
    const char* name;
    ImageDeliveryMode mode;
    bool network;
    bool keepPreviews;
    bool wantImage;
    bool wantInCloud;
    int wantDownloads;
    bool wantLocalAfter;
};
void PrintTo(const CloudRow& row, std::ostream* out) { *out << row.name; }

class PhotoLibraryCloudTest : public PhotoLibraryImageRequestTest, public ::testing::WithParamInterface<CloudRow> {};

TEST_P(PhotoLibraryCloudTest, CloudOriginalsFollowTheNetworkRule) {
    const CloudRow& row = GetParam();
    PhotoLibrary::ImportOptions cloud;
    cloud.cloudOnly = true;
    const LibraryAsset asset = importJpeg(QStringLiteral("cloud.jpg"), std::nullopt, cloud, QSize(1600, 1200));
    // Confirms the starting point: without a local original, a later local path can only be the
    // result of a download.
    EXPECT_FALSE(asset.locallyAvailable);
    EXPECT_FALSE(library_->localOriginalPathForTests(asset.localIdentifier));
    if (!row.keepPreviews)
        removeDerivatives();

    const auto deliveries = request(asset.localIdentifier, QSizeF(600, 600), row.mode, row.network);
    ASSERT_FALSE(deliveries.empty());
    // Opportunistic mode may send a degraded preview first, so only the last delivery is held
    // against the row.
    const auto& last = deliveries.back();
    EXPECT_FALSE(last.info.degraded);
    EXPECT_EQ(last.image.has_value(), row.wantImage);
    EXPECT_EQ(last.info.inCloud, row.wantInCloud);
    EXPECT_EQ(library_->downloadCountForTests(), row.wantDownloads);
    EXPECT_EQ(library_->localOriginalPathForTests(asset.localIdentifier).has_value(), row.wantLocalAfter);
    // The asset is fetched again because the value returned by the import was taken before the
    // request and cannot show a change made by the download.
    EXPECT_EQ(library_->assetForTests(asset.localIdentifier)->locallyAvailable, row.wantLocalAfter);
}

// Offline rows report inCloud even when a preview supplies the image, and only the row without
// previews ends with none. The fastFormat row has network access but is satisfied by the preview,
// so it downloads nothing, leaves the original remote and still reports inCloud as false. The last
// two rows download once and end with a local original.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoLibraryCloudTest,
    ::testing::Values(
        CloudRow{"opportunisticOffline", ImageDeliveryMode::opportunistic, false, true, true, true, 0, false},
        CloudRow{"highQualityOffline", ImageDeliveryMode::highQualityFormat, false, true, true, true, 0, false},
        CloudRow{"offlineWithoutPreview", ImageDeliveryMode::highQualityFormat, false, false, false, true, 0, false},
        CloudRow{"fastFormatOnline", ImageDeliveryMode::fastFormat, true, true, true, false, 0, false},
        CloudRow{"highQualityOnline", ImageDeliveryMode::highQualityFormat, true, true, true, false, 1, true},
        CloudRow{"opportunisticOnline", ImageDeliveryMode::opportunistic, true, true, true, false, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoLibraryImageRequestTest, DownloadHappensOnceAndKeepsTheCloudCopy) {
    PhotoLibrary::ImportOptions cloud;
    cloud.cloudOnly = true;
    const QString id = importJpeg(QStringLiteral("cloud.jpg"), std::nullopt, cloud).localIdentifier;
    request(id, QSizeF(300, 300), ImageDeliveryMode::highQualityFormat, true);
    // An identical second request must find the original fetched by the first, so the counter
    // stays at 1.
    request(id, QSizeF(300, 300), ImageDeliveryMode::highQualityFormat, true);
    EXPECT_EQ(library_->downloadCountForTests(), 1);
    const QString local = *library_->localOriginalPathForTests(id);
    EXPECT_TRUE(local.startsWith(libraryFolder() + QStringLiteral("/originals/")));
    // The cloud folder still holds its file, so a download must copy the original and not move it.
    EXPECT_EQ(QDir(libraryFolder() + QStringLiteral("/cloud")).entryList(QDir::Files).size(), 1);
}

// Occupies every worker of the image pool until released, so a request queued behind the
// blockers is certainly still waiting when it is cancelled.
class PoolBlocker {
public:
    // released_ is built from release_, which works because members are initialized in declaration
    // order; keep release_ declared first. Each handler captures its own copy of the shared
    // future, so it can finish waiting even after this object is destroyed.
    explicit PoolBlocker(PhotoLibrary& library, const QString& assetID) : released_(release_.get_future().share()) {
        ImageRequestOptions options;
        options.deliveryMode = ImageDeliveryMode::fastFormat;
        // The number of blocking requests must not be lower than the number of pool workers, or a
        // free worker could start the request under test before it is cancelled.
        for (int i = 0; i < 4; ++i)
            library.requestImage(assetID, QSizeF(50, 50), ImageContentMode::aspectFit, options,
                                 [future = released_](std::optional<QImage>, const ImageResultInfo&) { future.wait(); });
    }
    // Releasing here as well means that an early exit from the scope cannot leave the workers
    // waiting forever.
    ~PoolBlocker() { release(); }
    void release() {
        // Setting a promise twice throws, and an exception leaving the destructor would end the
        // process. The flag makes an explicit release() followed by destruction harmless.
        if (!done_) {
            done_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    bool done_ = false;
};

TEST_F(PhotoLibraryImageRequestTest, CancelledRequestStillCallsTheHandlerOnce) {
    const QString id = importJpeg(QStringLiteral("a.jpg")).localIdentifier;
    Deliveries deliveries;
    {
        // The inner scope fixes the order: block the pool, queue the request, cancel it, then
        // release the workers as the blocker is destroyed. Waiting for the delivery inside the
        // scope could hang, since the workers would still be held.
        PoolBlocker blocker(*library_, id);
        const ImageRequestID requestID = library_->requestImage(id, QSizeF(300, 300), ImageContentMode::aspectFit,
                                                                ImageRequestOptions(), deliveries.handler());
        library_->cancelImageRequest(requestID);
    }
    ASSERT_TRUE(deliveries.waitForFinal());
    const auto all = deliveries.all();
    // The request never got to run, so there is no degraded preview before the cancelled call.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].info.cancelled);
    EXPECT_FALSE(all[0].image);
    EXPECT_FALSE(all[0].onMainThread);
}

TEST_F(PhotoLibraryImageRequestTest, CancelAfterTheDegradedDeliveryEndsWithOneCancelledCall) {
    const QString id = importJpeg(QStringLiteral("a.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    // The handler needs the request ID, but it can run on a worker before requestImage has
    // returned it. The future makes the handler wait until the ID is stored.
    std::promise<ImageRequestID> known;
    std::shared_future<ImageRequestID> requestID = known.get_future().share();
    Deliveries deliveries;
    const ImageResultHandler record = deliveries.handler();
    known.set_value(library_->requestImage(
        id, QSizeF(600, 600), ImageContentMode::aspectFit, ImageRequestOptions(),
        [&, record, requestID](std::optional<QImage> image, const ImageResultInfo& info) {
            // Cancelling from within the degraded delivery guarantees that the final image has not
            // been delivered yet. The get() relies on the handler running off the calling thread;
            // on that thread it would wait for a value set only after requestImage returns.
            if (info.degraded)
                library_->cancelImageRequest(requestID.get());
            record(std::move(image), info);
        }));
    ASSERT_TRUE(deliveries.waitForFinal());
    const auto all = deliveries.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].info.degraded);
    EXPECT_TRUE(all[1].info.cancelled);
    EXPECT_FALSE(all[1].image);
}

// request() also expects a valid request ID, so an unknown asset is reported through the handler
// and not by the return value. Even opportunistic mode makes just one call here, with no degraded
// one before it.
TEST_F(PhotoLibraryImageRequestTest, UnknownAssetGetsOneCallWithAnError) {
    const auto deliveries = request(QStringLiteral("no-such-asset"), QSizeF(100, 100), ImageDeliveryMode::opportunistic);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(deliveries[0].image);
    EXPECT_TRUE(deliveries[0].info.error.contains(QStringLiteral("no-such-asset")));
}

TEST_F(PhotoLibraryImageRequestTest, VideoImageIsAFrameAndItsFileIsTheLocalOriginal) {
    const LibraryAsset video = importVideo(QStringLiteral("clip.mp4"));
    const auto deliveries = request(video.localIdentifier, QSizeF(160, 160), ImageDeliveryMode::highQualityFormat);
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(deliveries[0].image);
    // The clip is 320x240, so fitting it into 160x160 halves both sides.
    EXPECT_EQ(deliveries[0].image->size(), QSize(160, 120));

    std::promise<std::optional<QString>> path;
    library_->requestVideoFile(video.localIdentifier, false, [&](std::optional<QString> p) { path.set_value(p); });
    const auto local = path.get_future().get();
    ASSERT_TRUE(local);
    EXPECT_TRUE(QFileInfo(*local).isFile());
    // Equal paths show that the caller is given the library's own file and not a temporary copy.
    EXPECT_EQ(local, library_->localOriginalPathForTests(video.localIdentifier));
}

TEST_F(PhotoLibraryImageRequestTest, CloudVideoFileIsDownloadedOnlyWhenAllowed) {
    PhotoLibrary::ImportOptions cloud;
    cloud.cloudOnly = true;
    const QString id = importVideo(QStringLiteral("clip.mp4"), cloud).localIdentifier;
    // Turns the callback into a blocking call. The handler refers to the local promise, so the
    // function must not return before get() has the value, and a null path counts as an answer
    // too.
    const auto fetch = [&](bool network) {
        std::promise<std::optional<QString>> path;
        library_->requestVideoFile(id, network, [&](std::optional<QString> p) { path.set_value(p); });
        return path.get_future().get();
    };
    // The refused fetch has to come first: after a download the file would be local, and a request
    // without network could no longer show the refusal.
    EXPECT_FALSE(fetch(false));
    EXPECT_EQ(library_->downloadCountForTests(), 0);
    const auto downloaded = fetch(true);
    ASSERT_TRUE(downloaded);
    EXPECT_TRUE(QFileInfo(*downloaded).isFile());
    EXPECT_EQ(library_->downloadCountForTests(), 1);
}

}  // namespace
}  // namespace lanternfold::test
