#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lanternfold {

class ReviewViewModel;

// The summary after the review's removal: what happened in the wording of the mode in force,
// three figures, the failures, where to recover from, Home (Return) and, while the last
// removal's receipt is held, "Undo" or "Recover from Recently Deleted".
class DoneView : public QWidget {
    Q_OBJECT
public:
    DoneView(qint64 keptCount, qint64 deletedCount, qint64 freedBytes, ReviewViewModel& viewModel,
             QWidget* parent = nullptr);

    // The mode's wording: a pure function of "holdForReview" and the kind of source.
    struct Wording {
        QString title;
        QString subtitle;
        QString iconName;       // symbol of the first figure
        QString firstRowLabel;
        bool firstRowBlue = false;  // else red
        QString spaceLabel;
        QString recoveryNote;   // with **bold** markup
    };
    static Wording wording(bool holdForReview, bool isFolderScan);
    // "1 file couldn't be deleted", "3 files couldn't be deleted".
    static QString failureText(qint64 failedCount);

private:
    void build();
    void render();
    QWidget* statCards(const Wording& words);
    // An orange box with a warning sign and message; objects named NAMEBox and NAMEText.
    QWidget* failureBox(const QString& message, const QString& name);
    void undo();

    qint64 keptCount_;
    qint64 deletedCount_;
    qint64 freedBytes_;
    ReviewViewModel& viewModel_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace lanternfold
