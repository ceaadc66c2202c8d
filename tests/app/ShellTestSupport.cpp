/*
 * Builds what the shell tests run on: a window with the content view, a temporary photo library,
 * and folders of generated near-duplicate JPEGs. Tests act through visible buttons or the view
 * model and then wait on a condition while the event loop runs. A library has to be installed
 * before photos are imported into it, and a folder has to be under review before its marked photos
 * are deleted or made to fail. Shared state, namely the process's library, some settings and
 * widgets waiting for deletion, is put back on teardown.
 */
#include "tests/app/ShellTestSupport.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/window/ContentView.h"
#include "app/library/LibraryAccessPrompt.h"
#include "platform/settings/AppSettings.h"
#include "platform/look/Motion.h"
#include "review/audit/AuditLogger.h"
#include "review/model/ReviewViewModel.h"
#include "tests/support/ChildTest.h"
#include "tests/support/FileAttributes.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {

bool waitFor(const std::function<bool()>& done, int boundMs) { return QTest::qWaitFor(done, boundMs); }

// The button is looked up again at each poll, so the one clicked is the one just seen visible.
// True means that it was found; click() does nothing on a disabled button.
bool clickWhenVisible(const QString& name) {
    QAbstractButton* button = nullptr;
    if (!waitFor([&] { return (button = findVisible<QAbstractButton>(name)) != nullptr; }, 20000))
        return false;
    button->click();
    return true;
}

