// The Trash layer: the home Trash made where it is missing, and restores that follow the records.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/files/FreedesktopTrash.h"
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
    QString error;
    EXPECT_EQ(FreedesktopTrash::restore(trashed.trashedPath, photo, &error), GetParam().restores)
        << error.toStdString();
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

}  // namespace
