/*
 * Gives each test a real library in its own temporary folder, filled through the normal import
 * path with JPEGs and videos generated beside it. Dates that tests need in the past are written
 * straight into the SQLite catalog over a second connection, while the library itself is open. The
 * idsOf helpers reduce results to identifier lists that compare in one line. Deliveries gathers
 * image callbacks from whichever thread they arrive on and lets the test thread block until the
 * final one, so its object has to outlive the request.
 */
#include "tests/platform/library/LibraryTestFixture.h"

#include <chrono>

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include "platform/library/SqliteDatabase.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {

// A fatal failure here makes GoogleTest skip the test body, so tests may use library_ without
// checking it. TearDown still runs then, and resetting empty pointers does nothing.
void LibraryTestFixture::SetUp() {
    root_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(root_->isValid());
    LibraryError error;
    // The library folder does not exist yet inside the fresh root, so this open has to create it;
    // a test that reopens the same folder passes false instead.
    library_ = PhotoLibrary::open(libraryFolder(), true, &error);
    ASSERT_TRUE(library_) << error.message.toStdString();
}

void LibraryTestFixture::TearDown() {
    // The library goes before the folder: QTemporaryDir deletes its tree when destroyed, and the
    // catalog should no longer be open by then.
    library_.reset();
    root_.reset();
}

QString LibraryTestFixture::libraryFolder() const {
    return root_->filePath(QStringLiteral("library"));
}

QString LibraryTestFixture::inputFolder() const {
    return root_->filePath(QStringLiteral("input"));
}

LibraryAsset LibraryTestFixture::importJpeg(const QString& name, const std::optional<QByteArray>& exifDate,
                                            const PhotoLibrary::ImportOptions& options, QSize size,
                                            const std::optional<QByteArray>& burstUuid) {
    JpegRecipe recipe;
    recipe.size = size;
    // Each JPEG takes the next seed, so two imports in one test differ in content even with equal
    // name, size and date. The library refuses content it already holds in Recently Deleted, so
    // repeated pixels could make an import fail.
    recipe.pixels = photoLikeImage(size, seed_++);
    recipe.dateTimeOriginal = exifDate;
    recipe.appleBurstUuid = burstUuid;
    const QString path = writeJpeg(inputFolder(), name, recipe);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns an asset. After a failed import the caller goes on with a default
    // LibraryAsset.
    EXPECT_FALSE(path.isEmpty());
    const auto result = library_->importFile(path, options);
    EXPECT_TRUE(result.asset) << result.error.toStdString();
    return result.asset.value_or(LibraryAsset());
}

LibraryAsset LibraryTestFixture::importJpegOnDay(const QString& name, int day,
                                                 const PhotoLibrary::ImportOptions& options) {
    // EXIF dates separate year, month and day with colons, and the day is padded to two digits:
    // day 3 gives "2024:03:03 10:00:00".
    const QByteArray date = QStringLiteral("2024:03:%1 10:00:00").arg(day, 2, 10, QLatin1Char('0')).toLatin1();
    return importJpeg(name, date, options);
}

LibraryAsset LibraryTestFixture::importVideo(const QString& name, const PhotoLibrary::ImportOptions& options) {
    VideoRecipe recipe;
    recipe.seconds = 2.0;
    recipe.size = QSize(320, 240);
    const QString path = writeVideo(inputFolder(), name, recipe);
    EXPECT_FALSE(path.isEmpty());
    const auto result = library_->importFile(path, options);
    EXPECT_TRUE(result.asset) << result.error.toStdString();
    return result.asset.value_or(LibraryAsset());
}

void LibraryTestFixture::setAddedDate(const QString& assetID, const QDateTime& date) {
    // A fatal assertion in the helper ends only the helper. The test is marked failed, but its
    // body continues after this call.
    setCatalogAddedDate(libraryFolder(), assetID, date);
}

void LibraryTestFixture::setDeletionDate(const QString& assetID, const QDateTime& date) {
    setCatalogDeletionDate(libraryFolder(), assetID, date);
}

// The date is stored as milliseconds since the epoch, bound as ?1, with the asset's public
// identifier as ?2.
void setCatalogAddedDate(const QString& libraryFolder, const QString& assetID, const QDateTime& date) {
    auto database = SqliteDatabase::open(libraryFolder + QStringLiteral("/library.sqlite"),
                                         SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(database);
    SqliteStatement update = database->prepare("UPDATE assets SET added_date = ?1 WHERE local_id = ?2");
    ASSERT_NO_THROW(update.bind(1, date.toMSecsSinceEpoch()).bind(2, assetID).run());
    // An UPDATE that matches no row still succeeds in SQLite, so the change count is what catches
    // a wrong identifier.
    ASSERT_EQ(database->changes(), 1);
}

// Works only on an asset that has already been deleted: deleted_assets is keyed by the internal
// row id, which the subquery looks up from the public identifier. Without such a row the change
// count is 0 and the assertion fails.
void setCatalogDeletionDate(const QString& libraryFolder, const QString& assetID, const QDateTime& date) {
    auto database = SqliteDatabase::open(libraryFolder + QStringLiteral("/library.sqlite"),
                                         SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(database);
    SqliteStatement update = database->prepare(
        "UPDATE deleted_assets SET deletion_date = ?1 WHERE asset_id = (SELECT id FROM assets WHERE local_id = ?2)");
    ASSERT_NO_THROW(update.bind(1, date.toMSecsSinceEpoch()).bind(2, assetID).run());
    ASSERT_EQ(database->changes(), 1);
}

// NULL stands for "no creation date"; importing with an EXIF date and clearing it afterwards gives
// an undated asset.
void LibraryTestFixture::clearCreationDate(const QString& assetID) {
    auto database = SqliteDatabase::open(libraryFolder() + QStringLiteral("/library.sqlite"),
                                         SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(database);
    SqliteStatement update = database->prepare("UPDATE assets SET creation_date = NULL WHERE local_id = ?1");
    ASSERT_NO_THROW(update.bind(1, assetID).run());
    ASSERT_EQ(database->changes(), 1);
}

QStringList idsOf(const FetchResult& result) {
    QStringList ids;
    // The stop flag is left alone, so the enumeration runs to the end of the result.
    result.enumerate([&](const LibraryAsset& asset, qsizetype, bool*) { ids.append(asset.localIdentifier); });
    return ids;
}

QStringList idsOf(const QList<LibraryAsset>& assets) {
    QStringList ids;
    for (const LibraryAsset& asset : assets)
        ids.append(asset.localIdentifier);
    return ids;
}

// The returned callback holds a bare pointer to this object, so the object must stay alive until
// the last delivery has been made.
ImageResultHandler Deliveries::handler() {
    return [this](std::optional<QImage> image, const ImageResultInfo& info) {
        std::lock_guard lock(mutex_);
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        deliveries_.push_back({std::move(image), info, onMain});
        // A degraded image is a preview with a better one to follow, so it is stored but does not
        // end the wait. A delivery that is not degraded ends it even when it carries no image.
        if (!info.degraded)
            final_ = true;
        changed_.notify_all();
    };
}

bool Deliveries::waitForFinal() {
    std::unique_lock lock(mutex_);
    // The predicate covers a final delivery that came before the wait began, as well as spurious
    // wakeups. The result is false when 120 seconds pass without one.
    return changed_.wait_for(lock, std::chrono::seconds(120), [this] { return final_; });
}

// Returns a copy made under the lock, so the caller can read it while further deliveries are still
// being added.
std::vector<Deliveries::Delivery> Deliveries::all() {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

}  // namespace lanternfold::test
