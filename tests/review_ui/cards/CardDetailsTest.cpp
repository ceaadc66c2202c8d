// What lets the user tell copies apart on a card: its tool tip and its accessible description
// name the file, its folder, its pixel size and its file size, from what the scan already read.
#include <functional>
#include <ostream>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/files/ByteCountFormat.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/groups/GroupDetailView.h"
#include "tests/review_ui/ReviewUiFixture.h"
#include "tests/support/MediaFixtures.h"
#include "viewers/InfoValueLabel.h"
#include "viewers/PhotoInfoPanel.h"
#include "viewers/PhotoMetadataLoader.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The sentence every expected description in this suite ends with. The last assertions of the
// table test put ". " before it when there are facts to read out, and use it alone when there are
// none.
const QString cardHint = QStringLiteral("Click to keep or unkeep this photo");

// A photo of a library made from a real JPEG, as a fetch gives it (with its resources).
std::optional<LibraryAsset> importedAsset(const QString& libraryFolder, const QString& file) {
    auto library = PhotoLibrary::open(libraryFolder, true);
    if (!library)
        return std::nullopt;
    const auto imported = library->importFile(file, {});
    // Each failed step returns nothing instead of asserting, since a helper that returns a value
    // cannot use ASSERT. The fixture stores the empty result and the test body reports it.
    if (!imported.asset)
        return std::nullopt;
    const FetchResult fetched = library->fetchAssets(QStringList{imported.asset->localIdentifier}, {});
    if (fetched.count() != 1)
        return std::nullopt;
    return fetched.at(0);
}

// One kind of item and the text its card must show. The item is made by a function because the
// table is built before SetUpTestSuite has scanned a photo or imported the asset, so the rows
// cannot hold either one.
struct DetailsCase {
    const char* name;
    std::function<PhotoItem(const PhotoItem& scanned, const LibraryAsset& asset)> item;
    // Lines of the tool tip; %n, %f and %s stand for the scanned file's name, folder and size,
    // %l for the library original's size.
    QStringList tipLines;
    // The facts as the accessible description gives them, with the same placeholders but without
    // the closing hint. Here commas separate the facts and "by" replaces the × of the tool tip.
    QString spoken;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure, not
// the bytes of the struct.
void PrintTo(const DetailsCase& row, std::ostream* out) { *out << row.name; }

// Holds one library and one imported asset for the whole suite, so the import runs once and not
// once for each row. The rows must therefore leave the asset unchanged and edit copies.
class CardDetailsTest : public ::testing::TestWithParam<DetailsCase> {
protected:
    static void SetUpTestSuite() {
        setMotionEnabledForTests(false);
        library_ = new QTemporaryDir;
        const QList<PhotoItem> items = scannedGroupOfSize(3).items;
        // With no scanned photo, or one without a file URL, the asset stays empty. Each test then
        // stops at its own assertion instead of crashing here.
        if (!items.isEmpty() && items.first().fileURL())
            asset_ = importedAsset(library_->filePath(QStringLiteral("library")), items.first().fileURL()->toLocalFile());
    }
    // Deleting the QTemporaryDir removes the library's folder from disk, so the asset read from
    // that library is dropped first.
    static void TearDownTestSuite() {
        asset_.reset();
        delete library_;
        library_ = nullptr;
    }
    // A pointer, because a QTemporaryDir creates its folder when constructed. As a plain static
    // object it would do so at program start, even when this suite is filtered out.
    static inline QTemporaryDir* library_ = nullptr;
    static inline std::optional<LibraryAsset> asset_;
};

TEST_P(CardDetailsTest, ToolTipAndDescriptionOfACardTellTheCopyApart) {
    const DetailsCase& c = GetParam();
    // These checks come before the lines that index the group and dereference the asset and its
    // primary resource, which would otherwise crash on an empty result.
    ASSERT_FALSE(scannedGroups().isEmpty());
    ASSERT_TRUE(asset_) << "the photo could not be imported into a library";
    ASSERT_TRUE(asset_->primaryResource());
    // Taken by the same call as the photo imported in SetUpTestSuite, so %n can stand for the file
    // name in the library rows too.
    const PhotoItem scanned = scannedGroupOfSize(3).items.at(0);
    const QFileInfo file(scanned.fileURL()->toLocalFile());
    // The expected sizes go through the formatter itself. The test thus checks which size a card
    // shows and where, not how a byte count is written.
    const QString fileSize = formatFileByteCount(file.size());
    const QString librarySize = formatFileByteCount(asset_->primaryResource()->fileSize);
    ASSERT_TRUE(fileSize.endsWith(QStringLiteral(" KB"))) << fileSize.toStdString();
    // Takes the text by value because replace() edits in place. For a file a.jpg in /p, "%n in %f"
    // becomes "a.jpg in /p".
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("%n"), file.fileName())
            .replace(QStringLiteral("%f"), file.absolutePath())
            .replace(QStringLiteral("%s"), fileSize)
            .replace(QStringLiteral("%l"), librarySize);
    };
    QStringList lines;
    for (const QString& line : c.tipLines)
        lines.append(fill(line));
    const PhotoItem item = c.item(scanned, *asset_);
    PhotoCard card(item, 0.5, true, [] {});
    EXPECT_EQ(card.toolTip(), lines.join(QLatin1Char('\n')));
    const QString spoken = fill(c.spoken);
    // For the asset without resources this expects "960 by 720 pixels. Click to keep or unkeep
    // this photo".
    EXPECT_EQ(card.accessibleDescription(), spoken.isEmpty() ? cardHint : spoken + QStringLiteral(". ") + cardHint);
    // A card given another item takes that item's facts.
    PhotoCard other(scannedGroupOfSize(5).items.at(1), 0.5, false, [] {});
    // The second card must start with a different tool tip, or the equality after setValues would
    // hold without any update.
    ASSERT_NE(other.toolTip(), card.toolTip());
    // The score passed here is 0.7 while the first card has 0.5, so equal texts also show that the
    // score is not part of them.
    other.setValues(item, 0.7, true, std::nullopt);
    EXPECT_EQ(other.toolTip(), card.toolTip());
    EXPECT_EQ(other.accessibleDescription(), card.accessibleDescription());
}

