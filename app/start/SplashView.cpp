/*
 * Shows the start screen and leads each scan choice through its checks to the view model. A card
 * first asks before replacing a review in progress, then, for the library and album scans,
 * explains the permission request if access is undecided; the action waits in a pending member
 * until the alert is answered. Alerts and pickers open without blocking, so the flow goes on in
 * their signals. The last known access status decides the banner, and the layout is fitted again
 * when the banner or the window size changes.
 */
#include "app/start/SplashView.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/library/AlbumPickerView.h"
#include "app/library/LibraryAccessWindow.h"
#include "app/library/LibraryPhotoPicker.h"
#include "app/settings/SettingsView.h"
#include "app/shell/FileDialogs.h"
#include "app/shell/ShellStyle.h"
#include "app/start/ScanCardButton.h"
#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"


namespace lanternfold {

using namespace ShellStyle;

namespace {

// One scan card as data. The action is both the slot its click runs and the mark by which build
// finds the library card.
struct CardRow {
    const char* name;
    const char* symbol;
    const char* title;
    const char* subtitle;
    const char* help;
    void (SplashView::*action)();
};

// The order here is the order on screen and of the Tab stops. The texts hold characters outside
// ASCII, so they are read as UTF-8.
const CardRow cardRows[] = {
    {"libraryCard", "photo.on.rectangle", "Scan Library", "Find duplicates across your whole library",
     "Scan your entire photo library", &SplashView::libraryCardAction},
    {"albumCard", "rectangle.stack", "Choose Album…", "Scan just one album",
     "Pick a specific album from your library", &SplashView::albumCardAction},
    {"photosCard", "photo.badge.checkmark", "Select Photos…", "Hand-pick specific photos to compare",
     "Hand-pick individual photos to scan for duplicates", &SplashView::photosCardAction},
    {"folderCard", "folder", "Choose Folder…", "Scan image files in a folder on this computer",
     "Pick a specific folder of photos to scan", &SplashView::folderCardAction},
};

// A window-modal alert with its buttons, deleted when it closes.
QMessageBox* alert(QWidget* parent, const QString& name, const QString& title, const QString& message) {
    // The caller adds the buttons, connects them and calls open(), which returns at once; the
    // answer arrives through the buttons' clicked signals.
    auto* box = new QMessageBox(parent);
    box->setObjectName(name);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

}  // namespace

SplashView::SplashView(ReviewViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    // Read before build, which draws the first banner from it.
    photoAuthStatus_ = currentStatus();
    build();
}

AuthorizationStatus SplashView::currentStatus() {
    const auto library = PhotoLibrary::shared();
    // With no library the status counts as undecided: no banner is shown, and a library or album
    // scan starts with the permission explanation.
    return library ? library->authorizationStatus() : AuthorizationStatus::notDetermined;
}

void SplashView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the cards are the stops; the area shows no ring
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 0, 32, 0);
    layout->setSpacing(fullSpacing);
    // fitToHeight does nothing while this is null, so it is set before renderBanner, which ends in
    // a fit.
    contentLayout_ = layout;

