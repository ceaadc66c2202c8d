/*
 * Drives the start screen inside a whole shell window over a test photo library: it clicks cards,
 * answers alerts and checks the banners, dialogs and scan state that follow. A library with the
 * wanted access is installed before the shell is built, and the view model then tells whether a
 * scan began and how it ended. Alerts, library reads and scans finish some time after the click,
 * so the tests wait on conditions before checking results. Other tests cover resuming a review,
 * the layout at several sizes, the photo picker's order and thumbnail requests, and the window
 * that changes the access.
 */
#include <algorithm>
#include <ostream>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/window/ContentView.h"
#include "app/library/LibraryPhotoPicker.h"
#include "app/start/ScanCardButton.h"
#include "app/shell/ShellStyle.h"
#include "app/start/SplashView.h"
#include "platform/settings/AppSettings.h"
#include "platform/look/SymbolIcons.h"
#include "review/model/ReviewViewModel.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Compared in full with the scan's error, so a change of wording there has to be made here as
// well.
const QString libraryRefused = QStringLiteral("Photo library access is required. Grant access in Photo Library Access.");

// Null when the shell is showing some other screen, such as the review.
SplashView* splash(ShellWindow& shell) { return qobject_cast<SplashView*>(shell.content->currentScreenForTests()); }

// Clicks one of the alert's buttons once the alert is up; with a picture name, first saves a
// picture of the window with the alert over it.
bool answerAlert(const QString& alertName, const QString& buttonName, ShellWindow* shot = nullptr,
                 const QString& pictureName = QString()) {
    // Set inside the wait's lambda, so it is the very alert that ended the wait.
    QMessageBox* box = nullptr;
    if (!waitFor([&] { return (box = findVisible<QMessageBox>(alertName)) != nullptr; }, 20000))
        return false;
    if (shot && !pictureName.isEmpty())
        saveScreenshot(shot->window.get(), pictureName, box);
    // Searched below this box, so a button of the same name in another window is not clicked by
    // mistake.
    auto* button = box->findChild<QAbstractButton*>(buttonName);
    if (!button)
        return false;
    button->click();
    // Waits until the alert has gone, so the caller's next check sees what came after it. False
    // here, as above, means that the alert was not answered. The box may be deleted by now and is
    // looked up afresh by name.
    return waitFor([&] { return !findVisible<QMessageBox>(alertName); }, 20000);
}

enum class Banner { none, accessOff, limited };
enum class PickerOutcome { picker, alert };

// One kind of library access and what the start screen makes of it. The banner is the one expected
// once any prompt has been answered; before that, an undetermined library shows none.
struct AccessRow {
    const char* name;
    AuthorizationStatus status;
    const char* promptAnswer;  // button of our prompt while undetermined, else empty
    Banner banner;
    bool preamble;             // the library card explains first
    bool libraryScanRefused;   // the library card's scan ends in the refusal
    PickerOutcome photos;
};
void PrintTo(const AccessRow& row, std::ostream* out) { *out << row.name; }

class SplashAccessTest : public ShellTest, public ::testing::WithParamInterface<AccessRow> {};

// A banner that was not built and one that is hidden both count as not shown, so the view is free
// to do either.
void expectBanner(SplashView* view, Banner banner) {
    QWidget* off = view->findChild<QWidget*>(QStringLiteral("accessOffBanner"));
    QWidget* limited = view->findChild<QWidget*>(QStringLiteral("limitedAccessBanner"));
    EXPECT_EQ(off && off->isVisible(), banner == Banner::accessOff);
    EXPECT_EQ(limited && limited->isVisible(), banner == Banner::limited);
    if (banner == Banner::accessOff) {
        EXPECT_TRUE(off->findChild<QPushButton*>(QStringLiteral("openSettingsButton")));
    }
    if (banner == Banner::limited) {
        // Without a name findChild matches any push button, so this banner must explain itself by
        // text alone, unlike the access-off one.
        EXPECT_FALSE(limited->findChild<QPushButton*>());
        EXPECT_EQ(limited->findChild<QLabel*>(QStringLiteral("bannerDetail"))->text(),
                  QStringLiteral("Only the photos you've shared are scanned. To scan everything, open Photo Library "
                                 "Access and choose \"All Photos\"."));
    }
}

