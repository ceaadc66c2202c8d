// The Trash layer: the home Trash made where it is missing, and restores that follow the records.
#include <functional>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/files/FreedesktopTrash.h"
#include "platform/files/TrashRecord.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;

namespace {

// Points XDG_DATA_HOME and the working directory elsewhere while it lives.
class Redirect {
public:
    Redirect(const QString& dataHome, const QString& workingDir)
        : dataHome_(qgetenv("XDG_DATA_HOME")), workingDir_(QDir::currentPath()) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        QDir::setCurrent(workingDir);
    }
    ~Redirect() {
        qputenv("XDG_DATA_HOME", dataHome_);
        QDir::setCurrent(workingDir_);
    }

private:
    QByteArray dataHome_;
    QString workingDir_;
};

TEST(FreedesktopTrashTest, MakesTheHomeTrashInsteadOfTrashingIntoTheWorkingDirectory) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString photos = root.filePath(QStringLiteral("photos"));
    const QString work = root.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(photos) && QDir().mkpath(work));
    const QString dataHome = root.filePath(QStringLiteral("fresh/.local/share"));  // none of it exists
    const QString photo = test::writeJpeg(photos, QStringLiteral("extra.jpg"));
    ASSERT_FALSE(photo.isEmpty());
    QFile original(photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    FreedesktopTrash::Result trashed;
    {
        const Redirect redirect(dataHome, work);
        trashed = FreedesktopTrash::moveToTrash(photo);
    }
    ASSERT_TRUE(trashed.moved()) << trashed.error.toStdString();
    EXPECT_EQ(trashed.trashedPath, dataHome + QStringLiteral("/Trash/files/extra.jpg"));
    EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/Trash/info/extra.jpg.trashinfo")));
    EXPECT_EQ(QFileInfo(dataHome + QStringLiteral("/Trash")).permissions() & QFile::ReadOther, 0);
    EXPECT_TRUE(QDir(work).isEmpty());
    QFile inTrash(trashed.trashedPath);
    ASSERT_TRUE(inTrash.open(QIODevice::ReadOnly));
    EXPECT_EQ(inTrash.readAll(), bytes);
    EXPECT_FALSE(QFileInfo::exists(photo));
}

// Restore reads the file's record: only a record that still names the file's place lets it
// move back, so a file trashed from elsewhere under the same name never lands here.
struct RecordCase {
    const char* name;
    QByteArray (*edit)(const QByteArray& record);  // the record's new text; empty removes it
    bool restores;
};

void PrintTo(const RecordCase& row, std::ostream* out) { *out << row.name; }

class FreedesktopTrashRestoreTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FreedesktopTrashRestoreTest, MovesBackOnlyWhereTheRecordSays) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString photo = test::writeJpeg(root.path(), QStringLiteral("back.jpg"));
    const FreedesktopTrash::Result trashed = FreedesktopTrash::moveToTrash(photo);
    ASSERT_TRUE(trashed.moved()) << trashed.error.toStdString();
    const QString info = FreedesktopTrash::infoPathFor(trashed.trashedPath);
    QFile record(info);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray edited = GetParam().edit(record.readAll());
    record.close();
    if (edited.isEmpty()) {
        ASSERT_TRUE(QFile::remove(info));
    } else {
        ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(edited);
        record.close();
    }
    const FreedesktopTrash::Restored restored = FreedesktopTrash::restore(trashed.trashedPath, photo);
    const QString& error = restored.error;
    EXPECT_EQ(restored.restored(), GetParam().restores) << error.toStdString();
    EXPECT_EQ(QFileInfo::exists(photo), GetParam().restores);
    EXPECT_EQ(QFileInfo::exists(trashed.trashedPath), !GetParam().restores);
    if (GetParam().restores) {
        EXPECT_FALSE(QFileInfo::exists(info));
    } else {
        EXPECT_FALSE(error.isEmpty());
        QFile::remove(trashed.trashedPath);
        QFile::remove(info);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, FreedesktopTrashRestoreTest,
    ::testing::Values(
        RecordCase{"Intact", [](const QByteArray& text) { return text; }, true},
        RecordCase{"WithCommentsAndOtherKeys",
                   [](const QByteArray& text) {
                       return "# kept by hand\n" +
                              QByteArray(text).replace("[Trash Info]\n", "[Trash Info]\nX-Other=1\n");
                   },
                   true},
        RecordCase{"NamesAnotherPlace",
                   [](const QByteArray& text) { return QByteArray(text).replace("back.jpg", "elsewhere.jpg"); }, false},
        RecordCase{"Missing", [](const QByteArray&) { return QByteArray(); }, false},
        RecordCase{"Garbled", [](const QByteArray&) { return QByteArray("not a record\n"); }, false}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// --- what the Trash holds of many places, read once ------------------------------------

QByteArray readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Public: the rows of a table set the Trash up through it.
class TrashContentsTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(photos()));
    }
    QString photos() const { return root_.filePath(QStringLiteral("photos")); }
    QString dataHome() const { return root_.filePath(QStringLiteral("home/.local/share")); }
    QString trash() const { return dataHome() + QStringLiteral("/Trash"); }
    QString photo(const QString& name) const { return photos() + QLatin1Char('/') + name; }

    // A photo written at name and moved to the Trash; its path in the Trash.
    QString trashed(const QString& name, const QByteArray& run = {}) {
        const QString path = test::writeFile(photos(), name, name.toUtf8());
        const FreedesktopTrash::Result result = FreedesktopTrash::moveToTrash(path, std::nullopt, run);
        EXPECT_TRUE(result.moved()) << result.error.toStdString();
        return result.trashedPath;
    }

    QTemporaryDir root_;
};