    layout->addSpacing(topSpace);
    QLabel* symbol = symbolLabel(QStringLiteral("photo.stack.fill"), 90, blue(), content);
    symbol->setObjectName(QStringLiteral("splashSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    QLabel* title = textLabel(QStringLiteral("Fernwick"), TextStyle::largeTitle, content, true);
    title->setObjectName(QStringLiteral("splashTitle"));
    header->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* subtitle = textLabel(QStringLiteral("Find and remove duplicate shots from your photo library."),
                                 TextStyle::body, content, false, Tone::secondary);
    subtitle->setAlignment(Qt::AlignHCenter);
    fixWrappedWidth(subtitle, 380);
    header->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addLayout(header);

    // Holds the banner's place between the header and the cards, so that renderBanner can swap it
    // at any time. While empty it takes no height and no spacing.
    bannerSlot_ = new QVBoxLayout;
    bannerSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bannerSlot_);
    renderBanner();

    // Decided once, as the screen is built: nothing later in this class adds or removes the card,
    // and resumeReview tests for the session again.
    if (viewModel_.hasSession())
        layout->addWidget(resumeCard(), 0, Qt::AlignHCenter);

    choices_ = new QGridLayout;
    choices_->setSpacing(cardSpacing);
    for (const CardRow& row : cardRows) {
        auto* card = new ScanCardButton(QString::fromUtf8(row.symbol), QString::fromUtf8(row.title),
                                        QString::fromUtf8(row.subtitle), content);
        card->setObjectName(QString::fromLatin1(row.name));
        card->setToolTip(QString::fromUtf8(row.help));
        if (row.action == &SplashView::libraryCardAction)
            card->setProminent(blue());
        connect(card, &QPushButton::clicked, this, row.action);
        cards_.append(card);
    }
    // A starting arrangement only; fitToHeight chooses the columns once the real window size is
    // known.
    arrangeCards(1);
    layout->addLayout(choices_);
    layout->addSpacing(topSpace);
    // Takes up the spare height, so the content stays at the top of a tall window instead of
    // spreading out.
    layout->addStretch(1);

    // The toolbar's one item, in the top trailing corner over the content's first spacer. Made
    // after the cards, it is the last stop: as the first it took the focus as the screen opened,
    // and Return opened the settings.
    settingsButton_ = new QToolButton(this);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    setButtonSymbol(settingsButton_, QStringLiteral("gear"));
    settingsButton_->setToolTip(QStringLiteral("Settings"));
    settingsButton_->setAutoRaise(true);
    connect(settingsButton_, &QToolButton::clicked, this, &SplashView::openSettings);
}

void SplashView::renderBanner() {
    // The old banner may be the one whose button led here, so it is deleted from the event loop.
    // Hiding it at once takes it out of the layout's measurements, which fitToHeight reads before
    // that deletion.
    if (banner_) {
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
    }
    // Denied and restricted share the red banner, limited has the orange one, and any other status
    // shows none.
    const bool off =
        photoAuthStatus_ == AuthorizationStatus::denied || photoAuthStatus_ == AuthorizationStatus::restricted;
    const bool limited = photoAuthStatus_ == AuthorizationStatus::limited;
    if (!off && !limited) {
        fitToHeight();
        return;
    }
    banner_ = banner(off);
    bannerSlot_->addWidget(banner_, 0, Qt::AlignHCenter);
    banner_->show();  // added to a screen that may already be on display
    fitToHeight();
}

void SplashView::arrangeCards(int columns) {
    columns_ = columns;
    // removeWidget only takes a card out of the grid; the card stays alive and visible, ready for
    // its new cell.
    for (QWidget* card : std::as_const(cards_))
        choices_->removeWidget(card);
    // One column, centred; or two, each pair meeting in the middle.
    for (qsizetype i = 0; i < cards_.size(); ++i) {
        // Cards fill row by row: in two columns the card at index 3 goes to row 1, column 1.
        const int column = int(i % columns);
        const Qt::Alignment side = columns == 1 ? Qt::AlignHCenter : column == 0 ? Qt::AlignRight : Qt::AlignLeft;
        choices_->addWidget(cards_[i], int(i / columns), column, side);
    }
}

void SplashView::fitToHeight() {
    if (!contentLayout_)
        return;
    // Where the cards in one column make the screen taller than the window, they take two
    // columns, if the width has room for them.
    contentLayout_->setSpacing(fullSpacing);
    // Measuring starts from the full spacing each time, with the cached size dropped. Otherwise a
    // gap shrunk by an earlier fit would count as the normal one and never grow back.
    contentLayout_->invalidate();
    int cardHeight = 0, cardWidth = 0;
    // The tallest and widest card stand for all of them, so the estimate does not depend on which
    // cards share a row.
    for (const QWidget* card : std::as_const(cards_)) {
        cardHeight = std::max(cardHeight, card->sizeHint().height());
        cardWidth = std::max(cardWidth, card->sizeHint().width());
    }
    const auto cardsHeight = [&](int columns) {
        // Rounded up so that an odd card gets a row of its own: four cards make two rows in two
        // columns, five would make three.
        const int rows = int((cards_.size() + columns - 1) / columns);
        return rows * cardHeight + (rows - 1) * cardSpacing;
    };
    // Swaps the grid's present height for its height in one column. With four cards of 60 px now
    // in two columns that adds 120 px and two card gaps. The choice is thus the same whichever
    // arrangement is showing, and the cards do not flip back and forth.
    const int oneColumn = contentLayout_->sizeHint().height() - cardsHeight(columns_) + cardsHeight(1);
    const int margins = contentLayout_->contentsMargins().left() + contentLayout_->contentsMargins().right();
    // Two columns need both a lack of height and room for two cards, the gap between them and the
    // side margins; a narrow window keeps one column and scrolls if it must.
    const int columns = oneColumn > height() && width() >= 2 * cardWidth + cardSpacing + margins ? 2 : 1;
    if (columns != columns_) {
        arrangeCards(columns);
        // The rearranged grid has a new height, which the overflow below has to be measured
        // against.
        contentLayout_->invalidate();
    }
    // At the window's least height a banner and the resume card leave no room for the full
    // spacing: the gaps shrink, down to leastSpacing, before the screen has to scroll.
    int gaps = -1;
    // Counting from -1 gives one gap fewer than there are items to separate. Spacers, the stretch
    // and an empty banner slot report themselves empty and get no spacing from the layout, so they
    // are left out.
    for (int i = 0; i < contentLayout_->count(); ++i)
        gaps += contentLayout_->itemAt(i)->isEmpty() ? 0 : 1;
    const int over = contentLayout_->sizeHint().height() - height();
    // The overflow is shared among the gaps, rounded up so that the sum suffices: 50 px over 4
    // gaps takes 13 px from each, 52 in all. Past leastSpacing the scroll area takes the rest.
    if (over > 0 && gaps > 0)
        contentLayout_->setSpacing(std::max(leastSpacing, fullSpacing - (over + gaps - 1) / gaps));
}

void SplashView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize hint = settingsButton_->sizeHint();
    // The button belongs to no layout, so it is placed by hand at each resize, 12 px from the
    // right edge and 6 px from the top, and raised above the scroll area that fills the view.
    settingsButton_->setGeometry(width() - hint.width() - 12, 6, hint.width(), hint.height());
    settingsButton_->raise();
    fitToHeight();
}

