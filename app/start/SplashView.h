#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "platform/library/PhotoLibrary.h"

class QGridLayout;
class QToolButton;
class QVBoxLayout;

namespace lanternfold {

class AlbumPickerView;
class LibraryAccessWindow;
class LibraryPhotoPicker;
class ReviewViewModel;
struct PhotoAlbum;

// The start screen: "Resume Review" while a review is in memory, the four scan sources with
// their permission flows (the privacy preamble while access is undetermined, "Start a new
// scan?" before replacing a review), the banners of refused and limited access, and the
// settings button. It starts scans only through the controller.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    AuthorizationStatus photoAuthStatus() const { return photoAuthStatus_; }

    // Card actions and what they park or run.
    void resumeReview();
    void libraryCardAction();
    void albumCardAction();
    void photosCardAction();
    void folderCardAction();
    void openPhotosPrivacySettings();
    // The settings button's action: opens the settings sheet over the screen.
    void openSettings();
    void handlePickedPhotos(const QStringList& identifiers);
    void handleFolderImport(const QList<QUrl>& urls);
    void refreshAuthStatus();

    // "Continue your 4 groups".
    static QString resumeSubtitle(qsizetype groupCount);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void focusFirstStop();
    void build();
    void renderBanner();
    void fitToHeight();
    // Lays the scan cards out in rows of columns.
    void arrangeCards(int columns);
    QWidget* resumeCard();
    QWidget* banner(bool accessOff);
    void runCard(std::function<void()> continuation);
    void beginLibraryScan();
    void beginAlbumChoice();
    void beginPhotoSelection();
    void requestPhotoAccess();
    void showAlbumPicker();
    void showFolderPicker();
    void showPhotoPicker();
    void presentPhotoPicker();
    void runPendingNewScanAction();
    void runPendingLibraryAction();
    void showPhotoAccessDenied();
    void showPermissionPreamble();
    void showClearSessionWarning();
    static AuthorizationStatus currentStatus();

    ReviewViewModel& viewModel_;
    AuthorizationStatus photoAuthStatus_ = AuthorizationStatus::notDetermined;
    std::function<void()> pendingNewScanAction_;
    std::function<void()> pendingLibraryAction_;
    bool photoPickerRequested_ = false;
    QPointer<LibraryPhotoPicker> photoPicker_;
    QPointer<AlbumPickerView> albumPicker_;
    QPointer<LibraryAccessWindow> accessWindow_;
    QPointer<QWidget> settingsSheet_;
    static constexpr int fullSpacing = 28;
    static constexpr int leastSpacing = 12;
    static constexpr int topSpace = 24;  // above the symbol and below the cards
    QVBoxLayout* contentLayout_ = nullptr;
    QGridLayout* choices_ = nullptr;
    QList<QWidget*> cards_;  // the four scan cards, in reading order
    int columns_ = 1;
    static constexpr int cardSpacing = 12;
    QToolButton* settingsButton_ = nullptr;
    QVBoxLayout* bannerSlot_ = nullptr;
    QWidget* banner_ = nullptr;
};

}  // namespace lanternfold
