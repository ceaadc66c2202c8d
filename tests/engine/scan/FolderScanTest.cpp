/*
 * Builds small photo trees in temporary folders and checks what PhotoLibraryManager takes from
 * them, in which order, and what it reports as skipped. A test first writes its files, then scans,
 * either directly with scanFolder or through fetchFolderItems and fetchFolderListing, whose
 * result() blocks until the walk has ended. The fixture tests share one layout that mixes wanted
 * files with entries to be left out, while the FolderScan tests lay out their own files to control
 * dates, depth and file opens. Expected orders rest on capture dates and birth times, so the order
 * in which files are written matters in places.
 */
#include <sys/stat.h>
#include <sys/types.h>

#include <climits>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "engine/scan/PhotoLibraryManager.h"
#include "platform/files/SecurityScopedAccess.h"
#include "tests/support/DeepFolderChain.h"
#include "tests/support/FileOpens.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

// Makes the parent folders first, since QImage::save does not create them. A failed ASSERT here
// leaves only this helper: the calling SetUp goes on, with the failure recorded.
void writeJpeg(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "JPEG"));
}

// Sorting takes the scan's own order out of the comparison, so an expected list must be written in
// plain string order: capitals before small letters, "trip/clip.MOV" before
// "trip/day1/sunset.jpeg".
QStringList relativePaths(const QList<PhotoItem>& items, const QString& root) {
    QStringList names;
    for (const PhotoItem& item : items)
        names.append(QDir(root).relativeFilePath(item.fileURL()->toLocalFile()));
    names.sort();
    return names;
}

// A folder tree with one file of every kind the scan must tell apart.
class FolderTree : public ::testing::Test {
protected:
    // The entries to be left out mostly carry photo names, so the extension alone cannot exclude
    // them: the scan has to look at hidden names, links and file types. The link targets lie in a
    // second temporary folder, so a link that was followed would add a photo found nowhere else in
    // the tree.
    void SetUp() override {
        root = tree.path() + QStringLiteral("/photos");
        writeJpeg(root + QStringLiteral("/Beach.JPG"));
        writeJpeg(root + QStringLiteral("/.hidden.jpg"));
        writeJpeg(root + QStringLiteral("/.cache/inside-hidden-folder.jpg"));
        writeJpeg(root + QStringLiteral("/trip/day1/sunset.jpeg"));
        writeJpeg(outside.filePath(QStringLiteral("outside.jpg")));
        writeJpeg(outside.filePath(QStringLiteral("folder/deep.jpg")));
        QFile notes(root + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a photo");
        notes.close();
        QFile clip(root + QStringLiteral("/trip/clip.MOV"));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write("movie bytes");
        clip.close();
        ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("outside.jpg")), root + QStringLiteral("/link.jpg")));
        ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("folder")), root + QStringLiteral("/linked-folder")));
        // A pipe with a photo's name. A plain blocking open for reading would wait for a writer
        // that never comes, so the scan must tell its type before opening it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.jpg")).constData(), 0600), 0);
    }

    QTemporaryDir tree;
    QTemporaryDir outside;
    QString root;
};

TEST_F(FolderTree, TakesOnlyRegularVisibleFilesOfTheSelection) {
    struct Case {
        MediaSelection selection;
        QStringList expected;
    };
    // Beach.JPG and clip.MOV also show that the extension counts in any case, and the trip entries
    // that the walk goes down into subfolders.
    const Case cases[] = {
        {MediaSelection::photos, {QStringLiteral("Beach.JPG"), QStringLiteral("trip/day1/sunset.jpeg")}},
        {MediaSelection::photosAndVideos,
         {QStringLiteral("Beach.JPG"), QStringLiteral("trip/clip.MOV"), QStringLiteral("trip/day1/sunset.jpeg")}},
        {MediaSelection::videos, {QStringLiteral("trip/clip.MOV")}},
    };
    for (const Case& c : cases) {
        const QList<PhotoItem> items =
            PhotoLibraryManager::fetchFolderItems(QUrl::fromLocalFile(root), c.selection).result();
        EXPECT_EQ(relativePaths(items, root), c.expected);
    }
}

TEST_F(FolderTree, RefusedAccessGivesNothingEvenWhenReadable) {
    // The policy refuses the root alone, though the folder stays readable on disk, so an empty
    // result can come only from the refusal. It is static state and its lambda holds this test's
    // this pointer, so it is cleared right after the scan, before it could outlive the fixture.
    SecurityScopedAccess::setPolicyForTests([this](const QString& path) { return path != root; });
    const auto items = PhotoLibraryManager::scanFolder(QUrl::fromLocalFile(root), MediaSelection::photos);
    SecurityScopedAccess::setPolicyForTests({});
    EXPECT_TRUE(items.isEmpty());
    // A refused access must not stay counted as open.
    EXPECT_EQ(SecurityScopedAccess::activeCountForTests(), 0);
}

