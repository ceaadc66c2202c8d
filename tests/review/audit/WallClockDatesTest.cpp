// EXIF capture dates carry no time zone: they read as the wall-clock time they name in the
// machine's zone, in every zone, the hours the clocks skip or repeat included; the audit
// log's stamps stay in UTC whatever the zone. Each row is read by the one parser, by a folder
// scan's item, by a library import (stored and read back with its offset) and stamped as an
// audit time.
#include <ostream>
#include <string>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "engine/scan/PhotoItem.h"
#include "platform/library/PhotoLibrary.h"
#include "review/audit/AuditEntry.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TimeZoneOverride.h"

namespace lanternfold::test {
namespace {

struct WallClockCase {
    const char* name;
    const char* zone;
    const char* exif;  // DateTimeOriginal as a camera writes it
    const char* utc;   // the instant it names, as the audit log writes it
    int offsetMinutes; // the offset the date keeps
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// WallClockCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const WallClockCase& row, std::ostream* out) { *out << row.name; }

class WallClockDatesTest : public ::testing::TestWithParam<WallClockCase> {
protected:
    // One library serves all rows and is opened once. If it can't be opened, the inner pointer is
    // null, which each test checks before it goes on.
    static void SetUpTestSuite() {
        root_ = new QTemporaryDir;
        library_ = new std::shared_ptr<PhotoLibrary>(PhotoLibrary::open(root_->filePath(QStringLiteral("library")), true));
    }
    static void TearDownTestSuite() {
        // The library goes before the folder that holds its files.
        delete library_;
        delete root_;
    }

    static inline QTemporaryDir* root_ = nullptr;
    static inline std::shared_ptr<PhotoLibrary>* library_ = nullptr;
    // Moves on by one for each row, so each row's picture is generated from a different seed.
    static inline quint32 seed_ = 1;
};

TEST_P(WallClockDatesTest, ReadAsTheWallClockTimeTheyName) {
    const WallClockCase& row = GetParam();
    ASSERT_TRUE(library_ && *library_);
    // Must come before any date is read, and stays in force to the end of the test.
    const TimeZoneOverride zone(row.zone);
    const QString exif = QString::fromLatin1(row.exif);
    // The digits are held in UTC because UTC skips no hours: 02:30 on a day when the local clock
    // jumps over it stays 02:30 here. In the local zone Qt would have to move it.
    const QDateTime written(QDate::fromString(exif.left(10), QStringLiteral("yyyy:MM:dd")),
                            QTime::fromString(exif.mid(11), QStringLiteral("HH:mm:ss")), QTimeZone::utc());
    const QDateTime instant = QDateTime::fromString(QString::fromLatin1(row.utc), Qt::ISODate);
    ASSERT_TRUE(written.isValid() && instant.isValid());
    // The clock reading, the instant and the offset are checked separately, because a date can be
    // right in one and wrong in another. 03:30 at -240 minutes is the same instant as 02:30 at
    // -300, yet it is not the time the camera wrote.
    const auto sameWallClockAndInstant = [&](const QDateTime& date, const char* where) {
        EXPECT_EQ(date.date(), written.date()) << where;
        EXPECT_EQ(date.time(), written.time()) << where;
        EXPECT_EQ(date.toMSecsSinceEpoch(), instant.toMSecsSinceEpoch()) << where;
        EXPECT_EQ(date.offsetFromUtc(), row.offsetMinutes * 60) << where;
    };

    const auto parsed = PhotoItem::parseExifDate(exif);
    ASSERT_TRUE(parsed) << "the parser dropped it";
    sameWallClockAndInstant(*parsed, "parsed");

    JpegRecipe recipe;
    recipe.size = {96, 72};
    recipe.pixels = photoLikeImage(recipe.size, seed_++);
    recipe.dateTimeOriginal = QByteArray(row.exif);
    const QString path = writeJpeg(root_->filePath(QStringLiteral("input")), QString::fromLatin1(row.name) + ".jpg", recipe);
    ASSERT_FALSE(path.isEmpty());
    const PhotoItem item(QUrl::fromLocalFile(path));
    ASSERT_TRUE(item.creationDate);
    // The file was written just now, so a fallback to its file date would be far from the row's
    // instant.
    EXPECT_EQ(item.creationDate->toMSecsSinceEpoch(), instant.toMSecsSinceEpoch()) << "folder item, not its file date";

    const auto imported = (*library_)->importFile(path, {});
    ASSERT_TRUE(imported.asset) << imported.error.toStdString();
    ASSERT_TRUE(imported.asset->creationDate);
    sameWallClockAndInstant(*imported.asset->creationDate, "stored in the library");

    EXPECT_EQ(AuditEntry::formatTimestamp(*parsed), QString::fromLatin1(row.utc));
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = AuditEntry::formatTimestamp(now);
    EXPECT_EQ(stamp, now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    AuditEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = now;
    entry.photoID = QStringLiteral("x");
    const auto decoded = AuditEntry::fromJson(entry.toJson());
    ASSERT_TRUE(decoded);
    // Compared in seconds, because the stored stamp drops the milliseconds that the current time
    // carries.
    EXPECT_EQ(decoded->timestamp.toSecsSinceEpoch(), now.toSecsSinceEpoch());
    EXPECT_EQ(decoded->timestamp.offsetFromUtc(), 0);
}

// Skipped and repeated times both take the offset in force before the clocks change. New York's
// skipped 02:30 keeps -300, so it is 07:30 UTC, and its repeated 01:30 is the first pass at -240,
// so 05:30 UTC. Lord Howe shifts by only half an hour, and its 02:15 less 10:30 lands on the
// previous UTC day at 15:45.
INSTANTIATE_TEST_SUITE_P(
    Zones, WallClockDatesTest,
    ::testing::Values(
        WallClockCase{"NewYorkSkippedHour", "America/New_York", "2025:03:09 02:30:00", "2025-03-09T07:30:00Z", -300},
        WallClockCase{"NewYorkRepeatedHour", "America/New_York", "2025:11:02 01:30:00", "2025-11-02T05:30:00Z", -240},
        WallClockCase{"NewYorkSummer", "America/New_York", "2025:07:04 12:00:00", "2025-07-04T16:00:00Z", -240},
        WallClockCase{"BerlinSkippedHour", "Europe/Berlin", "2025:03:30 02:30:00", "2025-03-30T01:30:00Z", 60},
        WallClockCase{"BerlinWinter", "Europe/Berlin", "2025:01:15 08:00:00", "2025-01-15T07:00:00Z", 60},
        WallClockCase{"LordHoweSkippedHalfHour", "Australia/Lord_Howe", "2025:10:05 02:15:00", "2025-10-04T15:45:00Z",
                      630},
        WallClockCase{"LordHoweRepeatedHalfHour", "Australia/Lord_Howe", "2025:04:06 01:45:00",
                      "2025-04-05T14:45:00Z", 660},
        WallClockCase{"LordHoweWinter", "Australia/Lord_Howe", "2025:06:01 12:00:00", "2025-06-01T01:30:00Z", 630}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanternfold::test
