/*
 * Builds the summary screen shown after a removal and rebuilds it whole whenever the view model
 * reports a change. The three figures are fixed at construction; failures, notice, receipt and
 * restored count are read from the view model on each pass. render() swaps the scroll area's
 * content and calls build(), which stacks the parts the other methods make as children of
 * content_. undoPlace_ outlives these passes, so a later one can still reserve the width of an
 * undo button that is gone.
 */
#include "app/scan/DoneView.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/shell/ShellStyle.h"
#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "review/model/SummaryWording.h"
#include "platform/files/ByteCountFormat.h"

namespace lanternfold {

using namespace ShellStyle;

namespace {

// One figure of the card: symbol in a 22 px column, label, space, bold value.
QWidget* statRow(const QString& symbolName, const QColor& colour, const QString& label, const QString& value,
                 const QString& name, QWidget* parent) {
    // The colour is adjusted only for the drawn symbol; the unadjusted one is kept by name in a
    // property below.
    const QColor symbolColour = systempalette::legibleAgainst(colour);  // on the card's white
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(14);
    QLabel* symbol = symbolLabel(symbolName, 16, symbolColour, row);
    symbol->setObjectName(name + QStringLiteral("Symbol"));
    // One width for every symbol lines up the labels of the rows: 18 of margin, 22 of symbol and
    // 14 of spacing start each label 54 px from the card's edge.
    symbol->setFixedWidth(22);
    symbol->setProperty("colour", colour.name());  // the system colour it is named by
    symbol->setProperty("symbolColour", symbolColour);
    layout->addWidget(symbol);
    QLabel* text = textLabel(label, TextStyle::body, row, false, Tone::secondary);
    text->setObjectName(name + QStringLiteral("Label"));
    layout->addWidget(text);
    layout->addStretch(1);
    QLabel* figure = textLabel(value, TextStyle::body, row, true);
    figure->setObjectName(name + QStringLiteral("Value"));
    layout->addWidget(figure);
    return row;
}

// A divider indented 44 px from the leading edge.
QWidget* divider(QWidget* parent) {
    // The card's layout has no margins, so the indent has to come from a holder around the line.
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(44, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #d8d8dc;"));
    layout->addWidget(line);
    return holder;
}

}  // namespace

// The view model is held by reference and must outlive this view. The buttons and shortcuts act on
// it directly; the view never closes itself.
DoneView::DoneView(qint64 keptCount, qint64 deletedCount, qint64 freedBytes, ReviewViewModel& viewModel,
                   QWidget* parent)
    : QWidget(parent),
      keptCount_(keptCount),
      deletedCount_(deletedCount),
      freedBytes_(freedBytes),
      viewModel_(viewModel) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Below the window's usual height the summary scrolls instead of losing its buttons.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("doneScroll"));
    // The content grows to fill the viewport, which gives the stretches in build() room to centre
    // the summary when the window is tall.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    layout_->addWidget(scroll_);
    // Return is Home's shortcut; on a focused button it presses that button (ButtonKeys).
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are separate keys to Qt, so each gets a shortcut of its
        // own.
        auto* home = new QShortcut(QKeySequence(key), this);
        home->setContext(Qt::WindowShortcut);
        connect(home, &QShortcut::activated, this, [this] { viewModel_.reset(); });
    }
    // The signals are connected straight to render(), so any one of them rebuilds the whole
    // content. The list deduces a single pointer type, so a signal added here must have the same
    // signature.
    for (auto signal : {&ReviewViewModel::lastReceiptChanged, &ReviewViewModel::transientNoticeChanged,
                        &ReviewViewModel::lastDeleteFailedCountChanged, &ReviewViewModel::auditLogErrorChanged})
        connect(&viewModel_, signal, this, &DoneView::render);
    render();
}

// Replaces the content instead of updating it. Pointers to widgets inside the old content must not
// be kept across a call. The old widget is taken out first because setWidget() would delete it at
// once.
void DoneView::render() {
    if (content_) {
        scroll_->takeWidget();
        content_->hide();
        content_->deleteLater();  // a click handler of the old content may still be running
    }
    // content_ must be set before build() runs, as the helpers use it as the parent of what they
    // create.
    content_ = new QWidget(this);
    build();
    scroll_->setWidget(content_);
}

