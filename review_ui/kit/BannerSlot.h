#pragma once

#include <QWidget>

class QFrame;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVariantAnimation;

namespace lanternfold {

// One banner card of the review and its entrance: the card (translucent, rounded 14, thin
// outline, soft shadow) slides in from below with a fade when it becomes present and out
// again when it stops being present. Durations pass through motionMs.
class BannerSlot : public QWidget {
    Q_OBJECT
public:
    // spacing: between the items of the card's content row.
    BannerSlot(const QString& name, int spacing, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return row_; }
    QFrame* card() const { return card_; }

    void setPresent(bool present);
    bool isPresent() const { return present_; }

    QSize sizeHint() const override;
    // The card's wrapped height at the width it will get, so a short text takes one line.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The entrance or exit has ended (at once without motion).
    void settled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyProgress(qreal progress);

    QFrame* card_;
    QHBoxLayout* row_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* animation_;
    bool present_ = false;
    qreal progress_ = 0;
};

}  // namespace lanternfold
