#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include "review/types/PhotoGroup.h"
#include "review_ui/screen/ScanSettingsSnapshot.h"

class QAbstractButton;
class QAction;
class QDialog;
class QKeyEvent;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QPushButton;
class QToolButton;

namespace lanternfold {

class FaceToFaceOverlay;
class GroupDeleteConfirmation;
class ReviewKeyMap;

class EmptyReviewView;
class GroupDetailView;
class GroupSidebar;
class ReviewBanners;
class ReviewViewModel;

// The main window's screen while the controller reviews: a toolbar, the group sidebar beside
// the detail of the selected group (or a hint, or the empty screens), and the banner cards
// at the bottom. Holds view state only; every decision goes through the controller. While
// shown, every key pressed inside it reaches handleKey first, except Return, Enter and Space on
// a button that Tab has reached: they press it. Its buttons take the focus by Tab only, so a
// click anywhere in it gives the focus back to the review itself, and so does a focused button
// that disables or hides itself.
class ReviewView : public QWidget {
    Q_OBJECT
public:
    explicit ReviewView(ReviewViewModel& viewModel, QWidget* parent = nullptr);
    ~ReviewView() override;

    // The toolbar's delete action: the confirmation sheet when every removal is to be
    // confirmed, else the one-time "Delete is immediate" alert until it has been confirmed
    // once, else the removal at once.
    void deleteTapped();
    // "Delete %lld Photos" with the number of photos marked over all groups ("Photos" also for 1).
    QString deleteButtonLabel() const;

    // The key router: true when the key was used (it then goes no further).
    bool handleKey(QKeyEvent* event);

    // Makes the settings sheet (unopened, parented to the given widget). The shell hands it down,
    // since the sheet lives above this screen; without one the settings button opens nothing.
    using SheetFactory = std::function<QDialog*(QWidget* parent)>;
    void setSettingsSheetFactory(SheetFactory factory) { settingsSheetFactory_ = std::move(factory); }
    QDialog* settingsSheetForTests() const { return settingsSheet_; }

    // openSettings records the scan settings and opens the settings sheet;
    // settingsSheetDismissed (run however the sheet closes) re-sorts the groups and flags a
    // rescan when the scan settings changed meanwhile.
    void openSettings();
    void settingsSheetDismissed();
    void openSetAside();
    void openLightbox(QUuid groupID, qsizetype index);
    void openShortcuts();

    // Home: back to the start screen with the review kept in memory.
    void goHome();
    // Warms the display images of the selected group and up to two groups on each side.
    void prefetchAroundSelection(QUuid groupID);
    // The groups (first, last) that prefetch covers for a selection, or none.
    static std::optional<std::pair<qsizetype, qsizetype>> prefetchRange(const QList<PhotoGroup>& groups, QUuid groupID);

    GroupSidebar* sidebar() const { return sidebar_; }
    GroupDetailView* detailViewForTests() const { return detail_; }
    ReviewBanners* banners() const { return banners_; }
    QToolBar* toolbar() const { return toolbar_; }
    QMessageBox* deleteInfoAlert() const { return deleteInfo_; }
    const std::optional<ScanSettingsSnapshot>& settingsSnapshot() const { return settingsSnapshot_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the focus to the review when the control that had it was disabled or hidden.
    void keepFocusOfVanishedControl(QWidget* old, QWidget* now);
    // The review's button that holds the keyboard focus (reached by Tab), if any.
    QAbstractButton* focusedButton() const;
    void buildToolbar();
    QPushButton* makeDeleteButton();
    void refreshToolbar();
    void refreshDetail();

    ReviewViewModel& viewModel_;
    QToolBar* toolbar_;
    QAction* setAsideAllAction_;
    QPushButton* deleteButton_;
    QToolButton* setAsideListButton_;
    QSplitter* split_;
    GroupSidebar* sidebar_;
    QStackedWidget* detailStack_;
    QWidget* detailHost_;
    GroupDetailView* detail_ = nullptr;
    QLabel* selectHint_;
    EmptyReviewView* empty_;
    ReviewBanners* banners_;
    QPointer<QMessageBox> deleteInfo_;
    GroupDeleteConfirmation* groupDelete_ = nullptr;
    std::unique_ptr<ReviewKeyMap> keys_;
    FaceToFaceOverlay* overlay_ = nullptr;
    QPointer<QWidget> legend_;
    QToolButton* shortcutsButton_ = nullptr;
    std::optional<ScanSettingsSnapshot> settingsSnapshot_;
    SheetFactory settingsSheetFactory_;
    QPointer<QDialog> settingsSheet_;
    const QKeyEvent* forwarding_ = nullptr;
};

}  // namespace lanternfold
