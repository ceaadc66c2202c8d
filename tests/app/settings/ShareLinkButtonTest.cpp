/*
 * Checks the button that hands one file on: its menu can save a copy, open the folder that holds
 * the file, or copy its path. The fixture writes a small source file into a fresh temporary
 * folder, and each test builds a button over that path, triggers its actions or calls it directly,
 * and looks at the result in the clipboard, in a caught URL or on disk. The .moc include at the
 * end is needed because UrlCatcher declares Q_OBJECT in a source file and not in a header.
 */
#include <sys/stat.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/settings/ShareLinkButton.h"
#include "tests/app/SettingsTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Receives the URLs the desktop would open, instead of a file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Invoked by name through Qt's meta-object system, so renaming it or dropping its slot section
    // would break the handler without a compile error.
    void open(const QUrl& url) { urls.append(url); }
};

class ShareLinkButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        source_ = root_.filePath(QStringLiteral("lanternfold-audit-x.csv"));
        QFile file(source_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents_);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // A file that cannot be opened reads as empty, which still fails the comparison because
    // contents_ is not empty.
    QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Keeps the permission bits and drops the file type, so a regular file's 0100600 becomes 0600.
    // A failed stat gives 0, which cannot pass for 0600.
    static unsigned mode(const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    QTemporaryDir root_;
    QString source_;
    const QByteArray contents_ = "timestamp,photoID\n2025-01-31T14:05:09Z,a\n";
};

TEST_F(ShareLinkButtonTest, MenuOffersTheThreeWaysInOrder) {
    ShareLinkButton button(source_, QStringLiteral("Lanternfold Audit Log"), QStringLiteral("Share audit log (CSV)"),
                           QStringLiteral("square.and.arrow.up"));
    ASSERT_TRUE(button.menu());
    QStringList texts;
    for (QAction* action : button.menu()->actions())
        texts.append(action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Save a Copy…"), QStringLiteral("Open Containing Folder"),
                                  QStringLiteral("Copy Path")}));
}

TEST_F(ShareLinkButtonTest, CopyPathAndOpenFolderNameTheFile) {
    ShareLinkButton button(source_, QStringLiteral("Lanternfold Audit Log"), QStringLiteral("Share"),
                           QStringLiteral("square.and.arrow.up"));
    button.copyPathAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), source_);

    UrlCatcher catcher;
    // Handlers apply to the whole process, so this one is unset again before catcher goes out of
    // scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    button.openFolderAction()->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(root_.path()));
}

// Save a Copy asks where (window-modal chooser), then writes a private copy there, also over
// an existing file.
TEST_F(ShareLinkButtonTest, SaveACopyWritesAPrivateCopyWhereChosen) {
    QWidget window;
    auto* button = new ShareLinkButton(source_, QStringLiteral("Lanternfold Audit Log"), QStringLiteral("Share"),
                                       QStringLiteral("square.and.arrow.up"), &window);
    window.show();
    struct Row {
        const char* name;
        bool exists;
    };
    for (const Row& row : {Row{"new.csv", false}, Row{"existing.csv", true}}) {
        const QString destination = root_.filePath(QString::fromLatin1(row.name));
        if (row.exists) {
            QFile old(destination);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // Longer than the 41 bytes of contents_, so a copy written over it without truncation
            // would leave a tail and fail the comparison.
            old.write("old contents that are longer than the new ones ......................");
        }
        QSignalSpy saved(button, &ShareLinkButton::copySaved);
        button->saveCopyAction()->trigger();
        auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("saveCopyDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Stands in for the user's choice; the copy is made while the signal is delivered, so
        // saved can be counted without waiting.
        Q_EMIT dialog->fileSelected(destination);
        dialog->close();
        ASSERT_EQ(saved.count(), 1) << row.name;
        EXPECT_EQ(read(destination), contents_) << row.name;
        EXPECT_EQ(mode(destination), 0600u) << row.name;
        // The old chooser must be gone before the next round, or findChild could return it in
        // place of the new one.
        QTRY_VERIFY(!window.findChild<QFileDialog*>(QStringLiteral("saveCopyDialog")));
    }
}

TEST_F(ShareLinkButtonTest, ACopyThatCannotBeWrittenIsReported) {
    ShareLinkButton button(source_, QStringLiteral("Lanternfold Audit Log"), QStringLiteral("Share"),
                           QStringLiteral("square.and.arrow.up"));
    struct Row {
        const char* what;
        QString destination;
    };
    const Row rows[] = {
        {"missing folder", root_.filePath(QStringLiteral("no/such/folder/copy.csv"))},
        {"destination is a folder", root_.path()},
    };
    for (const Row& row : rows) {
        QString error;
        EXPECT_FALSE(button.writeCopy(row.destination, &error)) << row.what;
        EXPECT_FALSE(error.isEmpty()) << row.what;
    }
    ShareLinkButton gone(root_.filePath(QStringLiteral("gone.csv")), QString(), QStringLiteral("Share"),
                         QStringLiteral("square.and.arrow.up"));
    QString error;
    EXPECT_FALSE(gone.writeCopy(root_.filePath(QStringLiteral("copy.csv")), &error));
    // A missing source must not leave an empty file at the destination.
    EXPECT_FALSE(QFile::exists(root_.filePath(QStringLiteral("copy.csv"))));
}

}  // namespace

#include "ShareLinkButtonTest.moc"
