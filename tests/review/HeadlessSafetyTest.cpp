// fernwick-scan in a home of its own, as a user would run it: with a settings file cut short
// it refuses to remove anything (a scan alone still runs), and a folder scan never makes a
// photo library in the user's Pictures folder.
#include <map>
#include <ostream>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/SettingsStore.h"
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

TEST_F(HeadlessSafetyTest, AScanAloneRunsAndMakesNoLibrary) {
    cutShortSettings();
    const ProcessRun run =
        runInHome(home_.path(), driverPath(), {QStringLiteral("--folder"), fixture_->path, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object()[QStringLiteral("groups")].toArray().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("Pictures"))))
        << "a folder scan made " << QDir(home_.filePath(QStringLiteral("Pictures"))).entryList().join(' ').toStdString();
}

}  // namespace
}  // namespace lanternfold::test
