#pragma once

#include <utility>

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;

namespace lanternfold {

class ReviewViewModel;

// The window-modal sheet that asks before every marked photo is removed, staged in the review
// album or left in place. Its texts follow the mode of the moment and are rebuilt whenever the
// controller's groups change. Confirming closes it and starts deleteMarked; Cancel and Esc
// only close it. Closing by any path sets the controller's showConfirmDelete to false.
class ConfirmDeleteSheet : public QDialog {
    Q_OBJECT

public:
    enum class Mode {
        deleteItems,  // to Recently Deleted or the Trash
        album,        // library photos staged in the review album
        leave,        // folder files left in place
    };

    explicit ConfirmDeleteSheet(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // The mode for the setting holdForReview and the kind of source under review.
    static Mode mode(bool holdForReview, bool folderUnderReview);
    // The mode now: holdForReview as the settings store reads it, and the controller's source.
    Mode currentMode() const;

    static QString symbolName(Mode mode);
    static QColor tint(Mode mode);
    static QString title(Mode mode);
    static QString confirmButtonTitle(Mode mode, qint64 count);
    // With **bold** markup.
    static QString explanationText(Mode mode);
    // The three (label, value) lines of the summary box.
    QList<std::pair<QString, QString>> summaryRows() const;
    QString confirmButtonTitle() const;
    QString explanationText() const;

    // Closes the sheet, then starts the removal of every marked photo.
    void confirm();

    // Opens a sheet over parent each time the controller's showConfirmDelete turns true.
    static void presentWhenRequested(ReviewViewModel& viewModel, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ReviewViewModel& viewModel_;
    QLabel* icon_;
    QLabel* title_;
    QList<std::pair<QLabel*, QLabel*>> rows_;
    QLabel* explanation_;
    QPushButton* cancelButton_;
    QPushButton* confirmButton_;
};

// "**x**" shown as bold x; the rest as plain text.
QString boldMarkupToHtml(const QString& text);

}  // namespace lanternfold