TEST_P(SplashAccessTest, BannersPreambleAndPickerFollowTheAccess) {
    const AccessRow& row = GetParam();
    // Installed before either shell is built, so the start screen's first drawing already depends
    // on the row's access.
    installLibrary(row.status);
    // Gives the scans that are allowed in the second half something to group.
    importNearDuplicates(11);
    const bool undetermined = row.status == AuthorizationStatus::notDetermined;
    {
        // "Select Photos…": our prompt first while undetermined, then the picker or the alert.
        ShellWindow shell;
        SplashView* view = splash(shell);
        ASSERT_TRUE(view);
        // The expected banner depends on the answer to the prompt, which has not been asked yet.
        expectBanner(view, undetermined ? Banner::none : row.banner);
        saveScreenshot(shell.window.get(), QStringLiteral("start-") + QString::fromLatin1(row.name));
        ASSERT_TRUE(clickWhenVisible(QStringLiteral("photosCard")));
        // The explanation beforehand belongs to the library card; the photos card goes straight to
        // the prompt, the picker or the alert.
        EXPECT_FALSE(findVisible<QMessageBox>(QStringLiteral("permissionPreambleAlert")));
        if (undetermined) {
            ASSERT_TRUE(answerAlert(QStringLiteral("libraryAccessPrompt"), QString::fromLatin1(row.promptAnswer)));
        }
        if (row.photos == PickerOutcome::picker) {
            ASSERT_TRUE(waitFor([] { return findVisible<LibraryPhotoPicker>(QStringLiteral("selectPhotosDialog")); }));
            ASSERT_TRUE(clickWhenVisible(QStringLiteral("selectPhotosCancel")));
        } else {
            // Both kinds of refusal bring this alert, but just the denied row names a picture; the
            // restricted and the refused rows pass a null name, which saves none.
            ASSERT_TRUE(answerAlert(QStringLiteral("photosAccessRequiredAlert"), QStringLiteral("alertCancel"), &shell,
                                    row.status == AuthorizationStatus::denied
                                        ? QStringLiteral("start-photos-access-required-alert")
                                        : QString()));
        }
        expectBanner(view, row.banner);  // the answer shows at once
        // Cancelling the picker or the alert must leave no trace: no scan running and no last
        // action recorded.
        EXPECT_TRUE(shell.content->viewModel().scanState().isIdle());
        EXPECT_FALSE(shell.content->viewModel().lastScanAction());
    }
    // Answering the prompt in the first half changed the library's access. Putting the row's
    // status back lets the library card start from the same point in a fresh shell.
    library_->setAuthorizationStatus(row.status);
    {
        ShellWindow shell;
        ReviewViewModel& vm = shell.content->viewModel();
        ASSERT_TRUE(clickWhenVisible(QStringLiteral("libraryCard")));
        if (row.preamble) {
            // The click alone starts nothing: the explanation and then the prompt have to be
            // answered first.
            EXPECT_TRUE(vm.scanState().isIdle());
            EXPECT_FALSE(vm.lastScanAction());
            ASSERT_TRUE(answerAlert(QStringLiteral("permissionPreambleAlert"), QStringLiteral("alertContinue"), &shell,
                                    QStringLiteral("start-privacy-preamble-alert")));
            ASSERT_TRUE(answerAlert(QStringLiteral("libraryAccessPrompt"), QString::fromLatin1(row.promptAnswer), &shell,
                                    QStringLiteral("library-access-prompt")));
        } else {
            EXPECT_FALSE(findVisible<QMessageBox>(QStringLiteral("permissionPreambleAlert")));
        }
        // Checked before the outcome is known, because a scan that ends in the refusal is recorded
        // as an action too.
        EXPECT_TRUE(vm.lastScanAction());
        // Waits for either ending, so a wrong one is reported by the checks below and not as a
        // wait that ran out.
        ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
        if (row.libraryScanRefused) {
            ASSERT_TRUE(vm.scanState().isError());
            EXPECT_EQ(vm.scanState().errorInfo()->message, libraryRefused);
        } else {
            EXPECT_TRUE(vm.scanState().isReviewing());
        }
    }
}

