#include "review_ui/groups/GroupDetailView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/settings/AppSettings.h"
#include "platform/look/SymbolIcons.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/sheets/DeleteGate.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/kit/ReviewCommands.h"
#include "review_ui/kit/ReviewStyle.h"
#include "review_ui/kit/ScrollsToFocus.h"
#include "review_ui/kit/WrappingRowLayout.h"

namespace lanternfold {

using namespace reviewstyle;

namespace {

constexpr int inset = 20;

QPushButton* actionButton(const QString& name, const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol));
    setSymbol(button, symbol);
    button->setToolTip(tip);
    button->setFont(subheadline());
    button->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
    return button;
}

// The grid cell of one photo: it takes the card's shape at once and holds the card from the
// moment the cell first comes near the visible part of the grid.
class CardSlot : public QWidget {
public:
    CardSlot(double aspectRatio, QWidget* parent) : QWidget(parent), aspectRatio_(aspectRatio) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(10);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qMax(1, qRound(width / aspectRatio_)); }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {60, 60}; }
    void hold(PhotoCard* card) {
        card_ = card;
        card->setGeometry(rect());
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (card_)
            card_->setGeometry(rect());
    }

private:
    double aspectRatio_;
    PhotoCard* card_ = nullptr;
};

const QString longHint = QStringLiteral(
    "Click photos to keep them — anything you don't keep is removed. Ctrl-click a photo to keep only that one. "
    "Press F for side-by-side, Return to set aside, D to delete.");
const QString compactHint = QStringLiteral("Click photos to keep them — anything you don't keep is removed.");

}  // namespace

// Keeps the header readable at every width: the title and the action bar share a row while both
// fit on it whole (the buttons flush right), else the title takes a row of its own, wrapping if
// it must, and the buttons wrap under it; a hint that wraps breaks into lines of even length
// rather than leaving a word or two alone on its last line.
class GroupHeaderFit : public QObject {
public:
    GroupHeaderFit(QBoxLayout* titleLine, QLabel* title, WrappingRowLayout* buttons, QLabel* hint, QObject* parent)
        : QObject(parent), titleLine_(titleLine), title_(title), buttons_(buttons), hint_(hint) {}

    // In compact width the title and the buttons always take two rows.
    void setCompact(bool compact) {
        compact_ = compact;
        if (auto* header = title_->parentWidget())
            fit(header->width());
    }
    // The widest the title becomes as the marks change: the rows are chosen for it, so a change
    // of marks never moves the buttons to another row.
    void setWidestTitle(const QString& text) {
        widestTitle_ = text;
        if (auto* header = title_->parentWidget())
            fit(header->width());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            fit(static_cast<QWidget*>(watched)->width());
        return false;
    }

private:
    void fit(int width) {
        const QFontMetrics metrics = title_->fontMetrics();
        const int titleWidth =
            qMax(metrics.horizontalAdvance(title_->text()), metrics.horizontalAdvance(widestTitle_)) + 4;
        const bool oneRow = !compact_ && titleWidth + 16 + titleLine_->spacing() + buttons_->oneRowWidth() <= width;
        const auto direction = oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (titleLine_->direction() != direction)
            titleLine_->setDirection(direction);
        // On a shared row the title keeps its one line; on its own it may wrap.
        if (title_->minimumWidth() != (oneRow ? titleWidth : 0))
            title_->setMinimumWidth(oneRow ? titleWidth : 0);
        buttons_->setTrailing(oneRow);
        const int textWidth = hint_->fontMetrics().horizontalAdvance(hint_->text()) + 8;
        const int lines = width > 0 ? (textWidth + width - 1) / width : 1;
        const int balanced = lines > 1 ? textWidth / lines + hint_->fontMetrics().averageCharWidth() * 8 : QWIDGETSIZE_MAX;
        if (hint_->maximumWidth() != qMin(balanced, QWIDGETSIZE_MAX))
            hint_->setMaximumWidth(balanced);
    }

    QBoxLayout* titleLine_;
    QLabel* title_;
    WrappingRowLayout* buttons_;
    QLabel* hint_;
    QString widestTitle_;
    bool compact_ = false;
};