ShellWindow::ShellWindow() : window(std::make_unique<QWidget>()) {
    window->setObjectName(QStringLiteral("testWindow"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    content = new ContentView(window.get());
    layout->addWidget(content);
    window->resize(1100, 760);
    LibraryAccessPrompt::install(window.get());
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window.get());
}

ShellWindow::~ShellWindow() {
    // The prompt was installed on this window, so it goes first. The window is then destroyed
    // here, not with the members, so that the deferred deletions below run after it.
    LibraryAccessPrompt::uninstall();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QColor darkestInk(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    // White is the lightest start, so a fully white widget returns white; among equally dark
    // pixels the first one is kept.
    QColor darkest = Qt::white;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor colour = image.pixelColor(x, y); colour.lightness() < darkest.lightness())
                darkest = colour;
    return darkest;
}

QStringList writeNearDuplicates(const QString& folder, quint32 seed, int distinct, bool dated) {
    QDir().mkpath(folder);
    const QSize size(900, 675);
    const QImage original = photoLikeImage(size, seed);
    QStringList paths;
    // Spaces dated shots one second apart in writing order: sharp gets 10:00:00, soft 10:00:01,
    // resaved 10:00:02. The minute has room for 60 files.
    int second = 0;
    const auto write = [&](const QString& name, const QImage& pixels, int quality) {
        JpegRecipe recipe;
        recipe.size = size;
        recipe.pixels = pixels;
        recipe.quality = quality;
        if (dated)
            recipe.dateTimeOriginal = QStringLiteral("2024:03:05 10:00:%1").arg(second++, 2, 10, QLatin1Char('0')).toLatin1();
        paths.append(writeJpeg(folder, name, recipe));
    };
    write(QStringLiteral("sharp.jpg"), original, 95);
    // Shrinking to a quarter, 225 pixels wide, and enlarging again loses fine detail while the
    // size stays 900 by 675. The re-saved version goes down only to half.
    write(QStringLiteral("soft.jpg"),
          original.scaled(size / 4).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 90);
    write(QStringLiteral("resaved.jpg"),
          original.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
          80);
    // Derived seeds keep these pictures apart from the original: seed 41 gives 41017, then 41034.
    for (int i = 0; i < distinct; ++i)
        write(QStringLiteral("distinct-%1.jpg").arg(i), photoLikeImage(size, seed * 1000 + 17 * (i + 1)), 90);
    return paths;
}

void ShellTest::SetUp() {
    // A fatal failure here keeps the test body from running.
    ASSERT_TRUE(root_.isValid());
    setMotionEnabledForTests(false);
}

void ShellTest::TearDown() {
    PhotoLibrary::setShared(nullptr);
    // Settings are stored for the process, so a value left behind would reach the next test.
    for (const char* key : {"holdForReview", "scanVideosToo", "protectedAlbumIDs", "confirmBeforeDelete"})
        appDefaults().remove(QString::fromLatin1(key));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ShellTest::installLibrary(AuthorizationStatus status) {
    LibraryError error;
    library_ = PhotoLibrary::open(folder(QStringLiteral("library")), true, &error);
    ASSERT_TRUE(library_) << error.message.toStdString();
    // Set before sharing, so that users of the shared library find the intended access from the
    // start.
    library_->setAuthorizationStatus(status);
    PhotoLibrary::setShared(library_);
}

QStringList ShellTest::importNearDuplicates(quint32 seed, const QString& album) {
    QStringList ids;
    // The seed in the folder name keeps the files of several calls apart.
    const QString input = folder(QStringLiteral("input-%1").arg(seed));
    PhotoLibrary::ImportOptions options;
    options.albumTitle = album;
    for (const QString& path : writeNearDuplicates(input, seed, 0, true)) {
        const auto result = library_->importFile(path, options);
        EXPECT_TRUE(result.asset) << result.error.toStdString();
        // A failed import is reported but adds no id, so the list can be shorter than the three
        // files.
        if (result.asset)
            ids.append(result.asset->localIdentifier);
    }
    return ids;
}

QString ShellTest::folder(const QString& name) const { return root_.filePath(name); }

void ShellTest::reviewNearDuplicateFolder(ShellWindow& shell, const QString& name, quint32 seed, int distinct) {
    const QString photos = folder(name);
    writeNearDuplicates(photos, seed, distinct);
    ReviewViewModel& vm = shell.content->viewModel();
    vm.scanFolder(QUrl::fromLocalFile(photos));
    // Accepting an error as an end makes a failed scan stop the wait at once instead of using up
    // the bound; the next line then tells the two apart.
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    ASSERT_TRUE(vm.scanState().isReviewing());
    ASSERT_FALSE(vm.groups().isEmpty());
}

void ShellTest::deleteMarkedWithTheAuditLogLocked(ReviewViewModel& vm) {
    // Lets entries already queued reach the file before it is locked.
    AuditLogger::shared().flush().waitForFinished();
    const LockedFile lock(AuditLogger::shared().filePathForTests(), "[]");
    ASSERT_TRUE(lock.locked());
    vm.deleteMarked();
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isDone() || vm.scanState().isError(); }));
    // Still inside the lock's scope, so entries queued by the deletion meet the locked file.
    AuditLogger::shared().flush().waitForFinished();
}

void ShellTest::makeFirstMarkedRefused(const ReviewViewModel& vm) {
    ASSERT_FALSE(vm.groups().isEmpty());
    const PhotoGroup& group = vm.groups()[0];
    ASSERT_FALSE(group.itemsToDelete().isEmpty());
    const QString keeper = QUrl(group.items[group.proposedKeeperIndex].id).toLocalFile();
    const QString aliased = QUrl(group.itemsToDelete().first().id).toLocalFile();
    // link() fails when the target name exists, so the marked file has to go first. Afterwards
    // both names lead to the same file, and the view model has not been told.
    ASSERT_TRUE(QFile::remove(aliased));
    ASSERT_EQ(::link(QFile::encodeName(keeper).constData(), QFile::encodeName(aliased).constData()), 0);
}

void expectChildTestsPass(const QString& pattern, std::map<QString, QString> environment) {
    ChildTest child(pattern, std::move(environment));
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(child.finish(120000));
    const QString output = child.output();
    EXPECT_TRUE(child.exitedCleanly()) << output.toStdString();
    // A run with skipped tests still exits cleanly, so the output has to be searched.
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
}

}  // namespace lanternfold::test
