// fernwick-scan whose scorer reads nothing: before the command runs, every photo of --folder
// DIR is decoded as the scorer decodes it, into memory, then the page cache is dropped, so the
// scan starts as cold as fernwick-scan's own and differs only in the scorer's reads and
// decodes. Only for bench-score-reads: it holds every photo's 512-pixel image (about 0.8 MB
// each) and needs root for the page cache.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include "bench/score-reads/PageCache.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "engine/scoring/PhotoScorer.h"
#include "platform/imaging/ImageDecoder.h"
#include "tools/fernwick-scan/ScanCommand.h"

using namespace lanternfold;

namespace {

using Decoded = std::map<QString, QImage>;  // by local path

Decoded decodeFolder(const QString& folder) {
    const QList<PhotoItem> items = PhotoLibraryManager::scanFolder(
        QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()), MediaSelection::photos);
    Decoded decoded;
    std::mutex mutex;
    QtConcurrent::blockingMap(items, [&](const PhotoItem& item) {
        std::optional<QImage> image = PhotoScorer::loadImage(item, QSizeF(512, 512));
        if (!image || !item.fileURL())
            return;
        const std::lock_guard lock(mutex);
        decoded.emplace(item.fileURL()->toLocalFile(), std::move(*image));
    });
    return decoded;
}

}  // namespace

int main(int argc, char** argv) {
    QString folder;
    for (int i = 1; i + 1 < argc; ++i)
        if (QLatin1String(argv[i]) == QLatin1String("--folder"))
            folder = QString::fromLocal8Bit(argv[i + 1]);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "fernwick-scan-scores-from-memory: give --folder DIR\n");
        return 2;
    }
    imaging::initialiseImageLibraries();
    auto decoded = std::make_shared<const Decoded>(decodeFolder(folder));
    if (!bench::dropPageCache()) {
        std::fprintf(stderr, "fernwick-scan-scores-from-memory: cannot drop the page cache (needs root)\n");
        return 2;
    }
    ScanVariant fromMemory;
    fromMemory.scorer = [decoded] {
        return std::make_shared<const PhotoScorer>([decoded](const PhotoItem& item, QSizeF target) {
            if (const QUrl* url = item.fileURL())
                if (const auto found = decoded->find(url->toLocalFile()); found != decoded->end())
                    return std::optional<QImage>(found->second);
            return PhotoScorer::loadImage(item, target);
        });
    };
    return runScanCommand(argc, argv, fromMemory);
}
