#pragma once

#include <memory>

#include <QDialog>

class QButtonGroup;
class QLabel;
class QListWidget;
class QRadioButton;

namespace lanternfold {

class PhotoLibrary;

// The "Photo Library Access" window: this application's access to the photo library ("All
// Photos", "Limited Access" with the photos shared, or "None"), applied as it is changed.
// A restricted access is shown but cannot be changed here.
class LibraryAccessWindow : public QDialog {
    Q_OBJECT
public:
    explicit LibraryAccessWindow(QWidget* parent = nullptr);

Q_SIGNALS:
    // The access or the shared photos changed.
    void accessChanged();

private:
    void chooseStatus(int status);
    void fillSharedPhotos();
    void shareChanged();

    std::shared_ptr<PhotoLibrary> library_;      // the library the application uses
    std::shared_ptr<PhotoLibrary> allPhotos_;    // the same folder seen whole, to list photos to share
    QButtonGroup* choices_ = nullptr;
    QListWidget* sharedPhotos_ = nullptr;
    QLabel* sharedHint_ = nullptr;
    bool filling_ = false;
};

}  // namespace lanternfold