// The two undetermined rows differ by the button pressed. After the explanation, allowing ends
// like the authorized row and refusing like the denied one: access-off banner, refused scan, and
// an alert in place of the picker.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplashAccessTest,
    ::testing::Values(
        AccessRow{"undeterminedAllowed", AuthorizationStatus::notDetermined, "allowFullAccessButton", Banner::none,
                  true, false, PickerOutcome::picker},
        AccessRow{"undeterminedRefused", AuthorizationStatus::notDetermined, "dontAllowButton", Banner::accessOff, true,
                  true, PickerOutcome::alert},
        AccessRow{"authorized", AuthorizationStatus::authorized, "", Banner::none, false, false, PickerOutcome::picker},
        AccessRow{"limited", AuthorizationStatus::limited, "", Banner::limited, false, false, PickerOutcome::picker},
        AccessRow{"denied", AuthorizationStatus::denied, "", Banner::accessOff, false, true, PickerOutcome::alert},
        AccessRow{"restricted", AuthorizationStatus::restricted, "", Banner::accessOff, false, true,
                  PickerOutcome::alert}),
    [](const auto& info) { return std::string(info.param.name); });

class SplashViewTest : public ShellTest {};

TEST_F(SplashViewTest, CardsReadAsTheyShouldAndTheSettingsButtonIsThere) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    const struct {
        const char* name;
        const char* title;
        const char* subtitle;
        const char* symbol;
    } rows[] = {
        {"libraryCard", "Scan Library", "Find duplicates across your whole library", "photo.on.rectangle"},
        {"albumCard", "Choose Album…", "Scan just one album", "rectangle.stack"},
        {"photosCard", "Select Photos…", "Hand-pick specific photos to compare", "photo.badge.checkmark"},
        {"folderCard", "Choose Folder…", "Scan image files in a folder on this computer", "folder"},
    };
    for (const auto& row : rows) {
        auto* card = findVisible<ScanCardButton>(QString::fromLatin1(row.name));
        ASSERT_TRUE(card) << row.name;
        // Decoded as UTF-8 because the ellipsis in three of the titles lies outside Latin-1. The
        // object and symbol names are plain ASCII.
        EXPECT_EQ(card->titleForTests(), QString::fromUtf8(row.title));
        EXPECT_EQ(card->subtitle(), QString::fromUtf8(row.subtitle));
        EXPECT_EQ(card->property("symbol").toString(), QString::fromLatin1(row.symbol));
        EXPECT_FALSE(card->toolTip().isEmpty());
        // The caption is drawn grey on the plain cards and white on the prominent one, not
        // in the button's black.
        auto* subtitle = card->findChild<QLabel*>(QStringLiteral("cardSubtitle"));
        ASSERT_TRUE(subtitle);
        // Lightness runs from 0 for black to 255 for white. The prominent card's caption must
        // exceed 200; on a plain card it may be at most 8 darker than the secondary text colour,
        // so 120 there would allow 112.
        const QColor ink = darkestInk(subtitle);
        if (card->property("prominent").toBool())
            EXPECT_GT(ink.lightness(), 200) << row.name;
        else
            EXPECT_GE(ink.lightness(), ShellStyle::secondaryText().lightness() - 8) << row.name;
        // The title starts the buttons' one gap after the symbol's pixmap.
        auto* symbol = card->findChild<QLabel*>(QStringLiteral("cardSymbol"));
        auto* title = card->findChild<QLabel*>(QStringLiteral("cardTitle"));
        // In logical pixels, like the widget positions; the pixmap's raw size would be twice as
        // large on a screen of scale 2.
        const qreal symbolWidth = symbol->pixmap().deviceIndependentSize().width();
        // For a label at x 10, 40 wide, with a pixmap of 24, this gives 10 + (40 + 24) / 2 = 42,
        // the pixmap's right edge.
        const qreal symbolEnd = symbol->x() + (symbol->width() + symbolWidth) / 2;  // centred in its label
        // The title's contents offset is added because its text starts there and not at the
        // label's edge.
        EXPECT_NEAR(title->x() + title->contentsRect().x() - symbolEnd, iconLabelGap, 0.5) << row.name;
    }
    EXPECT_FALSE(findVisible(QStringLiteral("resumeCard")));
    auto* settings = findVisible<QAbstractButton>(QStringLiteral("settingsButton"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->toolTip(), QStringLiteral("Settings"));
}