GroupDetailView::GroupDetailView(QUuid groupID, ReviewViewModel& viewModel, QWidget* parent)
    : QWidget(parent), groupID_(groupID), viewModel_(viewModel) {
    setObjectName(QStringLiteral("groupDetail"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);

    header_ = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto* titleLine = new QBoxLayout(QBoxLayout::LeftToRight);
    titleLine->setSpacing(8);
    title_ = new QLabel(header_);
    title_->setObjectName(QStringLiteral("groupTitle"));
    title_->setFont(headline());
    title_->setWordWrap(true);
    titleLine->addWidget(title_);
    titleLine->addSpacing(16);
    auto* actionBar = new QWidget(header_);
    actionBar->setObjectName(QStringLiteral("actionBar"));
    auto* buttonsLine = new WrappingRowLayout(8, actionBar);
    QSizePolicy barPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    barPolicy.setHeightForWidth(true);
    actionBar->setSizePolicy(barPolicy);
    titleLine->addWidget(actionBar, 1);
    addActionButtons(buttonsLine);
    headerColumn->addLayout(titleLine);

    addCallout();
    headerColumn->addWidget(callout_);

    hint_ = new QLabel(longHint, header_);
    hint_->setObjectName(QStringLiteral("hintLine"));
    hint_->setFont(caption());
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(tertiaryText(this))));
    headerColumn->addWidget(hint_);
    headerFit_ = new GroupHeaderFit(titleLine, title_, buttonsLine, hint_, header_);
    header_->installEventFilter(headerFit_);

    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, &GroupDetailView::refresh);
    refresh();
}

// Face-to-Face, Keep All, Delete All, Set Aside and Delete, on the title's line.
void GroupDetailView::addActionButtons(WrappingRowLayout* line) {
    faceToFace_ = actionButton(QStringLiteral("faceToFaceButton"), QStringLiteral("rectangle.split.2x1"),
                               QStringLiteral("Side-by-side comparison of the top two candidates (F)"), header_);
    faceToFace_->setText(QStringLiteral("Face-to-Face"));
    connect(faceToFace_, &QPushButton::clicked, this, [this] { viewModel_.setFaceToFaceGroupID(groupID_); });
    keepAll_ = actionButton(QStringLiteral("keepAllButton"), QStringLiteral("checkmark.circle"),
                            QStringLiteral("Keep every photo in this group (Shift+K)"), header_);
    keepAll_->setText(QStringLiteral("Keep All"));
    connect(keepAll_, &QPushButton::clicked, this, [this] { viewModel_.keepAll(groupID_); });
    deleteAll_ = actionButton(QStringLiteral("deleteAllButton"), QStringLiteral("xmark.circle"),
                              QStringLiteral("Mark every photo here for deletion, except protected ones (Shift+D)"), header_);
    deleteAll_->setText(QStringLiteral("Delete All"));
    connect(deleteAll_, &QPushButton::clicked, this, [this] { viewModel_.markAllForDeletion(groupID_); });
    setAside_ = actionButton(QStringLiteral("setAsideButton"), QStringLiteral("tray.and.arrow.down"),
                             QStringLiteral("Set this group aside / dismiss it from review (Return)"), header_);
    connect(setAside_, &QPushButton::clicked, this, [this] { viewModel_.setAside(groupID_); });
    delete_ = actionButton(QStringLiteral("deleteGroupButton"), QStringLiteral("trash"),
                           DeleteGate::deleteNowToolTip(viewModel_.isFolderScan()), header_);
    // Red text through the palette: a style sheet would take the button's drawing from the style.
    QPalette deletePalette = delete_->palette();
    deletePalette.setColor(QPalette::ButtonText, legibleAgainst(red(), deletePalette.color(QPalette::Button)));
    delete_->setPalette(deletePalette);
    connect(delete_, &QPushButton::clicked, this, &GroupDetailView::deleteNow);
    // With nothing to delete the button goes and its room stays: the others keep their places.
    QSizePolicy deletePolicy = delete_->sizePolicy();
    deletePolicy.setRetainSizeWhenHidden(true);
    delete_->setSizePolicy(deletePolicy);
    for (QPushButton* button : {faceToFace_, keepAll_, deleteAll_, setAside_, delete_})
        line->addWidget(button);
}

