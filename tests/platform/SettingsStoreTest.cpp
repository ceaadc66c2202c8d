/*
 * Checks how settings are stored, typed and read back. The first half works on the application's
 * shared store through the AppSettings readers, and its fixture clears that store before each test
 * so that values do not leak between them. A table then stores values of various types under each
 * key and checks what the reader makes of them. The last tests open stores of their own in
 * temporary folders and reopen the same path to prove what reached the disk.
 */
#include <ostream>
#include <type_traits>
#include <variant>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/AppSettings.h"
#include "platform/SettingsStore.h"

namespace lanternfold {
namespace {

class SharedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // File and keys are both cleared, since the shared store may still hold values in memory
        // after its file is gone. A test that sets another key through appDefaults() must add it
        // to this list.
        QFile::remove(appDefaults().filePath());
        for (const char* key : {"timeWindow", "pHashThreshold", "closeCallThreshold", "confirmBeforeDelete",
                                "holdForReview", "reviewSortNewestFirst"})
            appDefaults().remove(QLatin1String(key));
    }
};

TEST_F(SharedSettings, EmptyStoreReadsTheFallbacks) {
    registerAppDefaults();
    EXPECT_DOUBLE_EQ(AppSettings::timeWindow(), 30.0);
    EXPECT_EQ(AppSettings::pHashThreshold(), 15);
    EXPECT_DOUBLE_EQ(AppSettings::closeCallThreshold(), 15.0);
    EXPECT_FALSE(AppSettings::confirmBeforeDelete());
    EXPECT_FALSE(appDefaults().boolValue(QStringLiteral("holdForReview")));
    EXPECT_FALSE(appDefaults().boolValue(QStringLiteral("reviewSortNewestFirst")));
    // A key neither stored nor registered gives an empty optional, so callers can tell "never set"
    // from a false value.
    EXPECT_FALSE(appDefaults().object(QStringLiteral("scanVideosToo")).has_value());
    // Registered defaults are never written to disk.
    EXPECT_FALSE(QFile::exists(appDefaults().filePath()));
}

// One row of the conversion table. The expected result is a double for every key so that one test
// body serves them all: the integer threshold is cast, and a bool becomes 1 or 0.
struct ReaderCase {
    const char* key;
    SettingValue stored;
    double expected;  // what the reader of that key returns
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ReaderCase& row, std::ostream* out) {
    *out << row.key << " stored as " << std::boolalpha;
    std::visit(
        [out](const auto& value) {
            using Stored = std::decay_t<decltype(value)>;
            // The choice is made at compile time because the Qt types have no operator<< for
            // std::ostream and would not compile in the last branch. The quotes tell the string
            // "9" from the number 9 in a failure message.
            if constexpr (std::is_same_v<Stored, QString>)
                *out << '"' << value.toStdString() << '"';
            else if constexpr (std::is_same_v<Stored, QStringList>)
                *out << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
            else
                *out << value;
        },
        row.stored);
}

// Inherits the clearing SetUp, which runs before every row, so a value stored by one row cannot
// affect the next.
class ReaderConversions : public SharedSettings, public ::testing::WithParamInterface<ReaderCase> {};

double readKey(const QString& key) {
    if (key == QLatin1String("timeWindow"))
        return AppSettings::timeWindow();
    if (key == QLatin1String("pHashThreshold"))
        return static_cast<double>(AppSettings::pHashThreshold());
    if (key == QLatin1String("closeCallThreshold"))
        return AppSettings::closeCallThreshold();
    // Any key not matched above is read as confirmBeforeDelete, so a table row for a new key needs
    // its own branch first.
    return AppSettings::confirmBeforeDelete() ? 1.0 : 0.0;
}

// A stored value that does not convert exactly must read the same as an empty store: 30, 15, 15 or
// false.
TEST_P(ReaderConversions, StoredValueConvertsOnlyWhenExact) {
    const ReaderCase& c = GetParam();
    registerAppDefaults();
    appDefaults().set(QLatin1String(c.key), c.stored);
    EXPECT_DOUBLE_EQ(readKey(QLatin1String(c.key)), c.expected);
}