TEST_F(SplashViewTest, AReviewInMemoryIsResumedOrClearedOnlyAfterAsking) {
    // The folder scan below succeeds without library access, and leaving the access undetermined
    // lets the library card's explanation appear near the end of the test.
    installLibrary(AuthorizationStatus::notDetermined);
    const QString photos = folder(QStringLiteral("photos"));
    writeNearDuplicates(photos, 21);
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    vm.scanFolder(QUrl::fromLocalFile(photos));
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    ASSERT_EQ(vm.groups().size(), 1);
    // Kept to prove later that the same review came back and was not scanned anew.
    const QUuid group = vm.groups()[0].id;
    vm.setScanState(ScanState::idle());  // Home in the review keeps it in memory
    ASSERT_TRUE(splash(shell));
    auto* resume = findVisible<ScanCardButton>(QStringLiteral("resumeReviewButton"));
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->titleForTests(), QStringLiteral("Resume Review"));
    // The singular form; the last line of this test checks the plural.
    EXPECT_EQ(resume->subtitle(), QStringLiteral("Continue your 1 group"));
    saveScreenshot(shell.window.get(), QStringLiteral("start-with-review-in-memory"));

    // Every card asks first; Cancel keeps the review and the resume card.
    for (const char* card : {"libraryCard", "albumCard", "photosCard", "folderCard"}) {
        ASSERT_TRUE(clickWhenVisible(QString::fromLatin1(card)));
        ASSERT_TRUE(answerAlert(QStringLiteral("clearSessionAlert"), QStringLiteral("alertCancel"), &shell,
                                QStringLiteral("start-new-scan-alert")))
            << card;
        // The question about the review comes before the library's explanation, so Cancel must
        // stop the card before that appears.
        EXPECT_FALSE(findVisible<QMessageBox>(QStringLiteral("permissionPreambleAlert"))) << card;
        EXPECT_TRUE(vm.scanState().isIdle());
        EXPECT_TRUE(vm.hasSession());
        EXPECT_TRUE(findVisible(QStringLiteral("resumeReviewButton")));
    }
    // The alert starts on Cancel: Return, pressed at once, keeps the review.
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("folderCard")));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = findVisible<QMessageBox>(QStringLiteral("clearSessionAlert"))) != nullptr; }));
    // The alert can be visible before it has the focus. A key sent too early would go to a widget
    // of the shell and say nothing about the default button.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == box; }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("alertCancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !findVisible<QMessageBox>(QStringLiteral("clearSessionAlert")); }));
    EXPECT_TRUE(vm.hasSession());
    EXPECT_TRUE(vm.scanState().isIdle());
    // A file dialog is a window of its own, so the search covers the application's top-level
    // windows.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_FALSE(std::any_of(windows.begin(), windows.end(),
                             [](QWidget* w) { return w->isVisible() && qobject_cast<QFileDialog*>(w); }))
        << "no folder chooser after Cancel";
    EXPECT_TRUE(findVisible(QStringLiteral("resumeReviewButton")));
    // "Start New Scan" on the library card while undetermined: the preamble comes next;
    // "Not now" still leaves the review in memory.
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("libraryCard")));
    ASSERT_TRUE(answerAlert(QStringLiteral("clearSessionAlert"), QStringLiteral("alertStartNewScan")));
    ASSERT_TRUE(answerAlert(QStringLiteral("permissionPreambleAlert"), QStringLiteral("alertNotNow")));
    EXPECT_TRUE(vm.hasSession());
    EXPECT_TRUE(vm.scanState().isIdle());

    ASSERT_TRUE(clickWhenVisible(QStringLiteral("resumeReviewButton")));
    EXPECT_TRUE(vm.scanState().isReviewing());
    // An equal count could come from a new scan too; the group's identifier and the selection show
    // that the old review was taken up again.
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_EQ(vm.groups()[0].id, group);
    EXPECT_EQ(vm.selectedGroupID(), group);
    EXPECT_EQ(SplashView::resumeSubtitle(4), QStringLiteral("Continue your 4 groups"));
}

