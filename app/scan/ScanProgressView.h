#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QShortcut;

namespace lanternfold {

class ReviewViewModel;

// The screen of a running scan: phase, message, bar, percentage, time left and Cancel, which
// Esc triggers from anywhere in the window. It reads only the scanning state and calls only
// cancelScan; and, once the face landmark model's load is done, says why faces are measured
// without eyes or smiles in this scan when the model is missing or damaged.
class ScanProgressView : public QWidget {
    Q_OBJECT
public:
    explicit ScanProgressView(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // The time left for an estimate in seconds: "Almost done", "~42s remaining", "~2m 5s remaining".
    static QString etaText(double seconds);
    // The whole percentage of a progress (truncated toward zero).
    static qint64 percentage(double progress);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The parts of the screen, top to bottom, each added to the details' layout.
    void addHeader(QVBoxLayout* layout);
    void addBar(QVBoxLayout* layout);
    void addFigures(QVBoxLayout* layout);
    void addNotes(QVBoxLayout* layout);
    void addCancel(QVBoxLayout* layout);
    void render();
    void animateBarTo(int value);

    ReviewViewModel& viewModel_;
    QWidget* details_ = nullptr;
    QLabel* phase_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QWidget* etaItem_ = nullptr;
    QLabel* eta_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* faceModelNote_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPropertyAnimation* barAnimation_ = nullptr;
};

}  // namespace lanternfold