QWidget* SplashView::banner(bool accessOff) {
    const QColor colour = accessOff ? red() : orange();
    auto* frame = new QFrame(this);
    frame->setObjectName(accessOff ? QStringLiteral("accessOffBanner") : QStringLiteral("limitedAccessBanner"));
    frame->setMaximumWidth(400);
    frame->setMinimumWidth(400);
    // The selector is the frame's own object name, so the tint and rounded corners stay off the
    // labels and button inside. The name must therefore be set before this line.
    frame->setStyleSheet(QStringLiteral("#%1 { background-color: rgba(%2,%3,%4,20); border-radius: 10px; }")
                             .arg(frame->objectName())
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue()));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(symbolLabel(accessOff ? QStringLiteral("lock.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                               18, colour, frame));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* headline = textLabel(accessOff ? QStringLiteral("Photo access is off — the library scans need permission.")
                                           : QStringLiteral("Limited Library Access"),
                                 TextStyle::subheadline, frame, true);
    headline->setObjectName(QStringLiteral("bannerTitle"));
    // The text column: the banner's 400 px less padding, symbol, spacing and the button.
    const int textWidth = accessOff ? 400 - 24 - 22 - 20 - 100 : 400 - 24 - 22 - 10;
    // The column is 234 px wide beside the button and 344 px without it. A longer button text
    // needs more than the 100 px set aside for it, and so a narrower column.
    fixWrappedWidth(headline, textWidth);
    texts->addWidget(headline);
    if (!accessOff) {
        QLabel* detail = textLabel(QStringLiteral("Only the photos you've shared are scanned. To scan everything, open "
                                                  "Photo Library Access and choose \"All Photos\"."),
                                   TextStyle::caption, frame, false, Tone::secondary);
        detail->setObjectName(QStringLiteral("bannerDetail"));
        fixWrappedWidth(detail, textWidth);
        texts->addWidget(detail);
    }
    row->addLayout(texts, 1);
    if (accessOff) {
        auto* open = new QPushButton(QStringLiteral("Open Settings"), frame);
        open->setObjectName(QStringLiteral("openSettingsButton"));
        open->setAutoDefault(false);
        connect(open, &QPushButton::clicked, this, &SplashView::openPhotosPrivacySettings);
        row->addWidget(open);
    }
    return frame;
}

QString SplashView::resumeSubtitle(qsizetype groupCount) {
    // Only a count of exactly one drops the plural: 0 gives "0 groups", 1 gives "1 group".
    return QStringLiteral("Continue your %1 group%2").arg(groupCount).arg(groupCount == 1 ? QString() : QStringLiteral("s"));
}

QWidget* SplashView::resumeCard() {
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("resumeCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(6);
    // Staged groups are still part of the paused review, so they count along with the others.
    const qsizetype groups = viewModel_.groups().size() + viewModel_.stagedGroups().size();
    auto* resume = new ScanCardButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Resume Review"),
                                      resumeSubtitle(groups), card);
    resume->setObjectName(QStringLiteral("resumeReviewButton"));
    resume->setToolTip(QStringLiteral("Go back to the review you paused"));
    resume->setProminent(green());
    connect(resume, &QPushButton::clicked, this, &SplashView::resumeReview);
    layout->addWidget(resume, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(QStringLiteral("Starting a new scan below will clear it."), TextStyle::caption2, card,
                                false, Tone::secondary),
                      0, Qt::AlignHCenter);
    return card;
}

void SplashView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Access may have changed while the screen was hidden, so the banner is brought up to date
    // before the focus is chosen, as it may hold the first stop.
    refreshAuthStatus();
    // The screen before this one takes the focus with it as it goes: the keys would go nowhere
    // and the first Tab to a stop out of sight. They start on the first stop, as at the opening.
    const QWidget* focus = QApplication::focusWidget();
    // Focus is taken only when nobody has it or when a hidden widget of this window does. A
    // visible widget, or one in another window, keeps it.
    if (!focus || (focus->window() == window() && !focus->isVisible()))
        focusFirstStop();
}

