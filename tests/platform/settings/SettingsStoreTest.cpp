/*
 * Tests the settings store against real files in temporary folders, and the typed readers of
 * AppSettings against the shared store. Lookups go through two layers, stored values over
 * registered defaults, and writes go to a JSON file that other stores may change at the same time.
 * Tables of cases damage that file, its folder or single values and check which outcome follows:
 * the whole store turns unreadable, or one key falls back to its default. Opening a second
 * SettingsStore on the same path shows what reached the disk, apart from what the first one holds
 * in memory.
 */
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/ChildTest.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using test::fileBytes;
using test::writeBytes;

// Clears what an earlier test left in appDefaults(), which the tests of this process share.
// Deleting the file is not enough, since a store also answers from the values it holds in memory,
// so the keys are removed as well.
class SharedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(appDefaults().filePath());
        // Removing a key that is not stored must not create the file: EmptyStoreReadsTheFallbacks
        // runs straight after this and expects none on disk.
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
    // With neither a stored nor a registered value the lookup is empty, so a caller can tell "not
    // chosen yet" from a stored false. boolValue would give false for both.
    EXPECT_FALSE(appDefaults().object(QStringLiteral("scanVideosToo")).has_value());
    // Registered defaults are never written to disk.
    EXPECT_FALSE(QFile::exists(appDefaults().filePath()));
}

// One stored value and what the typed reader makes of it. The result is a double for every reader
// so that times, whole-number thresholds and switches fit one table; a switch counts as 1.0 or
// 0.0.
struct ReaderCase {
    const char* key;
    SettingValue stored;
    double expected;  // what the reader of that key returns
};
// Found by GoogleTest through argument-dependent lookup, so a failing row shows its key and value.
// std::boolalpha makes a stored true print as "true", which sets it apart from a stored integer 1.
void PrintTo(const ReaderCase& row, std::ostream* out) {
    *out << row.key << " stored as " << std::boolalpha;
    std::visit(
        [out](const auto& value) {
            using Stored = std::decay_t<decltype(value)>;
            // QString and QStringList have no operator<< for std::ostream and need converting
            // first. The branches must be if constexpr, since the last one would not compile for
            // those two types.
            if constexpr (std::is_same_v<Stored, QString>)
                *out << '"' << value.toStdString() << '"';
            else if constexpr (std::is_same_v<Stored, QStringList>)
                *out << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
            else
                *out << value;
        },
        row.stored);
}

// SharedSettings already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class ReaderConversions : public SharedSettings, public ::testing::WithParamInterface<ReaderCase> {};

// Maps a table key to its typed reader. A key not compared here falls through to
// confirmBeforeDelete, so a row with a new key needs a branch of its own first.
double readKey(const QString& key) {
    if (key == QLatin1String("timeWindow"))
        return AppSettings::timeWindow();
    if (key == QLatin1String("pHashThreshold"))
        return static_cast<double>(AppSettings::pHashThreshold());
    if (key == QLatin1String("closeCallThreshold"))
        return AppSettings::closeCallThreshold();
    return AppSettings::confirmBeforeDelete() ? 1.0 : 0.0;
}

TEST_P(ReaderConversions, StoredValueConvertsOnlyWhenExact) {
    const ReaderCase& c = GetParam();
    registerAppDefaults();
    // The store accepts a value of any SettingValue type under any key; the type is judged when
    // the reader asks, and that is the step under test.
    appDefaults().set(QLatin1String(c.key), c.stored);
    EXPECT_DOUBLE_EQ(readKey(QLatin1String(c.key)), c.expected);
}

// A value counts when it converts without loss, otherwise the default stands. For pHashThreshold
// 20.0 becomes 20, while 20.5 would lose its half and gives 15. Text is never parsed, so "9" also
// gives 15. For a switch the integer 1 means true, but 2 is neither 0 nor 1 and leaves the
// default, false.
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
    // The folder "nested" does not exist yet, so the first write has to create it.
    const QString path = dir.filePath(QStringLiteral("nested/settings.json"));
    {
        SettingsStore store(path);
        // 9007199254740993 is 2^53 + 1, the smallest positive whole number a double cannot hold.
        // Had the file kept it as a plain JSON number read through a double, it would come back as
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
    // A removal has to reach the file too: the store opened next reads from disk and must not find
    // the key.
    reopened.remove(QStringLiteral("holdForReview"));
    EXPECT_FALSE(SettingsStore(path).object(QStringLiteral("holdForReview")).has_value());
}