// Most rows take away one or more facts and check that the text closes up around the gap: no empty
// line, no "in" without a folder and no separator beside a missing size.
INSTANTIATE_TEST_SUITE_P(
    Items, CardDetailsTest,
    ::testing::Values(
        DetailsCase{"FolderPhoto", [](const PhotoItem& scanned, const LibraryAsset&) { return scanned; },
                    {"%n", "in %f", "960 × 720 pixels  •  %s"}, "%n in %f, 960 by 720 pixels, %s"},
        DetailsCase{"FolderVideoWithoutPixelSize",
                    [](const PhotoItem& scanned, const LibraryAsset&) {
                        PhotoItem video = scanned;
                        video.mediaKind = PhotoItem::MediaKind::video;
                        // A width and height of zero stand for an unknown pixel size. The last
                        // line then holds the file size alone, without "0 × 0 pixels" or the
                        // bullet.
                        video.pixelWidth = video.pixelHeight = 0;
                        return video;
                    },
                    {"%n", "in %f", "%s"}, "%n in %f, %s"},
        DetailsCase{"FolderFileOfUnknownSize",
                    [](const PhotoItem& scanned, const LibraryAsset&) {
                        PhotoItem unknown = scanned;
                        // Only the scanned value is cleared; the file is still on disk. A card
                        // that asked the disk for the size would show it and fail this row.
                        unknown.fileByteSize.reset();
                        return unknown;
                    },
                    {"%n", "in %f", "960 × 720 pixels"}, "%n in %f, 960 by 720 pixels"},
        DetailsCase{"LibraryPhotoHasItsOriginalNameAndNoFolder",
                    [](const PhotoItem&, const LibraryAsset& asset) { return PhotoItem(asset); },
                    {"%n", "960 × 720 pixels  •  %l"}, "%n, 960 by 720 pixels, %l"},
        DetailsCase{"LibraryAssetWithoutResources",
                    [](const PhotoItem&, const LibraryAsset& asset) {
                        LibraryAsset bare = asset;
                        // The name and the file size of a library photo come from its resources.
                        // Without them the pixel size is all that remains, and the tool tip is a
                        // single line.
                        bare.resources.clear();
                        return PhotoItem(bare);
                    },
                    {"960 × 720 pixels"}, "960 by 720 pixels"}),
    [](const auto& info) { return std::string(info.param.name); });

