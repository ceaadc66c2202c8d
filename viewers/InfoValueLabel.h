#pragma once

#include <QLabel>
#include <QString>

namespace lanternfold {

// A selectable value of the information panel: at most maxLines lines at its width, a longer
// value cut in the middle with an ellipsis. fullTextForTests() keeps the whole value.
class InfoValueLabel : public QLabel {
    Q_OBJECT

public:
    static constexpr int maxLines = 2;

    explicit InfoValueLabel(QString text, QWidget* parent = nullptr);

    const QString& fullTextForTests() const { return fullText_; }
    // The lines shown for text at width with font, joined by line breaks.
    static QString fitted(const QString& text, const QFont& font, qreal width, int maxLines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString fullText_;
};

}  // namespace lanternfold