TEST(SettingsStore, StoredValueTakesPrecedenceOverRegistered) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    // The registered 1 is hidden, not replaced, by the stored 2. Removing the stored value
    // uncovers it again, so the key reads 1 and not nothing.
    store.registerDefaults({{QStringLiteral("k"), SettingValue(qint64(1))}});
    store.set(QStringLiteral("k"), SettingValue(qint64(2)));
    EXPECT_EQ(std::get<qint64>(*store.object(QStringLiteral("k"))), 2);
    store.remove(QStringLiteral("k"));
    EXPECT_EQ(std::get<qint64>(*store.object(QStringLiteral("k"))), 1);
}

// A settings file that exists but cannot be read leaves the store unreadable: reads give
// the defaults, writes keep to this session, and the file stays as it is (so the next start
// sees the problem again) until the settings screen saves a good file in its place.
struct UnreadableCase {
    const char* name;
    // Puts the damaged thing at path. False means the setup itself failed, and the test stops
    // there instead of judging the store by a file that was never made.
    std::function<bool(const QString& path)> make;
};

void PrintTo(const UnreadableCase& row, std::ostream* out) { *out << row.name; }

// A file with these members under "values", as another program (or an edit) may leave it.
bool writeValues(const QString& path, const QByteArray& members) {
    // The members go in as raw text, unescaped and unchecked. That is what lets a case write a key
    // twice or give it the wrong type, which the store's own writer could not be asked to do.
    return writeBytes(path, "{\"version\": 1, \"values\": {" + members + "}}");
}

// What lies at path, read without ever opening anything but a regular file (a FIFO's open
// would wait for a writer).
QByteArray snapshot(const QString& path) {
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link, so a link put in the file's
    // place would show up as a change.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    // Anything else is described by its type and permission bits in octal: the FIFO made below
    // with 0600 gives "mode 10600". Comparing two snapshots thus also tells whether a folder or
    // FIFO was swapped for a file.
    if (!S_ISREG(st.st_mode))
        return "mode " + QByteArray::number(st.st_mode, 8);
    return fileBytes(path);
}

class UnreadableSettings : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableSettings, DefaultsStandInUntilTheSettingsAreSavedAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(GetParam().make(path));
    const QByteArray before = snapshot(path);

    SettingsStore store(path);
    store.registerDefaults({{QStringLiteral("holdForReview"), SettingValue(false)}});
    const auto problem = store.unreadable();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(path)) << problem->toStdString();
    EXPECT_FALSE(store.boolValue(QStringLiteral("holdForReview")));
    EXPECT_TRUE(store.stringList(QStringLiteral("protectedAlbumIDs")).isEmpty());

    // Both calls change this session's values alone. The new key can be read back from this store,
    // while the snapshot proves that the entry on disk is the one found at the start.
    store.set(QStringLiteral("hasSeenDeleteInfo"), SettingValue(true));
    store.remove(QStringLiteral("holdForReview"));
    EXPECT_TRUE(store.boolValue(QStringLiteral("hasSeenDeleteInfo")));
    EXPECT_EQ(snapshot(path), before);
    EXPECT_TRUE(SettingsStore(path).unreadable()) << "a later start still sees the problem";

    // This is the one call that may replace the damaged entry. It is given holdForReview only, yet
    // hasSeenDeleteInfo must be in the new file as well: values set during the session are saved
    // along with those passed in.
    ASSERT_TRUE(store.saveReplacingUnreadable({{QStringLiteral("holdForReview"), SettingValue(true)}}))
        << store.lastError().toStdString();
    EXPECT_FALSE(store.unreadable());
    SettingsStore reopened(path);
    EXPECT_FALSE(reopened.unreadable());
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("holdForReview")));
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("hasSeenDeleteInfo")));
    // The damaged entry is moved aside under a new name and not deleted, so its contents can still
    // be recovered. QDir::System is needed for the FIFO case, because QDir leaves FIFOs out of a
    // listing without it.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("settings.json.unreadable-*")},
                                                        QDir::AllEntries | QDir::System);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(snapshot(dir.filePath(kept.first())), before);
}

