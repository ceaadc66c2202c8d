#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold::test {

// A real library in a fresh temporary folder, with a folder beside it for source files.
class LibraryTestFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString libraryFolder() const;
    QString inputFolder() const;

    // Writes a photo-like JPEG (unique content) and imports it; fails the test when refused.
    LibraryAsset importJpeg(const QString& name, const std::optional<QByteArray>& exifDate = std::nullopt,
                            const PhotoLibrary::ImportOptions& options = {}, QSize size = {640, 480},
                            const std::optional<QByteArray>& burstUuid = std::nullopt);
    // A JPEG taken at 2024-03-DD 10:00:00 local time, day = 1...28.
    LibraryAsset importJpegOnDay(const QString& name, int day, const PhotoLibrary::ImportOptions& options = {});
    LibraryAsset importVideo(const QString& name, const PhotoLibrary::ImportOptions& options = {});

    // Rewrites catalog values the API does not set (dates in the past).
    void setAddedDate(const QString& assetID, const QDateTime& date);
    void setDeletionDate(const QString& assetID, const QDateTime& date);
    void clearCreationDate(const QString& assetID);

    std::unique_ptr<QTemporaryDir> root_;
    std::shared_ptr<PhotoLibrary> library_;
    quint32 seed_ = 1;
};

// The same, in the library at libraryFolder.
void setCatalogAddedDate(const QString& libraryFolder, const QString& assetID, const QDateTime& date);
void setCatalogDeletionDate(const QString& libraryFolder, const QString& assetID, const QDateTime& date);

// The ids of a fetch result, in order.
QStringList idsOf(const FetchResult& result);
QStringList idsOf(const QList<LibraryAsset>& assets);

// Collects the deliveries of one image request.
class Deliveries {
public:
    struct Delivery {
        std::optional<QImage> image;
        ImageResultInfo info;
        bool onMainThread = false;
    };

    ImageResultHandler handler();
    // Waits for the final delivery (a safety bound against a hang, not a speed check).
    [[nodiscard]] bool waitForFinal();
    std::vector<Delivery> all();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    bool final_ = false;
};

}  // namespace lanternfold::test