// At the window's least size, 900 x 540, at a scale of 1.5 on a 1440 x 900 screen (952 x 564) and
// at 1000 x 680, the tallest start screen (a banner and the resume card over the four cards) shows
// whole, without a scroll bar, the cards in two columns where one is too tall; a tall window keeps
// the full spacing and one column.
TEST_F(SplashViewTest, TheTallestStartScreenFitsTheLeastWindow) {
    struct Row {
        const char* name;
        AuthorizationStatus status;
        const char* banner;
    };
    // One folder serves both rows; each row then scans it in a shell of its own to get the resume
    // card.
    const QString photos = folder(QStringLiteral("photos"));
    writeNearDuplicates(photos, 23);
    for (const Row& row : {Row{"access off", AuthorizationStatus::denied, "accessOffBanner"},
                           Row{"limited access", AuthorizationStatus::limited, "limitedAccessBanner"}}) {
        SCOPED_TRACE(row.name);
        // The two rows differ in the banner they bring, and either banner must fit above the
        // resume card and the four others.
        installLibrary(row.status);
        ShellWindow shell;
        ReviewViewModel& vm = shell.content->viewModel();
        vm.scanFolder(QUrl::fromLocalFile(photos));
        ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
        vm.setScanState(ScanState::idle());
        ASSERT_TRUE(splash(shell));
        // The same window is resized from small to large, so the layout also has to go back from
        // its tight form to the roomy one.
        for (const QSize size : {QSize(900, 540), QSize(952, 564), QSize(1000, 680), QSize(1440, 900)}) {
            shell.window->resize(size);
            // Resizing posts layout requests; positions read before they are handled could be
            // those of the previous size.
            QCoreApplication::processEvents();
            SplashView* view = splash(shell);
            ASSERT_TRUE(view->findChild<QWidget*>(QString::fromLatin1(row.banner))->isVisible());
            ASSERT_TRUE(findVisible(QStringLiteral("resumeReviewButton")));
            auto* scroll = view->findChild<QScrollArea*>();
            // A maximum of 0 means there is nothing to scroll. Cards can still be cut off
            // sideways, which the rectangles below catch.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << size.height();
            for (const char* name : {"resumeReviewButton", "libraryCard", "albumCard", "photosCard", "folderCard"}) {
                auto* card = view->findChild<QWidget*>(QString::fromLatin1(name));
                // Taken in viewport coordinates, where anything outside the viewport's rectangle
                // is not visible.
                const QRect shown(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << size.height() << " " << name;
            }
            // Reading order in two columns as in one: library, album, then photos, folder.
            const auto at = [&](const char* name) { return view->findChild<QWidget*>(QString::fromLatin1(name))->pos(); };
            // The photos card is below the library card in both layouts. The album card shares the
            // library's row in two columns and its left edge in one, so the comparison of their x
            // has to allow equality.
            EXPECT_LT(at("libraryCard").y(), at("photosCard").y());
            EXPECT_LE(at("albumCard").y(), at("photosCard").y());
            EXPECT_LE(at("libraryCard").x(), at("albumCard").x());
            // The settings button, in the top trailing corner, covers none of the content.
            const QWidget* gear = view->findChild<QWidget*>(QStringLiteral("settingsButton"));
            EXPECT_TRUE(gear->isVisible());
            // QRect::right() is the last pixel inside the rectangle: in a view 900 wide it is 887,
            // which leaves 888 to 899, a gap of 12 pixels.
            EXPECT_EQ(gear->geometry().right(), view->width() - 13);
            for (const char* name : {"splashSymbol", "splashTitle", row.banner}) {
                const QWidget* part = view->findChild<QWidget*>(QString::fromLatin1(name));
                // These parts may sit deep inside the scrolled content, so they are mapped to the
                // view before being held against the button.
                EXPECT_FALSE(gear->geometry().intersects(QRect(part->mapTo(view, QPoint(0, 0)), part->size()))) << name;
            }
            // The height is enough to tell the pictures apart, as the four sizes have four
            // different heights.
            saveScreenshot(shell.window.get(), QStringLiteral("start-%1-%2").arg(QString::fromLatin1(row.banner)).arg(size.height()));
        }
    }
}

TEST_F(SplashViewTest, SelectPhotosGivesThePickedIdentifiersInPickingOrder) {
    installLibrary(AuthorizationStatus::limited);
    const QStringList ids = importNearDuplicates(31);
    // The picks below index the identifiers up to 2.
    ASSERT_EQ(ids.size(), 3);
    library_->setLimitedSelection({ids[0], ids[1], ids[2]});
    const QString video = writeVideo(folder(QStringLiteral("clips")), QStringLiteral("clip.mp4"));
    ASSERT_FALSE(video.isEmpty());
    const auto videoAsset = library_->importFile(video, {});
    ASSERT_TRUE(videoAsset.asset) << videoAsset.error.toStdString();

    // The first pass leaves videos out and cancels the picker; the second lets them in and picks
    // two photos.
    for (const bool videos : {false, true}) {
        // Set before the shell and its picker are built, so each pass sees its own value from the
        // start.
        appDefaults().set(QStringLiteral("scanVideosToo"), videos);
        ShellWindow shell;
        ReviewViewModel& vm = shell.content->viewModel();
        QStringList messages;
        // The scanning messages are replaced as the scan goes on, and the first would be gone by
        // the time the wait for the review ends. Collecting them on every change keeps it.
        QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &vm, [&] {
            if (const auto* scanning = vm.scanState().scanningInfo())
                messages.append(scanning->message);
        });
        ASSERT_TRUE(clickWhenVisible(QStringLiteral("photosCard")));
        LibraryPhotoPicker* picker = nullptr;
        ASSERT_TRUE(waitFor([&] { return (picker = findVisible<LibraryPhotoPicker>(QStringLiteral("selectPhotosDialog"))); }));
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select Photos"));
        EXPECT_EQ(picker->size(), QSize(1100, 700));
        EXPECT_EQ(picker->minimumSize(), QSize(700, 500));
        EXPECT_FALSE(picker->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
        // The picker fills some time after it is shown. Before that no item would be found, and
        // the check that videos are left out would pass without meaning anything.
        ASSERT_TRUE(waitFor([&] { return picker->isFilledForTests(); }));
        EXPECT_EQ(picker->itemForForTests(videoAsset.asset->localIdentifier) != nullptr, videos);
        // A second request while it is up presents nothing more.
        splash(shell)->photosCardAction();
        // Several turns, since handling one event can post another; a second picker would have had
        // time to appear before the count.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(shell.window->findChildren<LibraryPhotoPicker*>().size(), 1);
        if (!videos) {
            saveScreenshot(picker, QStringLiteral("select-photos"));
            ASSERT_TRUE(clickWhenVisible(QStringLiteral("selectPhotosCancel")));
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents();
            EXPECT_TRUE(vm.scanState().isIdle());
            EXPECT_FALSE(vm.lastScanAction());
            continue;
        }
        // The last photo is selected first, so the expected list differs from the library's order
        // and can come just from the order of picking.
        picker->itemForForTests(ids[2])->setSelected(true);
        picker->itemForForTests(ids[0])->setSelected(true);
        EXPECT_EQ(picker->pickedIdentifiersForTests(), (QStringList{ids[2], ids[0]}));
        ASSERT_TRUE(clickWhenVisible(QStringLiteral("selectPhotosAdd")));
        ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
        ASSERT_FALSE(messages.isEmpty());
        // The count in the message is that of the picked photos, not of the four items in the
        // library. Having the first message here also shows that the scan began with the
        // selection.
        EXPECT_EQ(messages.first(), QStringLiteral("Loading 2 selected photos…"));
        EXPECT_TRUE(vm.lastScanAction());
    }
}

// "Select Photos" reads the library off the main thread, asks only the tiles near view for
// their pictures (one request each), and draws every tile at one size with its name once.
TEST_F(SplashViewTest, SelectPhotosLoadsOnlyTheTilesNearView) {
    installLibrary(AuthorizationStatus::authorized);
    const QString input = folder(QStringLiteral("many"));
    // Far more than fit: a window of 700 x 500 has the area of about 15 tiles of 150 x 150.
    constexpr int photos = 150;
    QStringList ids;
    for (int i = 0; i < photos; ++i) {
        JpegRecipe recipe;
        recipe.size = QSize(96, 72);
        recipe.pixels = photoLikeImage(recipe.size, quint32(1000 + i));
        // Padded to three digits, so number 7 becomes tile-007.jpg and sorting by name agrees with
        // the order of import.
        const QString path = writeJpeg(input, QStringLiteral("tile-%1.jpg").arg(i, 3, 10, QLatin1Char('0')), recipe);
        const auto imported = library_->importFile(path, {});
        ASSERT_TRUE(imported.asset) << imported.error.toStdString();
        ids.append(imported.asset->localIdentifier);
    }
    LibraryPhotoPicker picker(false);
    // Asked straight after construction, before the event loop has run, so a picker that filled
    // itself in its constructor would fail.
    EXPECT_FALSE(picker.isFilledForTests()) << "the library is read off the main thread";
    picker.resize(700, 500);
    picker.show();
    ASSERT_TRUE(waitFor([&] { return picker.isFilledForTests() && picker.cachedThumbnailCountForTests() > 0; }));
    // The first thumbnail ends the wait above while others may still be on their way; the pause
    // lets the opening requests settle before they are counted.
    QTest::qWait(100);
    const int firstRequests = picker.thumbnailRequestCountForTests();
    EXPECT_GT(firstRequests, 0);
    // Fewer than 75 of the 150, a loose bound that leaves room for tiles loaded just outside the
    // view.
    EXPECT_LT(firstRequests, photos / 2) << "only the tiles near view";
    for (int i = 0; i < photos; ++i) {
        // Every photo has its item and name from the start, even where no picture has been
        // requested.
        QListWidgetItem* item = picker.itemForForTests(ids[i]);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(), QStringLiteral("tile-%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    }
    // Scrolled to the end, the last tiles ask for theirs; the first ones are not asked again.
    auto* grid = picker.findChild<QListWidget*>(QStringLiteral("photoGrid"));
    // Jumps to the end in one step, passing over the tiles in between.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitFor([&] {
        // The point 75, 75 is the middle of the 150-pixel tile.
        const QImage shown = picker.itemForForTests(ids.last())->icon().pixmap(150, 150).toImage();
        return qAlpha(shown.pixel(75, 75)) == 255;  // a picture, not the faint placeholder
    }));
    // Still short of one request per photo after both ends have been shown, so the tiles jumped
    // over did not all ask for a picture.
    EXPECT_LT(picker.thumbnailRequestCountForTests(), photos);
    // Every tile's decoration has the one tile size, whether it shows a picture or not.
    for (const QString& id : {ids.first(), ids.last()})
        EXPECT_EQ(picker.itemForForTests(id)->icon().availableSizes(), QList<QSize>{QSize(150, 150)});
}

}  // namespace