TEST_F(FolderTree, StopBeforeTheFirstEntryGivesNothing) {
    std::stop_source stop;
    // Stopping before the call means the token is already set when the walk starts, so the outcome
    // does not depend on timing. The same tree without a stop gives two photos.
    stop.request_stop();
    EXPECT_TRUE(PhotoLibraryManager::fetchFolderItems(QUrl::fromLocalFile(root), MediaSelection::photos,
                                                      stop.get_token())
                    .result()
                    .isEmpty());
}

TEST(FolderScan, SortsByCaptureDateWithUndatedFirstAndTiesInWalkOrder) {
    QTemporaryDir dir;
    const auto dated = [&](const char* name, const char* date) {
        test::JpegRecipe recipe;
        recipe.size = QSize(40, 30);
        recipe.dateTimeOriginal = QByteArray(date);
        ASSERT_FALSE(test::writeJpeg(dir.path(), QLatin1String(name), recipe).isEmpty());
    };
    // Names and dates run in different orders on purpose. b is five seconds before a and c, which
    // share one second, so only the walk order can put a ahead of c; e is the oldest although it
    // is written last.
    dated("a.jpg", "2021:03:04 10:00:05");
    dated("b.jpg", "2021:03:04 10:00:00");
    dated("c.jpg", "2021:03:04 10:00:05");
    dated("d.jpg", "0000:00:00 00:00:00");  // no date: falls back to the file's own date
    dated("e.jpg", "2019:01:01 00:00:00");
    const auto items = PhotoLibraryManager::scanFolder(QUrl::fromLocalFile(dir.path()), MediaSelection::photos);
    QStringList names;
    for (const PhotoItem& item : items)
        names.append(item.fileURL()->fileName());
    // d.jpg's birth time (now, where the file system keeps one) sorts after 2021, else first.
    const bool hasBirthTime = QFileInfo(dir.filePath(QStringLiteral("d.jpg"))).birthTime().isValid();
    const QStringList expected = hasBirthTime
        ? QStringList{QStringLiteral("e.jpg"), QStringLiteral("b.jpg"), QStringLiteral("a.jpg"),
                      QStringLiteral("c.jpg"), QStringLiteral("d.jpg")}
        : QStringList{QStringLiteral("d.jpg"), QStringLiteral("e.jpg"), QStringLiteral("b.jpg"),
                      QStringLiteral("a.jpg"), QStringLiteral("c.jpg")};
    EXPECT_EQ(names, expected);
    for (const PhotoItem& item : items) {
        if (item.fileURL()->fileName() == QLatin1String("e.jpg")) {
            // The EXIF text carries no time zone, so midnight is expected as local time, which is
            // what this QDateTime constructor makes.
            EXPECT_EQ(item.creationDate, QDateTime(QDate(2019, 1, 1), QTime(0, 0)));
        }
    }
}

