/*
 * Draws one photo tile marked as protected, to keep or to delete, and turns clicks on it into
 * callbacks. Values come in through the constructor or setValues(), are stored in members, and
 * refresh() turns them into texts, colours and visibility before placeChildren() positions the
 * child widgets. cardRect() is the shared geometry: placement, painting and mouse hit tests read
 * it, so a change of size, scale or alignment has to be followed by placeChildren(). Texts are set
 * and sized before placement, because positions depend on the sizes of badges and chips. A click
 * leaves the card's own state alone; a new state has to come back through setValues().
 */
#include "review_ui/cards/PhotoCard.h"

#include <cmath>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/files/ByteCountFormat.h"
#include "platform/look/Motion.h"
#include "platform/look/SymbolIcons.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold {

using namespace reviewstyle;

namespace {

// Shared by the thumbnail's clip and the frame's border; if the two differed, picture corners
// would show outside the border or fall short of it.
constexpr qreal cornerRadius = 10;
// A card fitted to 400 points wide is drawn 388 wide while it is not the keeper.
constexpr qreal unkeptScale = 0.97;

const QString scoreHelp = QStringLiteral(
    "Quality score — sharpness, exposure, and composition. Higher is better. The app usually keeps the "
    "highest-scoring photo, but may pick a sharper or better-faced shot — the keeper shows a “Why this one?” note "
    "when it does.");

// The border over the picture, drawn in the card's state colour.
class CardFrame : public QWidget {
public:
    explicit CardFrame(PhotoCard* card) : QWidget(card), card_(card) {
        // The frame covers the whole picture, so mouse events have to pass through it to what lies
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = card_->borderWidth();
        painter.setPen(QPen(card_->borderColor(), width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path is moved in by half the width: a 4.0 border
        // needs an inset of 2 on each side, or its outer half would be cut off at the widget's
        // edge.
        const QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.drawRoundedRect(r, cornerRadius, cornerRadius);
    }

private:
    // Not owned: the card is the frame's parent and deletes it.
    PhotoCard* card_;
};

// The view-full-size control: a 44-point frame that takes clicks, its circle in the top trailing
// corner, or in the bottom trailing one while the frame stands above the card's chip.
class FullSizeButton : public QAbstractButton {
public:
    explicit FullSizeButton(QWidget* parent) : QAbstractButton(parent) {
        // The size must be fixed before setCircleAtBottom() runs, since that works out the circle
        // from width() and height().
        setFixedSize(44, 44);
        setCircleAtBottom(false);
    }
    void setCircleAtBottom(bool bottom) {
        // In the 44-point frame the circle starts at x = 22, and at y = 0 or y = 22, so it always
        // touches the right edge.
        circle_ = QRect(width() - 22, bottom ? height() - 22 : 0, 22, 22);
        // The focus ring sits on the circle, not on the larger frame that takes the clicks.
        setProperty("focusRingRect", circle_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawEllipse(circle_);
        // An 11-point mark in a 22-point circle leaves 11 points to share, 5 on one side and 6 on
        // the other. For the upper circle the integer centre is (32, 10), which puts the mark at
        // (27, 5).
        const QRect mark = QRect(0, 0, 11, 11).translated(circle_.center() - QPoint(5, 5));
        symbolIcon(QStringLiteral("arrow.up.left.and.arrow.down.right"), Qt::white).paint(&painter, mark);
    }

private:
    QRect circle_;
};

constexpr int eyeWidth = 10 + iconLabelGap;  // the eye symbol and the gap after it

// The rule selects by object name, so it does not reach widgets nested in the chip. The name must
// be set on the widget before its style is built from it.
QString chipStyle(const QString& name, int radius, int vertical, int horizontal) {
    return QStringLiteral("#%1 { background: rgba(0,0,0,184); color: white; border-radius: %2px; padding: %3px %4px; }")
        .arg(name)
        .arg(radius)
        .arg(vertical)
        .arg(horizontal);
}

QString starText(double score) {
    return symbolWithTextHtml(QStringLiteral("star.fill"), yellow(), 11,
                              QStringLiteral("<b>%1</b>").arg(PhotoCard::percentText(score).toHtmlEscaped()));
}

// The text cut to at most two lines of width, the second ending in an ellipsis when cut.
QString twoLines(const QString& text, const QFont& font, int width) {
    // Only two lines are laid out. consumed tells whether text is left over, and lastStart where
    // the last line began. With 50 characters and lines of 20 each, consumed is 40 and lastStart
    // 20, so the second line is replaced by characters 20 to 49, elided to the width.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0, lastStart = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lastStart = line.textStart();
        consumed = line.textStart() + line.textLength();
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // The cut line is the rest of the text from its start, spaces kept, elided to the width.
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = QFontMetrics(font).elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Later children stack over earlier ones, so the creation order puts the border over the picture
// and the badges, chips and button over both. scale_ starts at its final value, so a new card
// appears without an animation. refresh() comes last because it touches the child widgets made
// before it.
PhotoCard::PhotoCard(PhotoItem item, double score, bool isKeeper, Action onTap, Action onModifierTap,
                     Action onDoubleTap, std::optional<QString> explanation, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      score_(score),
      isKeeper_(isKeeper),
      onTap_(std::move(onTap)),
      onModifierTap_(std::move(onModifierTap)),
      onDoubleTap_(std::move(onDoubleTap)),
      explanation_(std::move(explanation)),
      scale_(isKeeper ? 1.0 : unkeptScale) {
    setObjectName(QStringLiteral("photoCard"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // setSizePolicy() takes a copy, so the flag has to be set on the local policy first.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    thumbnail_ = new PhotoThumbnail(item_, ThumbnailContentMode::fit, true, this);
    thumbnail_->setCornerRadius(cornerRadius);
    frame_ = new CardFrame(this);

    statusBadge_ = new QLabel(this);
    statusBadge_->setObjectName(QStringLiteral("statusBadge"));
    statusBadge_->setTextFormat(Qt::RichText);
    statusBadge_->setFont(caption(true));

    addMediaBadges();

    scoreChip_ = new QLabel(this);
    scoreChip_->setObjectName(QStringLiteral("scoreChip"));
    scoreChip_->setTextFormat(Qt::RichText);
    scoreChip_->setFont(caption(true));
    scoreChip_->setStyleSheet(chipStyle(scoreChip_->objectName(), 9, 3, 6));
    scoreChip_->setToolTip(scoreHelp);

    addExplanationChip();

    // Without the action the pointer stays null, which placeChildren() checks. This action belongs
    // to the button; a double-click on the card itself emits doubleClicked() instead.
    if (onDoubleTap_) {
        fullSizeButton_ = new FullSizeButton(this);
        fullSizeButton_->setObjectName(QStringLiteral("viewFullSizeButton"));
        fullSizeButton_->setToolTip(QStringLiteral("View full size"));
        fullSizeButton_->setAccessibleName(QStringLiteral("View full size"));
        setSymbol(fullSizeButton_, QStringLiteral("arrow.up.left.and.arrow.down.right"));
        fullSizeButton_->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the review
        connect(fullSizeButton_, &QAbstractButton::clicked, this, [this] {
            if (onDoubleTap_)
                onDoubleTap_();
        });
    }

    // Each step changes scale_, which changes cardRect(), so the children are placed again to
    // shrink or grow with the card. setValues() supplies the start, end and duration.
    scaleAnimation_ = new QVariantAnimation(this);
    scaleAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scaleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toReal();
        placeChildren();
        update();
    });

    refresh();
}

// The video and burst badges, in one row over the photo.
void PhotoCard::addMediaBadges() {
    // The row has its own layout, so when the video badge is hidden the burst badge moves up to
    // the left edge. The radius of 10 is half the 20-point side, which makes each badge a circle.
    mediaBadges_ = new QWidget(this);
    auto* badgeRow = new QHBoxLayout(mediaBadges_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(4);
    const QString roundBadge = QStringLiteral("QLabel { background: rgba(0,0,0,140); color: white; border-radius: 10px; }");
    videoBadge_ = symbolLabel(QStringLiteral("play.fill"), Qt::white, 10, mediaBadges_);
    videoBadge_->setObjectName(QStringLiteral("videoBadge"));
    videoBadge_->setFixedSize(20, 20);
    videoBadge_->setStyleSheet(roundBadge);
    badgeRow->addWidget(videoBadge_);
    burstBadge_ = symbolLabel(QStringLiteral("square.stack.3d.up.fill"), Qt::white, 10, mediaBadges_);
    burstBadge_->setObjectName(QStringLiteral("burstBadge"));
    burstBadge_->setFixedSize(20, 20);
    burstBadge_->setStyleSheet(roundBadge);
    burstBadge_->setToolTip(QStringLiteral("Burst photo"));
    badgeRow->addWidget(burstBadge_);
}

// The keeper's chip: its score over the explanation.
void PhotoCard::addExplanationChip() {
    explanationChip_ = new QWidget(this);
    explanationChip_->setObjectName(QStringLiteral("explanationChip"));
    // A plain QWidget does not paint its style sheet background without this attribute.
    explanationChip_->setAttribute(Qt::WA_StyledBackground);
    explanationChip_->setStyleSheet(chipStyle(explanationChip_->objectName(), 10, 6, 8) +
                                    QStringLiteral(" QLabel { color: white; background: transparent; }"));
    // A first limit only; layOutExplanation() replaces it with the width the card leaves.
    explanationChip_->setMaximumWidth(240);
    auto* chipColumn = new QVBoxLayout(explanationChip_);
    chipColumn->setContentsMargins(8, 6, 8, 6);
    chipColumn->setSpacing(3);
    explanationScore_ = new QLabel(explanationChip_);
    explanationScore_->setTextFormat(Qt::RichText);
    explanationScore_->setFont(caption(true));
    chipColumn->addWidget(explanationScore_);
    explanationText_ = new QLabel(explanationChip_);
    explanationText_->setObjectName(QStringLiteral("explanationText"));
    explanationText_->setTextFormat(Qt::RichText);
    explanationText_->setFont(caption2(true));
    setSymbol(explanationText_, QStringLiteral("eye.fill"));
    chipColumn->addWidget(explanationText_);
}

// Adding 0.5 before floor() rounds to the nearest tenth of a percent, and the tiny extra term
// lifts products that land a hair below a half. For 0.8765 the sum reaches 877, which prints as
// 87.7%.
QString PhotoCard::percentText(double score) {
    // Rounded as the decimal reads (0.8765 shows 87.7%), not as its nearest binary value (87.6499...).
    const double tenths = std::floor(score * 1000.0 + 0.5 + 1e-9);
    return QString::asprintf("%.1f%%", tenths / 10.0);
}

// Falls back to 1.0 unless both sides are at least 1, so the result is always positive and
// heightForWidth() can divide by it.
double PhotoCard::aspectRatioOf(const PhotoItem& item) {
    if (item.pixelWidth >= 1 && item.pixelHeight >= 1)
        return double(item.pixelWidth) / double(item.pixelHeight);
    return 1.0;
}

// A 4000 by 3000 photo at width 240 gives 180. The lower bound of 1 matters for extremely wide
// pictures, whose height would round to 0.
int PhotoCard::heightForWidth(int width) const { return qMax(1, qRound(width / aspectRatio())); }

QSize PhotoCard::sizeHint() const { return {240, heightForWidth(240)}; }

void PhotoCard::setVerticalAlignment(Qt::Alignment alignment) {
    verticalAlignment_ = alignment;
    placeChildren();
    update();
}

// In a 400 by 400 widget a 4:3 photo has a base of 400 by 300, and at scale 0.97 a card of 388 by
// 291 with its top at 54.5. With AlignTop the centre moves to y = 150 and the top to 4.5: the
// unscaled height is used, so the card shrinks about a fixed centre. Any alignment without
// AlignTop is centred.
QRectF PhotoCard::cardRect() const {
    const QSizeF base = QSizeF(aspectRatio(), 1.0).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QSizeF scaled = base * scale_;
    QPointF centre = QRectF(rect()).center();
    if (verticalAlignment_ & Qt::AlignTop)
        centre.setY(base.height() / 2);
    return {centre - QPointF(scaled.width() / 2, scaled.height() / 2), scaled};
}

// Protection is tested before the keeper state, in the same order as in refresh(), so border and
// badge agree. borderWidth() looks at isKeeper_ alone: a protected photo that is not the keeper
// gets a thin blue border.
QColor PhotoCard::borderColor() const {
    if (item_.isFavorite)
        return blue();
    if (isKeeper_)
        return green();
    QColor colour = red();
    colour.setAlphaF(0.55f);
    return colour;
}

// True only when there is a non-empty text, so callers may dereference explanation_ after it.
bool PhotoCard::showsExplanation() const { return isKeeper_ && explanation_ && !explanation_->isEmpty(); }

// Rounded to whole percents, unlike the chip: 0.876 is read as 88 percent while the chip shows
// 87.6%.
QString PhotoCard::accessibilityValue() const {
    QString value = QStringLiteral("Quality score ") + QString::asprintf("%.0f", score_ * 100.0) +
                    QStringLiteral(" percent");
    if (showsExplanation())
        value += QStringLiteral(". Why this one? ") + *explanation_;
    return value;
}

QString PhotoCard::accessibilityHint() { return QStringLiteral("Click to keep or unkeep this photo"); }

namespace {

// The name, the folder, the pixel size and the file size of an item, as far as it knows them.
struct ItemDetails {
    QString name;
    std::optional<QString> folder;
    std::optional<QSize> pixels;
    std::optional<QString> bytes;

    // Both sides must be at least 1, the same test as in aspectRatioOf(), so a half-known size is
    // left out rather than shown with a zero.
    explicit ItemDetails(const PhotoItem& item)
        : name(item.displayFileName()), folder(item.displayFolder()) {
        if (item.pixelWidth >= 1 && item.pixelHeight >= 1)
            pixels = QSize(int(item.pixelWidth), int(item.pixelHeight));
        if (const auto size = item.knownByteSize())
            bytes = formatFileByteCount(*size);
    }
    // The folder is used only beside a name; a folder alone gives an empty text.
    QString located() const { return folder && !name.isEmpty() ? name + QStringLiteral(" in ") + *folder : name; }
};

}  // namespace

// Unknown facts leave no blank line or stray separator, because only known parts enter the lists
// that are joined. The two sizes share the last line.
QString PhotoCard::detailsText(const PhotoItem& item) {
    const ItemDetails details(item);
    QStringList lines;
    if (!details.name.isEmpty())
        lines.append(details.name);
    if (details.folder && !details.name.isEmpty())
        lines.append(QStringLiteral("in ") + *details.folder);
    QStringList sizes;
    if (details.pixels)
        sizes.append(QStringLiteral("%1 × %2 pixels").arg(details.pixels->width()).arg(details.pixels->height()));
    if (details.bytes)
        sizes.append(*details.bytes);
    if (!sizes.isEmpty())
        lines.append(sizes.join(QStringLiteral("  •  ")));
    return lines.join(QLatin1Char('\n'));
}

// With a name, a folder and a pixel size this reads like "a.jpg in Trips, 4000 by 3000 pixels". An
// empty result makes refresh() use the click hint alone.
QString PhotoCard::spokenDetails(const PhotoItem& item) {
    const ItemDetails details(item);
    QStringList parts;
    if (!details.name.isEmpty())
        parts.append(details.located());
    if (details.pixels)
        parts.append(QStringLiteral("%1 by %2 pixels").arg(details.pixels->width()).arg(details.pixels->height()));
    if (details.bytes)
        parts.append(*details.bytes);
    return parts.join(QStringLiteral(", "));
}

void PhotoCard::setValues(PhotoItem item, double score, bool isKeeper, std::optional<QString> explanation) {
    // Compared before isKeeper_ is overwritten; afterwards the change could no longer be seen.
    const bool keeperChanged = isKeeper != isKeeper_;
    item_ = std::move(item);
    score_ = score;
    isKeeper_ = isKeeper;
    explanation_ = std::move(explanation);
    // For an item with the same id the thumbnail keeps its picture; another id clears it and, if
    // the tile is visible, starts a new load.
    thumbnail_->setItem(item_);
    if (keeperChanged) {
        scaleAnimation_->stop();
        const qreal target = isKeeper_ ? 1.0 : unkeptScale;
        const int duration = motionMs(150);
        if (duration <= 0) {
            scale_ = target;
        } else {
            // Starts from the present scale, so a state that flips back in mid-animation continues
            // from there instead of jumping.
            scaleAnimation_->setStartValue(scale_);
            scaleAnimation_->setEndValue(target);
            scaleAnimation_->setDuration(duration);
            scaleAnimation_->start();
        }
    }
    // Needed in both cases: it places the children at once when no animation runs, and otherwise
    // shows the new texts and colours while the scale is still moving.
    refresh();
}

void PhotoCard::refresh() {
    QString status, symbol, label;
    QColor colour;
    if (item_.isFavorite) {
        status = QStringLiteral("Protected"), symbol = QStringLiteral("lock.fill"), colour = legibleAgainst(blue());
        label = QStringLiteral("Protected photo");
    } else if (isKeeper_) {
        status = QStringLiteral("KEEP"), symbol = QStringLiteral("checkmark.circle.fill"), colour = legibleAgainst(green());
        label = QStringLiteral("Photo to keep");
    } else {
        status = QStringLiteral("DELETE"), symbol = QStringLiteral("trash.fill"), colour = legibleAgainst(red());
        label = QStringLiteral("Photo to delete");
    }
    statusBadge_->setText(symbolWithTextHtml(symbol, Qt::white, 12, status));
    statusBadge_->setProperty("statusText", status);
    setSymbol(statusBadge_, symbol);
    // Style sheets are costly to apply; only a change of state sets one.
    if (statusBadge_->property("statusColour").value<QColor>() != colour) {
        statusBadge_->setProperty("statusColour", colour);
        statusBadge_->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: white; border-radius: 10px; padding: 4px 8px; }").arg(css(colour)));
    }
    // No layout manages the badge, so it has to be sized here, before placeChildren() uses its
    // width to align it to the right.
    statusBadge_->adjustSize();
    setAccessibleName(label);
    // Set only when they change: each change is announced to assistive tools.
    if (const QString tip = detailsText(item_); toolTip() != tip)
        setToolTip(tip);
    const QString spoken = spokenDetails(item_);
    if (const QString description = spoken.isEmpty() ? accessibilityHint() : spoken + QStringLiteral(". ") + accessibilityHint();
        accessibleDescription() != description)
        setAccessibleDescription(description);

    videoBadge_->setVisible(item_.mediaKind == PhotoItem::MediaKind::video);
    burstBadge_->setVisible(item_.burstIdentifier.has_value());
    // isVisibleTo() asks whether a badge would show if the row did. isVisible() would be false for
    // both while the card is not yet on screen, as in the constructor, and the row would be
    // hidden.
    mediaBadges_->setVisible(videoBadge_->isVisibleTo(mediaBadges_) || burstBadge_->isVisibleTo(mediaBadges_));
    mediaBadges_->adjustSize();

    const bool explain = showsExplanation();
    scoreChip_->setVisible(!explain);
    explanationChip_->setVisible(explain);
    scoreChip_->setText(starText(score_));
    scoreChip_->adjustSize();
    if (explain) {
        explanationScore_->setText(starText(score_));
        explanationText_->setProperty("explanation", *explanation_);
        explanationChip_->setToolTip(QStringLiteral("Why this one? ") + *explanation_);
        // Clears the remembered wrap width. An invalid value reads as 0, which no chip width of 60
        // or more can equal, so the placement below wraps the new text even at an unchanged width.
        explanationChip_->setProperty("linesWidth", QVariant());
    }
    setProperty("accessibilityValue", accessibilityValue());
    placeChildren();
    // The frame asks the card for colour and width when it paints, so a change of state shows only
    // after a repaint.
    frame_->update();
    update();
}

void PhotoCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void PhotoCard::placeChildren() {
    // Rounds outwards to whole pixels, so no part of the drawn card is cut: a top of 54.5 becomes
    // 54 and a lower edge of 345.5 becomes 346.
    const QRect r = cardRect().toAlignedRect();
    thumbnail_->setGeometry(r);
    frame_->setGeometry(r);
    // QRect::right() is the last pixel inside, hence the + 1. With right() at 393 and a badge 80
    // wide, x is 306 and the badge ends at 385, leaving 8 pixels free.
    statusBadge_->move(r.right() - 8 - statusBadge_->width() + 1, r.top() + 8);
    mediaBadges_->move(r.left() + 8, r.top() + 8);
    scoreChip_->move(r.left() + 8, r.bottom() - 8 - scoreChip_->height() + 1);
    // The chip stays inside the card's border, however narrow the card.
    layOutExplanation(qMax(60, qMin(240, r.width() - 16)), r);
    // Comes last because it reads the geometry just given to the badge and the chip.
    if (fullSizeButton_)
        placeFullSizeButton(r);
}

// Wrapping is redone only when the width differs from the one remembered in linesWidth, since this
// runs on every resize and animation step. The move at the end is always done, because the card's
// rectangle may have shifted at the same width.
void PhotoCard::layOutExplanation(int chipWidth, const QRect& r) {
    // The eye stands before the first line and the text wraps in the width left beside it.
    if (explanation_ && explanationChip_->property("linesWidth").toInt() != chipWidth) {
        explanationChip_->setProperty("linesWidth", chipWidth);
        explanationChip_->setMaximumWidth(chipWidth);
        // 16 is the chip's left and right margin of 8 each. A chip of 240 leaves 224 for the eye,
        // its gap and the text.
        const QString lines = twoLines(*explanation_, explanationText_->font(), chipWidth - 16 - eyeWidth);
        // Escaping comes before the line breaks are turned into tags; the other way round the tags
        // would be escaped and shown as text.
        explanationText_->setText(symbolWithTextHtml(QStringLiteral("eye.fill"), Qt::white, 10,
                                                     lines.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        explanationChip_->adjustSize();
    }
    explanationChip_->move(r.left() + 8, r.bottom() - 8 - explanationChip_->height() + 1);
}

void PhotoCard::placeFullSizeButton(const QRect& r) {
    // In the bottom trailing corner, unless the chip there reaches under it: then just above the
    // chip, its circle at the frame's foot, where that leaves it clear of the status badge; else
    // the chip narrows to end before the button. Neither covers the other.
    auto* button = static_cast<FullSizeButton*>(fullSizeButton_);
    // For a card 240 wide starting at x = 0, right() is 239 and the button starts at 188.
    const int left = r.right() - 8 - 44 + 1;
    // Picks the chip that is shown; the hidden one keeps a geometry too, which must not count. As
    // a lambda it gives the current geometry after the chip has been narrowed.
    const auto chip = [this]() -> const QWidget* {
        return showsExplanation() ? explanationChip_ : static_cast<QWidget*>(scoreChip_);
    };
    bool clear = chip()->geometry().right() < left;
    // Leaves 4 pixels between button and chip: a chip top of 112 gives 64, so the frame ends at
    // 107.
    const int liftedTop = chip()->geometry().top() - 4 - 44;
    // Only the circle has to clear the badge, not the whole frame. Lifted to 64, the circle at the
    // foot starts at 86, which fits under a badge ending at 31.
    const bool liftFits = liftedTop + 44 - 22 > statusBadge_->geometry().bottom() + 2;
    if (!clear && !liftFits && showsExplanation()) {
        // With the button at 188 and the card at x = 0 the chip gets 176 pixels, from 8 to 183,
        // and 4 stay free before the button. The text wraps again at that width.
        layOutExplanation(qMax(60, qMin(240, left - 4 - r.left() - 8)), r);
        clear = chip()->geometry().right() < left;
    }
    const bool lifted = !clear && liftFits;
    const int top = lifted ? liftedTop : r.bottom() - 8 - 44 + 1;
    // On a card too low for the circle at the frame's top, below the badge, it sits at the foot.
    const bool underBadge = top <= statusBadge_->geometry().bottom() + 2;
    button->setCircleAtBottom(lifted || underBadge);
    button->move(left, top);
}

// The picture and the border are child widgets and paint after this, so what is drawn here lies
// beneath them.
void PhotoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = cardRect();
    if (isKeeper_) {
        // A soft green glow of about 8 points around the card, as far as the room around it
        // allows: a glow cut off at the widget's edge would leave green corners.
        const QRectF room = QRectF(rect());
        const int reach = int(qMin(qMin(r.left() - room.left(), room.right() - r.right()),
                                   qMin(r.top() - room.top(), room.bottom() - r.bottom())));
        for (int i = qMin(8, reach); i >= 1; --i) {
            QColor glow = green();
            glow.setAlphaF(0.3f * float(9 - i) / 36.0f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawRoundedRect(r.adjusted(-i, -i, i, i), cornerRadius + i, cornerRadius + i);
        }
    }
}

void PhotoCard::mousePressEvent(QMouseEvent* event) {
    // The widget can be larger than the drawn card, so a press in the empty space around the photo
    // does not begin a click.
    pressed_ = event->button() == Qt::LeftButton && cardRect().contains(event->position());
    event->accept();
}

void PhotoCard::mouseReleaseEvent(QMouseEvent* event) {
    // Press and release must both fall on the card, so dragging off it before letting go cancels
    // the click. pressed_ is cleared before an action runs, whatever the outcome.
    const bool click = pressed_ && event->button() == Qt::LeftButton && cardRect().contains(event->position());
    pressed_ = false;
    if (!click)
        return;
    // Ctrl stands in for the Command key of the other platform.
    if (event->modifiers() & Qt::ControlModifier) {
        if (onModifierTap_)
            onModifierTap_();
        else if (onTap_)
            onTap_();
    } else if (onTap_) {
        onTap_();
    }
}

// Qt sends press, release, double-click and release. The first release has already run the tap
// action; the last one finds pressed_ false and stops there.
void PhotoCard::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click is no click of its own: its release toggles nothing.
    pressed_ = false;
    event->accept();
    if (event->button() == Qt::LeftButton && cardRect().contains(event->position()))
        Q_EMIT doubleClicked();
}

}  // namespace lanternfold