// "Why this one?" over the keeper's explanation.
void GroupDetailView::addCallout() {
    callout_ = new QWidget(header_);
    callout_->setObjectName(QStringLiteral("explanationCallout"));
    callout_->setAttribute(Qt::WA_StyledBackground);
    callout_->setStyleSheet(QStringLiteral("#explanationCallout { background: rgba(0,122,255,18); border-radius: 8px; }"));
    auto* calloutRow = new QHBoxLayout(callout_);
    calloutRow->setContentsMargins(10, 10, 10, 10);
    calloutRow->setSpacing(8);
    QLabel* eye = symbolLabel(QStringLiteral("eye.fill"), blue(), 13, callout_);
    eye->setContentsMargins(0, 2, 0, 0);
    calloutRow->addWidget(eye, 0, Qt::AlignTop);
    auto* calloutColumn = new QVBoxLayout;
    calloutColumn->setSpacing(2);
    auto* why = new QLabel(QStringLiteral("Why this one?"), callout_);
    why->setFont(caption(true));
    // The accent, not the system blue: on the pale blue callout the blue would fall under 4.5:1.
    why->setStyleSheet(QStringLiteral("color: %1;").arg(css(accent())));
    calloutColumn->addWidget(why);
    calloutText_ = new QLabel(callout_);
    calloutText_->setObjectName(QStringLiteral("explanationCalloutText"));
    calloutText_->setFont(subheadline());
    calloutText_->setTextFormat(Qt::PlainText);
    calloutText_->setWordWrap(true);
    calloutText_->setStyleSheet(QStringLiteral("color: %1;").arg(css(secondaryText(this))));
    calloutColumn->addWidget(calloutText_);
    calloutRow->addLayout(calloutColumn, 1);
}

int GroupDetailView::columnCount(int photoCount, bool compact) {
    if (photoCount == 1 || photoCount == 2)
        return photoCount;
    if (compact)
        return 2;
    return std::min(photoCount, 4);
}

QString GroupDetailView::title(const PhotoGroup& group) {
    return QStringLiteral("%1 similar photos — keep %2, delete %3")
        .arg(group.items.size())
        .arg(qint64(group.keptIndices.size()))
        .arg(group.itemsToDelete().size());
}

const PhotoGroup* GroupDetailView::group() const {
    for (const PhotoGroup& group : viewModel_.groups())
        if (group.id == groupID_)
            return &group;
    return nullptr;
}

void GroupDetailView::refresh() {
    const PhotoGroup* found = group();
    if (!found) {
        // Gone from review: nothing is shown until the review screen replaces this view.
        if (body_)
            body_->hide();
        return;
    }
    if (builtCount_ != found->items.size() || builtCompact_ != compact_)
        rebuild(*found);
    body_->show();
    updateHeader(*found);
    for (qsizetype i = 0; i < cards_.size(); ++i) {
        if (!cards_[i])
            continue;
        const bool kept = found->keptIndices.contains(i);
        std::optional<QString> explanation;
        if (i == found->proposedKeeperIndex)
            explanation = found->localExplanation;
        cards_[i]->setValues(found->items[i], found->scores.value(i), kept, explanation);
    }
}

PhotoCard* GroupDetailView::makeCard(const PhotoGroup& group, qsizetype index) {
    std::optional<QString> explanation;
    if (index == group.proposedKeeperIndex)
        explanation = group.localExplanation;
    auto* card = new PhotoCard(
        group.items[index], group.scores.value(index), group.keptIndices.contains(index),
        [this, index] { tapCard(index); },
        [this, index] {
            lastTap_.reset();
            viewModel_.keepOnly(groupID_, index);
        },
        [this, index] { Q_EMIT lightboxRequested(groupID_, index); }, explanation);
    card->setProperty("photoIndex", QVariant::fromValue<qlonglong>(index));
    connect(card, &PhotoCard::doubleClicked, this, [this, index] { openFromDoubleClick(index); });
    return card;
}

