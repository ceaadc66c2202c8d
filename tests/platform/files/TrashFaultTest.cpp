// The Trash on real file systems that fail: names too long for a record beside them, names a
// record must escape, a Trash whose info folder is locked, a file system out of space or out
// of inodes. Every attempt runs in a child process with a time limit of its own, so one that
// never returns fails the test instead of hanging it. The records are read here by hand, as
// the freedesktop.org Trash describes them, and by trash-cli.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/files/FreedesktopTrash.h"
#include "platform/files/LocalPath.h"
#include "tests/support/ChildTest.h"
#include "tests/support/FileAttributes.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TmpfsMount.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

constexpr int faultChildTimeLimitMs = 10000;

struct Attempt {
    bool moved = false;
    QByteArray trashedPath;  // bytes, when moved
    QString error;           // when not
};

QByteArray nativeOf(const QString& path) { return QFile::encodeName(path); }

bool exists(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray readBytes(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool createWithBytes(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The child: trashes each path of the list file, one per line, percent-encoded, and writes one
// result line per path as soon as it has it.
TEST(TrashFaultChild, TrashesTheListedFiles) {
    if (!ChildTest::isChild())
        GTEST_SKIP() << "runs only as the child of the Trash fault tests";
    QFile list(ChildTest::value("FERNWICK_TRASH_LIST"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QFile result(ChildTest::value("FERNWICK_TRASH_RESULT"));
    ASSERT_TRUE(result.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const FreedesktopTrash::Result trashed =
            FreedesktopTrash::moveToTrash(LocalPath::decode(QByteArray::fromPercentEncoding(line)));
        result.write(trashed.moved() ? "moved " + LocalPath::encode(trashed.trashedPath).toPercentEncoding() + '\n'
                                     : "failed " + trashed.error.toUtf8().toPercentEncoding() + '\n');
    }
}

// Trashes paths in a child with dataHome as XDG_DATA_HOME; none when it did not finish in time.
std::optional<QList<Attempt>> trashInChild(const QString& workFolder, const QString& dataHome,
                                           const QList<QByteArray>& paths) {
    const QString listPath = workFolder + QStringLiteral("/trash-list.txt");
    const QString resultPath = workFolder + QStringLiteral("/trash-result.txt");
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    for (const QByteArray& path : paths)
        list.write(path.toPercentEncoding() + '\n');
    list.close();
    QFile::remove(resultPath);
    ChildTest child(QStringLiteral("TrashFaultChild.TrashesTheListedFiles"),
                    {{QStringLiteral("XDG_DATA_HOME"), dataHome},
                     {QStringLiteral("FERNWICK_TRASH_LIST"), listPath},
                     {QStringLiteral("FERNWICK_TRASH_RESULT"), resultPath}});
    if (!child.start() || !child.finish(faultChildTimeLimitMs))
        return std::nullopt;
    EXPECT_TRUE(child.exitedCleanly()) << child.output().toStdString();
    QList<Attempt> attempts;
    QFile result(resultPath);
    if (!result.open(QIODevice::ReadOnly))
        return attempts;
    for (const QByteArray& line : result.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const QByteArray value = QByteArray::fromPercentEncoding(fields[1]);
        if (fields[0] == "moved")
            attempts.append({true, value, {}});
        else if (fields[0] == "failed")
            attempts.append({false, {}, QString::fromUtf8(value)});
    }
    // The first failure, for the record of a run (--gtest_output=xml).
    for (const Attempt& attempt : attempts)
        if (!attempt.moved) {
            ::testing::Test::RecordProperty("firstFailure", attempt.error.toStdString());
            break;
        }
    return attempts;
}

// A .trashinfo as the freedesktop.org Trash layout has it: the group header first,
// Path percent-encoded and relative to the folder that holds the Trash unless absolute, and a
// DeletionDate of the form YYYY-MM-DDThh:mm:ss. The original path it names, or none.
std::optional<QByteArray> recordedPath(const QByteArray& trashedPath) {
    const qsizetype slash = trashedPath.lastIndexOf('/');
    const QByteArray filesDir = trashedPath.left(slash);
    if (!filesDir.endsWith("/files"))
        return std::nullopt;
    const QByteArray trashDir = filesDir.chopped(6);
    const QByteArray record = readBytes(trashDir + "/info/" + trashedPath.mid(slash + 1) + ".trashinfo");
    const QList<QByteArray> lines = record.split('\n');
    if (lines.isEmpty() || lines[0] != "[Trash Info]")
        return std::nullopt;
    std::optional<QByteArray> path;
    bool dated = false;
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"));
    for (const QByteArray& line : lines) {
        if (line.startsWith("Path=")) {
            const QByteArray value = line.mid(5);
            // Only unreserved characters, '/' and escapes may stand in the value.
            static const QRegularExpression escaped(QStringLiteral("^([A-Za-z0-9._~/!*'()-]|%[0-9A-Fa-f]{2})+$"));
            if (!escaped.match(QString::fromLatin1(value)).hasMatch())
                return std::nullopt;
            const QByteArray decoded = QByteArray::fromPercentEncoding(value);
            // Relative paths start from the folder that holds the Trash: $topdir for
            // $topdir/.Trash-UID, $topdir for $topdir/.Trash/UID, $XDG_DATA_HOME for the home Trash.
            QByteArray top = trashDir.left(trashDir.lastIndexOf('/'));
            if (top.endsWith("/.Trash"))
                top.chop(7);
            path = decoded.startsWith('/') ? decoded : top + '/' + decoded;
        } else if (line.startsWith("DeletionDate=")) {
            dated = date.match(QString::fromLatin1(line.mid(13))).hasMatch();
        }
    }
    return dated ? path : std::nullopt;
}

// One photo to trash and the bytes it holds.
struct Photo {
    QByteArray path;
    QByteArray bytes;
    QByteArray realPath{};  // where it really lies, when path runs through a link
    const QByteArray& recorded() const { return realPath.isEmpty() ? path : realPath; }
};

class TrashFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(dataHome()) && QDir().mkpath(work()));
    }
    QString dataHome() const { return root_.filePath(QStringLiteral("home/.local/share")); }
    QString homeTrash() const { return dataHome() + QStringLiteral("/Trash"); }
    QString work() const { return root_.filePath(QStringLiteral("work")); }
    QString mountPoint() const { return root_.filePath(QStringLiteral("mnt")); }

    Photo photo(const QString& folder, const QByteArray& name) {
        static const QByteArray jpeg = [] {
            QTemporaryDir dir;
            return readBytes(nativeOf(writeJpeg(dir.path(), QStringLiteral("p.jpg"))));
        }();
        QDir().mkpath(folder);
        const Photo made{nativeOf(folder) + '/' + name, jpeg};
        EXPECT_TRUE(createWithBytes(made.path, made.bytes)) << made.path.constData();
        return made;
    }

    // Trashes the photos in a child and checks each came out as expected: moved with a record
    // that names where it really lay, or failed with a message, in place, with no record left
    // behind. The trashed paths, in order.
    QList<QByteArray> trashAndCheck(const QList<Photo>& photos, bool expectMoved, const QString& trash,
                                    const QString& home = {}) {
        QList<QByteArray> paths;
        for (const Photo& p : photos)
            paths.append(p.path);
        const QStringList recordsBefore = entriesOf(trash + QStringLiteral("/info"));
        const auto attempts = trashInChild(work(), home.isEmpty() ? dataHome() : home, paths);
        QList<QByteArray> trashed;
        checkAttempts(photos, attempts, expectMoved, trash);
        if (attempts)
            for (const Attempt& attempt : *attempts)
                trashed.append(attempt.trashedPath);
        if (!expectMoved) {
            EXPECT_EQ(entriesOf(trash + QStringLiteral("/info")), recordsBefore);
        }
        return trashed;
    }
    void checkAttempts(const QList<Photo>& photos, const std::optional<QList<Attempt>>& attempts, bool expectMoved,
                       const QString& trash) {
        ASSERT_TRUE(attempts) << "the Trash did not answer within " << faultChildTimeLimitMs / 1000 << " s";
        ASSERT_EQ(attempts->size(), photos.size());
        for (qsizetype i = 0; i < photos.size(); ++i) {
            const Photo& p = photos[i];
            const Attempt& attempt = (*attempts)[i];
            ASSERT_EQ(attempt.moved, expectMoved) << p.path.constData() << ": " << attempt.error.toStdString();
            if (!expectMoved) {
                EXPECT_FALSE(attempt.error.isEmpty());
                EXPECT_EQ(readBytes(p.path), p.bytes) << p.path.constData();
                continue;
            }
            EXPECT_FALSE(exists(p.path)) << p.path.constData();
            EXPECT_TRUE(attempt.trashedPath.startsWith(nativeOf(trash) + "/files/")) << attempt.trashedPath.constData();
            EXPECT_LE(attempt.trashedPath.mid(attempt.trashedPath.lastIndexOf('/') + 1).size() +
                          qsizetype(sizeof ".trashinfo" - 1),
                      255);
            EXPECT_EQ(readBytes(attempt.trashedPath), p.bytes) << attempt.trashedPath.constData();
            EXPECT_EQ(recordedPath(attempt.trashedPath), std::optional<QByteArray>(p.recorded()))
                << attempt.trashedPath.constData();
        }
    }

    // Runs a trash-cli tool as the user whose data home is dataHome; its standard output.
    QByteArray runTrashCli(const QString& tool, const QStringList& arguments, const QByteArray& input,
                           const QString& home = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.isEmpty() ? dataHome() : home);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root_.path());
        process.start(tool, arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(faultChildTimeLimitMs)) << tool.toStdString();
        return process.readAllStandardOutput();
    }

    // The Trash a file system of its own gets, made as the freedesktop.org layout's second choice.
    QString topdirTrash() const { return mountPoint() + QStringLiteral("/.Trash-") + QString::number(::geteuid()); }
    bool makeTopdirTrash() const {
        return QDir().mkpath(topdirTrash() + QStringLiteral("/files")) &&
               QDir().mkpath(topdirTrash() + QStringLiteral("/info")) &&
               QFile::setPermissions(topdirTrash(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir root_;
};

// trash-list shows path on a line of its own, after the deletion date.
void expectListed(const QByteArray& listed, const QByteArray& path) {
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    const qsizetype at = listed.indexOf(' ' + path + '\n');
    ASSERT_GE(at, 19) << "trash-list does not show " << path.constData() << ":\n" << listed.constData();
    const qsizetype lineStart = listed.lastIndexOf('\n', at - 19) + 1;
    EXPECT_EQ(lineStart, at - 19) << listed.constData();
    EXPECT_TRUE(line.match(QString::fromUtf8(listed.mid(lineStart, 20))).hasMatch());
}

bool haveTrashCli() {
    return !QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("trash-restore")).isEmpty();
}

// Names of 246 to 255 bytes leave no room for ".trashinfo" beside them: the file goes to the
// Trash under a shorter name, and its record keeps the whole one.
TEST_F(TrashFaultTest, LongNamesGoToTheTrashUnderAShorterName) {
    const QString photos = root_.filePath(QStringLiteral("photos"));
    QList<Photo> list;
    for (const int length : {245, 246, 250, 255})
        list.append(photo(photos, QByteArray(length - 4, 'a') + ".jpg"));
    // Two-byte characters: a shortened name never ends inside one.
    list.append(photo(photos, QString(123, QChar(0xe9)).toUtf8() + ".jpeg"));
    trashAndCheck(list, true, homeTrash());
    for (const QString& name : entriesOf(homeTrash() + QStringLiteral("/files")))
        EXPECT_FALSE(QString::fromUtf8(name.toUtf8()).contains(QChar::ReplacementCharacter)) << name.toStdString();
}

// Characters a record must escape: a newline or a tab would end or bend the Path line, and a
// '%' would read as the start of an escape.
TEST_F(TrashFaultTest, NamesWithNewlineTabAndPercentAreEscapedInTheRecord) {
    const QString photos = root_.filePath(QStringLiteral("photos"));
    trashAndCheck({photo(photos, "line\nbreak.jpg"), photo(photos, "tab\there.jpg"), photo(photos, "100%.jpg"),
                   photo(photos, "%41%0A.jpg"), photo(photos, "space # and ?.jpg")},
                  true, homeTrash());
}

// A locked info folder: no record can be made, so the file stays and says why.
TEST_F(TrashFaultTest, ALockedInfoFolderFailsTheFileAndLeavesItInPlace) {
    const QString photos = root_.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(homeTrash() + QStringLiteral("/files")) &&
                QDir().mkpath(homeTrash() + QStringLiteral("/info")));
    const Photo p = photo(photos, "locked.jpg");
    const LockedFolder lock(homeTrash() + QStringLiteral("/info"));
    ASSERT_TRUE(lock.locked());
    trashAndCheck({p}, false, homeTrash());
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/files")).isEmpty());
}

// A file system of its own, out of inodes or out of space: its Trash cannot take a record, so
// nothing moves, and no empty record is left behind.
struct FullCase {
    const char* name;
    const char* options;
    bool (*fill)(const QString& folder);
};

void PrintTo(const FullCase& row, std::ostream* out) { *out << row.name; }

class TrashOnAFullFileSystemTest : public TrashFaultTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(TrashOnAFullFileSystemTest, FailsTheFileAndLeavesItInPlace) {
    const TmpfsMount mount(mountPoint(), QString::fromLatin1(GetParam().options));
    if (!mount.mounted())
        GTEST_SKIP() << "no tmpfs to fill: " << mount.whyNot().toStdString();
    ASSERT_TRUE(makeTopdirTrash());
    const Photo p = photo(mountPoint() + QStringLiteral("/photos"), "full.jpg");
    ASSERT_TRUE(GetParam().fill(mountPoint()));
    trashAndCheck({p}, false, topdirTrash());
    EXPECT_TRUE(entriesOf(topdirTrash() + QStringLiteral("/files")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, TrashOnAFullFileSystemTest,
                         ::testing::Values(FullCase{"NoFreeInodes", "size=4m,nr_inodes=64", fillInodes},
                                           FullCase{"NoFreeSpace", "size=256k,nr_inodes=4096", fillSpace}),
                         [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

// A file on a file system of its own goes to that file system's Trash, with a relative Path.
TEST_F(TrashFaultTest, AFileOnAnotherFileSystemGoesToItsOwnTrash) {
    const TmpfsMount mount(mountPoint(), QStringLiteral("size=4m"));
    if (!mount.mounted())
        GTEST_SKIP() << "no second file system: " << mount.whyNot().toStdString();
    const Photo p = photo(mountPoint() + QStringLiteral("/photos"), "away\n%.jpg");
    trashAndCheck({p}, true, topdirTrash());
    const QFileInfo trash(topdirTrash());
    EXPECT_EQ(trash.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

// trash-cli reads our records as we wrote them: trash-list shows each file's own place, and
// trash-restore puts it back there.
TEST_F(TrashFaultTest, TrashCliListsAndRestoresWhatWeTrashed) {
    if (!haveTrashCli())
        GTEST_FAIL() << "trash-cli is not installed (scripts/debian-packages.txt lists it)";
    const QString photos = root_.filePath(QStringLiteral("photos"));
    QList<Photo> list{photo(photos, "line\nbreak.jpg"), photo(photos, "tab\there.jpg"), photo(photos, "100%.jpg"),
                      photo(photos, "%41%0A.jpg"), photo(photos, QByteArray(251, 'b') + ".jpg")};
    const TmpfsMount mount(mountPoint(), QStringLiteral("size=4m"));
    if (mount.mounted())
        list.append(photo(mountPoint() + QStringLiteral("/photos"), "on its own\tdrive.jpg"));
    const auto attempts = trashInChild(work(), dataHome(), [&] {
        QList<QByteArray> paths;
        for (const Photo& p : list)
            paths.append(p.path);
        return paths;
    }());
    ASSERT_TRUE(attempts) << "the Trash did not answer within " << faultChildTimeLimitMs / 1000 << " s";
    ASSERT_EQ(attempts->size(), list.size());
    for (const Attempt& attempt : *attempts)
        ASSERT_TRUE(attempt.moved) << attempt.error.toStdString();

    const QByteArray listed = runTrashCli(QStringLiteral("trash-list"), {}, {});
    for (const Photo& p : list)
        expectListed(listed, p.path);
    for (const Photo& p : list) {
        runTrashCli(QStringLiteral("trash-restore"), {QFile::decodeName(p.path)}, "0\n");
        EXPECT_EQ(readBytes(p.path), p.bytes) << "trash-restore did not bring back " << p.path.constData();
    }
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/files")).isEmpty());
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/info")).isEmpty());
}

// Photos whose path runs through a link: the Trash is chosen from where they really lie,
// and what it records there trash-list shows and undo puts back, byte for byte, under the
// path they were trashed by. Where no Trash of that drive may be used, nothing moves.
struct LinkedLayout {
    QList<Photo> photos;
    QString dataHome;  // empty: the fixture's, on another drive
    QString trash;     // the Trash that must take them; empty when none may
};

struct LinkedCase {
    const char* name;
    LinkedLayout (*lay)(class TrashThroughLinksTest& test);
};

void PrintTo(const LinkedCase& row, std::ostream* out) { *out << row.name; }

class TrashThroughLinksTest : public TrashFaultTest, public ::testing::WithParamInterface<LinkedCase> {
public:
    using TrashFaultTest::dataHome;
    using TrashFaultTest::mountPoint;
    using TrashFaultTest::photo;
    using TrashFaultTest::topdirTrash;
    QString linked(const QString& name) const { return root_.filePath(name); }
};

// Every folder named .Trash* under folder, at any depth.
QStringList trashFoldersUnder(const QString& folder) {
    QStringList found;
    for (const QString& name : entriesOf(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (name.startsWith(QStringLiteral(".Trash")))
            found.append(path);
        else if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            found += trashFoldersUnder(path);
    }
    return found;
}

TEST_P(TrashThroughLinksTest, ChoosesTheTrashWhereTheFileReallyLies) {
    const TmpfsMount mount(mountPoint(), QStringLiteral("size=4m"));
    if (!mount.mounted())
        GTEST_SKIP() << "no second file system: " << mount.whyNot().toStdString();
    const LinkedLayout layout = GetParam().lay(*this);
    const QString home = layout.dataHome.isEmpty() ? dataHome() : layout.dataHome;
    const QStringList trashesBefore = trashFoldersUnder(mountPoint());
    const QList<QByteArray> trashed = trashAndCheck(layout.photos, !layout.trash.isEmpty(),
                                                    layout.trash.isEmpty() ? topdirTrash() : layout.trash, home);
    if (HasFatalFailure())
        return;
    if (layout.trash.isEmpty()) {
        EXPECT_EQ(trashFoldersUnder(mountPoint()), trashesBefore) << "a Trash was made where none may be";
        EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/files")).isEmpty());
        return;
    }
    QStringList trashesAfter = trashesBefore;
    if (layout.trash == topdirTrash() && !trashesAfter.contains(topdirTrash()))
        trashesAfter.append(topdirTrash());
    EXPECT_EQ(trashFoldersUnder(mountPoint()), trashesAfter);
    ASSERT_TRUE(haveTrashCli()) << "trash-cli is not installed (scripts/debian-packages.txt lists it)";
    const QByteArray listed = runTrashCli(QStringLiteral("trash-list"), {}, {}, home);
    for (const Photo& p : layout.photos)
        expectListed(listed, p.realPath.isEmpty() ? p.path : p.realPath);
    for (qsizetype i = 0; i < layout.photos.size(); ++i) {
        const Photo& p = layout.photos[i];
        const FreedesktopTrash::Restored restored =
            FreedesktopTrash::restore(LocalPath::decode(trashed[i]), LocalPath::decode(p.path));
        EXPECT_TRUE(restored.restored()) << p.path.constData() << ": " << restored.error.toStdString();
        EXPECT_EQ(readBytes(p.path), p.bytes) << p.path.constData();
        EXPECT_FALSE(exists(trashed[i]));
    }
    EXPECT_TRUE(entriesOf(layout.trash + QStringLiteral("/info")).isEmpty());
}

// ~/Pictures as a link to a folder on another drive: photos in it and in a folder below it.
LinkedLayout folderLinkedToAnotherDrive(TrashThroughLinksTest& test) {
    const QString real = test.mountPoint() + QStringLiteral("/Pictures");
    const QString link = test.linked(QStringLiteral("Pictures"));
    EXPECT_TRUE(QDir().mkpath(real + QStringLiteral("/sub")) && QFile::link(real, link));
    Photo direct = test.photo(link, "direct.jpg");
    direct.realPath = nativeOf(real) + "/direct.jpg";
    Photo nested = test.photo(link + QStringLiteral("/sub"), "nested.jpg");
    nested.realPath = nativeOf(real) + "/sub/nested.jpg";
    return {{direct, nested}, {}, test.topdirTrash()};
}

// The home Trash a link to a folder on the photo's own drive: it takes the photo, and no
// Trash is made at the top of that drive.
LinkedLayout homeTrashLinkedOnTheSameDrive(TrashThroughLinksTest& test) {
    const QString home = test.mountPoint() + QStringLiteral("/home/.local/share");
    const QString real = test.mountPoint() + QStringLiteral("/elsewhere/Trash");
    EXPECT_TRUE(QDir().mkpath(home) && QDir().mkpath(real + QStringLiteral("/files")) &&
                QDir().mkpath(real + QStringLiteral("/info")) &&
                QFile::link(real, home + QStringLiteral("/Trash")));
    return {{test.photo(test.mountPoint() + QStringLiteral("/photos"), "kept apart.jpg")}, home, real};
}

// Through a link to a drive whose own Trash may not be used (no .Trash, and .Trash-UID is a
// link, which a Trash folder may never be): the photo fails and stays, and no Trash is made in
// its folder instead.
LinkedLayout noAllowedTrash(TrashThroughLinksTest& test) {
    const QString real = test.mountPoint() + QStringLiteral("/Pictures");
    const QString link = test.linked(QStringLiteral("Pictures"));
    const QString decoy = test.mountPoint() + QStringLiteral("/decoy");
    EXPECT_TRUE(QDir().mkpath(real + QStringLiteral("/sub")) && QDir().mkpath(decoy) && QFile::link(real, link) &&
                QFile::link(decoy, test.topdirTrash()));
    return {{test.photo(link + QStringLiteral("/sub"), "stays.jpg")}, {}, {}};
}

INSTANTIATE_TEST_SUITE_P(Links, TrashThroughLinksTest,
                         ::testing::Values(LinkedCase{"FolderLinkedToAnotherDrive", folderLinkedToAnotherDrive},
                                           LinkedCase{"HomeTrashLinkedOnTheSameDrive", homeTrashLinkedOnTheSameDrive},
                                           LinkedCase{"NoAllowedTrash", noAllowedTrash}),
                         [](const ::testing::TestParamInfo<LinkedCase>& info) { return std::string(info.param.name); });

}  // namespace
