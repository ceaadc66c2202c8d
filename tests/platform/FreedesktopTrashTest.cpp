// The Trash layer in a home whose data folder does not exist yet.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/FreedesktopTrash.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;

namespace {

// Points XDG_DATA_HOME and the working directory elsewhere while it lives.
class Redirect {
public:
    // The initialisers save the old values before the body overwrites them.
    Redirect(const QString& dataHome, const QString& workingDir)
        : dataHome_(qgetenv("XDG_DATA_HOME")), workingDir_(QDir::currentPath()) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        QDir::setCurrent(workingDir);
    }
    ~Redirect() {
        // A variable that was unset comes back empty, which the XDG base directory rules treat as
        // unset.
        qputenv("XDG_DATA_HOME", dataHome_);
        QDir::setCurrent(workingDir_);
    }

private:
    QByteArray dataHome_;
    QString workingDir_;
};

// Trashes one photo while the data home is missing, then checks that the whole Trash tree was made
// there and nothing landed in the working directory.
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
    // Read before the move, because the original path is gone afterwards and the trashed copy is
    // compared with these bytes.
    const QByteArray bytes = original.readAll();
    original.close();

    std::optional<QString> trashed;
    QString error;
    {
        // The redirect ends with this block, so the working directory is restored before root
        // deletes its folders. The checks below use absolute paths and do not depend on it.
        const Redirect redirect(dataHome, work);
        trashed = FreedesktopTrash::moveToTrash(photo, &error);
    }
    ASSERT_TRUE(trashed) << error.toStdString();
    EXPECT_EQ(*trashed, dataHome + QStringLiteral("/Trash/files/extra.jpg"));
    EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/Trash/info/extra.jpg.trashinfo")));
    // Other users must not be able to read the trash folder.
    EXPECT_EQ(QFileInfo(dataHome + QStringLiteral("/Trash")).permissions() & QFile::ReadOther, 0);
    EXPECT_TRUE(QDir(work).isEmpty());
    QFile inTrash(*trashed);
    ASSERT_TRUE(inTrash.open(QIODevice::ReadOnly));
    EXPECT_EQ(inTrash.readAll(), bytes);
    EXPECT_FALSE(QFileInfo::exists(photo));
}

}  // namespace
