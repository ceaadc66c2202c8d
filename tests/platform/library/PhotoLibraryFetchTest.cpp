// Fetch order and filters, smart album rules and user album order on a real library.
#include <ostream>

#include <QDateTime>

#include <gtest/gtest.h>

#include "tests/platform/library/LibraryTestFixture.h"

namespace lanternfold::test {
namespace {

class PhotoLibraryFetchTest : public LibraryTestFixture {};

// Imports in an order that differs from the date order: c on day 3, a on day 1, b on day 3 and d,
// which loses its date. The tie between c and b and the missing date of d are the cases of
// interest.
TEST_F(PhotoLibraryFetchTest, SortsByCreationDateWithUndatedFirstAndTiesInCatalogOrder) {
    const QString c = importJpegOnDay(QStringLiteral("c.jpg"), 3).localIdentifier;
    const QString a = importJpegOnDay(QStringLiteral("a.jpg"), 1).localIdentifier;
    const QString b = importJpegOnDay(QStringLiteral("b.jpg"), 3).localIdentifier;
    const QString d = importJpegOnDay(QStringLiteral("d.jpg"), 2).localIdentifier;
    clearCreationDate(d);

    FetchOptions options;
    // Without a sort option the result is in catalog order, which is the order of import.
    EXPECT_EQ(idsOf(library_->fetchAssets(options)), (QStringList{c, a, b, d}));
    options.sortByCreationDateAscending = true;
    // The undated d sorts before every date, then comes a on day 1, and c stays ahead of b on day
    // 3 because it was imported first.
    EXPECT_EQ(idsOf(library_->fetchAssets(options)), (QStringList{d, a, c, b}));
    EXPECT_FALSE(library_->assetForTests(d)->creationDate.has_value());

    // Newest first is the reverse, undated last; a limit keeps the start of the order.
    const struct {
        // Descending reverses the whole order, ties included, so b comes before c. A limit of 0
        // gives an empty result and not an unlimited one, and a limit of 9 on four assets gives
        // all four.
        bool descending;
        std::optional<qsizetype> limit;
        QStringList expected;
    } rows[] = {
        {true, std::nullopt, {b, c, a, d}}, {true, 1, {b}}, {false, 2, {d, a}}, {true, 0, {}}, {true, 9, {b, c, a, d}},
    };
    for (const auto& row : rows) {
        FetchOptions limited;
        // Exactly one of the two sort flags is set for each row.
        limited.sortByCreationDateAscending = !row.descending;
        limited.sortByCreationDateDescending = row.descending;
        limited.fetchLimit = row.limit;
        // The failure message shows -1 for a row without a limit.
        EXPECT_EQ(idsOf(library_->fetchAssets(limited)), row.expected) << row.descending << " " << row.limit.value_or(-1);
    }
}

struct MediaTypeRow {
    const char* name;
    // No value and an empty list mean the same to a fetch: no filtering by type.
    std::optional<QList<AssetMediaType>> mediaTypes;
    bool wantImage;
    bool wantVideo;
};
// Lets GoogleTest print the row's name when a case fails.
void PrintTo(const MediaTypeRow& row, std::ostream* out) { *out << row.name; }

class PhotoLibraryMediaTypeTest : public LibraryTestFixture, public ::testing::WithParamInterface<MediaTypeRow> {};

// Imports one photo and one video, and each row states which of them has to pass the filter.
TEST_P(PhotoLibraryMediaTypeTest, FiltersByMediaType) {
    const MediaTypeRow& row = GetParam();
    const QString image = importJpegOnDay(QStringLiteral("photo.jpg"), 1).localIdentifier;
    const QString video = importVideo(QStringLiteral("clip.mp4")).localIdentifier;
    FetchOptions options;
    options.mediaTypes = row.mediaTypes;
    const QStringList ids = idsOf(library_->fetchAssets(options));
    EXPECT_EQ(ids.contains(image), row.wantImage);
    EXPECT_EQ(ids.contains(video), row.wantVideo);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoLibraryMediaTypeTest,
    ::testing::Values(MediaTypeRow{"unset", std::nullopt, true, true},
                      MediaTypeRow{"empty", QList<AssetMediaType>{}, true, true},
                      MediaTypeRow{"images", QList<AssetMediaType>{AssetMediaType::image}, true, false},
                      MediaTypeRow{"videos", QList<AssetMediaType>{AssetMediaType::video}, false, true},
                      MediaTypeRow{"both", QList<AssetMediaType>{AssetMediaType::image, AssetMediaType::video}, true,
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

struct VisibilityRow {
    const char* name;
    bool includeHidden;
    bool includeAllBursts;
    // Listed in import order, since the fetch asks for no sorting.
    QStringList expected;  // names of the assets below
};
void PrintTo(const VisibilityRow& row, std::ostream* out) { *out << row.name; }

class PhotoLibraryVisibilityTest : public LibraryTestFixture, public ::testing::WithParamInterface<VisibilityRow> {};

// Imports a plain asset, a hidden one and three members of one burst, then checks which appear for
// each pair of include flags.
TEST_P(PhotoLibraryVisibilityTest, LeavesOutHiddenAndNonRepresentativeBurstMembersByDefault) {
    const VisibilityRow& row = GetParam();
    QHash<QString, QString> names;
    // Maps generated identifiers back to readable names, so that expectations and failure messages
    // can use names.
    const auto add = [&](const QString& name, const LibraryAsset& asset) { names.insert(asset.localIdentifier, name); };
    PhotoLibrary::ImportOptions hidden;
    hidden.hidden = true;
    PhotoLibrary::ImportOptions burst;
    burst.burstIdentifier = QStringLiteral("burst-1");
    // Copies the burst options, so the pick belongs to the same burst and differs only in being
    // marked by the user.
    PhotoLibrary::ImportOptions pick = burst;
    pick.burstUserPick = true;
    add(QStringLiteral("plain"), importJpegOnDay(QStringLiteral("plain.jpg"), 1));
    add(QStringLiteral("hidden"), importJpegOnDay(QStringLiteral("hidden.jpg"), 2, hidden));
    // The first asset imported into a burst becomes its representative, so this import has to come
    // before the other two members.
    add(QStringLiteral("representative"), importJpegOnDay(QStringLiteral("rep.jpg"), 3, burst));
    add(QStringLiteral("member"), importJpegOnDay(QStringLiteral("member.jpg"), 4, burst));
    add(QStringLiteral("pick"), importJpegOnDay(QStringLiteral("pick.jpg"), 5, pick));

    FetchOptions options;
    options.includeHiddenAssets = row.includeHidden;
    options.includeAllBurstAssets = row.includeAllBursts;
    QStringList got;
    // An identifier that was not imported here would turn into an empty name and fail the
    // comparison.
    for (const QString& id : idsOf(library_->fetchAssets(options)))
        got.append(names.value(id));
    EXPECT_EQ(got, row.expected);
}

// The two flags work independently: one adds "hidden" and the other adds "member". The
// representative and the user's pick are visible in every row.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoLibraryVisibilityTest,
    ::testing::Values(
        VisibilityRow{"defaults", false, false, {"plain", "representative", "pick"}},
        VisibilityRow{"hidden", true, false, {"plain", "hidden", "representative", "pick"}},
        VisibilityRow{"bursts", false, true, {"plain", "representative", "member", "pick"}},
        VisibilityRow{"everything", true, true, {"plain", "hidden", "representative", "member", "pick"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A burst must not vanish from normal fetches when its representative is deleted.
TEST_F(PhotoLibraryFetchTest, BurstWhoseRepresentativeIsDeletedStaysVisibleThroughItsFirstMember) {
    PhotoLibrary::ImportOptions burst;
    burst.burstIdentifier = QStringLiteral("burst-2");
    const LibraryAsset first = importJpegOnDay(QStringLiteral("one.jpg"), 1, burst);
    const LibraryAsset second = importJpegOnDay(QStringLiteral("two.jpg"), 2, burst);
    // A third member shows that just one asset steps in: after the deletion the fetch gives the
    // second and not this one.
    const LibraryAsset third = importJpegOnDay(QStringLiteral("three.jpg"), 3, burst);
    EXPECT_TRUE(first.representsBurst);
    EXPECT_FALSE(second.representsBurst);
    ASSERT_TRUE(library_->deleteAssets({first.localIdentifier}));
    EXPECT_EQ(idsOf(library_->fetchAssets(FetchOptions())), QStringList{second.localIdentifier});
    (void)third;
}

// Limits access to b and then tries each way of reaching a: plain fetch, user album, smart album,
// identifiers, single lookup, file path and deletion.
TEST_F(PhotoLibraryFetchTest, LimitedAccessFiltersEveryFetchToTheSelection) {
    const QString a = importJpegOnDay(QStringLiteral("a.jpg"), 1).localIdentifier;
    const QString b = importJpegOnDay(QStringLiteral("b.jpg"), 2).localIdentifier;
    const auto album = library_->createAlbum(QStringLiteral("Trip"));
    ASSERT_TRUE(album);
    ASSERT_TRUE(library_->addAssets({a, b}, album->localIdentifier));

    // Both assets were put in the album before access was limited, since changes to an asset
    // outside the selection are refused.
    library_->setLimitedSelection({b});
    library_->setAuthorizationStatus(AuthorizationStatus::limited);
    EXPECT_EQ(idsOf(library_->fetchAssets(FetchOptions())), QStringList{b});
    EXPECT_EQ(idsOf(library_->fetchAssets(*album, FetchOptions())), QStringList{b});
    EXPECT_EQ(idsOf(library_->fetchAssets(library_->fetchSmartAlbums(SmartAlbumSubtype::userLibrary).first(),
                                          FetchOptions())),
              QStringList{b});
    // Asking for a by its identifier does not get around the selection; it is left out as if
    // unknown.
    EXPECT_EQ(idsOf(library_->fetchAssets(QStringList{a, b}, FetchOptions())), QStringList{b});
    EXPECT_FALSE(library_->assetForTests(a));
    EXPECT_TRUE(library_->assetForTests(b));
    EXPECT_FALSE(library_->localOriginalPathForTests(a));
    QString error;
    // The limit covers changes as well as reading: a cannot be deleted while it is outside the
    // selection.
    EXPECT_FALSE(library_->deleteAssets({a}, &error));

    // Full access lifts the filter while the status is still limited.
    library_->setFullAccess(true);
    EXPECT_EQ(idsOf(library_->fetchAssets(FetchOptions())), (QStringList{a, b}));
    // Switched off again so that the next result depends on the authorized status alone.
    library_->setFullAccess(false);
    library_->setAuthorizationStatus(AuthorizationStatus::authorized);
    EXPECT_EQ(idsOf(library_->fetchAssets(FetchOptions())), (QStringList{a, b}));
}

TEST_F(PhotoLibraryFetchTest, FetchByIdentifiersKeepsTheirOrderAndSkipsUnknownAndDeleted) {
    const QString a = importJpegOnDay(QStringLiteral("a.jpg"), 1).localIdentifier;
    const QString b = importJpegOnDay(QStringLiteral("b.jpg"), 2).localIdentifier;
    const QString c = importJpegOnDay(QStringLiteral("c.jpg"), 3).localIdentifier;
    ASSERT_TRUE(library_->deleteAssets({b}));
    // The result follows the order of the request, not of the catalog. The unknown identifier and
    // the deleted b are skipped, and c, asked for twice, appears once at its first place.
    EXPECT_EQ(idsOf(library_->fetchAssets(QStringList{c, QStringLiteral("unknown"), a, b, c}, FetchOptions())),
              (QStringList{c, a}));
}

TEST_F(PhotoLibraryFetchTest, EnumerationStopsWhereTheBodySetsTheFlag) {
    for (int day = 1; day <= 3; ++day)
        importJpegOnDay(QStringLiteral("%1.jpg").arg(day), day);
    const FetchResult result = library_->fetchAssets(FetchOptions());
    ASSERT_EQ(result.count(), 3);
    QList<qsizetype> seen;
    // The flag is read after the body has run: the asset at index 1 is still seen, and index 2 is
    // not visited.
    result.enumerate([&](const LibraryAsset&, qsizetype index, bool* stop) {
        seen.append(index);
        *stop = index == 1;
    });
    EXPECT_EQ(seen, (QList<qsizetype>{0, 1}));
}

// Describes one smart album: how it is asked for, the identifier and title it must have, and the
// members its rule should pick from a fixed set of ten assets.
struct SmartAlbumRow {
    SmartAlbumSubtype subtype;
    const char* identifier;
    const char* title;
    QStringList members;  // names of the assets below, in catalog order
};
void PrintTo(const SmartAlbumRow& row, std::ostream* out) { *out << row.identifier; }

class PhotoLibrarySmartAlbumTest : public LibraryTestFixture, public ::testing::WithParamInterface<SmartAlbumRow> {};

// Every row imports the same ten assets, most of them made to match one rule, and then checks the
// album's description and members.
TEST_P(PhotoLibrarySmartAlbumTest, HoldsTheAssetsItsRuleSelects) {
    const SmartAlbumRow& row = GetParam();
    QHash<QString, QString> names;
    const auto add = [&](const QString& name, quint32 subtypes, bool favorite = false,
                         std::optional<QString> burst = std::nullopt) {
        PhotoLibrary::ImportOptions options;
        options.mediaSubtypes = subtypes;
        options.favorite = favorite;
        options.burstIdentifier = burst;
        // The hash grows by one with each import, so its size gives the next day: the ten assets
        // get days 1 to 10. The size is read before the insert below.
        const LibraryAsset asset = importJpegOnDay(name + QStringLiteral(".jpg"), int(names.size()) + 1, options);
        names.insert(asset.localIdentifier, name);
        return asset.localIdentifier;
    };
    add(QStringLiteral("plain"), 0);
    add(QStringLiteral("favorite"), 0, true);
    add(QStringLiteral("screenshot"), AssetSubtype::screenshot);
    add(QStringLiteral("selfie"), AssetSubtype::selfPortrait);
    add(QStringLiteral("panorama"), AssetSubtype::panorama);
    add(QStringLiteral("portrait"), AssetSubtype::depthEffect);
    // Carries two subtype bits at once, so a rule that compared the whole value instead of testing
    // its own bit would miss this asset.
    add(QStringLiteral("live"), AssetSubtype::livePhoto | AssetSubtype::hdr);
    add(QStringLiteral("long"), AssetSubtype::longExposure);
    // As the only member of its burst it is also the representative, so the default fetch does not
    // hide it.
    add(QStringLiteral("burst"), 0, false, QStringLiteral("b"));
    const QString old = add(QStringLiteral("old"), 0);
    // Moves the import 40 days back, which takes the asset out of Recently Added but leaves it in
    // Library.
    setAddedDate(old, QDateTime::currentDateTime().addDays(-40));

    const QList<AssetCollection> albums = library_->fetchSmartAlbums(row.subtype);
    ASSERT_EQ(albums.size(), 1);
    const AssetCollection& album = albums.first();
    EXPECT_EQ(album.localIdentifier, QString::fromLatin1(row.identifier));
    EXPECT_EQ(album.localizedTitle, QString::fromLatin1(row.title));
    EXPECT_EQ(album.type, CollectionType::smartAlbum);
    EXPECT_EQ(album.subtype, int(row.subtype));
    // Looking the album up by its identifier must lead to the same album as asking by subtype.
    EXPECT_EQ(library_->collection(album.localIdentifier)->subtype, int(row.subtype));

    QStringList got;
    for (const QString& id : idsOf(library_->fetchAssets(album, FetchOptions())))
        got.append(names.value(id));
    EXPECT_EQ(got, row.members);
}

// The first nine assets in import order, shared by the two rows that differ only in whether "old"
// belongs to them.
const QStringList allButOld = {"plain", "favorite", "screenshot", "selfie", "panorama",
                               "portrait", "live", "long", "burst"};

// Test names may not contain a slash, so the name function skips the six characters of "smart/":
// "smart/favorites" becomes "favorites".
INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoLibrarySmartAlbumTest,
    ::testing::Values(
        SmartAlbumRow{SmartAlbumSubtype::userLibrary, "smart/userLibrary", "Library", allButOld + QStringList{"old"}},
        SmartAlbumRow{SmartAlbumSubtype::recentlyAdded, "smart/recentlyAdded", "Recently Added", allButOld},
        SmartAlbumRow{SmartAlbumSubtype::favorites, "smart/favorites", "Favorites", {"favorite"}},
        SmartAlbumRow{SmartAlbumSubtype::screenshots, "smart/screenshots", "Screenshots", {"screenshot"}},
        SmartAlbumRow{SmartAlbumSubtype::selfPortraits, "smart/selfPortraits", "Selfies", {"selfie"}},
        SmartAlbumRow{SmartAlbumSubtype::panoramas, "smart/panoramas", "Panoramas", {"panorama"}},
        SmartAlbumRow{SmartAlbumSubtype::depthEffect, "smart/depthEffect", "Portrait", {"portrait"}},
        SmartAlbumRow{SmartAlbumSubtype::livePhotos, "smart/livePhotos", "Live Photos", {"live"}},
        SmartAlbumRow{SmartAlbumSubtype::longExposures, "smart/longExposures", "Long Exposure", {"long"}},
        SmartAlbumRow{SmartAlbumSubtype::bursts, "smart/bursts", "Bursts", {"burst"}}),
    [](const auto& info) { return std::string(info.param.identifier + 6); });

// Uses orders that disagree with the alphabet and with the dates, so that sorting by mistake would
// show.
TEST_F(PhotoLibraryFetchTest, UserAlbumsKeepTheirOrderAndTheirMembersOrder) {
    const QString a = importJpegOnDay(QStringLiteral("a.jpg"), 1).localIdentifier;
    const QString b = importJpegOnDay(QStringLiteral("b.jpg"), 2).localIdentifier;
    const QString c = importJpegOnDay(QStringLiteral("c.jpg"), 3).localIdentifier;
    // Zeta is created before Alpha, and the list of albums must keep that order.
    const auto zeta = library_->createAlbum(QStringLiteral("Zeta"));
    const auto alpha = library_->createAlbum(QStringLiteral("Alpha"));
    ASSERT_TRUE(zeta && alpha);
    EXPECT_EQ(zeta->type, CollectionType::album);
    EXPECT_EQ(zeta->subtype, 2);
    QStringList titles;
    for (const AssetCollection& album : library_->fetchUserAlbums())
        titles.append(album.localizedTitle.value_or(QString()));
    EXPECT_EQ(titles, (QStringList{"Zeta", "Alpha"}));

    ASSERT_TRUE(library_->addAssets({c, a}, zeta->localIdentifier));
    // An asset that is already a member does not make the call fail and is not added twice: c, a
    // followed by b, a gives c, a, b.
    ASSERT_TRUE(library_->addAssets({b, a}, zeta->localIdentifier));  // a keeps its place
    EXPECT_EQ(idsOf(library_->fetchAssets(*zeta, FetchOptions())), (QStringList{c, a, b}));
    // A sort option takes precedence over the album's own order, here giving days 1, 2 and 3.
    FetchOptions sorted;
    sorted.sortByCreationDateAscending = true;
    EXPECT_EQ(idsOf(library_->fetchAssets(*zeta, sorted)), (QStringList{a, b, c}));
    // The members went to Zeta alone; a new album is empty.
    EXPECT_EQ(library_->fetchAssets(*alpha, FetchOptions()).count(), 0);
    EXPECT_EQ(library_->collection(zeta->localIdentifier)->localizedTitle, QStringLiteral("Zeta"));
    // An unknown identifier gives no collection.
    EXPECT_FALSE(library_->collection(QStringLiteral("no-such-album")));
}

}  // namespace
}  // namespace lanternfold::test