// Whole numbers pass between integer and double, so 45 reads as 45.0 and 20.0 as 20. But 20.5 is
// not cut to 20 for the integer threshold, and text is not parsed: "9" gives the fallback 15. For
// a bool, 1 counts as true while 2 and the text "true" do not.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderConversions,
    ::testing::Values(ReaderCase{"timeWindow", SettingValue(QStringLiteral("soon")), 30.0},
                      ReaderCase{"timeWindow", SettingValue(qint64(45)), 45.0},
                      ReaderCase{"timeWindow", SettingValue(12.5), 12.5},
                      ReaderCase{"timeWindow", SettingValue(QStringList{QStringLiteral("1")}), 30.0},
                      ReaderCase{"pHashThreshold", SettingValue(20.5), 15.0},
                      ReaderCase{"pHashThreshold", SettingValue(20.0), 20.0},
                      ReaderCase{"pHashThreshold", SettingValue(qint64(9)), 9.0},
                      ReaderCase{"pHashThreshold", SettingValue(QStringLiteral("9")), 15.0},
                      ReaderCase{"closeCallThreshold", SettingValue(qint64(30)), 30.0},
                      ReaderCase{"closeCallThreshold", SettingValue(QStringLiteral("x")), 15.0},
                      ReaderCase{"confirmBeforeDelete", SettingValue(qint64(2)), 0.0},
                      ReaderCase{"confirmBeforeDelete", SettingValue(qint64(1)), 1.0},
                      ReaderCase{"confirmBeforeDelete", SettingValue(true), 1.0},
                      ReaderCase{"confirmBeforeDelete", SettingValue(QStringLiteral("true")), 0.0}));

TEST(SettingsStore, ValuesSurviveReopeningWithTheirTypes) {
    QTemporaryDir dir;
    // The folder "nested" does not exist yet, so the store has to create it when saving.
    const QString path = dir.filePath(QStringLiteral("nested/settings.json"));
    {
        SettingsStore store(path);
        // JSON has a single number type, so 30.0 could easily come back as an integer. The large
        // value is 2^53 + 1, which a double cannot hold: read through one it would become
        // 9007199254740992.
        store.setValues({{QStringLiteral("timeWindow"), SettingValue(30.0)},
                         {QStringLiteral("pHashThreshold"), SettingValue(qint64(9007199254740993))},
                         {QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{QStringLiteral("a"), QStringLiteral("b")})},
                         {QStringLiteral("reviewAlbumLocalID"), SettingValue(QStringLiteral("album/1"))},
                         {QStringLiteral("holdForReview"), SettingValue(true)}});
    }
    SettingsStore reopened(path);
    const auto window = reopened.object(QStringLiteral("timeWindow"));
    ASSERT_TRUE(window && std::holds_alternative<double>(*window));
    const auto threshold = reopened.object(QStringLiteral("pHashThreshold"));
    ASSERT_TRUE(threshold && std::holds_alternative<qint64>(*threshold));
    EXPECT_EQ(std::get<qint64>(*threshold), 9007199254740993);
    EXPECT_EQ(reopened.stringList(QStringLiteral("protectedAlbumIDs")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("reviewAlbumLocalID")), QStringLiteral("album/1"));
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("holdForReview")));
    reopened.remove(QStringLiteral("holdForReview"));
    // A new store on the same path reads the file, which shows that remove() had already saved
    // while the other store was still open.
    EXPECT_FALSE(SettingsStore(path).object(QStringLiteral("holdForReview")).has_value());
}

TEST(SettingsStore, StoredValueTakesPrecedenceOverRegistered) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    store.registerDefaults({{QStringLiteral("k"), SettingValue(qint64(1))}});
    store.set(QStringLiteral("k"), SettingValue(qint64(2)));
    EXPECT_EQ(std::get<qint64>(*store.object(QStringLiteral("k"))), 2);
    // Removing the stored value uncovers the registered default again and does not leave the key
    // empty.
    store.remove(QStringLiteral("k"));
    EXPECT_EQ(std::get<qint64>(*store.object(QStringLiteral("k"))), 1);
}

TEST(SettingsStore, UnreadableFileIsKeptAsideNotOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray garbage("{ this is not json");
    {
        // The inner scope closes the file, so the bytes are on disk before the store opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    SettingsStore store(path);
    EXPECT_FALSE(store.object(QStringLiteral("timeWindow")).has_value());
    EXPECT_FALSE(store.lastError().isEmpty());
    // The store must stay usable after a failed load. By the time this save is done, the old
    // contents must sit under another name.
    store.set(QStringLiteral("timeWindow"), SettingValue(10.0));
    // The end of the name is matched by a wildcard, and exactly one such file may exist.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("settings.json.unreadable-*")});
    ASSERT_EQ(kept.size(), 1);
    QFile aside(dir.filePath(kept.first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
    EXPECT_DOUBLE_EQ(std::get<double>(*SettingsStore(path).object(QStringLiteral("timeWindow"))), 10.0);
}

}  // namespace
}  // namespace lanternfold
