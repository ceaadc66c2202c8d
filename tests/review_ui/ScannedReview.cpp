/*
 * Brings a view model to the reviewing state from photos it writes itself, either by scanning a
 * folder or by importing them into a shared library first. The remaining helpers let pending work
 * end and then count what is left on disk or find the Trash. Waiting is done inside the event
 * loop, because scans and removals report back through it.
 */
#include "tests/review_ui/ScannedReview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest/QTest>

#include "platform/library/PhotoLibrary.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {

QStringList ReviewFolder::allFiles() const {
    QStringList files;
    for (const QStringList& set : sets)
        files += set;
    return files;
}

ReviewFolder writeReviewFolder(const QString& folder, int sets, QSize size) {
    QDir().mkpath(folder);
    ReviewFolder result;
    result.path = folder;
    for (int s = 0; s < sets; ++s) {
        // A different seed for each set gives it a different picture, so sets are not
        // near-duplicates of one another.
        const QImage original = photoLikeImage(size, 7919u * quint32(s + 1));
        // The order has to follow the names below. At 320 x 240 the blurred one passes through 53
        // x 40, which is not quite 4:3; keeping the ratio on the way back would give 318 x 240,
        // hence IgnoreAspectRatio.
        const QImage variants[] = {
            original,
            original.scaled(size / 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            original.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        };
        static const char* const names[] = {"sharp", "blurred", "resaved"};
        QStringList paths;
        for (int v = 0; v < 3; ++v) {
            JpegRecipe recipe;
            recipe.size = size;
            recipe.pixels = variants[v];
            recipe.quality = v == 2 ? 80 : 95;
            // The set number is the minute and the variant the second, so sets must stay below 60
            // for a valid time.
            recipe.dateTimeOriginal = QStringLiteral("2024:06:01 10:%1:%2")
                                          .arg(s, 2, 10, QLatin1Char('0'))
                                          .arg(v, 2, 10, QLatin1Char('0'))
                                          .toLatin1();
            paths.append(writeJpeg(folder, QStringLiteral("set%1-%2.jpg").arg(s).arg(QLatin1String(names[v])), recipe));
        }
        result.sets.append(paths);
    }
    return result;
}

bool scanForReview(ReviewViewModel& viewModel, const QString& folder) {
    viewModel.scanFolder(QUrl::fromLocalFile(folder));
    // The bound only guards against a hang.
    if (!QTest::qWaitFor([&] { return viewModel.scanState().isReviewing() || viewModel.scanState().isError(); },
                         120000))
        return false;
    return viewModel.scanState().isReviewing();
}

bool scanLibraryForReview(ReviewViewModel& viewModel, const QString& libraryFolder, const ReviewFolder& photos) {
    LibraryError error;
    auto library = PhotoLibrary::open(libraryFolder, true, &error);
    if (!library)
        return false;
    library->setAuthorizationStatus(AuthorizationStatus::authorized);
    // scanLibrary takes no library, so this one has to be shared, authorized and filled before the
    // scan starts. It stays shared after the return.
    PhotoLibrary::setShared(library);
    for (const QString& file : photos.allFiles())
        if (!library->importFile(file, {}).asset)
            return false;
    viewModel.scanLibrary();
    if (!QTest::qWaitFor([&] { return viewModel.scanState().isReviewing() || viewModel.scanState().isError(); },
                         120000))
        return false;
    return viewModel.scanState().isReviewing();
}

void settle(ReviewViewModel& viewModel) {
    // The result is dropped on purpose: a removal still running after a minute is left for the
    // test's own checks to notice.
    static_cast<void>(QTest::qWaitFor([&] { return !viewModel.isDeleting(); }, 60000));
    // Deferred actions are queued calls: two turns of the loop run them and what they queue.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

int existingCount(const QStringList& paths) {
    int count = 0;
    // A path listed twice counts twice.
    for (const QString& path : paths)
        count += QFileInfo::exists(path) ? 1 : 0;
    return count;
}

QString trashFilesFolder() {
    // Asking Qt for the data folder follows XDG_DATA_HOME, so a test that redirects it gets its
    // own Trash. The folder is not created here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
}

}  // namespace lanternfold::test