void GroupDetailView::tapCard(qsizetype index) {
    const PhotoGroup* before = group();
    if (!before)
        return;
    LastTap tap{index, before->keptIndices, {}};
    viewModel_.toggleKeep(groupID_, index);
    const PhotoGroup* after = group();
    tap.after = after ? after->keptIndices : tap.before;
    lastTap_ = tap;
}

void GroupDetailView::openFromDoubleClick(qsizetype index) {
    const PhotoGroup* found = group();
    if (!found)
        return;
    // The double-click's first click toggled the photo's mark: put the mark back as it was,
    // unless something else has changed the marks since.
    if (lastTap_ && lastTap_->index == index && lastTap_->before != lastTap_->after
        && found->keptIndices == lastTap_->after) {
        // A first click that kept the only photo of a group keeping none cannot be toggled
        // back (the last kept photo stays kept); keeping none again is marking all.
        if (lastTap_->before.empty())
            viewModel_.markAllForDeletion(groupID_);
        else
            viewModel_.toggleKeep(groupID_, index);
    }
    lastTap_.reset();
    Q_EMIT lightboxRequested(groupID_, index);
}

void GroupDetailView::rebuild(const PhotoGroup& group) {
    header_->setParent(this);
    if (body_)
        body_->deleteLater();
    cards_.clear();
    slots_.clear();
    grid_ = nullptr;
    gridScroll_ = nullptr;
    const int n = int(group.items.size());
    const int columns = columnCount(n, compact_);
    builtCount_ = n;
    builtCompact_ = compact_;

    if (columns >= n) {
        body_ = new QWidget(this);
        auto* column = new QVBoxLayout(body_);
        column->setContentsMargins(inset, inset, inset, inset);
        column->setSpacing(16);
        column->addWidget(header_);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        for (int i = 0; i < n; ++i) {
            PhotoCard* card = makeCard(group, i);
            if (n == 1)
                card->setMaximumWidth(520);
            else
                card->setVerticalAlignment(Qt::AlignTop);
            row->addWidget(card, 1);
            cards_.append(card);
        }
        column->addLayout(row, 1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("groupGrid"));
        scroll->setFocusPolicy(Qt::NoFocus);  // a click leaves the keys with the review; Tab passes it by
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollToFocus(scroll);  // Shift+Tab from the toolbar comes to the last card from outside
        auto* content = new QWidget(scroll);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(inset, inset, inset, inset);
        column->setSpacing(16);
        column->addWidget(header_);
        grid_ = new QGridLayout;
        grid_->setHorizontalSpacing(10);
        grid_->setVerticalSpacing(10);
        for (int c = 0; c < columns; ++c)
            grid_->setColumnStretch(c, 1);
        // The cells take their cards' shapes now; the cards themselves (and their display-size
        // pictures) are made as their cells scroll into view.
        for (int i = 0; i < n; ++i) {
            auto* slot = new CardSlot(PhotoCard::aspectRatioOf(group.items[i]), content);
            grid_->addWidget(slot, i / columns, i % columns);
            slots_.append(slot);
            cards_.append(nullptr);
        }
        column->addLayout(grid_);
        column->addStretch(1);
        scroll->setWidget(content);
        content->installEventFilter(this);
        scroll->viewport()->installEventFilter(this);
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &GroupDetailView::buildVisibleCards);
        body_ = scroll;
        gridScroll_ = scroll;
    }
    header_->show();
    root_->addWidget(body_);
    buildVisibleCards();
}

void GroupDetailView::buildVisibleCards() {
    if (!gridScroll_)
        return;
    const PhotoGroup* found = group();
    if (!found)
        return;
    QWidget* viewport = gridScroll_->viewport();
    // Until the detail has been given its place in the window, the cells have none either.
    if (!viewport->isVisible() || viewport->width() < 100 || grid_->geometry().width() < 100)
        return;
    // One screenful ahead in each direction, so a card is there before it scrolls in.
    const QRect near = viewport->rect().adjusted(0, -viewport->height(), 0, viewport->height());
    for (qsizetype i = 0; i < slots_.size() && i < found->items.size(); ++i) {
        // A cell not yet shown has no place in the grid yet.
        if (cards_[i] || !slots_[i]->isVisible())
            continue;
        const QRect cell(slots_[i]->mapTo(viewport, QPoint(0, 0)), slots_[i]->size());
        // A first pass of the layout may leave the rows without height: not placed yet either.
        if (cell.height() < 10 || !cell.intersects(near))
            continue;
        PhotoCard* card = makeCard(*found, i);
        card->setParent(slots_[i]);
        static_cast<CardSlot*>(slots_[i])->hold(card);
        cards_[i] = card;
        card->show();
    }
}

