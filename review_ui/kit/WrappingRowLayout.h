#pragma once

#include <QLayout>
#include <QList>

namespace lanternfold {

// Lays its widgets out left to right with a fixed spacing, on one row where the width allows and
// on as many rows as it needs where it does not; each row is aligned to the leading or the
// trailing edge. Hidden widgets take no place. Its least width is that of its widest widget, so
// it never makes its parent wider than the window.
class WrappingRowLayout : public QLayout {
public:
    explicit WrappingRowLayout(int spacing, QWidget* parent = nullptr);
    ~WrappingRowLayout() override;

    // Rows flush with the trailing (right) edge instead of the leading one.
    void setTrailing(bool trailing);
    bool trailing() const { return trailing_; }
    // The width that every shown widget takes on one row.
    int oneRowWidth() const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect when apply is set; returns the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int gap_;
    bool trailing_ = false;
};

}  // namespace lanternfold
