#pragma once

#include <QWidget>

class QLabel;

namespace lanternfold {

class ReviewViewModel;

// The error screen: the message of a scan or removal that ended in error, and "Try Again",
// which returns to the start screen without repeating what failed.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    ErrorView(QString message, ReviewViewModel& viewModel, QWidget* parent = nullptr);

    QString message() const { return message_; }

private:
    QString message_;
    ReviewViewModel& viewModel_;
};

}  // namespace lanternfold
