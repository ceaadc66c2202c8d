/*
 * Builds three banner cards in one vertical stack and keeps them in step with the view model. The
 * constructor makes the cards and ties the model's change signals to refresh(), which rereads the
 * model, fills in the texts, sets which cards are present and ends in placeInParent(). The buttons
 * never touch a card: they call the model or a review command, and the card follows when a signal
 * brings control back to refresh(). The parent must call placeInParent() itself when its size
 * changes, since nothing here listens for that.
 */
#include "review_ui/screen/ReviewBanners.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/look/SymbolIcons.h"
#include "review/model/ReviewViewModel.h"
#include "review/model/SummaryWording.h"
#include "review_ui/kit/BannerSlot.h"
#include "review_ui/kit/ReviewCommands.h"
#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold {

using namespace reviewstyle;

namespace {

constexpr int maxCardWidth = 540;
constexpr int bottomPadding = 16;
constexpr int cardSpacing = 10;
constexpr int slotMargin = 12;  // BannerSlot's room for the shadow on each side
constexpr int undoButtonPadding = 14;

// The button shows an icon and no text, so the accessible name is what a screen reader has to
// announce. The caller connects the click.
QPushButton* closeButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIcon(symbolIcon(QStringLiteral("xmark"), QColor(0, 0, 0, 140)));
    button->setIconSize(QSize(12, 12));
    button->setObjectName(name);
    setSymbol(button, QStringLiteral("xmark"));
    button->setFlat(true);
    button->setToolTip(QStringLiteral("Dismiss"));
    button->setAccessibleName(QStringLiteral("Dismiss"));
    button->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px; color: rgba(0,0,0,140); }"));
    return button;
}

QLabel* wrappingText(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(subheadline());
    label->setWordWrap(true);
    // Plain text keeps Qt from guessing the format: a notice that contains something like <b> is
    // shown as typed.
    label->setTextFormat(Qt::PlainText);
    // The vertical Minimum policy makes the size hint a floor, so the layout does not squeeze
    // wrapped lines out of sight.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QPushButton* prominentButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 4px 12px; }")
                              .arg(css(legibleAgainst(blue()))));
    return button;
}

}  // namespace

ReviewBanners::ReviewBanners(ReviewViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("reviewBanners"));
    auto* stack = new QVBoxLayout(this);
    // The padding belongs to the height that placeInParent() measures: the widget reaches the
    // parent's bottom edge while the lowest slot ends 16 pixels above it.
    stack->setContentsMargins(0, 0, 0, bottomPadding);
    stack->setSpacing(cardSpacing);

    rescan_ = new BannerSlot(QStringLiteral("rescanBanner"), 14, this);
    rescan_->row()->addWidget(symbolLabel(QStringLiteral("arrow.clockwise.circle.fill"), blue(), 20, rescan_->card()));
    QLabel* rescanText = wrappingText(QStringLiteral("rescanText"), rescan_->card());
    rescanText->setText(QStringLiteral("Settings changed — they apply to a new scan."));
    // The stretch of 1 gives the text all spare width, which pushes the buttons to the trailing
    // end of the card.
    rescan_->row()->addWidget(rescanText, 1);
    rescan_->row()->addSpacing(12);
    QPushButton* rescanButton = prominentButton(QStringLiteral("Rescan"), QStringLiteral("rescanButton"), rescan_->card());
    connect(rescanButton, &QPushButton::clicked, this, [this] { reviewcommands::rescan(viewModel_); });
    rescan_->row()->addWidget(rescanButton);
    QPushButton* rescanClose = closeButton(QStringLiteral("rescanDismiss"), rescan_->card());
    // Clears the flag in the model rather than hiding the card; refresh() takes the card away when
    // it reads the flag again.
    connect(rescanClose, &QPushButton::clicked, this, [this] { viewModel_.setPendingRescan(false); });
    rescan_->row()->addWidget(rescanClose);
    stack->addWidget(rescan_);

    notice_ = new BannerSlot(QStringLiteral("noticeBanner"), 12, this);
    // The symbol and colour given here are only a start: refresh() sets both again from the kind
    // of each notice.
    noticeSymbol_ = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), orange(), 17, notice_->card());
    noticeSymbol_->setObjectName(QStringLiteral("noticeSymbol"));
    notice_->row()->addWidget(noticeSymbol_);
    noticeText_ = wrappingText(QStringLiteral("noticeText"), notice_->card());
    notice_->row()->addWidget(noticeText_, 1);
    QPushButton* noticeClose = closeButton(QStringLiteral("noticeDismiss"), notice_->card());
    connect(noticeClose, &QPushButton::clicked, this, [this] { viewModel_.dismissTransientNotice(); });
    notice_->row()->addWidget(noticeClose);
    stack->addWidget(notice_);

    undo_ = new BannerSlot(QStringLiteral("undoBanner"), 14, this);
    undo_->row()->addWidget(symbolLabel(QStringLiteral("trash.circle.fill"), red(), 20, undo_->card()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    undoTitle_ = new QLabel(undo_->card());
    undoTitle_->setObjectName(QStringLiteral("undoTitle"));
    undoTitle_->setFont(subheadline(true));
    undoSubtitle_ = wrappingText(QStringLiteral("undoSubtitle"), undo_->card());
    undoSubtitle_->setFont(caption());
    undoSubtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(css(secondaryText(this))));
    texts->addWidget(undoTitle_);
    texts->addWidget(undoSubtitle_);
    undo_->row()->addLayout(texts, 1);
    undo_->row()->addSpacing(12);
    undoButton_ = new QPushButton(undo_->card());
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    undoButton_->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
    connect(undoButton_, &QPushButton::clicked, this, [this] { reviewcommands::undoLastDelete(viewModel_); });
    undo_->row()->addWidget(undoButton_);
    QPushButton* undoClose = closeButton(QStringLiteral("undoDismiss"), undo_->card());
    connect(undoClose, &QPushButton::clicked, this, [this] { viewModel_.dismissUndoBanner(); });
    undo_->row()->addWidget(undoClose);
    stack->addWidget(undo_);

    connect(&viewModel_, &ReviewViewModel::pendingRescanChanged, this, &ReviewBanners::refresh);
    connect(&viewModel_, &ReviewViewModel::transientNoticeChanged, this, &ReviewBanners::refresh);
    connect(&viewModel_, &ReviewViewModel::undoBannerExpiresAtChanged, this, &ReviewBanners::refresh);
    connect(&viewModel_, &ReviewViewModel::lastReceiptChanged, this, &ReviewBanners::refresh);
    // A card's slide ends after refresh() has returned, so the height and visibility worked out
    // there can be out of date; placing the stack again on settled corrects both.
    for (BannerSlot* slot : {rescan_, notice_, undo_})
        connect(slot, &BannerSlot::settled, this, &ReviewBanners::placeInParent);
    // The signals tell only of later changes, so the state the model already holds is read once
    // here. This must come last, as refresh() uses all three slots and their labels.
    refresh();
}

