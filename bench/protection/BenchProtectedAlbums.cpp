// bench-protected-albums [--rounds N] [--up-to N]
//
// The removal of two library photos through DeletionService, the path every removal takes,
// while the settings protect 10,000 to 300,000 albums: every id a real album of the library,
// the last one holding the first photo, which must stay, while the second goes to Recently
// Deleted. Each size up to --up-to (300,000) is timed best of --rounds (3) beside the same removal with no protected
// album, in the same run; prints the time, the time per protected album and its ratio to that
// of the smallest size (1.0 when the removal grows linearly with the list). Exits 1 when a
// removal took the protected photo or left the other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "engine/scan/PhotoItem.h"
#include "platform/settings/AppSettings.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/library/SqliteDatabase.h"
#include "review/removal/DeletionService.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;

namespace {

constexpr int sizes[] = {10000, 30000, 60000, 120000, 300000};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool check(bool ok, const char* what) {
    if (!ok)
        std::fprintf(stderr, "bench-protected-albums: %s\n", what);
    return ok;
}

// Empty albums added to the catalog in one transaction, their ids appended to ids.
bool addEmptyAlbums(const PhotoLibrary& library, int count, QStringList& ids) {
    auto db = SqliteDatabase::open(library.path() + QStringLiteral("/library.sqlite"), SqliteDatabase::Mode::readWrite);
    if (!db)
        return false;
    SqliteTransaction transaction(*db);
    if (!transaction.began())
        return false;
    for (int i = 0; i < count; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("/L0/040");
        db->prepare("INSERT INTO collections(local_id, title, position) VALUES (?1, ?2, ?3)")
            .bind(1, id)
            .bind(2, QStringLiteral("Album %1").arg(ids.size()))
            .bind(3, qint64(ids.size() + 2))
            .run();
        ids.append(id);
    }
    return transaction.commit();
}

// The removal of both photos, best of rounds; false when it did not keep the first and remove
// the second.
bool timeRemoval(PhotoLibrary& library, const QList<PhotoItem>& photos, int rounds, double* best) {
    *best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round) {
        const double start = now();
        const DeletionReceipt receipt = DeletionService::deleteItemsBlocking(photos, false, std::nullopt, {});
        *best = std::min(*best, now() - start);
        if (receipt.protectedAssetIDs != QStringList{photos[0].id} || receipt.trashedAssetIDs != QStringList{photos[1].id})
            return false;
        if (!library.recoverAssets({photos[1].id}))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int upTo = sizes[std::size(sizes) - 1];
    if (!bench::BenchArguments().number("--rounds", "N", &rounds, 1).number("--up-to", "N", &upTo, 1).parse(argc, argv))
        return 2;
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/fernwick-bench-protection-XXXXXX"));
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fernwick-bench-protection-home-XXXXXX"));
    if (!check(root.isValid() && home.isValid(), "cannot make a temporary folder"))
        return 2;
    bench::prepareBenchProcess(home);  // before anything reads a setting
    QCoreApplication app(argc, argv);
    LibraryError error;
    const auto library = PhotoLibrary::open(root.filePath(QStringLiteral("library")), true, &error);
    if (!check(library != nullptr, "cannot make the library"))
        return 2;
    library->setAuthorizationStatus(AuthorizationStatus::authorized);
    PhotoLibrary::setShared(library);

    QList<PhotoItem> photos;
    for (quint32 seed = 1; seed <= 2; ++seed) {
        test::JpegRecipe recipe;
        recipe.size = {320, 240};
        recipe.pixels = test::photoLikeImage(recipe.size, seed);
        const auto imported = library->importFile(
            test::writeJpeg(root.path(), QStringLiteral("photo-%1.jpg").arg(seed), recipe), {});
        if (!check(imported.asset.has_value(), "cannot import the photos"))
            return 2;
        photos.append(PhotoItem(*imported.asset));
    }
    const auto holding = library->createAlbum(QStringLiteral("Keep"));
    if (!check(holding && library->addAssets({photos[0].id}, holding->localIdentifier), "cannot make the album"))
        return 2;

    // The reference: the same removal with only the album that holds the first photo.
    SettingsStore settings(SettingsStore::userFilePath());
    settings.setValues({{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{holding->localIdentifier})}});
    double reference = 0;
    if (!check(timeRemoval(*library, photos, rounds, &reference), "the removal without a long list went wrong"))
        return 1;

    std::printf("removal of 2 library photos, best of %d; reference (1 protected album) %.4f s\n", rounds, reference);
    std::printf("%10s %10s %14s %12s %12s\n", "albums", "removal s", "per album us", "vs 10k", "vs reference");
    QStringList others;
    double firstPerAlbum = 0;
    for (const int size : sizes) {
        if (size > upTo)
            break;
        if (!check(addEmptyAlbums(*library, size - 1 - int(others.size()), others), "cannot add the albums"))
            return 2;
        settings.setValues({{QStringLiteral("protectedAlbumIDs"), SettingValue(others + QStringList{holding->localIdentifier})}});
        double seconds = 0;
        if (!check(timeRemoval(*library, photos, rounds, &seconds), "a removal took a protected photo or left the other"))
            return 1;
        const double perAlbum = seconds * 1e6 / size;
        if (firstPerAlbum == 0)
            firstPerAlbum = perAlbum;
        std::printf("%10d %10.3f %14.2f %12.2f %12.1f\n", size, seconds, perAlbum, perAlbum / firstPerAlbum,
                    seconds / reference);
    }
    PhotoLibrary::setShared(nullptr);
    return 0;
}