namespace {

TEST_F(SplashViewTest, PhotoLibraryAccessWindowChangesTheAccessAndTheBannerFollows) {
    installLibrary(AuthorizationStatus::denied);
    const QStringList ids = importNearDuplicates(51);
    ShellWindow shell;
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("openSettingsButton")));
    // Looked up without waiting: the click has to show the window and return, since a dialog that
    // blocked would hold up the test here.
    auto* window = findVisible<QDialog>(QStringLiteral("libraryAccessWindow"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Photo Library Access"));

    // Limited: the photos ticked are the ones shared.
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("limitedAccessChoice")));
    // The choice takes effect as soon as it is clicked, long before Done, and the banner behind
    // the window changes with it.
    EXPECT_EQ(library_->authorizationStatus(), AuthorizationStatus::limited);
    EXPECT_TRUE(findVisible(QStringLiteral("limitedAccessBanner")));
    auto* shared = findVisible<QListWidget>(QStringLiteral("sharedPhotosList"));
    ASSERT_TRUE(shared);
    // The list offers every imported photo, shared or not, so that there is something to tick.
    ASSERT_EQ(shared->count(), ids.size());
    shared->item(1)->setCheckState(Qt::Checked);
    // Ticking writes through to the library at once. The set holds one identifier, so the other
    // photos must have started unticked; the item carries its identifier under UserRole.
    EXPECT_EQ(library_->limitedSelection(), QSet<QString>{shared->item(1)->data(Qt::UserRole).toString()});

    ASSERT_TRUE(clickWhenVisible(QStringLiteral("allPhotosChoice")));
    EXPECT_EQ(library_->authorizationStatus(), AuthorizationStatus::authorized);
    // Full access needs neither banner. Checking both catches a limited banner that stays and an
    // access-off one that returns.
    EXPECT_FALSE(findVisible(QStringLiteral("limitedAccessBanner")));
    EXPECT_FALSE(findVisible(QStringLiteral("accessOffBanner")));
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("noAccessChoice")));
    // Going back to no access completes the round, and shows that the banner can return after
    // having been taken away.
    EXPECT_EQ(library_->authorizationStatus(), AuthorizationStatus::denied);
    EXPECT_TRUE(findVisible(QStringLiteral("accessOffBanner")));
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("accessDoneButton")));
}

}  // namespace