void SplashView::focusFirstStop() {
    // The focus chain is a ring through the whole window, so the walk ends on coming back to this
    // view, and widgets outside the view are passed over. With no suitable stop the focus stays as
    // it was.
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
        if (isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(this) &&
            next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void SplashView::refreshAuthStatus() {
    const AuthorizationStatus status = currentStatus();
    // An unchanged status keeps the present banner, and with it any focus on its button.
    if (status == photoAuthStatus_)
        return;
    photoAuthStatus_ = status;
    renderBanner();
}

void SplashView::resumeReview() {
    if (viewModel_.hasSession())
        viewModel_.setScanState(ScanState::reviewing());
}

void SplashView::runCard(std::function<void()> continuation) {
    // With a review in progress the choice is only stored; the warning's buttons run it or drop
    // it. A later choice replaces one still waiting.
    if (viewModel_.hasSession()) {
        pendingNewScanAction_ = std::move(continuation);
        showClearSessionWarning();
        return;
    }
    continuation();
}

void SplashView::libraryCardAction() { runCard([this] { beginLibraryScan(); }); }
void SplashView::albumCardAction() { runCard([this] { beginAlbumChoice(); }); }
void SplashView::photosCardAction() { runCard([this] { beginPhotoSelection(); }); }
void SplashView::folderCardAction() { runCard([this] { showFolderPicker(); }); }

void SplashView::beginLibraryScan() {
    // The status is asked for afresh, as the stored one may be out of date. Only an undecided
    // status stops here for the explanation; with access denied the scan call is still made.
    if (currentStatus() == AuthorizationStatus::notDetermined) {
        pendingLibraryAction_ = [this] { viewModel_.scanLibrary(); };
        showPermissionPreamble();
        return;
    }
    viewModel_.scanLibrary();
}

void SplashView::beginAlbumChoice() {
    if (currentStatus() == AuthorizationStatus::notDetermined) {
        // What waits is the opening of the picker, not a scan: the album is not known yet.
        pendingLibraryAction_ = [this] { showAlbumPicker(); };
        showPermissionPreamble();
        return;
    }
    showAlbumPicker();
}

void SplashView::beginPhotoSelection() { requestPhotoAccess(); }

void SplashView::requestPhotoAccess() {
    // As a child of the view the watcher goes with it, so an answer that arrives after the screen
    // is gone calls nothing.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // The answer may have changed the status, so the banner is redrawn before the picker or
        // the alert comes up.
        photoAuthStatus_ = currentStatus();
        renderBanner();
        if (watcher->result())
            showPhotoPicker();
        else
            showPhotoAccessDenied();
    });
    // Set after the connection, so that a request that is already finished still reports to the
    // handler.
    watcher->setFuture(PhotoLibraryManager::requestAuthorization());
}

