#pragma once

#include <QDialog>
#include <QFuture>
#include <QList>

#include "engine/scan/PhotoLibraryManager.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace lanternfold {

// What an album fetch found: the albums, or why the library could not be read (then none).
struct AlbumFetch {
    QList<PhotoAlbum> albums;
    QString error;
};

// The sheet in which the user chooses one album to scan: asks for library access, loads the
// albums off the main thread, lists the smart albums in their fixed order and the user's own
// sorted by title, with a search field, covers and photo counts. Choosing a row reports the
// album and closes the sheet; "Cancel" closes it without a choice.
class AlbumPickerView : public QDialog {
    Q_OBJECT

public:
    explicit AlbumPickerView(QWidget* parent = nullptr);

    // The library's albums (smart albums first, then the user's), fetched off the main thread.
    static QFuture<AlbumFetch> fetchAlbumsOperation();
    // A stable sort by localized title, ascending; equal titles keep their fetch order.
    static QList<PhotoAlbum> sortAlbumsByTitle(QList<PhotoAlbum> albums);
    // The albums whose title contains searchText (case-insensitive), in order; all when empty.
    static QList<PhotoAlbum> filterAlbums(const QList<PhotoAlbum>& albums, const QString& searchText);
    // "1 photo", "12 photos".
    static QString photoCountText(qint64 count);

    bool isLoading() const { return isLoading_; }
    const QList<PhotoAlbum>& smartAlbums() const { return smartAlbums_; }
    const QList<PhotoAlbum>& userAlbums() const { return userAlbums_; }
    // Why the albums could not be read; empty when they were (or access was refused).
    const QString& loadErrorForTests() const { return loadError_; }

    // Reports the album, then closes the sheet.
    void select(const PhotoAlbum& album);

Q_SIGNALS:
    void albumChosen(const lanternfold::PhotoAlbum& album);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadAlbums();
    void showAlbums(const AlbumFetch& fetched);
    void render();
    void fillList();
    // Shows the rows whose titles hold the search text, and the headers of sections with any.
    void applySearch();
    QWidget* albumRow(const PhotoAlbum& album);

    QList<PhotoAlbum> smartAlbums_;
    QList<PhotoAlbum> userAlbums_;
    QString loadError_;
    bool isLoading_ = true;
    bool loadStarted_ = false;
    QStackedWidget* pages_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
};

}  // namespace lanternfold