// Two kinds of damage lead to the same result: an entry that cannot be read as settings at all,
// and a readable file in which protectedAlbumIDs, holdForReview or confirmBeforeDelete is mistyped
// or ambiguous. Falling back there could remove something the user meant to keep, so these keys do
// not get the milder treatment that SettingsFallBack tests.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableSettings,
    ::testing::Values(
        UnreadableCase{"CutShort",
                       [](const QString& path) {
                           // A file written by the store itself and then cut in half, as an
                           // interrupted write might leave it. The size check makes sure there was
                           // something substantial to cut.
                           SettingsStore(path).setValues(
                               {{QStringLiteral("holdForReview"), SettingValue(true)},
                                {QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{QStringLiteral("a")})}});
                           const QByteArray whole = fileBytes(path);
                           return whole.size() > 40 && writeBytes(path, whole.left(whole.size() / 2));
                       }},
        UnreadableCase{"NotJson", [](const QString& path) { return writeBytes(path, "{ this is not json"); }},
        UnreadableCase{"Empty", [](const QString& path) { return writeBytes(path, QByteArray()); }},
        // Good settings, but more bytes than settings ever take: refused by the size, unread.
        UnreadableCase{"GoodButOver32MiB",
                       [](const QString& path) {
                           QByteArray text = R"({"version": 1, "values": {"holdForReview": {"bool": true}}})";
                           // The spaces bring the file to 33554433 bytes, one over 32 MiB.
                           // Trailing spaces are valid JSON, so the size is the one reason left to
                           // refuse it.
                           text.append(QByteArray((32 << 20) + 1 - text.size(), ' '));
                           return writeBytes(path, text);
                       }},

        UnreadableCase{"NoSettingsInside", [](const QString& path) { return writeBytes(path, "[1, 2]"); }},
        UnreadableCase{"FolderInItsPlace", [](const QString& path) { return QDir().mkdir(path); }},
        // Opening it must not wait for a writer that never comes.
        UnreadableCase{"FifoInItsPlace",
                       [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        // A key that guards removals, present but not of its type: the protection it holds
        // cannot fall back to a default.
        UnreadableCase{"ProtectedAlbumsAsText",
                       [](const QString& path) { return writeValues(path, R"("protectedAlbumIDs": {"texts": "ID"})"); }},
        UnreadableCase{"ProtectedAlbumsWithATextInside",
                       [](const QString& path) { return writeValues(path, R"("protectedAlbumIDs": {"texts": ["a", 2]})"); }},
        UnreadableCase{"ProtectedAlbumsWithAnExtraMember",
                       [](const QString& path) {
                           // The list by itself would be good. A second type beside it leaves open
                           // which of the two was meant, so the value is refused as a whole.
                           return writeValues(path, R"("protectedAlbumIDs": {"texts": ["a"], "text": "b"})");
                       }},
        UnreadableCase{"HoldForReviewAsANumberInABoolean",
                       [](const QString& path) { return writeValues(path, R"("holdForReview": {"bool": 1})"); }},
        UnreadableCase{"HoldForReviewAsTwo",
                       [](const QString& path) { return writeValues(path, R"("holdForReview": {"integer": "2"})"); }},
        UnreadableCase{"ConfirmBeforeDeleteAsText",
                       [](const QString& path) { return writeValues(path, R"("confirmBeforeDelete": {"text": "yes"})"); }},
        UnreadableCase{"ConfirmBeforeDeleteBare",
                       [](const QString& path) { return writeValues(path, R"("confirmBeforeDelete": true)"); }},
        // A key given twice: JSON readers keep one of the two without a word, here the empty one.
        UnreadableCase{"ProtectedAlbumsTwiceTheSecondEmpty",
                       [](const QString& path) {
                           return writeValues(path, R"("protectedAlbumIDs": {"texts": ["a"]}, "protectedAlbumIDs": {"texts": []})");
                       }},
        UnreadableCase{"ProtectedAlbumsTwiceOnceEscaped",
                       [](const QString& path) {
                           return writeValues(path,
                                              R"("protectedAlbumIDs": {"texts": ["a"]}, "protected\u0041lbumIDs": {"texts": []})");
                       }},
        UnreadableCase{"ASecondEmptyValues",
                       [](const QString& path) {
                           // The duplicate may also sit one level up. A reader that keeps the last
                           // "values" would see an empty object and lose holdForReview without any
                           // error.
                           return writeBytes(path, R"({"version": 1, "values": {"holdForReview": {"bool": true}}, "values": {}})");
                       }},
        UnreadableCase{"TheTypeTwiceInOneValue",
                       [](const QString& path) { return writeValues(path, R"("holdForReview": {"bool": true, "bool": false})"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Any other key of the wrong type reads as its default and is named for the settings screen;
// the file keeps the value as it was until the key is set anew.
struct FallBackCase {
    const char* name;
    // Raw JSON for writeValues, without a comma at the end: the test appends one together with a
    // good holdForReview.
    const char* members;
    const char* key;
    // The wording fellBack() gives for this key, meant for people and not the key itself.
    const char* label;
};

void PrintTo(const FallBackCase& row, std::ostream* out) { *out << row.name; }

class SettingsFallBack : public ::testing::TestWithParam<FallBackCase> {};

TEST_P(SettingsFallBack, TheDefaultStandsInAndIsNamed) {
    const FallBackCase& row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(writeValues(path, QByteArray(row.members) + R"(, "holdForReview": {"bool": true})"));
    SettingsStore store(path);
    registerAppDefaults();
    store.registerDefaults(registeredDefaults());
    EXPECT_FALSE(store.unreadable());
    EXPECT_TRUE(store.boolValue(QStringLiteral("holdForReview"))) << "the good values are read";
    EXPECT_EQ(store.fellBack(), QStringList{QLatin1String(row.label)});
    const auto value = store.object(QLatin1String(row.key));
    // Comparing this iterator with end() from another call is valid only while
    // registeredDefaults() returns a reference to one container.
    const auto registered = registeredDefaults().find(QLatin1String(row.key));
    // A key without a registered default, such as scanVideosToo, must read as absent; the mistyped
    // value may not leak out through object().
    if (registered == registeredDefaults().end())
        EXPECT_FALSE(value.has_value());
    else
        EXPECT_TRUE(value && *value == registered->second);

    // Another key's write keeps the value as it was; setting the key anew replaces it.
    store.set(QStringLiteral("hasSeenDeleteInfo"), SettingValue(true));
    // A new store still names the key, so the write of hasSeenDeleteInfo carried the mistyped
    // value over to the file instead of dropping it or putting the default there.
    EXPECT_EQ(SettingsStore(path).fellBack(), QStringList{QLatin1String(row.label)});
    EXPECT_TRUE(fileBytes(path).contains(row.key));
    // Removal settles the matter both in memory and on disk: neither this store nor a new one
    // names the key any more.
    store.remove(QLatin1String(row.key));
    EXPECT_TRUE(store.fellBack().isEmpty());
    EXPECT_TRUE(SettingsStore(path).fellBack().isEmpty());
}

// Being close to right does not help. The close-call row gives 20 as a real and as an integer,
// which agree, and is still refused for having two members; a bare true is refused because a value
// must be wrapped in an object that names its type.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsFallBack,
    ::testing::Values(
        FallBackCase{"TimeWindowAsText", R"("timeWindow": {"text": "soon"})", "timeWindow", "Time window"},
        FallBackCase{"ThresholdWithAFraction", R"("pHashThreshold": {"real": 20.5})", "pHashThreshold",
                     "Hash similarity threshold"},
        FallBackCase{"CloseCallWithAnExtraMember", R"("closeCallThreshold": {"real": 20, "integer": "20"})",
                     "closeCallThreshold", "Close-call threshold"},
        FallBackCase{"ReviewOrderAsANumberInABoolean", R"("reviewSortNewestFirst": {"bool": 1})",
                     "reviewSortNewestFirst", "Review order"},
        FallBackCase{"VideosBare", R"("scanVideosToo": true)", "scanVideosToo", "Include videos"},
        FallBackCase{"ReviewAlbumAsAList", R"("reviewAlbumLocalID": {"texts": ["x"]})", "reviewAlbumLocalID",
                     "The review album"}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings folder, or a folder above it, as a link: one whose target is missing (a disk not
// mounted) makes the settings unreadable; a link that leads to a folder, or no folder yet, does not.
struct FolderLinkCase {
    const char* name;
    const char* link;    // relative to the temporary folder; the settings live in config/fernwick
    const char* target;  // relative to the temporary folder
    bool unreadable;
};

void PrintTo(const FolderLinkCase& row, std::ostream* out) { *out << row.name; }

class SettingsFolderLink : public ::testing::TestWithParam<FolderLinkCase> {};

TEST_P(SettingsFolderLink, OnlyALinkThatCannotBeFollowedIsUnreadable) {
    const FolderLinkCase& row = GetParam();
    QTemporaryDir dir;
    // The good settings live under disk/, which stands for the mounted place. Nothing is ever
    // created under unmounted/, so a link to it dangles.
    const QString held = dir.filePath(QStringLiteral("disk/config/fernwick/settings.json"));
    SettingsStore(held).setValues({{QStringLiteral("holdForReview"), SettingValue(true)}});
    const QString link = dir.filePath(QLatin1String(row.link));
    // Creates just the folder that holds the link. The link's own name must stay free, or
    // QFile::link would fail.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
    ASSERT_TRUE(QFile::link(dir.filePath(QLatin1String(row.target)), link));
    const QString path = dir.filePath(QStringLiteral("config/fernwick/settings.json"));

    SettingsStore store(path);
    const auto problem = store.unreadable();
    ASSERT_EQ(problem.has_value(), row.unreadable) << (problem ? problem->toStdString() : "readable");
    if (row.unreadable) {
        // The message has to point at the link that leads nowhere, which may be a folder above the
        // settings file.
        EXPECT_TRUE(problem->contains(link)) << problem->toStdString();
        store.set(QStringLiteral("hasSeenDeleteInfo"), SettingValue(true));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("unmounted/fernwick"))))
            << "nothing is written through the link";
    } else {
        // Where the link leads to the real folder, the file is visible through it and its true is
        // read. In NoSettingsFolderYet the link is config/other, so config/fernwick does not
        // exist, the file is absent and the switch reads false, as on a first start.
        EXPECT_EQ(store.boolValue(QStringLiteral("holdForReview")), QFileInfo::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, SettingsFolderLink,
    ::testing::Values(FolderLinkCase{"SettingsFolderToADiskNotMounted", "config/fernwick", "unmounted/fernwick", true},
                      FolderLinkCase{"ConfigFolderToADiskNotMounted", "config", "unmounted/config", true},
                      FolderLinkCase{"SettingsFolderToAFolder", "config/fernwick", "disk/config/fernwick", false},
                      FolderLinkCase{"ConfigFolderToAFolder", "config", "disk/config", false},
                      FolderLinkCase{"NoSettingsFolderYet", "config/other", "disk/config/fernwick", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Another window or program changes the file after this store has read it; then this store
// writes a key of its own. The other's change stays, unless it is of the key written here.
struct ConcurrentWriteCase {
    // The other program stores true under otherKey and this store then stores false under ownKey,
    // so a read tells whose write survived.
    const char* name;
    const char* otherKey;
    const char* ownKey;
};

void PrintTo(const ConcurrentWriteCase& row, std::ostream* out) { *out << row.name; }

class SettingsConcurrentWrite : public ::testing::TestWithParam<ConcurrentWriteCase> {};

TEST_P(SettingsConcurrentWrite, AWriteKeepsWhatAnotherProgramWroteMeanwhile) {
    const ConcurrentWriteCase& row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    SettingsStore(path).setValues({{QStringLiteral("timeWindow"), SettingValue(20.0)}});
    SettingsStore store(path);
    // Proves that the store has already read the file, so the change made next is one it cannot
    // know from that reading.
    ASSERT_EQ(store.object(QStringLiteral("timeWindow")), SettingValue(20.0));

    SettingsStore(path).setValues({{QLatin1String(row.otherKey), SettingValue(true)}});
    // Writing out the values read earlier would undo the other program's change. The write has to
    // start from the file as it is now and replace just this key.
    store.set(QLatin1String(row.ownKey), SettingValue(false));

    // With different keys both writes survive and otherKey reads true. With the same key the later
    // write wins, so it reads false, the value written here.
    const bool sameKey = QLatin1String(row.otherKey) == QLatin1String(row.ownKey);
    const auto expectBoth = [&](const SettingsStore& read) {
        EXPECT_EQ(read.boolValue(QLatin1String(row.otherKey)), !sameKey);
        EXPECT_FALSE(read.boolValue(QLatin1String(row.ownKey)));
        EXPECT_EQ(read.object(QStringLiteral("timeWindow")), SettingValue(20.0));
    };
    // The store that wrote must itself have taken in the other's change, not merely have left it
    // in the file; the fresh store then checks the file.
    expectBoth(store);
    expectBoth(SettingsStore(path));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsConcurrentWrite,
    ::testing::Values(ConcurrentWriteCase{"HoldSwitchedOnElsewhere", "holdForReview", "hasSeenDeleteInfo"},
                      ConcurrentWriteCase{"ConfirmationSwitchedOnElsewhere", "confirmBeforeDelete", "reviewSortNewestFirst"},
                      ConcurrentWriteCase{"TheSameKeyWrittenHereLast", "holdForReview", "holdForReview"}),
    [](const auto& info) { return std::string(info.param.name); });

// Many writes of keys of its own, each by a store of its own, as the application and the
// command-line tool write, into the file the parent names; starts once the parent's go-file exists.
TEST(SettingsWriterChild, WritesItsKeys) {
    // In an ordinary run of the test program there is no parent and none of the values below are
    // set, so the test skips itself.
    if (!test::ChildTest::isChild())
        GTEST_SKIP() << "runs only as the child of SettingsStore.TwoProcessesWritingAtOnceLoseNothing";
    const QString path = test::ChildTest::value("FERNWICK_SETTINGS");
    const QString prefix = test::ChildTest::value("FERNWICK_PREFIX");
    const QString go = test::ChildTest::value("FERNWICK_GO");
    // Waits without a limit of its own; the parent's finish() call sets how long a child may take.
    while (!QFileInfo::exists(go))
        QThread::usleep(200);
    for (int i = 0; i < 60; ++i) {
        // A new store in each round reads the file while the other process may be writing it. A
        // reader that caught a half-written file would report it as unreadable and fail the next
        // line.
        SettingsStore store(path);
        ASSERT_FALSE(store.unreadable()) << store.unreadable()->toStdString();
        store.set(prefix + QString::number(i), SettingValue(qint64(i)));
        ASSERT_TRUE(store.lastError().isEmpty()) << store.lastError().toStdString();
    }
}

TEST(SettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fernwick/settings.json"));
    const QString go = dir.filePath(QStringLiteral("go"));
    // Gives both children a good file to begin with, and a value that neither of them writes, to
    // be checked at the end.
    SettingsStore(path).setValues({{QStringLiteral("timeWindow"), SettingValue(20.0)}});
    const QStringList prefixes{QStringLiteral("first."), QStringLiteral("second.")};
    std::vector<std::unique_ptr<test::ChildTest>> children;
    for (const QString& prefix : prefixes) {
        children.push_back(std::make_unique<test::ChildTest>(
            QStringLiteral("SettingsWriterChild.WritesItsKeys"),
            std::map<QString, QString>{{QStringLiteral("FERNWICK_SETTINGS"), path},
                                       {QStringLiteral("FERNWICK_PREFIX"), prefix},
                                       {QStringLiteral("FERNWICK_GO"), go}}));
        ASSERT_TRUE(children.back()->start());
    }
    // Made after both children have been started, so that neither is through its writes before the
    // other begins. The temporary QFile closes at the end of the statement; its mere existence is
    // the signal.
    QFile(go).open(QIODevice::WriteOnly);
    for (auto& child : children) {
        ASSERT_TRUE(child->finish(120000));
        EXPECT_TRUE(child->exitedCleanly()) << child->output().toStdString();
    }
    SettingsStore read(path);
    ASSERT_FALSE(read.unreadable());
    // Collects the missing keys out of 2 x 60 = 120, "first.0" to "second.59", so a failure shows
    // which writes were overwritten and not just that some were.
    QStringList lost;
    for (const QString& prefix : prefixes)
        for (int i = 0; i < 60; ++i)
            if (read.object(prefix + QString::number(i)) != SettingValue(qint64(i)))
                lost.append(prefix + QString::number(i));
    EXPECT_TRUE(lost.isEmpty()) << "lost: " << lost.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(read.object(QStringLiteral("timeWindow")), SettingValue(20.0));
}

// A gibibyte of holes is refused by its size before a byte of it is read.
TEST(SettingsStore, AHugeFileIsRefusedByItsSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Extending the file by resize writes no data, so the test stays quick and, where the file
        // system supports holes, takes almost no disk space. 1 << 30 is the 1073741824 expected in
        // the message.
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    SettingsStore store(path);
    const auto problem = store.unreadable();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(QStringLiteral("1073741824 bytes"))) << problem->toStdString();
    EXPECT_FALSE(store.boolValue(QStringLiteral("holdForReview")));
}

// No file means there is nothing to protect: writes are allowed at once, and
// saveReplacingUnreadable works as a plain save that leaves no ".unreadable-" copy behind.
TEST(SettingsStore, AMissingFileIsAFirstStartNotAProblem) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    EXPECT_FALSE(store.unreadable());
    ASSERT_TRUE(store.saveReplacingUnreadable({{QStringLiteral("timeWindow"), SettingValue(10.0)}}));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.unreadable-*")}).isEmpty());
}

}  // namespace
}  // namespace lanternfold