// Four files of one name in four sub-folders: an original, a re-save, a blurred and a half-size
// copy. Each card names its own folder, and the tool tips hold once the files have moved away:
// they are made from what the scan read, not by opening the files again. The information
// panel's name row names each one's folder too.
TEST(CardDetailsOfOneNameTest, FourFilesOfOneNameInDifferentFoldersAreToldApart) {
    setMotionEnabledForTests(false);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The photos sit one level below the temporary root, so a single rename within that root can
    // later move them all away at once.
    const QString scanned = root.filePath(QStringLiteral("Pictures"));
    const QSize size(960, 720);
    const QImage original = photoLikeImage(size, 4242);
    // The recipe of one file. Folder, pixels and quality vary, while the file name and the capture
    // time are the same for all four.
    struct Copy {
        const char* folder;
        QImage pixels;
        int quality;
    };
    // The blurred copy is scaled down to 320 × 240 and back up to 960 × 720, which loses detail
    // but keeps the pixel size. Only the last copy differs in size, at 480 × 360, so three of the
    // four need their folder to be told apart.
    const Copy copies[] = {
        {"camera", original, 95},
        {"export", original, 70},
        {"edited",
         original.scaled(size / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         92},
        {"backup/small", original.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 90},
    };
    QStringList folders;
    for (const Copy& copy : copies) {
        JpegRecipe recipe;
        recipe.pixels = copy.pixels;
        recipe.size = copy.pixels.size();
        recipe.quality = copy.quality;
        recipe.dateTimeOriginal = QByteArray("2024:05:04 12:00:00");
        const QString folder = scanned + QLatin1Char('/') + QLatin1String(copy.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_FALSE(writeJpeg(folder, QStringLiteral("IMG_0412.jpg"), recipe).isEmpty());
        folders.append(folder);
    }
    ReviewViewModel viewModel;
    ASSERT_TRUE(scanFolderAndWait(viewModel, scanned));
    // The scan must put all four in one group, because the detail view is later expected to show a
    // card for each of them.
    ASSERT_EQ(viewModel.groups().size(), 1);
    // A copy, so the items stay as they are while the waits in the loop run the event loop.
    const PhotoGroup group = viewModel.groups().first();
    ASSERT_EQ(group.items.size(), 4);

    // The panel's name row, for each file in its place.
    PhotoMetadataLoader loader;
    // A set drops duplicates, so a size of four at the end proves that no two names are equal.
    std::set<QString> names;
    for (const PhotoItem& item : group.items) {
        PhotoInfoPanel panel(item, nullptr, &loader);
        // The metadata arrives through the event loop after the panel is built, so the row is read
        // only once it is there. This part has to run before the files are moved.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.metadataForTests().has_value(); }, 20000));
        const QWidget* row = panel.findChild<QWidget*>(QStringLiteral("infoRow.Name"));
        ASSERT_TRUE(row);
        const QString name = row->findChild<InfoValueLabel*>()->fullTextForTests();
        EXPECT_EQ(name, QStringLiteral("IMG_0412.jpg in ") + QFileInfo(item.fileURL()->toLocalFile()).absolutePath());
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 4u);

    // The cards, with every file moved away.
    ASSERT_TRUE(QDir().rename(scanned, root.filePath(QStringLiteral("Moved"))));
    // The view is first built here, after the rename, so its cards cannot have read their texts
    // from the old paths.
    const auto view = showReviewView(viewModel);
    GroupDetailView* detail = view->detailViewForTests();
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->cards().size(), 4);
    std::set<QString> tips, descriptions, folderLines;
    for (const PhotoCard* card : detail->cards()) {
        ASSERT_TRUE(card);
        const QStringList lines = card->toolTip().split(QLatin1Char('\n'));
        // Name, folder and sizes, one line each. This is an ASSERT because the lines are indexed
        // right after it.
        ASSERT_EQ(lines.size(), 3) << card->toolTip().toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("IMG_0412.jpg"));
        // mid(3) cuts off the leading "in ", leaving the bare path to look up among the folders
        // that were written.
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("in ")) && folders.contains(lines[1].mid(3)))
            << lines[1].toStdString();
        // The half-size copy is known by its folder, which also ties each pixel size to the right
        // file.
        const bool half = lines[1].endsWith(QStringLiteral("/backup/small"));
        EXPECT_TRUE(lines[2].startsWith(half ? QStringLiteral("480 × 360 pixels  •  ")
                                             : QStringLiteral("960 × 720 pixels  •  ")))
            << lines[2].toStdString();
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" KB"))) << lines[2].toStdString();
        EXPECT_TRUE(card->accessibleDescription().startsWith(QStringLiteral("IMG_0412.jpg in ") + lines[1].mid(3) +
                                                             QStringLiteral(", ")))
            << card->accessibleDescription().toStdString();
        tips.insert(card->toolTip());
        descriptions.insert(card->accessibleDescription());
        folderLines.insert(lines[1]);
    }
    // The folder lines are counted on their own, since whole tool tips could also differ by file
    // size alone.
    EXPECT_EQ(folderLines.size(), 4u);
    EXPECT_EQ(tips.size(), 4u);
    EXPECT_EQ(descriptions.size(), 4u);
}

}  // namespace
