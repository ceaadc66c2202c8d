// What a removal reads as it starts: the process's store and the user's settings file, each able
// only to add protection. Real settings files in a temporary folder.
#include <map>
#include <ostream>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/SettingsStore.h"
#include "review/removal/RemovalSettings.h"

namespace lanternfold::test {
namespace {

using StoredValues = std::map<QString, SettingValue>;

// One row: the values written to each store before the read, then the album order and the two
// flags the read must give.
struct ReadCase {
    const char* name;
    StoredValues process;
    StoredValues current;
    QStringList albums;
    bool hold;
    bool unconfirmed;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name instead
// of dumping its bytes.
void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

class RemovalSettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RemovalSettingsRead, EitherStoreAddsProtection) {
    const ReadCase& row = GetParam();
    QTemporaryDir dir;
    SettingsStore process(dir.filePath(QStringLiteral("process/settings.json")));
    SettingsStore current(dir.filePath(QStringLiteral("current/settings.json")));
    // An empty map skips the write, so such a row reads a store that nothing was ever saved to.
    if (!row.process.empty())
        process.setValues(row.process);
    if (!row.current.empty())
        current.setValues(row.current);
    const RemovalSettings settings = RemovalSettings::read(process, current);
    EXPECT_EQ(settings.protectedAlbumIDs, row.albums);
    EXPECT_EQ(settings.holdForReview, row.hold);
    EXPECT_EQ(settings.unconfirmed, row.unconfirmed);
}

const QString protectedKey = QStringLiteral("protectedAlbumIDs");
const QString holdKey = QStringLiteral("holdForReview");
const QString askKey = QStringLiteral("confirmBeforeDelete");

// An empty list still stores the key, which is a different case from a row that leaves the key
// out.
SettingValue idList(std::initializer_list<const char*> ids) {
    QStringList result;
    for (const char* id : ids)
        result.append(QLatin1String(id));
    return result;
}

// Album order matters: "a", "b", "a" from the process gives a, b, and the file's "c", "b", "a",
// "d" then adds only c and d. A hold in either store is enough. The unconfirmed flag is expected
// only where the file asks for confirmation and the process's store does not. Row names become
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Stores, RemovalSettingsRead,
    ::testing::Values(
        ReadCase{"NothingStored", {}, {}, {}, false, false},
        ReadCase{"AlbumsOfBothEachOnce",
                 {{protectedKey, idList({"a", "b", "a"})}},
                 {{protectedKey, idList({"c", "b", "a", "d"})}},
                 {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                 false,
                 false},
        ReadCase{"AlbumsTheFileDroppedStay",
                 {{protectedKey, idList({"a"})}},
                 {{protectedKey, idList({})}},
                 {QStringLiteral("a")},
                 false,
                 false},
        ReadCase{"HoldOfTheFile", {{holdKey, false}}, {{holdKey, true}}, {}, true, false},
        ReadCase{"HoldOfTheProcess", {{holdKey, true}}, {{holdKey, false}}, {}, true, false},
        ReadCase{"ConfirmationOfTheFileAlone", {{askKey, false}}, {{askKey, true}}, {}, false, true},
        ReadCase{"ConfirmationOfBoth", {{askKey, true}}, {{askKey, true}}, {}, false, false},
        ReadCase{"ConfirmationOfTheProcessAlone", {{askKey, true}}, {}, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemovalSettingsReadTest, AFileThatCannotBeReadStopsTheRemoval) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    SettingsStore(path).setValues({{holdKey, SettingValue(true)}});
    QFile file(path);
    // ReadWrite keeps the content; WriteOnly alone would truncate the file on opening, leaving no
    // size to halve. Half of the saved JSON is cut off before its closing brace.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2));
    file.close();
    SettingsStore process(dir.filePath(QStringLiteral("process.json")));
    // Caught by hand rather than with EXPECT_THROW, so that the message can be checked for the
    // path of the unreadable file.
    try {
        RemovalSettings::read(process, SettingsStore(path));
        FAIL() << "read settings that cannot be read";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
    }
}

}  // namespace
}  // namespace lanternfold::test