// One place of the photos folder, set up in the Trash as the row says, and what the Trash is
// then to answer for it.
struct HeldCase {
    const char* name;
    std::function<void(TrashContentsTest&, const QString& name)> setUp;
    qint64 sinceFromNow;  // seconds
    bool held;
};

// Every place is asked of the one reading of the Trash: each answer is its own place's.
TEST_F(TrashContentsTest, TellsForEachPlaceWhetherItsFileWentToTheTrashSince) {
    const Redirect redirect(dataHome(), root_.path());
    const auto nothing = [](TrashContentsTest&, const QString&) {};
    const auto trashedOnce = [](TrashContentsTest& t, const QString& name) { t.trashed(name); };
    const std::vector<HeldCase> cases{
        {"trashed", trashedOnce, -60, true},
        {"trashed-before-since", trashedOnce, 60, false},
        {"never-trashed", nothing, -60, false},
        {"record-without-file",
         [](TrashContentsTest& t, const QString& name) { ASSERT_TRUE(QFile::remove(t.trashed(name))); }, -60, false},
        // The second removal from one place took the next free name.
        {"trashed-twice-first-emptied",
         [](TrashContentsTest& t, const QString& name) {
             const QString first = t.trashed(name);
             t.trashed(name);
             ASSERT_TRUE(QFile::remove(first));
         },
         -60, true},
        // A record of this place under a name the Trash layer never gives it.
        {"under-another-name",
         [](TrashContentsTest& t, const QString& name) {
             const QString file = t.trashed(name);
             const QString other = t.trash() + QStringLiteral("/files/renamed-") + name;
             ASSERT_TRUE(QFile::rename(file, other));
             ASSERT_TRUE(QFile::rename(FreedesktopTrash::infoPathFor(file), FreedesktopTrash::infoPathFor(other)));
         },
         -60, false},
        // The file of that name in the Trash came from another place.
        {"same-name-from-elsewhere",
         [](TrashContentsTest& t, const QString& name) {
             const QString elsewhere = t.root_.filePath(QStringLiteral("elsewhere"));
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             const QString path = test::writeFile(elsewhere, name, "elsewhere");
             ASSERT_TRUE(FreedesktopTrash::moveToTrash(path).moved());
         },
         -60, false},
    };
    QStringList places;
    for (const HeldCase& row : cases) {
        const QString name = QString::fromLatin1(row.name) + QStringLiteral(".jpg");
        row.setUp(*this, name);
        ASSERT_FALSE(HasFatalFailure()) << row.name;
        places.append(photo(name));
    }
    FreedesktopTrash::TrashContents contents(places);
    for (const HeldCase& row : cases) {
        const QString name = QString::fromLatin1(row.name) + QStringLiteral(".jpg");
        const QDateTime since = QDateTime::currentDateTime().addSecs(row.sinceFromNow);
        EXPECT_EQ(contents.holdsFileTrashedSince(photo(name), since), std::optional<bool>(row.held)) << row.name;
    }
}

// A record the layer wrote carries the run it was given, in a key other readers pass over;
// only the records of that run whose file never arrived are removed.
TEST_F(TrashContentsTest, RemovesOnlyTheGivenRunsRecordsWithoutTheirFile) {
    const Redirect redirect(dataHome(), root_.path());
    const QByteArray run = "9B2C6B0E-6F1A-4C43-9D43-1D6E8A3B4F10";
    const QString cutShort = trashed(QStringLiteral("cut-short.jpg"), run);
    const QString arrived = trashed(QStringLiteral("arrived.jpg"), run);
    const QString otherRun = trashed(QStringLiteral("other-run.jpg"), "00000000-1111-2222-3333-444444444444");
    const QString otherProgram = trashed(QStringLiteral("other-program.jpg"));
    ASSERT_TRUE(readText(FreedesktopTrash::infoPathFor(cutShort)).contains("\nX-Fernwick-Run=" + run + '\n'));
    const auto record = FreedesktopTrash::recordFor(cutShort);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->run, run);
    EXPECT_EQ(record->originalPath, QFile::encodeName(photo(QStringLiteral("cut-short.jpg"))));
    ASSERT_TRUE(FreedesktopTrash::recordFor(otherProgram));
    EXPECT_TRUE(FreedesktopTrash::recordFor(otherProgram)->run.isEmpty());
    // Records without their file: as a kill between the record and the rename leaves them.
    for (const QString& file : {cutShort, otherRun, otherProgram})
        ASSERT_TRUE(QFile::remove(file));

    FreedesktopTrash::TrashContents contents({photo(QStringLiteral("cut-short.jpg"))});
    EXPECT_EQ(contents.removeRecordsWithoutFile(run), 1);
    EXPECT_EQ(contents.removeRecordsWithoutFile({}), 0);
    EXPECT_FALSE(QFileInfo::exists(FreedesktopTrash::infoPathFor(cutShort)));
    for (const QString& file : {arrived, otherRun, otherProgram})
        EXPECT_TRUE(QFileInfo::exists(FreedesktopTrash::infoPathFor(file))) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(arrived));
}

}  // namespace