// Listed for the hash stage, the walk opens no file: each image file waits for its header in
// walk order, and the videos, whose dates the file system gives, are in date order among the
// places they hold. Their headers, once read, are those a listing that reads them gives.
TEST(FolderScan, AListingLeftToHashingOpensNoFile) {
    QTemporaryDir dir;
    const auto dated = [&](const char* name, const char* date, int orientation) {
        test::JpegRecipe recipe;
        recipe.size = QSize(40, 30);
        recipe.orientation = orientation;
        recipe.dateTimeOriginal = QByteArray(date);
        ASSERT_FALSE(test::writeJpeg(dir.path(), QLatin1String(name), recipe).isEmpty());
    };
    // b.mov is made before a.mov, so the two videos' date order is the reverse of their name order
    // and the listing can show which one it used. Without the pause both could get the same birth
    // time.
    const auto clip = [&](const char* name) {
        ASSERT_FALSE(test::writeFile(dir.path(), QLatin1String(name), "movie bytes").isEmpty());
        QThread::msleep(20);  // a later birth time
    };
    // Orientation 6 is a quarter turn in EXIF, so the later width and height comparison includes a
    // turned image. The zero date of c.jpg makes the comparison cover the date fallback too.
    dated("a.jpg", "2021:03:04 10:00:05", 6);
    clip("b.mov");
    clip("a.mov");
    dated("b.jpg", "2021:03:04 10:00:00", 1);
    dated("c.jpg", "0000:00:00 00:00:00", 0);
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    // Watching starts once the files are written, so the test's own writes do not count. The opens
    // are checked before the loop further down, which reads the files itself.
    test::FileOpens opens(dir.path());
    ASSERT_TRUE(opens.watching());
    const FolderListing listing =
        PhotoLibraryManager::fetchFolderListing(folder, MediaSelection::photosAndVideos, FileHeaders::withPixels)
            .result();
    EXPECT_TRUE(opens.byName().isEmpty()) << opens.byName().keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(listing.skipped.isEmpty());
    QStringList names;
    for (const PhotoItem& item : listing.items)
        names.append(item.fileURL()->fileName());
    const bool hasBirthTime = QFileInfo(dir.filePath(QStringLiteral("a.mov"))).birthTime().isValid();
    if (hasBirthTime) {
        // By name the walk meets a.jpg, a.mov, b.jpg, b.mov, c.jpg. The videos hold the second and
        // fourth places and share them out by date, so b.mov comes second and a.mov fourth, while
        // the images stay where they were.
        EXPECT_EQ(names, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.mov"), QStringLiteral("b.jpg"),
                                      QStringLiteral("a.mov"), QStringLiteral("c.jpg")}));
    }
    for (const PhotoItem& item : listing.items) {
        // Building an item straight from the URL reads the header at once, which gives the
        // reference values. The byte size must agree already, before any header is read.
        const PhotoItem read(*item.fileURL());
        const std::string name = item.fileURL()->fileName().toStdString();
        EXPECT_EQ(item.headerPending, item.mediaKind == PhotoItem::MediaKind::still) << name;
        EXPECT_EQ(item.fileByteSize, read.fileByteSize) << name;
        // Only stills go through withFileHeader; a video is compared as it was listed. Either way
        // nothing may be left pending.
        const PhotoItem headed =
            item.headerPending ? item.withFileHeader(imaging::readImageProperties(item.fileURL()->toLocalFile())) : item;
        EXPECT_FALSE(headed.headerPending) << name;
        EXPECT_EQ(headed.creationDate, read.creationDate) << name;
        EXPECT_EQ(headed.pixelWidth, read.pixelWidth) << name;
        EXPECT_EQ(headed.pixelHeight, read.pixelHeight) << name;
        EXPECT_EQ(headed.mediaKind, read.mediaKind) << name;
        EXPECT_EQ(headed.fileStamp, read.fileStamp) << name;
    }
}

// A tree far deeper than a path can name: the walk goes down and back up without running out
// of stack or descriptors, takes what it can open by path, and names what it cannot.
TEST(FolderScan, WalksATreeTenThousandFoldersDeep) {
    QTemporaryDir dir;
    const test::DeepFolderChain chain(dir.path(), 10000);
    ASSERT_TRUE(chain.made());
    // The image is encoded in memory because the deepest folder's path is too long to hand to
    // QImage::save.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    const int shallow = 1000, deep = 10000;
    // The margin of 16 leaves room for "/mid.jpg", 8 bytes, and the closing null. At depth 10000 a
    // path takes at least 20000 bytes, a slash and one letter per folder, far past PATH_MAX.
    ASSERT_LT(chain.path(shallow).size(), PATH_MAX - 16);
    ASSERT_TRUE(chain.writeFile(shallow, "mid.jpg", jpeg));
    ASSERT_TRUE(chain.writeFile(deep, "bottom.jpg", jpeg));
    ASSERT_TRUE(chain.writeFile(deep, "notes.txt", "not a photo"));
    ASSERT_TRUE(chain.writeFile(0, "z.jpg", jpeg));  // after the whole chain in the walk's order
    QList<SkippedEntry> skipped;
    const auto items =
        PhotoLibraryManager::scanFolder(QUrl::fromLocalFile(dir.path()), MediaSelection::photos, {}, &skipped);
    QStringList taken;
    for (const PhotoItem& item : items)
        taken.append(item.fileURL()->toLocalFile());
    taken.sort();
    EXPECT_EQ(taken, (QStringList{QFile::decodeName(chain.path(shallow) + "/mid.jpg"), dir.filePath("z.jpg")}));
    // Only bottom.jpg is reported. notes.txt lies just as deep but is not part of the selection,
    // so it must not show up as skipped.
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].path, QFile::decodeName(chain.path(deep) + "/bottom.jpg"));
    // 4095 is Linux's PATH_MAX of 4096 less the closing null byte.
    EXPECT_TRUE(skipped[0].reason.contains(QStringLiteral("path is longer than 4095 bytes")))
        << skipped[0].reason.toStdString();
}

TEST(FolderScan, MissingFolderGivesNothing) {
    EXPECT_TRUE(PhotoLibraryManager::scanFolder(QUrl::fromLocalFile(QStringLiteral("/nonexistent/folder")),
                                                MediaSelection::photos)
                    .isEmpty());
}

}  // namespace
}  // namespace lanternfold
