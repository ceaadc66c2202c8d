#pragma once

#include <QWidget>

namespace lanternfold {

// One dot per photo, the current one larger and opaque; a click on a dot reports its index.
class PageDots : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 6;
    static constexpr int currentDiameter = 8;
    static constexpr int otherDiameter = 6;

    explicit PageDots(qsizetype count, QWidget* parent = nullptr);

    void setCurrentIndex(qsizetype index);
    qsizetype currentIndex() const { return current_; }
    qsizetype countForTests() const { return count_; }
    // The centre of the dot at index, in this widget.
    QPointF dotCentre(qsizetype index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void dotClicked(qsizetype index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    qsizetype count_;
    qsizetype current_ = 0;
};

}  // namespace lanternfold