void SplashView::runPendingNewScanAction() {
    // Taken out and cleared before it runs, so each stored action runs at most once and may itself
    // lead to another alert: a confirmed library scan can go on to the permission explanation.
    std::function<void()> action = std::move(pendingNewScanAction_);
    pendingNewScanAction_ = nullptr;
    if (action)
        action();
}

void SplashView::runPendingLibraryAction() {
    // Emptied first for the same reason as above; a call with nothing pending does nothing.
    std::function<void()> action = std::move(pendingLibraryAction_);
    pendingLibraryAction_ = nullptr;
    if (action)
        action();
}

void SplashView::showAlbumPicker() {
    // One picker at a time. It deletes itself on closing, so this test relies on albumPicker_
    // becoming null with it.
    if (albumPicker_)
        return;
    auto* picker = new AlbumPickerView(this);
    albumPicker_ = picker;
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &AlbumPickerView::albumChosen, this, [this](const PhotoAlbum& album) { viewModel_.scanAlbum(album); });
    picker->open();
}

void SplashView::showFolderPicker() {
    auto* chooser = new QFileDialog(this, QStringLiteral("Choose Folder"));
    chooser->setObjectName(QStringLiteral("folderChooser"));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Both the desktop's dialog and the built-in one report the chosen folder's path.
    connect(chooser, &QFileDialog::filesSelected, this, [this](const QStringList& paths) {
        // The paths become local file URLs, the form in which scanFolder is given its folder.
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        handleFolderImport(urls);
    });
    openFileDialog(chooser);
}

void SplashView::handleFolderImport(const QList<QUrl>& urls) {
    // One folder is scanned at a time: the first counts, any further ones are ignored, and an
    // empty list starts nothing.
    if (!urls.isEmpty())
        viewModel_.scanFolder(urls.first());
}

void SplashView::showPhotoPicker() {
    // Presented on the next turn, once; later requests while it is up change nothing.
    if (photoPickerRequested_ || photoPicker_)
        return;
    // Covers the time between the request and the next turn of the event loop, when photoPicker_
    // is not set yet and a second request would otherwise queue a second picker.
    photoPickerRequested_ = true;
    QTimer::singleShot(0, this, &SplashView::presentPhotoPicker);
}

void SplashView::presentPhotoPicker() {
    // Cleared before the early return, or a request that ends there would block later ones.
    photoPickerRequested_ = false;
    if (photoPicker_)
        return;
    // Read at each opening, so a change in the settings applies from the next picker on.
    const bool videos = appDefaults().boolValue(QStringLiteral("scanVideosToo"));
    auto* picker = new LibraryPhotoPicker(videos, this);
    photoPicker_ = picker;
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &LibraryPhotoPicker::picked, this, &SplashView::handlePickedPhotos);
    picker->open();
}