void DoneView::build() {
    // Read on every pass, so the wording follows the setting in force at the time of the rebuild,
    // not at construction.
    const bool hold = appDefaults().boolValue(QStringLiteral("holdForReview"));
    const SummaryWording words = SummaryWording::forMode(hold, viewModel_.isFolderScan());
    auto* layout = new QVBoxLayout(content_);
    layout->setSpacing(28);
    layout->addStretch(1);
    // As high as the notice below the buttons and its gap, while one shows: the stretches above
    // and below stay equal, so a notice that comes or goes moves nothing above it.
    auto* noticeBalance = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addItem(noticeBalance);

    QLabel* check = symbolLabel(QStringLiteral("checkmark.circle.fill"), 90, systempalette::legibleAgainst(green()), content_);
    check->setObjectName(QStringLiteral("doneSymbol"));
    layout->addWidget(check, 0, Qt::AlignHCenter);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    QLabel* title = textLabel(words.title, TextStyle::largeTitle, content_, true);
    title->setObjectName(QStringLiteral("doneTitle"));
    heading->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* subtitle = textLabel(words.subtitle, TextStyle::body, content_, false, Tone::secondary);
    subtitle->setObjectName(QStringLiteral("doneSubtitle"));
    subtitle->setAlignment(Qt::AlignHCenter);
    fixWrappedWidth(subtitle, 420);
    heading->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addLayout(heading);

    layout->addWidget(statCards(words), 0, Qt::AlignHCenter);
    // The two failures are independent: both boxes, one or neither may show.
    if (viewModel_.lastDeleteFailedCount() >= 1)
        layout->addWidget(
            failureBox(SummaryWording::failureText(viewModel_.lastDeleteFailedCount()), QStringLiteral("failure")), 0,
            Qt::AlignHCenter);
    if (!viewModel_.auditLogError().isEmpty())
        layout->addWidget(failureBox(viewModel_.auditLogError(), QStringLiteral("auditLogFailure")), 0,
                          Qt::AlignHCenter);

    layout->addWidget(recoveryNote(words, hold), 0, Qt::AlignHCenter);
    QHBoxLayout* buttons = buttonRow();
    layout->addLayout(buttons);
    // addLayout() takes no alignment, so the row is centred in a second step, once it is an item
    // of this layout.
    layout->setAlignment(buttons, Qt::AlignHCenter);

    if (const QString notice = viewModel_.transientNotice(); !notice.isEmpty()) {
        QLabel* text = textLabel(notice, TextStyle::callout, content_);
        text->setObjectName(QStringLiteral("doneNotice"));
        const QColor window = palette().color(QPalette::Window);
        // Any kind of notice other than a confirmation is shown in orange.
        const bool confirmation = viewModel_.transientNoticeKind() == ReviewViewModel::NoticeKind::confirmation;
        text->setStyleSheet(QStringLiteral("color: %1;").arg(
            systempalette::legibleAgainst(confirmation ? green() : orange(), window).name()));
        text->setAlignment(Qt::AlignHCenter);
        fixWrappedWidth(text, 420);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        // The height is read after the text has been given its width. A notice with a minimum
        // height of 20 adds 20 plus the spacing of 28 below the buttons, so the spacer becomes 48
        // px high above the symbol.
        noticeBalance->changeSize(0, text->minimumHeight() + layout->spacing(), QSizePolicy::Minimum,
                                  QSizePolicy::Fixed);
    }
    layout->addStretch(1);
}

// The mode's note of where the removed photos went, or that all are back.
QLabel* DoneView::recoveryNote(const SummaryWording& words, bool hold) {
    auto* note = new QLabel(content_);
    note->setObjectName(QStringLiteral("recoveryNote"));
    note->setTextFormat(Qt::RichText);
    // The wording carries bold markup, hence the rich text format set above.
    note->setText(boldMarkup(words.recoveryNote));
    applyTextStyle(note, TextStyle::caption);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name()));
    note->setAlignment(Qt::AlignHCenter);
    fixWrappedWidth(note, 360);
    // Once everything removed is back, nothing is where the mode's note says; the note keeps
    // its height, so the buttons below it stay where they were.
    if (!hold && deletedCount_ == 0 && viewModel_.summaryRestoredCount() > 0) {
        // Measured while the mode's text is still set. If that needs 48 px and the new text 16,
        // the note stays 48 high; if the new text needs 64, it grows to 64.
        const int modeHeight = note->minimumHeight();
        note->setText(boldMarkup(SummaryWording::allRestoredNote(viewModel_.isFolderScan())));
        note->setMinimumHeight(qMax(modeHeight, note->heightForWidth(360)));
    }
    return note;
}

// Home, and Undo while the last removal has a receipt.
QHBoxLayout* DoneView::buttonRow() {
    // Has three outcomes: a receipt gives Home and the undo button, no receipt but a remembered
    // text gives Home and an empty room, and neither gives Home alone.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* home = new QPushButton(QStringLiteral("Home"), content_);
    home->setObjectName(QStringLiteral("homeButton"));
    setButtonSymbol(home, QStringLiteral("house"));
    home->setMinimumHeight(32);
    connect(home, &QPushButton::clicked, this, [this] { viewModel_.reset(); });
    buttons->addWidget(home);
    if (viewModel_.lastReceipt()) {
        const bool restorable = viewModel_.canRestoreTrashedFiles();
        auto* undo = new QPushButton(SummaryWording::undoButton(restorable), content_);
        undo->setObjectName(QStringLiteral("undoButton"));
        setButtonSymbol(undo, QStringLiteral("arrow.uturn.backward"));
        undo->setToolTip(SummaryWording::undoHelp(restorable, viewModel_.lastReceipt()->trashedAssetIDs.size()));
        undo->setMinimumHeight(32);
        makeProminent(undo, blue());
        connect(undo, &QPushButton::clicked, this, &DoneView::undo);
        buttons->addWidget(undo);
        // Remembered for a later pass without a receipt, which measures the room from this text.
        undoPlace_ = undo->text();
    } else if (!undoPlace_.isEmpty()) {
        // The undo is taken: its room stays, so Home does not slide under the pointer.
        QPushButton measure(undoPlace_);
        // The measuring button is never shown. It goes through the same symbol, height and
        // prominence steps as the real one, and a change to one must be made to the other or Home
        // will shift.
        setButtonSymbol(&measure, QStringLiteral("arrow.uturn.backward"));
        measure.setMinimumHeight(32);
        makeProminent(&measure, blue());
        auto* room = new QWidget(content_);
        room->setObjectName(QStringLiteral("undoRoom"));
        // Takes the larger of hint and minimum in each direction: a hint of 150 x 26 with a
        // minimum of 0 x 32 gives 150 x 32.
        room->setFixedSize(measure.sizeHint().expandedTo(measure.minimumSize()));
        buttons->addWidget(room);
    }
    return buttons;
}

