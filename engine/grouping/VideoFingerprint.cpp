#include "engine/grouping/VideoFingerprint.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <variant>

#include <QFuture>
#include <QPromise>

#include "engine/grouping/SimilarityGrouper.h"
#include "platform/files/LocalPath.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/files/SecurityScopedAccess.h"
#include "platform/imaging/VideoFrameReader.h"

namespace lanternfold {

namespace {

// Why a frame could not be had ("VideoHasher" codes); none of them leaves this file.
enum class FrameError {
    deliveredNoImage = -1,       // the decoder reported a frame but gave no picture
    failedWithoutReason = -2,    // the decoder failed and said nothing more
    unexpectedResult = -3,       // kept for completeness: the reader has no third outcome
};

using FrameResult = std::variant<QImage, FrameError>;

FrameResult generateFrame(const VideoFingerprint::FrameSource& frameAt, double seconds) {
    std::optional<QImage> frame = frameAt(seconds);
    if (!frame)
        return FrameError::failedWithoutReason;
    if (frame->isNull())
        return FrameError::deliveredNoImage;
    return std::move(*frame);
}

// Local path of a library video, which the library may download first. Waits for the
// library's answer; only its first call counts.
std::optional<QString> requestLibraryVideo(const QString& assetID) {
    const auto library = PhotoLibrary::shared();
    if (!library)
        return std::nullopt;
    struct Answer {
        std::atomic<bool> answered{false};
        QPromise<std::optional<QString>> promise;
    };
    auto answer = std::make_shared<Answer>();
    QFuture<std::optional<QString>> future = answer->promise.future();
    answer->promise.start();
    library->requestVideoFile(assetID, /*networkAccessAllowed*/ true, [answer](std::optional<QString> path) {
        if (answer->answered.exchange(true))
            return;
        answer->promise.addResult(std::move(path));
        answer->promise.finish();
    });
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

std::optional<VideoFingerprint> fingerprintFile(const PhotoItem& item, const QString& path,
                                                const std::stop_token& stop) {
    auto reader = imaging::VideoFrameReader::open(path);
    if (!reader)
        return std::nullopt;
    const QSize maxSize(VideoFingerprint::frameMaxSide, VideoFingerprint::frameMaxSide);
    return VideoFingerprint::fromFrames(
        item, reader->durationSeconds(),
        [&reader, maxSize](double seconds) {
            return reader->frameAt(seconds, maxSize, VideoFingerprint::frameToleranceSeconds);
        },
        stop);
}

}  // namespace

std::optional<VideoFingerprint> VideoFingerprint::make(const PhotoItem& item, std::stop_token stop) {
    if (item.mediaKind != PhotoItem::MediaKind::video)
        return std::nullopt;
    if (const QUrl* url = item.fileURL()) {
        // Refused access does not stop the attempt; the guard ends granted access on every path.
        const SecurityScopedAccess access(*url);
        if (!url->isLocalFile())
            return std::nullopt;
        return fingerprintFile(item, LocalPath::fromURL(*url), stop);
    }
    const LibraryAsset* asset = item.asset();
    if (!asset)
        return std::nullopt;
    const std::optional<QString> path = requestLibraryVideo(asset->localIdentifier);
    if (!path || stop.stop_requested())
        return std::nullopt;
    return fingerprintFile(item, *path, stop);
}

std::optional<VideoFingerprint> VideoFingerprint::fromFrames(const PhotoItem& item, double durationSeconds,
                                                             const FrameSource& frameAt, std::stop_token stop) {
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0 || !frameAt)
        return std::nullopt;
    QMap<int, quint64> hashes;
    for (int index = 0; index < 3; ++index) {
        if (stop.stop_requested())
            return std::nullopt;
        const FrameResult frame = generateFrame(frameAt, durationSeconds * sampleFractions[index]);
        const QImage* image = std::get_if<QImage>(&frame);
        if (!image)
            continue;  // the error is dropped with the frame
        if (const std::optional<quint64> hash = SimilarityGrouper::differenceHash(*image))
            hashes.insert(index, *hash);
    }
    if (hashes.size() < 2)
        return std::nullopt;
    return VideoFingerprint{item, hashes, durationSeconds};
}

}  // namespace lanternfold
