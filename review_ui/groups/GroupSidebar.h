#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace lanternfold {

class GroupListView;
class ReviewViewModel;

// The review screen's left column: "Groups (n)", the list of groups bound to the
// controller's selection and, while groups are set aside, a footer with "View" and "Restore".
// Between 220 and 320 wide, 270 when it can choose.
class GroupSidebar : public QWidget {
    Q_OBJECT
public:
    explicit GroupSidebar(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    GroupListView* list() const { return list_; }
    QSize sizeHint() const override { return {270, 400}; }

Q_SIGNALS:
    // The footer's "View": the review screen opens the set-aside sheet.
    void viewSetAsideRequested();

private:
    void refresh();

    ReviewViewModel& viewModel_;
    QLabel* header_;
    GroupListView* list_;
    QFrame* footerDivider_;
    QWidget* footer_;
    QLabel* footerCount_;
};

}  // namespace lanternfold
