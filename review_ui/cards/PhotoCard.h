#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "engine/scan/PhotoItem.h"

class QLabel;
class QAbstractButton;
class QVariantAnimation;

namespace lanternfold {

class PhotoThumbnail;

// The tile of one photo in the group detail: the picture at display quality in a frame of
// the photo's own aspect ratio; border, status badge, glow and a slight shrink tell protected,
// kept and to-be-deleted apart; the score chip (or, on a keeper, the reason it was kept),
// video and burst badges, and a view-full-size button. Clicks go back through the actions;
// the card holds no review state.
class PhotoCard : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // onModifierTap empty: a Ctrl-click runs onTap. onDoubleTap empty: no full-size button.
    PhotoCard(PhotoItem item, double score, bool isKeeper, Action onTap, Action onModifierTap = {},
              Action onDoubleTap = {}, std::optional<QString> explanation = std::nullopt, QWidget* parent = nullptr);

    // Where the card sits in its space when that is taller than the photo (default centred).
    void setVerticalAlignment(Qt::Alignment alignment);

    // New values from the caller; a change of isKeeper animates the border, badge, glow and scale.
    void setValues(PhotoItem item, double score, bool isKeeper, std::optional<QString> explanation);

    const PhotoItem& itemForTests() const { return item_; }
    double scoreForTests() const { return score_; }
    bool isKeeper() const { return isKeeper_; }
    // Width over height of the photo; 1 when either side is unknown.
    double aspectRatio() const { return aspectRatioOf(item_); }
    static double aspectRatioOf(const PhotoItem& item);
    // The card's drawn rectangle: the aspect-fitted base, shrunk while not kept.
    QRectF cardRect() const;
    PhotoThumbnail* thumbnailForTests() const { return thumbnail_; }

    // The state colours: blue for protected, green for kept, red at 0.55 for the rest.
    QColor borderColor() const;
    qreal borderWidth() const { return isKeeper_ ? 4.0 : 1.5; }
    // "Quality score 88 percent" with the keeper's reason when it shows.
    QString accessibilityValue() const;
    // What tells the photo from its copies, from what the item already knows: the file name,
    // the folder of a file, the pixel size and the file size, one a line. Empty when none is known.
    static QString detailsText(const PhotoItem& item);
    // The same facts in one sentence, as the card's accessible description reads them before the hint.
    static QString spokenDetails(const PhotoItem& item);
    static QString accessibilityHint();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, 60}; }

    // "87.3%": the score x 100 with one decimal.
    static QString percentText(double score);

Q_SIGNALS:
    // A double-click on the card (its first click has already run onTap).
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void addMediaBadges();
    void addExplanationChip();
    void refresh();
    void placeChildren();
    void layOutExplanation(int chipWidth, const QRect& cardRect);
    void placeFullSizeButton(const QRect& cardRect);
    bool showsExplanation() const;

    PhotoItem item_;
    double score_;
    bool isKeeper_;
    Action onTap_;
    Action onModifierTap_;
    Action onDoubleTap_;
    std::optional<QString> explanation_;
    qreal scale_;
    Qt::Alignment verticalAlignment_ = Qt::AlignVCenter;
    bool pressed_ = false;

    PhotoThumbnail* thumbnail_;
    QWidget* frame_;
    QLabel* statusBadge_;
    QWidget* mediaBadges_;
    QLabel* videoBadge_;
    QLabel* burstBadge_;
    QLabel* scoreChip_;
    QWidget* explanationChip_;
    QLabel* explanationScore_;
    QLabel* explanationText_;
    QAbstractButton* fullSizeButton_ = nullptr;
    QVariantAnimation* scaleAnimation_;
};

}  // namespace lanternfold