std::pair<QString, QString> ReviewBanners::undoBannerTexts(bool canRestoreTrashedFiles, qsizetype photoCount) {
    return {canRestoreTrashedFiles ? QStringLiteral("Photos moved to Trash") : QStringLiteral("Photos moved to Recently Deleted"),
            SummaryWording::undoHelp(canRestoreTrashedFiles, photoCount)};
}

QString ReviewBanners::undoButtonTitle(bool canRestoreTrashedFiles) {
    return SummaryWording::undoButton(canRestoreTrashedFiles);
}

QStringList ReviewBanners::shownBannersForTests() const {
    QStringList names;
    for (const BannerSlot* slot : {rescan_, notice_, undo_})
        if (slot->isPresent())
            names.append(slot->objectName());
    return names;
}

// Rereads everything whichever signal called it, so the order in which the model emits its signals
// does not matter. Texts are written only while their card is wanted: a card that is sliding out
// keeps its last words instead of going blank.
void ReviewBanners::refresh() {
    rescan_->setPresent(viewModel_.pendingRescan());
    const QString notice = viewModel_.transientNotice();
    // Null, not empty, means that there is no notice; an empty string that is not null would still
    // show the card.
    if (!notice.isNull()) {
        noticeText_->setText(notice);
        const bool confirmation = viewModel_.transientNoticeKind() == ReviewViewModel::NoticeKind::confirmation;
        setSymbolLabel(noticeSymbol_,
                       confirmation ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                       confirmation ? legibleAgainst(green()) : orange(), 17);
    }
    notice_->setPresent(!notice.isNull());
    const bool undoAvailable = viewModel_.isUndoAvailable();
    if (undoAvailable) {
        const bool restorable = viewModel_.canRestoreTrashedFiles();
        // Undo can be on offer without a receipt as far as this code knows, so a missing one
        // counts as 0 photos instead of being dereferenced.
        const qsizetype photos = viewModel_.lastReceipt() ? viewModel_.lastReceipt()->trashedAssetIDs.size() : 0;
        const auto [title, subtitle] = undoBannerTexts(restorable, photos);
        undoTitle_->setText(title);
        undoSubtitle_->setText(subtitle);
        undoButton_->setText(undoButtonTitle(restorable));
        // Room on both sides of the text inside the button's border.
        undoButton_->setMinimumWidth(undoButton_->fontMetrics().horizontalAdvance(undoButton_->text()) +
                                     2 * undoButtonPadding);
    }
    undo_->setPresent(undoAvailable);
    placeInParent();
}

// Does nothing without a parent. Visibility is asked with isVisibleTo(this), which leaves the
// stack's own hidden state out of account; isVisible() would be false for each card of a hidden
// stack, and the stack could then never show itself again.
void ReviewBanners::placeInParent() {
    QWidget* host = parentWidget();
    if (!host)
        return;
    // The slots are wider than their cards by the shadow margin on both sides, so the limit is 540
    // + 2 * 12 = 564. In a parent 1000 wide the stack starts at x = (1000 - 564) / 2 = 218; in one
    // 400 wide it takes all 400 and starts at 0.
    const int width = qMin(maxCardWidth + 2 * slotMargin, host->width());
    // Texts and cards may have changed just before this call; activating the layout now makes the
    // height below count them, without waiting for the event loop.
    layout()->activate();
    // Wrapped text needs more lines in a narrow window, so the height is asked for the width
    // chosen above; the plain size hint would not take that width into account.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height, width, height);
    // Stays up while a card is still sliding out.
    setVisible(rescan_->isVisibleTo(this) || notice_->isVisibleTo(this) || undo_->isVisibleTo(this));
    raise();
}

}  // namespace lanternfold