QWidget* DoneView::statCards(const SummaryWording& words) {
    auto* card = new QFrame(content_);
    card->setObjectName(QStringLiteral("statCards"));
    card->setMaximumWidth(380);
    card->setMinimumWidth(380);
    // The selector by object name keeps the background and rounding on the card itself and off the
    // rows inside it.
    card->setStyleSheet(QStringLiteral("#statCards { background-color: palette(base); border-radius: 14px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(0, 0, 0, 15));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    card->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only this row's symbol, colour and label, and the label of the space row, vary with the
    // mode; the kept row is the same in all.
    layout->addWidget(statRow(words.iconName, words.firstRowBlue ? blue() : red(), words.firstRowLabel,
                              QString::number(deletedCount_), QStringLiteral("removedRow"), card));
    layout->addWidget(divider(card));
    layout->addWidget(statRow(QStringLiteral("photo.stack.fill"), blue(), SummaryWording::keptLabel(),
                              QString::number(keptCount_), QStringLiteral("keptRow"), card));
    layout->addWidget(divider(card));
    layout->addWidget(statRow(QStringLiteral("externaldrive.fill"), green(), words.spaceLabel,
                              formatFileByteCount(freedBytes_), QStringLiteral("bytesRow"), card));
    return card;
}

// The name must differ between boxes, since the style sheet below selects the box by it.
QWidget* DoneView::failureBox(const QString& message, const QString& name) {
    auto* box = new QFrame(content_);
    box->setObjectName(name + QStringLiteral("Box"));
    box->setMaximumWidth(380);
    QColor fill = orange();
    fill.setAlphaF(0.12);
    QColor border = orange();
    border.setAlphaF(0.35);
    // Each arg() fills the lowest marker left, in all its places, so the calls must stay in the
    // order %1 to %6. Fill and border share red, green and blue and differ only in alpha.
    box->setStyleSheet(QStringLiteral("#%6 { background-color: rgba(%1,%2,%3,%4); border: 1px solid "
                                      "rgba(%1,%2,%3,%5); border-radius: 10px; }")
                           .arg(fill.red())
                           .arg(fill.green())
                           .arg(fill.blue())
                           .arg(fill.alpha())
                           .arg(border.alpha())
                           .arg(box->objectName()));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 18, orange(), box));
    QLabel* text = textLabel(message, TextStyle::callout, box, true);
    text->setObjectName(name + QStringLiteral("Text"));
    // Orange text on the box's pale orange over the window, darkened to stay legible.
    const QColor window = palette().color(QPalette::Window);
    // Works out the colour the eye sees, channel by channel: orange at 0 over a window at 1 gives
    // 0.88. The 0.12 must match the alpha of the fill above.
    const QColor shownFill = QColor::fromRgbF(float(fill.redF() * 0.12 + window.redF() * 0.88),
                                              float(fill.greenF() * 0.12 + window.greenF() * 0.88),
                                              float(fill.blueF() * 0.12 + window.blueF() * 0.88));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                            .arg(systempalette::legibleAgainst(orange(), shownFill).name()));
    // Leaves 320 px: the box's 380 less two side margins of 16, the symbol's 18 and the spacing of
    // 10.
    fixWrappedWidth(text, 380 - 32 - 18 - 10);
    layout->addWidget(text, 1);
    return box;
}

// Does nothing for an empty text or when this summary already has a place, as it does once it has
// shown its own button. Otherwise it renders again, because the constructor has already laid out
// the row without the room.
void DoneView::keepUndoPlace(const QString& text) {
    if (text.isEmpty() || !undoPlace_.isEmpty())
        return;
    undoPlace_ = text;
    render();
}

// Changes nothing in the view itself; the button stays until a signal of the view model brings the
// next render().
void DoneView::undo() {
    // The task runs on by itself; the controller's published properties carry the outcome.
    viewModel_.undoLastDelete();
}

}  // namespace lanternfold
