/*
 * Builds one sidebar row and fills it from its own copy of a group. The constructor creates the
 * widgets once; refresh then fills in the contents and applyTextColours sets the colours that
 * depend on selection. Replacing the group runs only refresh, and selecting the row runs only
 * applyTextColours. One widget can therefore show many groups in turn, so refresh has to set or
 * hide whatever the previous group left behind.
 */
#include "review_ui/groups/GroupRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "platform/look/SymbolIcons.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold {

using namespace reviewstyle;

namespace {

// The paddings go vertical first, as in CSS: 2 and 7 become "2px 7px". The corner radius is always
// 7.
QString capsule(const QColor& background, const QColor& text, int vertical, int horizontal) {
    return QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: %4px %5px; }")
        .arg(css(background), css(text))
        .arg(QString::number(7), QString::number(vertical), QString::number(horizontal));
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// The colour at alpha over the list's white, as it shows.
QColor paleOver(const QColor& colour, double alpha) {
    // Mixes each channel with white. At alpha 0.12 a channel of 255 stays 255, and one of 0
    // becomes 224, from 255 × 0.88 = 224.4. The result is opaque, so a text colour can be matched
    // against what is really seen behind it.
    const auto channel = [alpha](int value) { return qRound(value * alpha + 255 * (1 - alpha)); };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

// The trash mark and count of a row, red dark enough on their pale red capsule.
QColor pendingColour() { return legibleAgainst(red(), paleOver(red(), 0.12)); }

}  // namespace

const PhotoItem& GroupRow::shownItem(const PhotoGroup& group) {
    const qsizetype index = group.keptIndices.empty() ? group.proposedKeeperIndex : *group.keptIndices.begin();
    // The index must lie within items, as at() has no fallback for one outside.
    return group.items.at(index);
}

GroupRow::GroupRow(const PhotoGroup& group, QWidget* parent) : QWidget(parent), group_(group) {
    setObjectName(QStringLiteral("groupRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(10);

    thumbnail_ = new PhotoThumbnail(shownItem(group), ThumbnailContentMode::fill, false, this);
    thumbnail_->setFixedSize(52, 52);
    thumbnail_->setCornerRadius(6);
    row->addWidget(thumbnail_, 0, Qt::AlignVCenter);

    // The lock lies over the picture's top leading corner, 2 points in.
    lockBadge_ = symbolLabel(QStringLiteral("lock.fill"), Qt::white, 9, thumbnail_);
    lockBadge_->setObjectName(QStringLiteral("lockBadge"));
    // A radius of 7 on a square of 15 makes the badge close to a circle. As a child of the
    // thumbnail it keeps its place on the picture wherever the row is laid out.
    lockBadge_->setFixedSize(15, 15);
    lockBadge_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 7px; }").arg(css(legibleAgainst(blue()))));
    lockBadge_->move(2, 2);

    auto* details = new QVBoxLayout;
    details->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("groupRowTitle"));
    title_->setFont(subheadline(true));
    titleLine->addWidget(title_);
    originBadge_ = new QLabel(this);
    originBadge_->setObjectName(QStringLiteral("originBadge"));
    originBadge_->setFont(caption2(true));
    titleLine->addWidget(originBadge_);
    titleLine->addStretch(1);
    details->addLayout(titleLine);
    date_ = new QLabel(this);
    date_->setObjectName(QStringLiteral("groupRowDate"));
    date_->setFont(caption());
    details->addWidget(date_);
    row->addLayout(details, 1);
    row->addSpacing(4);

    // The status column sits centred in the row; its capsule keeps the height of its text.
    auto* status = new QVBoxLayout;
    status->setSpacing(4);
    status->addStretch(1);
    pending_ = new QLabel(this);
    pending_->setObjectName(QStringLiteral("pendingBadge"));
    pending_->setFont(caption(true));
    pending_->setTextFormat(Qt::RichText);
    pending_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSymbol(pending_, QStringLiteral("trash"));
    status->addWidget(pending_, 0, Qt::AlignRight | Qt::AlignVCenter);
    explanation_ = symbolLabel(QStringLiteral("eye.fill"), blue(), 11, this);
    explanation_->setObjectName(QStringLiteral("explanationSymbol"));
    explanation_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    status->addWidget(explanation_, 0, Qt::AlignRight | Qt::AlignVCenter);
    status->addStretch(1);
    row->addLayout(status);

    setFixedHeight(rowHeight);
    // A new row is already unselected, so setSelected(false) would return early and set no
    // colours; they get their first values here.
    applyTextColours();
    refresh();
}

void GroupRow::setGroup(const PhotoGroup& group) {
    // The row holds a copy, so it does not depend on how long the caller's group lives. Later
    // changes to that group show only after another call.
    group_ = group;
    refresh();
}

void GroupRow::setSelected(bool selected) {
    // The list calls this for each visible row at every layout pass, scrolling included, so the
    // style sheets are set again only on a real change.
    if (selected_ == selected)
        return;
    selected_ = selected;
    applyTextColours();
}

void GroupRow::applyTextColours() {
    // The list draws its highlight in the active colours even in an inactive window; the
    // text on it follows.
    const QColor text = selected_ ? palette().color(QPalette::Active, QPalette::HighlightedText)
                                  : palette().color(QPalette::WindowText);
    // On the highlight a greyed date would fall under 4.5:1; it keeps the highlight's text colour.
    const QColor secondary = selected_ ? text : secondaryText(this);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(css(text)));
    date_->setStyleSheet(QStringLiteral("color: %1;").arg(css(secondary)));
    // On the highlight the pale red capsule would vanish; it turns opaque there.
    pending_->setStyleSheet(capsule(selected_ ? QColor(Qt::white) : withAlpha(red(), 0.12), pendingColour(), 2, 7));
    // Blue on the blue highlight would vanish; the eye takes the highlight's text colour there.
    setSymbolLabel(explanation_, QStringLiteral("eye.fill"), selected_ ? text : blue(), 11);
}

