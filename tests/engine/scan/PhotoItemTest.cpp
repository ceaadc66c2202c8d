/*
 * Checks how a PhotoItem gets its fields from a file on disk or from a library asset, and how
 * capture dates are parsed and ordered. The file tests write real files into a temporary folder,
 * because the item takes its size, pixel dimensions and dates from them when it is built, so the
 * folder must still exist at that point. The asset, date and order tests need no files and work
 * from values set in memory.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "engine/scan/PhotoItem.h"

namespace lanternfold {
namespace {

// The file is closed, and its bytes flushed, when f goes out of scope on return, so a caller that
// reads the size sees all of it.
QUrl writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return QUrl::fromLocalFile(path);
}

// Uses EXPECT because ASSERT can only be used in a function returning void. After a failed save
// the URL is still returned and the test goes on.
QUrl writeImage(const QTemporaryDir& dir, const QString& name, QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return QUrl::fromLocalFile(path);
}

TEST(PhotoItemFromFile, KindAndSizeFollowTheExtensionInAnyCase) {
    QTemporaryDir dir;
    struct Case {
        QUrl url;
        PhotoItem::MediaKind kind;
        qint64 width, height;
    };
    const QByteArray notAnImage("plain text, not pixels");
    // The files are written while this table is being filled. The text bytes hold no pixels, so
    // the kind can come only from the extension: clip.MOV is a video although it is no movie, and
    // both notes.xyz and broken.jpg are stills of 0 by 0.
    const Case cases[] = {
        {writeFile(dir, QStringLiteral("clip.MOV"), notAnImage), PhotoItem::MediaKind::video, 0, 0},
        {writeFile(dir, QStringLiteral("clip.Mp4"), notAnImage), PhotoItem::MediaKind::video, 0, 0},
        {writeImage(dir, QStringLiteral("photo.JPG"), QSize(64, 48), "JPEG"), PhotoItem::MediaKind::still, 64, 48},
        {writeImage(dir, QStringLiteral("drawing.png"), QSize(20, 30), "PNG"), PhotoItem::MediaKind::still, 20, 30},
        {writeFile(dir, QStringLiteral("notes.xyz"), notAnImage), PhotoItem::MediaKind::still, 0, 0},
        {writeFile(dir, QStringLiteral("broken.jpg"), notAnImage), PhotoItem::MediaKind::still, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const PhotoItem item(c.url);
        EXPECT_EQ(item.mediaKind, c.kind);
        EXPECT_EQ(item.pixelWidth, c.width);
        EXPECT_EQ(item.pixelHeight, c.height);
        EXPECT_EQ(item.id, c.url.toString(QUrl::FullyEncoded));
        ASSERT_NE(item.fileURL(), nullptr);
        EXPECT_FALSE(item.isFavorite);
        EXPECT_FALSE(item.burstIdentifier.has_value());
        EXPECT_FALSE(item.duration.has_value());
        // Stops the test before the next line reads an empty optional.
        ASSERT_TRUE(item.fileByteSize.has_value());
        EXPECT_EQ(*item.fileByteSize, QFileInfo(c.url.toLocalFile()).size());
        // Without an EXIF date the date is the file's birth time, where the file system keeps one.
        const QDateTime birth = QFileInfo(c.url.toLocalFile()).birthTime();
        if (birth.isValid()) {
            ASSERT_TRUE(item.creationDate.has_value());
            // msecsTo is signed, so the absolute value allows a second of difference in either
            // direction.
            EXPECT_LE(std::abs(item.creationDate->msecsTo(birth)), 1000);
        }
    }
}

TEST(PhotoItemFromFile, IdIsThePercentEncodedUrl) {
    QTemporaryDir dir;
    const QUrl url = writeImage(dir, QStringLiteral("with space #1.jpg"), QSize(8, 8), "JPEG");
    // Two items built separately from one URL must get the same id, so it depends on the URL and
    // not on the object. The space becomes %20 and the # becomes %23; left bare, a # would start
    // the URL's fragment.
    const PhotoItem a(url), b(url);
    EXPECT_EQ(a.id, b.id);
    EXPECT_TRUE(a.id.startsWith(QStringLiteral("file:///")));
    EXPECT_TRUE(a.id.contains(QStringLiteral("with%20space%20%231.jpg")));
}

TEST(PhotoItemFromAsset, FieldsFollowTheMediaType) {
    struct Case {
        AssetMediaType type;
        quint32 subtypes;
        PhotoItem::MediaKind kind;
        bool hasDuration;
    };
    // The live photo bit counts only for an image, where the hdr bit beside it changes nothing; a
    // video with the same bit stays a video. Audio and unknown types fall back to still.
    const Case cases[] = {
        {AssetMediaType::image, 0, PhotoItem::MediaKind::still, false},
        {AssetMediaType::image, AssetSubtype::livePhoto | AssetSubtype::hdr, PhotoItem::MediaKind::livePhoto, false},
        {AssetMediaType::video, AssetSubtype::livePhoto, PhotoItem::MediaKind::video, true},
        {AssetMediaType::audio, 0, PhotoItem::MediaKind::still, false},
        {AssetMediaType::unknown, 0, PhotoItem::MediaKind::still, false},
    };
    for (const Case& c : cases) {
        LibraryAsset asset;
        asset.localIdentifier = QStringLiteral("asset/7");
        asset.mediaType = c.type;
        asset.mediaSubtypes = c.subtypes;
        asset.creationDate = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
        asset.pixelWidth = 4032;
        asset.pixelHeight = 3024;
        asset.favorite = true;
        asset.burstIdentifier = QStringLiteral("burst-1");
        // Set for all the types, so a missing duration shows that the item dropped it for what is
        // not a video, not that the asset had none.
        asset.duration = 12.5;
        const PhotoItem item(asset);
        EXPECT_EQ(item.mediaKind, c.kind);
        EXPECT_EQ(item.id, QStringLiteral("asset/7"));
        EXPECT_TRUE(item.isAsset());
        EXPECT_EQ(item.creationDate, asset.creationDate);
        EXPECT_EQ(item.pixelWidth, 4032);
        EXPECT_TRUE(item.isFavorite);
        EXPECT_EQ(item.burstIdentifier, QStringLiteral("burst-1"));
        EXPECT_EQ(item.duration.has_value(), c.hasDuration);
        // An asset's item is built without a file to measure, so the size stays empty rather than
        // 0.
        EXPECT_FALSE(item.fileByteSize.has_value());
    }
}

TEST(PhotoItemExifDate, ParsesOnlyTheExifFormatAsLocalTime) {
    const std::optional<QDateTime> morning = PhotoItem::parseExifDate(QStringLiteral("2023:06:01 09:30:00"));
    ASSERT_TRUE(morning.has_value());
    EXPECT_EQ(morning->time(), QTime(9, 30));
    EXPECT_EQ(morning->date(), QDate(2023, 6, 1));
    // EXIF dates name no zone, so 09:30 must stay 09:30 on whatever machine runs this.
    EXPECT_EQ(morning->timeSpec(), Qt::LocalTime);
    // Both the form and the values are checked: dashes, blanks or a missing time break the
    // pattern, while month 13 and the all-zero date fit it but name no real day.
    for (const char* text : {"0000:00:00 00:00:00", "2023-06-01 09:30:00", "", "2023:13:01 00:00:00",
                             "    :  :     :  :  ", "2023:06:01"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PhotoItem::parseExifDate(QLatin1String(text)).has_value());
    }
}

TEST(PhotoItemOrder, ItemsWithoutDateComeFirstAndEqualDatesAreEqual) {
    // The items differ in nothing but the date, so no other field can decide the comparison.
    const auto make = [](std::optional<QDateTime> date) {
        return PhotoItem(QStringLiteral("x"), QUrl(), date, 0, 0, PhotoItem::MediaKind::still, false, std::nullopt,
                         std::nullopt, std::nullopt);
    };
    const QDateTime t(QDate(2020, 1, 1), QTime(12, 0));
    EXPECT_TRUE(PhotoItem::creationDateAscending(make(std::nullopt), make(t)));
    EXPECT_FALSE(PhotoItem::creationDateAscending(make(t), make(std::nullopt)));
    // Equal items must compare false both ways. Sorting needs such a strict order, and a stable
    // sort then leaves ties as they were.
    EXPECT_FALSE(PhotoItem::creationDateAscending(make(std::nullopt), make(std::nullopt)));
    EXPECT_FALSE(PhotoItem::creationDateAscending(make(t), make(t)));
    EXPECT_TRUE(PhotoItem::creationDateAscending(make(t), make(t.addSecs(1))));
}

}  // namespace
}  // namespace lanternfold
