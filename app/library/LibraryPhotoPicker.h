#pragma once

#include <memory>

#include <QCache>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include "platform/library/PhotoLibrary.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace lanternfold {

// The "Select Photos" dialog: the whole photo library as a grid (whatever this application's
// own access, like a picker that runs apart from it), from which the user picks any number of
// photos, and videos too when asked. Opened as a sheet of the main window with no close
// button; reports once, through picked(), the identifiers in the order they were picked, or
// an empty list on Cancel. The library is read off the main thread; only the tiles in view
// (and a screenful around them) ask for their pictures, which a cache bounded in bytes keeps.
class LibraryPhotoPicker : public QDialog {
    Q_OBJECT
public:
    LibraryPhotoPicker(bool includeVideos, QWidget* parent = nullptr);
    ~LibraryPhotoPicker() override;

    // The identifiers picked so far, in picking order.
    const QStringList& pickedIdentifiersForTests() const { return picked_; }
    // The grid's item of an asset, or null (also until the library has been read).
    QListWidgetItem* itemForForTests(const QString& localIdentifier) const;
    bool isFilledForTests() const { return filled_; }
    // Pictures asked of the library so far, and pictures held now.
    int thumbnailRequestCountForTests() const { return requestCount_; }
    int cachedThumbnailCountForTests() const { return int(thumbnails_.count()); }
    // The most the picture cache holds, in bytes.
    static constexpr qint64 thumbnailCacheBytes = 48LL << 20;

    void done(int result) override;

Q_SIGNALS:
    void picked(const QStringList& localIdentifiers);
    // The library has been read and the grid holds its tiles.
    void filled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(const FetchResult& result);
    // Asks for the pictures of the tiles near view, cancels the requests of tiles gone from it
    // and lets the tiles far from view drop theirs.
    void loadVisibleTiles();
    void scheduleVisibleTiles();
    void requestThumbnail(const QString& assetID);
    void selectionChanged();

    std::shared_ptr<PhotoLibrary> library_;
    QListWidget* grid_ = nullptr;
    QPushButton* add_ = nullptr;
    QStringList picked_;
    QHash<QString, QListWidgetItem*> items_;
    QHash<QString, ImageRequestID> pending_;
    QCache<QString, QPixmap> thumbnails_;
    QSet<QString> shown_;  // tiles whose picture is set on their item
    QIcon placeholder_;
    int requestCount_ = 0;
    bool filled_ = false;
    bool tilesScheduled_ = false;
    bool finished_ = false;
};

}  // namespace lanternfold