void GroupRow::refresh() {
    thumbnail_->setItem(shownItem(group_));
    // A single favourite is enough to show the lock.
    const bool hasProtected =
        std::any_of(group_.items.begin(), group_.items.end(), [](const PhotoItem& item) { return item.isFavorite; });
    lockBadge_->setVisible(hasProtected);

    title_->setText(QStringLiteral("Keep %1 of %2").arg(qint64(group_.keptIndices.size())).arg(group_.items.size()));

    // For an origin other than burst or video the text stays empty, and that hides the badge.
    QString badge;
    QColor badgeColour;
    if (group_.origin == GroupOrigin::burst) {
        badge = QStringLiteral("BURST");
        badgeColour = orange();
    } else if (group_.origin == GroupOrigin::video) {
        badge = QStringLiteral("VIDEO");
        badgeColour = pink();
    }
    originBadge_->setVisible(!badge.isEmpty());
    // The badge's colour follows from its text, so comparing texts is enough to skip an unneeded
    // style change. A hidden badge keeps its old text: going from BURST to no badge and back to
    // BURST sets nothing again.
    if (!badge.isEmpty() && originBadge_->text() != badge) {
        originBadge_->setText(badge);
        originBadge_->setStyleSheet(capsule(withAlpha(badgeColour, 0.15), legibleAgainst(badgeColour, paleOver(badgeColour, 0.15)), 1, 5));
    }

    // Only the first item's date is used. If the group is empty or that item has no date, the
    // label is hidden and its old text stays out of sight.
    const std::optional<QDateTime> date = group_.items.isEmpty() ? std::nullopt : group_.items.first().creationDate;
    date_->setVisible(date.has_value());
    if (date)
        date_->setText(QLocale::system().toString(date->date(), QLocale::ShortFormat));

    const qsizetype pendingCount = group_.itemsToDelete().size();
    pending_->setVisible(pendingCount > 0);
    // The colour is part of the HTML, so the mark and the number are built anew with each count.
    // At zero the label is hidden, and the text does not matter.
    pending_->setText(symbolWithTextHtml(QStringLiteral("trash"), pendingColour(), 11, QString::number(pendingCount)));

    explanation_->setVisible(group_.localExplanation.has_value());
    // Without an explanation the tooltip is emptied, so a reused row does not keep the previous
    // group's. GroupListView reads it from this label, because the row itself gets no mouse
    // events.
    explanation_->setToolTip(group_.localExplanation.value_or(QString()));
}

}  // namespace lanternfold
