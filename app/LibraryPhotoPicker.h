#pragma once

#include <memory>

#include <QDialog>
#include <QHash>
#include <QStringList>

#include "platform/PhotoLibrary.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace lanternfold {

// The "Select Photos" dialog: the whole photo library as a grid (whatever this application's
// own access, like a picker that runs apart from it), from which the user picks any number of
// photos, and videos too when asked. Opened as a sheet of the main window with no close
// button; reports once, through picked(), the identifiers in the order they were picked, or
// an empty list on Cancel.
class LibraryPhotoPicker : public QDialog {
    Q_OBJECT
public:
    LibraryPhotoPicker(bool includeVideos, QWidget* parent = nullptr);
    ~LibraryPhotoPicker() override;

    // The identifiers picked so far, in picking order.
    const QStringList& pickedIdentifiers() const { return picked_; }
    // The grid's item of an asset, or null.
    QListWidgetItem* itemFor(const QString& localIdentifier) const;

    void done(int result) override;

Q_SIGNALS:
    void picked(const QStringList& localIdentifiers);

private:
    void fill(bool includeVideos);
    void requestThumbnail(const QString& assetID);
    void selectionChanged();

    std::shared_ptr<PhotoLibrary> library_;
    QListWidget* grid_ = nullptr;
    QPushButton* add_ = nullptr;
    QStringList picked_;
    QHash<QString, QListWidgetItem*> items_;
    QList<ImageRequestID> requests_;
    bool finished_ = false;
};

}  // namespace lanternfold
