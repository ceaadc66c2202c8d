// fernwick-scan in a home of its own, as a user would run it: with a settings file cut short
// it refuses to remove anything (a scan alone still runs), and a folder scan never makes a
// photo library in the user's Pictures folder.
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/SettingsStore.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ProgramRun.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

struct RefusalCase {
    const char* name;
    QStringList options;  // beside --folder DIR --delete-marked
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class HeadlessSafetyTest : public ::testing::Test {
protected:
    // One folder of three near-duplicates for every case; the cases only read it or refuse.
    static void SetUpTestSuite() {
        root_ = new QTemporaryDir;
        fixture_ = new NearDuplicateFolder(
            writeNearDuplicateFolder(root_->filePath(QStringLiteral("photos")), 11, 0, false, {320, 240}));
    }
    static void TearDownTestSuite() {
        delete fixture_;
        delete root_;
    }
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    QString settingsFile() const { return home_.filePath(QStringLiteral(".config/fernwick/settings.json")); }
    // The settings file of a user who holds removals for review, cut to half its length.
    void cutShortSettings() const {
        SettingsStore(settingsFile()).setValues({{QStringLiteral("holdForReview"), SettingValue(true)}});
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2));
    }

    static inline QTemporaryDir* root_ = nullptr;
    static inline NearDuplicateFolder* fixture_ = nullptr;
    QTemporaryDir home_;
};

class HeadlessRefusalTest : public HeadlessSafetyTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HeadlessRefusalTest, UnreadableSettingsRefuseEveryRemoval) {
    cutShortSettings();
    const QByteArray settingsBefore = fileBytes(settingsFile());
    const auto photosBefore = checksums(fixture_->path);
    const ProcessRun run =
        runInHome(home_.path(), driverPath(),
                  QStringList{QStringLiteral("--folder"), fixture_->path, QStringLiteral("--delete-marked")} +
                      GetParam().options);
    EXPECT_EQ(run.exitCode, 2) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("--delete-marked refused"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(settingsFile())) << run.err.toStdString();
    EXPECT_EQ(checksums(fixture_->path), photosBefore);
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral(".local/share/Trash"))));
    EXPECT_EQ(fileBytes(settingsFile()), settingsBefore) << "the unreadable file is left for the application";
}

INSTANTIATE_TEST_SUITE_P(Options, HeadlessRefusalTest,
                         ::testing::Values(RefusalCase{"Delete", {}}, RefusalCase{"Hold", {QStringLiteral("--hold")}},
                                           RefusalCase{"DeleteAndUndo", {QStringLiteral("--undo")}},
                                           RefusalCase{"Json", {QStringLiteral("--json")}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings the driver cannot take for the user's: a protection key of the wrong type, or no
// regular file. The removal is refused; a scan alone still runs, and nothing waits on a FIFO.
struct ShapeCase {
    const char* name;
    std::function<bool(const QString& path)> make;
};

void PrintTo(const ShapeCase& row, std::ostream* out) { *out << row.name; }

class HeadlessShapeTest : public HeadlessSafetyTest, public ::testing::WithParamInterface<ShapeCase> {};

bool writeSettingsBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

TEST_P(HeadlessShapeTest, RemovalsAreRefusedAndAScanAloneRuns) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    ASSERT_TRUE(GetParam().make(settingsFile()));
    const auto photosBefore = checksums(fixture_->path);
    const ProcessRun refused = runInHome(home_.path(), driverPath(),
                                         {QStringLiteral("--folder"), fixture_->path, QStringLiteral("--delete-marked")});
    EXPECT_EQ(refused.exitCode, 2) << refused.out.toStdString() << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(settingsFile())) << refused.err.toStdString();
    EXPECT_EQ(checksums(fixture_->path), photosBefore);
    const ProcessRun scan =
        runInHome(home_.path(), driverPath(), {QStringLiteral("--folder"), fixture_->path, QStringLiteral("--json")});
    ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(scan.out).object()[QStringLiteral("groups")].toArray().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HeadlessShapeTest,
    ::testing::Values(
        ShapeCase{"ProtectedAlbumsAsText",
                  [](const QString& path) {
                      return writeSettingsBytes(path, R"({"version": 1, "values": {"protectedAlbumIDs": {"texts": "ID"}}})");
                  }},
        ShapeCase{"HoldForReviewWithAnExtraMember",
                  [](const QString& path) {
                      return writeSettingsBytes(
                          path, R"({"version": 1, "values": {"holdForReview": {"bool": true, "text": "x"}}})");
                  }},
        ShapeCase{"FifoInItsPlace",
                  [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        ShapeCase{"FolderInItsPlace", [](const QString& path) { return QDir().mkpath(path); }},
        // The settings folder on a disk that is not mounted: a link whose target is missing.
        ShapeCase{"SettingsFolderOnADiskNotMounted",
                  [](const QString& path) {
                      const QString folder = QFileInfo(path).absolutePath();
                      return QDir(folder).removeRecursively() &&
                             QFile::link(QDir::cleanPath(folder + QStringLiteral("/../../unmounted/fernwick")), folder);
                  }},
        // A key given twice: a JSON reader keeps one of them without a word.
        ShapeCase{"HoldForReviewTwiceTheSecondOff",
                  [](const QString& path) {
                      return writeSettingsBytes(
                          path, R"({"version": 1, "values": {"holdForReview": {"bool": true}, "holdForReview": {"bool": false}}})");
                  }},
        ShapeCase{"ASecondEmptyValues",
                  [](const QString& path) {
                      return writeSettingsBytes(path,
                                                R"({"version": 1, "values": {"holdForReview": {"bool": true}}, "values": {}})");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessSafetyTest, AScanAloneRunsAndMakesNoLibrary) {
    cutShortSettings();
    const ProcessRun run =
        runInHome(home_.path(), driverPath(), {QStringLiteral("--folder"), fixture_->path, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object()[QStringLiteral("groups")].toArray().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("Pictures"))))
        << "a folder scan made " << QDir(home_.filePath(QStringLiteral("Pictures"))).entryList().join(' ').toStdString();
}

// A flat red and a flat blue frame: both hash to 0, but they are no copies. Whatever the
// environment of the user's command holds, the scan confirms the hash link and removes nothing.
TEST_F(HeadlessSafetyTest, TheUsersCommandConfirmsWhateverItsEnvironment) {
    const QString folder = home_.filePath(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [name, colour] : {std::pair{"red.png", qRgb(200, 40, 40)}, std::pair{"blue.png", qRgb(40, 40, 200)}}) {
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(colour);
        ASSERT_TRUE(frame.save(QDir(folder).filePath(QLatin1String(name)), "PNG"));
    }
    qputenv("FERNWICK_SCAN_HASH_ONLY", "1");
    const ProcessRun run = runInHome(home_.path(), driverPath(),
                                     {QStringLiteral("--folder"), folder, QStringLiteral("--delete-marked"),
                                      QStringLiteral("--json")});
    qunsetenv("FERNWICK_SCAN_HASH_ONLY");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(run.out).object()[QStringLiteral("groups")].toArray().isEmpty())
        << run.out.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("blue.png"), QStringLiteral("red.png")}));
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral(".local/share/Trash/files/blue.png"))));
}

}  // namespace
}  // namespace lanternfold::test