bool GroupDetailView::eventFilter(QObject* watched, QEvent* event) {
    // The grid's cells have their places once the content is shown, resized or laid out again (its
    // layout handles these events before this filter sees them), and a resized viewport shows
    // another part of them.
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::LayoutRequest)
        buildVisibleCards();
    return QWidget::eventFilter(watched, event);
}

void GroupDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = width() < compactWidth;
    if (compact == compact_)
        return;
    compact_ = compact;
    hint_->setText(compact_ ? compactHint : longHint);
    headerFit_->setCompact(compact_);
    refresh();
}

void GroupDetailView::updateHeader(const PhotoGroup& group) {
    const qsizetype n = group.items.size();
    const qsizetype d = group.itemsToDelete().size();
    if (widestFor_ != n) {
        widestFor_ = n;
        fitLabelsToWidest(n);
    }
    title_->setText(title(group));
    faceToFace_->setEnabled(n >= 2);
    keepAll_->setEnabled(d != 0);
    setAside_->setText(d != 0 ? QStringLiteral("Set Aside %1").arg(d) : QStringLiteral("Set Aside"));
    delete_->setText(QStringLiteral("Delete %1").arg(d));
    delete_->setVisible(d != 0);
    // While the proposed keeper is unmarked its reason is hidden, and its room kept, so the
    // cards below stay where they are.
    const bool reason = group.localExplanation.has_value();
    const bool explain = reason && group.keptIndices.contains(group.proposedKeeperIndex);
    QSizePolicy calloutPolicy = callout_->sizePolicy();
    calloutPolicy.setRetainSizeWhenHidden(reason);
    callout_->setSizePolicy(calloutPolicy);
    callout_->setVisible(explain);
    if (reason)
        calloutText_->setText(*group.localExplanation);
}

void GroupDetailView::fitLabelsToWidest(qsizetype photoCount) {
    // Each label as wide as its widest count from 1 to photoCount (digits differ in width in a
    // proportional font).
    const auto widestCount = [photoCount](const QFontMetrics& metrics) {
        QString found = QStringLiteral("0");
        for (qsizetype count = 1; count <= photoCount; ++count)
            if (const QString digits = QString::number(count); metrics.horizontalAdvance(digits) > metrics.horizontalAdvance(found))
                found = digits;
        return found;
    };
    const auto fitButton = [&](QPushButton* button, const QString& pattern) {
        const QString shown = button->text();
        button->setMinimumWidth(0);
        button->setText(pattern.arg(widestCount(button->fontMetrics())));
        const int width = button->sizeHint().width();
        button->setText(shown);
        button->setMinimumWidth(width);
    };
    fitButton(setAside_, QStringLiteral("Set Aside %1"));
    fitButton(delete_, QStringLiteral("Delete %1"));
    const QString count = widestCount(title_->fontMetrics());
    headerFit_->setWidestTitle(
        QStringLiteral("%1 similar photos — keep %2, delete %3").arg(photoCount).arg(count).arg(count));
}

void GroupDetailView::deleteNow() {
    const PhotoGroup* found = group();
    if (!found)
        return;
    const QUuid id = found->id;
    if (!AppSettings::confirmBeforeDelete()) {
        reviewcommands::deleteGroupNow(viewModel_, id);
        return;
    }
    const qsizetype d = found->itemsToDelete().size();
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("groupDeleteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = DeleteGate::setUpDeleteQuestion(dialog, QStringLiteral("Delete %1 photos?").arg(d),
                                                           DeleteGate::recoverableMessage(viewModel_.isFolderScan()), d);
    connect(confirm, &QPushButton::clicked, this, [this, id] { reviewcommands::deleteGroupNow(viewModel_, id); });
    dialog->open();
}

}  // namespace lanternfold
