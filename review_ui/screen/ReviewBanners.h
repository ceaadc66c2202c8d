#pragma once

#include <utility>

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lanternfold {

class BannerSlot;
class ReviewViewModel;

// The review's news as cards at the bottom of the window, top to bottom: settings changed
// (while a rescan is pending), the transient notice, and the undo offer (while the undo
// window is open). Cards hold no timers; they come and go with the controller's state,
// sliding in from the bottom edge with a fade.
class ReviewBanners : public QWidget {
    Q_OBJECT
public:
    explicit ReviewBanners(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // Object names of the cards shown, top to bottom ("rescanBanner", "noticeBanner", "undoBanner").
    QStringList shownBannersForTests() const;
    // Title and subtitle of the undo card, by whether the removal's files can be put back, else
    // for the photoCount library photos its button recovers.
    static std::pair<QString, QString> undoBannerTexts(bool canRestoreTrashedFiles, qsizetype photoCount);
    static QString undoButtonTitle(bool canRestoreTrashedFiles);

    // Places the stack centred above the bottom edge of its parent, at most 540 wide.
    void placeInParent();

private:
    void refresh();

    ReviewViewModel& viewModel_;
    BannerSlot* rescan_;
    BannerSlot* notice_;
    BannerSlot* undo_;
    QLabel* noticeSymbol_;
    QLabel* noticeText_;
    QLabel* undoTitle_;
    QLabel* undoSubtitle_;
    QPushButton* undoButton_;
};

}  // namespace lanternfold