void SplashView::handlePickedPhotos(const QStringList& identifiers) {
    if (identifiers.isEmpty())
        return;  // cancelled
    // Empty identifiers are dropped and the order is kept: "a", "", "b" becomes "a", "b".
    QStringList usable;
    for (const QString& id : identifiers)
        if (!id.isEmpty())
            usable.append(id);
    viewModel_.scanSelectedPhotos(usable);
}

void SplashView::openPhotosPrivacySettings() {
    // A window still open is reused and only brought forward. Connecting inside this branch gives
    // each window one connection, so a change of access refreshes the banner once.
    if (!accessWindow_) {
        accessWindow_ = new LibraryAccessWindow(window());
        accessWindow_->setAttribute(Qt::WA_DeleteOnClose);
        // The window is part of this application, so the banner follows its changes at once.
        connect(accessWindow_, &LibraryAccessWindow::accessChanged, this, &SplashView::refreshAuthStatus);
    }
    accessWindow_->show();
    accessWindow_->raise();
    accessWindow_->activateWindow();
}

void SplashView::openSettings() {
    if (settingsSheet_)
        return;  // one sheet at a time, however it was asked for
    auto* sheet = new SettingsView(this);
    settingsSheet_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void SplashView::showPhotoAccessDenied() {
    QMessageBox* box = alert(this, QStringLiteral("photosAccessRequiredAlert"), QStringLiteral("Library Access Required"),
                             QStringLiteral("Fernwick needs library access to let you hand-pick photos. Open "
                                            "Photo Library Access and choose \"All Photos\" or \"Limited Access\"."));
    QPushButton* open = box->addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("alertOpenSettings"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("alertCancel"));
    box->setDefaultButton(open);
    // Escape then answers as Cancel does, which only closes the alert: no action is pending on
    // this path.
    box->setEscapeButton(cancel);
    connect(open, &QPushButton::clicked, this, &SplashView::openPhotosPrivacySettings);
    box->open();
}

void SplashView::showPermissionPreamble() {
    QMessageBox* box = alert(this, QStringLiteral("permissionPreambleAlert"), QStringLiteral("Find duplicates privately"),
                             QStringLiteral("Fernwick scans your photos right on this computer to find duplicates — "
                                            "nothing is uploaded, no account needed. Next, you'll be asked permission "
                                            "to access your photos."));
    QPushButton* go = box->addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    go->setObjectName(QStringLiteral("alertContinue"));
    QPushButton* notNow = box->addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    notNow->setObjectName(QStringLiteral("alertNotNow"));
    box->setDefaultButton(go);
    box->setEscapeButton(notNow);
    // Continue runs the stored scan or album picker; this class makes no permission request of its
    // own on that path.
    connect(go, &QPushButton::clicked, this, &SplashView::runPendingLibraryAction);
    // Declining forgets the stored action, so it cannot run after a later explanation. Escape
    // clicks this button too.
    connect(notNow, &QPushButton::clicked, this, [this] { pendingLibraryAction_ = nullptr; });
    box->open();
}

void SplashView::showClearSessionWarning() {
    QMessageBox* box = alert(this, QStringLiteral("clearSessionAlert"), QStringLiteral("Start a new scan?"),
                             QStringLiteral("This clears your current review from memory so Fernwick can scan fresh. "
                                            "Your photos aren't touched — only the in-progress review is reset. Click "
                                            "\"Cancel\" and use \"Resume Review\" to keep going."));
    QPushButton* start = box->addButton(QStringLiteral("Start New Scan"), QMessageBox::DestructiveRole);
    start->setObjectName(QStringLiteral("alertStartNewScan"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("alertCancel"));
    // Return answers with the button that loses nothing, as in the application's other alerts.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Confirming does not itself touch the review: it only runs the stored choice. Someone who
    // confirms and then closes the album or folder picker without choosing has started no scan
    // from here.
    connect(start, &QPushButton::clicked, this, &SplashView::runPendingNewScanAction);
    connect(cancel, &QPushButton::clicked, this, [this] { pendingNewScanAction_ = nullptr; });
    box->open();
}

}  // namespace lanternfold
