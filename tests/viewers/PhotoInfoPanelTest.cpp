/*
 * Checks the photo info panel at two levels. The static text helpers are fed hand-built metadata
 * and compared with exact strings, which needs no widget or file. Whole panels are then built for
 * real JPEG files and a shared loader; their metadata arrives later, so those tests run the event
 * loop until it is there and only then look up child widgets by object name. A file on disk and an
 * imported library photo go through the same panel, which shows their names differently.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "CameraJpegFixture.h"
#include "platform/library/PhotoLibrary.h"
#include "support/MediaFixtures.h"
#include "viewers/InfoValueLabel.h"
#include "viewers/PhotoInfoPanel.h"
#include "viewers/PhotoMetadataLoader.h"

namespace lanternfold {
namespace {

TEST(PhotoInfoPanelTest, CameraNameJoinsMakeAndModelOnce) {
    struct Row {
        std::optional<QString> make;
        std::optional<QString> model;
        std::optional<QString> want;
    };
    // Make and model are trimmed, then joined by a space unless the model already begins with the
    // make. That comparison ignores case and keeps the model's own spelling, as the third row
    // shows. A blank part counts as missing, so "Sony" with a model of two spaces stays "Sony",
    // and with neither part there is no name at all.
    const Row rows[] = {
        {QStringLiteral("Canon"), QStringLiteral("EOS R5"), QStringLiteral("Canon EOS R5")},
        {QStringLiteral("Canon"), QStringLiteral("Canon EOS R5"), QStringLiteral("Canon EOS R5")},
        {QStringLiteral("NIKON CORPORATION"), QStringLiteral("nikon corporation Z 6"), QStringLiteral("nikon corporation Z 6")},
        {QStringLiteral(" Apple\t"), QStringLiteral("\tiPhone 15 "), QStringLiteral("Apple iPhone 15")},
        {QStringLiteral("Sony"), std::nullopt, QStringLiteral("Sony")},
        {QStringLiteral("Sony"), QStringLiteral("  "), QStringLiteral("Sony")},
        {std::nullopt, QStringLiteral("X100V"), QStringLiteral("X100V")},
        {QStringLiteral(""), QStringLiteral("X100V"), QStringLiteral("X100V")},
        {QStringLiteral("  "), std::nullopt, QStringLiteral("")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        PhotoMetadata metadata;
        metadata.cameraMake = row.make;
        metadata.cameraModel = row.model;
        EXPECT_EQ(PhotoInfoPanel::cameraName(metadata), row.want)
            << row.make.value_or("-").toStdString() << " / " << row.model.value_or("-").toStdString();
    }
}

TEST(PhotoInfoPanelTest, ExposureSummaryOfThePartsPresent) {
    struct Row {
        std::optional<double> focal;
        std::optional<double> aperture;
        std::optional<QString> shutter;
        std::optional<qint64> iso;
        std::optional<QString> want;
    };
    // A value that is present but not a number must be left out like a missing one, or its text
    // would end up in the summary.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order is fixed as focal length, aperture, shutter speed and ISO. A missing part takes
    // its separator with it, so no row starts or ends with a dot. Focal lengths are rounded to
    // whole millimetres, apertures keep one decimal even for 2.0, and with no usable part the
    // result is nullopt rather than an empty text.
    const Row rows[] = {
        {26, 1.8, QStringLiteral("1/125s"), 100, QStringLiteral("26mm  •  ƒ/1.8  •  1/125s  •  ISO 100")},
        {4.25, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("4mm")},
        {4.5, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("5mm")},  // halves away from zero
        {std::nullopt, 2.0, std::nullopt, 3200, QStringLiteral("ƒ/2.0  •  ISO 3200")},
        {nan, std::nullopt, QStringLiteral("2.5s"), std::nullopt, QStringLiteral("2.5s")},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        PhotoMetadata metadata;
        metadata.focalLength = row.focal;
        metadata.aperture = row.aperture;
        metadata.shutterSpeed = row.shutter;
        metadata.iso = row.iso;
        EXPECT_EQ(PhotoInfoPanel::exposureSummary(metadata), row.want) << row.want.value_or("-").toStdString();
    }
    // Only a shutter speed and a focal length: no Camera section at all.
    PhotoMetadata sparse;
    // These two alone would still give a summary text, so the section's presence is decided
    // separately from whether exposureSummary returns something.
    sparse.shutterSpeed = QStringLiteral("1/60s");
    sparse.focalLength = 35;
    EXPECT_FALSE(PhotoInfoPanel::hasCameraSection(sparse));
}

TEST(PhotoInfoPanelTest, FileTexts) {
    // 4032 * 3024 is 12,192,768 pixels, shown as 12.2 MP. In the next check fractions of a pixel
    // are cut off, not rounded: 640.9 becomes 640. Coordinates keep five decimals, so 2.294481
    // ends in 48.
    EXPECT_EQ(PhotoInfoPanel::dimensionsText({4032, 3024}), QStringLiteral("4032 × 3024  •  12.2 MP"));
    EXPECT_EQ(PhotoInfoPanel::dimensionsText({640.9, 480.2}), QStringLiteral("640 × 480  •  0.3 MP"));
    EXPECT_EQ(PhotoInfoPanel::coordinatesText({48.858370, 2.294481}), QStringLiteral("48.85837, 2.29448"));
    // In the words of the summary and the audit totals.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 bytes"}, {532, "532 bytes"}, {32'200, "32 KB"}, {2'400'000, "2.4 MB"}};
    // Units are powers of 1000: 32,200 bytes read 32 KB, where steps of 1024 would give 31.
    // Kilobytes have no decimals and megabytes have one.
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(PhotoInfoPanel::fileSizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(PhotoInfoPanelTest, LongValuesAreCutInTheMiddleToTwoLines) {
    const QFont font;
    // One unbroken run of 300 letters offers no space to wrap at, so the line break has to fall
    // inside the word. The distinct start and end show that the cut is taken from the middle.
    const QString name = QStringLiteral("IMG_") + QString(300, QLatin1Char('x')) + QStringLiteral("_END.jpg");
    const QString shown = InfoValueLabel::fitted(name, font, 200, 2);
    EXPECT_LE(shown.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("IMG_")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("_END.jpg")));
    // A text that already fits comes back unchanged, without an ellipsis or a line break.
    EXPECT_EQ(InfoValueLabel::fitted(QStringLiteral("short.jpg"), font, 200, 2), QStringLiteral("short.jpg"));
}

// The panel's sections for a file: while loading, and once loaded.
// The date shown is the capture date where the file records one (as the review's rows show
// it), else the file's own date.
TEST(PhotoInfoPanelTest, DateIsTheCaptureDateWhereThereIsOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row {
        const char* name;
        std::optional<QByteArray> exifDate;
        QDate expected;
    };
    // The file of the second row is written during the test, so its own date is today.
    const Row rows[] = {
        {"with a capture date", QByteArray("2021:07:04 10:30:00"), QDate(2021, 7, 4)},
        {"without one", std::nullopt, QDate::currentDate()},
    };
    // Lives outside the loop because the panels get its address: each panel is destroyed at the
    // end of its round, before the loader.
    PhotoMetadataLoader loader;
    for (const Row& row : rows) {
        test::JpegRecipe recipe;
        recipe.dateTimeOriginal = row.exifDate;
        const QString path = test::writeJpeg(folder.path(), QString::fromLatin1(row.name) + QStringLiteral(".jpg"), recipe);
        ASSERT_FALSE(path.isEmpty());
        PhotoInfoPanel panel(PhotoItem(QUrl::fromLocalFile(path)), nullptr, &loader);
        // Runs the event loop so that the result can be delivered, and returns as soon as it is
        // there; 20 seconds is only the upper limit. The assertion is needed because the lines
        // below dereference the metadata.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.metadataForTests().has_value(); }, 20000)) << row.name;
        ASSERT_TRUE(panel.metadataForTests()->date) << row.name;
        EXPECT_EQ(panel.metadataForTests()->date->date(), row.expected) << row.name;
        EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("infoDate"))->text(),
                  QLocale().toString(row.expected, QLocale::LongFormat))
            << row.name;
        // Only the capture time is known in advance. Searching for 10:30 inside the text leaves
        // room for a locale that adds an AM mark.
        if (row.exifDate) {
            EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("infoTime"))->text().contains(QStringLiteral("10:30")));
        }
    }
}

TEST(PhotoInfoPanelTest, SectionsWhileLoadingAndForFilesWithAndWithoutExif) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test::CameraExif exif;
    exif.make = QByteArray("FUJIFILM");
    exif.model = QByteArray("X100V");
    exif.fNumber = 2.0;
    const QString withExif = test::writeCameraJpeg(folder.path(), QStringLiteral("DSCF0001.jpg"), {600, 400}, exif);
    const QString plain = test::writeJpeg(folder.path(), QStringLiteral("plain.jpg"));
    struct Row {
        QString path;
        bool wantCamera;
    };
    PhotoMetadataLoader loader;
    for (const Row& row : {Row{withExif, true}, Row{plain, false}}) {
        SCOPED_TRACE(row.path.toStdString());
        PhotoInfoPanel panel(PhotoItem(QUrl::fromLocalFile(row.path)), nullptr, &loader);
        panel.resize(800, 360);
        // Loading: the File label without rows and the spinner only.
        if (!panel.metadataForTests()) {
            // These lookups hold only before the result arrives, hence the condition around them.
            // A missing widget shows as a null pointer from findChild.
            EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("infoSpinner")));
            EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("infoDateHeader")));
            EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("infoRow.Name")));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.metadataForTests().has_value(); }, 20000));
        // A widget given up with deleteLater stays a child of the panel, and findChild still finds
        // it, until its deferred deletion is delivered. This delivers the pending ones before the
        // spinner is looked up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("infoSpinner")));
        EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("infoDateHeader")));
        EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("infoTime"))->text().count(QLatin1Char(':')), 1);  // no seconds
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("infoCameraSection")) != nullptr, row.wantCamera);
        EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("infoLocationSection")));
        for (const char* rowName : {"infoRow.Name", "infoRow.Dimensions", "infoRow.Size"})
            EXPECT_TRUE(panel.findChild<QWidget*>(QString::fromLatin1(rowName))) << rowName;
        // Only the f-number was set among the exposure values, so the line has a single part and
        // no separator.
        if (row.wantCamera) {
            EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("infoCameraName"))->text(), QStringLiteral("FUJIFILM X100V"));
            EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("infoExposure"))->text(), QStringLiteral("ƒ/2.0"));
        }
    }
}

// The name row names the folder of a file on disk, so copies of one name tell apart; a library
// photo keeps its original file name alone.
TEST(PhotoInfoPanelTest, NameRowNamesTheFolderOfAFileAndNotOfALibraryPhoto) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("Trip 2024/edited copies"));
    ASSERT_TRUE(QDir().mkpath(folder));
    test::JpegRecipe recipe;
    recipe.pixels = test::photoLikeImage({640, 480}, 5);
    const QString file = test::writeJpeg(folder, QStringLiteral("IMG_0412.jpg"), recipe);
    ASSERT_FALSE(file.isEmpty());
    auto library = PhotoLibrary::open(root.filePath(QStringLiteral("library")), true);
    ASSERT_TRUE(library);
    // The same file serves both rows, once from disk and once as the imported photo, so a
    // difference in the shown name can come only from where the item lives. The photo is fetched
    // back by its identifier to get an item of the library.
    const auto imported = library->importFile(file, {});
    ASSERT_TRUE(imported.asset);
    const FetchResult fetched = library->fetchAssets(QStringList{imported.asset->localIdentifier}, {});
    ASSERT_EQ(fetched.count(), 1);
    struct Row {
        const char* name;
        PhotoItem item;
        QString want;
    };
    const Row rows[] = {
        {"folder file", PhotoItem(QUrl::fromLocalFile(file)), QStringLiteral("IMG_0412.jpg in ") + folder},
        {"library photo", PhotoItem(fetched.at(0)), QStringLiteral("IMG_0412.jpg")},
    };
    PhotoMetadataLoader loader;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PhotoInfoPanel panel(row.item, nullptr, &loader);
        panel.resize(800, 360);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.metadataForTests().has_value(); }, 20000));
        const QWidget* nameRow = panel.findChild<QWidget*>(QStringLiteral("infoRow.Name"));
        ASSERT_TRUE(nameRow);
        // Compares the full text, not the drawn one: the path of a temporary folder can be long
        // enough to be cut.
        EXPECT_EQ(nameRow->findChild<InfoValueLabel*>()->fullTextForTests(), row.want);
        EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("infoRow.Dimensions")));
    }
    // A long folder is cut in its middle: the name and the folder's last part still show.
    PhotoMetadata deep;
    deep.filename = QStringLiteral("IMG_0412.jpg");
    deep.folder = QStringLiteral("/home/ann/") + QString(40, QLatin1Char('x')) + QStringLiteral("/") +
                  QString(40, QLatin1Char('y')) + QStringLiteral("/edited");
    // The folder has 98 characters, too many for two lines of 200. The text is built from metadata
    // alone, so no such folder has to exist on disk.
    const QString shown = InfoValueLabel::fitted(*PhotoInfoPanel::nameText(deep), QFont(), 200, 2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("IMG_0412.jpg"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/edited"))) << shown.toStdString();
    // Without a file name there is no row text at all, which is why the call above dereferences an
    // optional.
    EXPECT_FALSE(PhotoInfoPanel::nameText(PhotoMetadata{}));
}

}  // namespace
}  // namespace lanternfold
