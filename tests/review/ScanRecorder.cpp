/*
 * Prepares what the review tests scan: a folder of JPEG files made from one generated picture, or
 * a photo library set as the process's shared one. The folder's three main versions reuse one
 * recipe, changed between writes, so the order of those steps matters.
 */
#include "tests/review/ScanRecorder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/library/PhotoLibrary.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {

NearDuplicateFolder writeNearDuplicateFolder(const QString& folder, quint32 seed, int distinct, bool broken,
                                             QSize size) {
    QDir().mkpath(folder);
    NearDuplicateFolder result;
    result.path = folder;
    const QImage original = photoLikeImage(size, seed);
    JpegRecipe recipe;
    recipe.size = size;
    recipe.pixels = original;
    recipe.quality = 95;
    result.sharp = writeJpeg(folder, QStringLiteral("sharp.jpg"), recipe);
    // Blur by scaling down and back up: same picture, much weaker edges.
    recipe.pixels = original.scaled(size / 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.blurred = writeJpeg(folder, QStringLiteral("blurred.jpg"), recipe);
    // Re-saved through a smaller copy, as a messaging app would: slightly soft.
    recipe.pixels = original.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    recipe.quality = 80;
    result.resaved = writeJpeg(folder, QStringLiteral("resaved.jpg"), recipe);
    for (int i = 0; i < distinct; ++i) {
        JpegRecipe other;
        other.size = size;
        // Seeds are derived so that they differ from the original's: seed 5 gives 5017 and then
        // 5034.
        other.pixels = photoLikeImage(size, seed * 1000 + 17 * (i + 1));
        writeJpeg(folder, QStringLiteral("distinct-%1.jpg").arg(i), other);
    }
    // The sharp file must exist by now, as its first third becomes the broken copy. Otherwise the
    // path stays empty.
    if (broken)
        result.broken = writeTruncatedCopy(result.sharp, folder, QStringLiteral("broken.jpg"),
                                           QFileInfo(result.sharp).size() / 3);
    return result;
}

// Returns null if the library cannot be opened, leaving the shared one as it was. The status is
// set before the library is shared, so no user of the shared one meets it without.
std::shared_ptr<PhotoLibrary> installLibrary(const QString& folder, AuthorizationStatus status) {
    LibraryError error;
    auto library = PhotoLibrary::open(folder, true, &error);
    if (!library)
        return nullptr;
    library->setAuthorizationStatus(status);
    PhotoLibrary::setShared(library);
    return library;
}

}  // namespace lanternfold::test
