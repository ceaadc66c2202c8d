#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lanternfold {

class ReviewViewModel;

// The detail column once no group is left under review: "No duplicate groups found!" while
// nothing is set aside, else "All groups reviewed" (with the count still to delete, or
// "Done" and "Scan Again" when nothing is marked). Home and Done end the review; Scan Again
// repeats the last scan.
class EmptyReviewView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyReviewView(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // True while the all-reviewed screen is shown (some group is set aside).
    bool showsAllReviewed() const;

private:
    void refresh();

    ReviewViewModel& viewModel_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* message_;
    QWidget* buttons_;
    QPushButton* primary_;
    QPushButton* secondary_;
};

}  // namespace lanternfold
