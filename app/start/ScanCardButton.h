#pragma once

#include <QPushButton>

class QLabel;

namespace lanternfold {

// A button of the start screen labelled by a symbol, a title and a caption below it, all of one
// width so that the cards line up.
class ScanCardButton : public QPushButton {
    Q_OBJECT
public:
    ScanCardButton(const QString& symbolName, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString titleForTests() const;
    QString subtitle() const;
    QSize sizeHint() const override;
    // The filled look of the screen's main action, in tint, with white texts.
    void setProminent(const QColor& tint);

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

}  // namespace lanternfold
