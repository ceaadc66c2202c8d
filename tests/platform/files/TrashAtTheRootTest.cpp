// The Trash at the top of the root file system. A child enters a mount namespace of its own
// and makes a tmpfs its root (/usr and /etc bound read-only, /proc and /dev from the host,
// the home on a second tmpfs), so that a photo there lies on "/" and goes to /.Trash-UID,
// whose records start from "/". trash-list, run inside, must show it where it was, and the
// restore must put it back there byte for byte.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/files/FreedesktopTrash.h"
#include "tests/support/ChildTest.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

constexpr int childTimeLimitMs = 20000;
const char* const photoPath = "/photos/on the root.jpg";

QString failure(const char* step, const QByteArray& path) {
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(step), QFile::decodeName(path),
                                          QString::fromLocal8Bit(std::strerror(errno)));
}

// Makes root, a fresh tmpfs, this process's root in a mount namespace of its own; why not
// when the kernel refuses a step (nothing outside the namespace is touched either way).
QString enterPrivateRoot(const QByteArray& root) {
    if (::unshare(CLONE_NEWNS) != 0)
        return failure("unshare", "CLONE_NEWNS");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure("making private", "/");
    if (::mount("tmpfs", root.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m") != 0)
        return failure("mounting a tmpfs on", root);
    for (const char* folder : {"/usr", "/etc", "/proc", "/dev"}) {
        const QByteArray target = root + folder;
        if (::mkdir(target.constData(), 0755) != 0 || ::mount(folder, target.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return failure("binding", target);
        const bool readOnly = std::strcmp(folder, "/usr") == 0 || std::strcmp(folder, "/etc") == 0;
        if (readOnly && ::mount(nullptr, target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return failure("making read-only", target);
    }
    // The folders a merged /usr links to, as the host has them.
    for (const char* link : {"/bin", "/sbin", "/lib", "/lib64"}) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n > 0 && ::symlink(QByteArray(target, n).constData(), (root + link).constData()) != 0)
            return failure("linking", root + link);
    }
    const QByteArray home = root + "/home";
    if (::mkdir(home.constData(), 0755) != 0 || ::mkdir((root + "/photos").constData(), 0755) != 0 ||
        ::mount("tmpfs", home.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        return failure("mounting a tmpfs on", home);
    if (::chroot(root.constData()) != 0 || ::chdir("/") != 0)
        return failure("chroot", root);
    return {};
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TrashAtTheRootChild, TrashesListsAndRestores) {
    if (!ChildTest::isChild())
        GTEST_SKIP() << "runs only as the child of TrashAtTheRootTest";
    const QByteArray bytes = fileBytes(ChildTest::value("FERNWICK_PHOTO"));
    ASSERT_FALSE(bytes.isEmpty());
    if (const QString why = enterPrivateRoot(QFile::encodeName(ChildTest::value("FERNWICK_NEW_ROOT"))); !why.isEmpty())
        GTEST_SKIP() << "the kernel refused a private root: " << why.toStdString();
    {
        QFile photo(QString::fromLatin1(photoPath));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly) && photo.write(bytes) == bytes.size());
    }
    qputenv("HOME", "/home");
    qputenv("XDG_DATA_HOME", "/home/.local/share");

    const FreedesktopTrash::Result trashed = FreedesktopTrash::moveToTrash(QString::fromLatin1(photoPath));
    ASSERT_TRUE(trashed.moved()) << trashed.error.toStdString();
    const QString trash = QStringLiteral("/.Trash-%1").arg(::geteuid());
    EXPECT_EQ(trashed.trashedPath, trash + QStringLiteral("/files/on the root.jpg"));
    const QString info = FreedesktopTrash::infoPathFor(trashed.trashedPath);
    EXPECT_TRUE(fileBytes(info).contains("\nPath=photos/on%20the%20root.jpg\n")) << fileBytes(info).constData();
    const auto record = FreedesktopTrash::recordFor(trashed.trashedPath);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->originalPath, QByteArray(photoPath));

    QProcess list;
    list.start(QStringLiteral("/usr/bin/trash-list"), {});
    ASSERT_TRUE(list.waitForFinished(10000));
    const QByteArray listed = list.readAllStandardOutput();
    EXPECT_TRUE(listed.contains(QByteArray(" ") + photoPath + '\n'))
        << "trash-list does not show it:\n" << listed.constData() << list.readAllStandardError().constData();

    const FreedesktopTrash::Restored restored =
        FreedesktopTrash::restore(trashed.trashedPath, QString::fromLatin1(photoPath));
    ASSERT_TRUE(restored.restored()) << restored.error.toStdString();
    EXPECT_EQ(fileBytes(QString::fromLatin1(photoPath)), bytes);
    EXPECT_FALSE(QFile::exists(info));
    EXPECT_TRUE(QDir(trash + QStringLiteral("/files")).isEmpty());
}

TEST(TrashAtTheRootTest, RecordsFromTheRootAndRestoresThere) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a private root needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
        GTEST_FAIL() << "trash-cli is not installed (scripts/debian-packages.txt lists it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid() && QDir().mkpath(dir.filePath(QStringLiteral("root"))));
    const QString photo = writeJpeg(dir.path(), QStringLiteral("photo.jpg"));
    ASSERT_FALSE(photo.isEmpty());
    ChildTest child(QStringLiteral("TrashAtTheRootChild.TrashesListsAndRestores"),
                    {{QStringLiteral("FERNWICK_NEW_ROOT"), dir.filePath(QStringLiteral("root"))},
                     {QStringLiteral("FERNWICK_PHOTO"), photo}});
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(child.finish(childTimeLimitMs)) << "the child did not end within " << childTimeLimitMs / 1000 << " s";
    const QString output = child.output();
    if (const qsizetype skipped = output.indexOf(QStringLiteral("Skipped\n")); skipped >= 0)
        GTEST_SKIP() << output.mid(skipped + 8).section(QLatin1Char('\n'), 0, 0).toStdString();
    EXPECT_TRUE(child.exitedCleanly()) << output.toStdString();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("root"))).isEmpty()) << "the private root leaked out";
}

}  // namespace
