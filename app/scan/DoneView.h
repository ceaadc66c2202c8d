#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lanternfold {

class ReviewViewModel;
struct SummaryWording;

// The summary after the review's removal: what happened in the wording of the mode in force,
// three figures, the failures, where to recover from, Home (Return) and, while the last
// removal's receipt is held, "Undo" or "Recover from Recently Deleted".
class DoneView : public QWidget {
    Q_OBJECT
public:
    DoneView(qint64 keptCount, qint64 deletedCount, qint64 freedBytes, ReviewViewModel& viewModel,
             QWidget* parent = nullptr);

    // The text of the undo button this summary shows, or whose room it keeps once the undo is
    // taken, so Home stays where it was; empty while it has offered none.
    QString undoPlace() const { return undoPlace_; }
    // Keeps the room of an undo button with text, which an earlier summary of the same removal
    // showed.
    void keepUndoPlace(const QString& text);

private:
    void build();
    void render();
    QWidget* statCards(const SummaryWording& words);
    QLabel* recoveryNote(const SummaryWording& words, bool hold);
    QHBoxLayout* buttonRow();
    // An orange box with a warning sign and message; objects named NAMEBox and NAMEText.
    QWidget* failureBox(const QString& message, const QString& name);
    void undo();

    qint64 keptCount_;
    qint64 deletedCount_;
    qint64 freedBytes_;
    ReviewViewModel& viewModel_;
    QVBoxLayout* layout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QString undoPlace_;
};

}  // namespace lanternfold
