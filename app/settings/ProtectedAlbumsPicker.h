#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include "engine/scan/PhotoLibraryManager.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace lanternfold {

class AlbumToggleRow;

// "Protect Albums": every album of the library, sorted by title, with a search field and a
// check box per album. A click on a row adds the album's identifier to the selected list or
// removes it; the change is announced at once (selectedChanged) and stored only by the
// settings sheet's Save. "Done" closes the picker.
class ProtectedAlbumsPicker : public QDialog {
    Q_OBJECT

public:
    explicit ProtectedAlbumsPicker(QStringList selected, QWidget* parent = nullptr);

    QStringList selected() const { return selected_; }
    bool isLoading() const { return isLoading_; }
    QList<PhotoAlbum> allAlbums() const { return allAlbums_; }
    QString searchText() const;
    void setSearchTextForTests(const QString& text);
    // allAlbums, or those whose title contains the search text (case-insensitive), in order.
    QList<PhotoAlbum> filteredAlbums() const;
    // Removes every copy of the album's identifier, or appends it when absent.
    void toggle(const PhotoAlbum& album);

Q_SIGNALS:
    void selectedChanged(const QStringList& selected);
    // The albums are listed (or access was refused and the list stays empty).
    void loadingFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadAlbums();
    // The albums, or the reason the library could not be read (shown above the empty list).
    void showAlbums(QList<PhotoAlbum> albums, const QString& error = QString());
    void applyFilter();

    QStringList selected_;
    QList<PhotoAlbum> allAlbums_;
    bool isLoading_ = true;
    bool loadStarted_ = false;
    QStackedWidget* content_;
    QLineEdit* search_;
    QLabel* loadError_;
    QVBoxLayout* rows_;
    QList<AlbumToggleRow*> rowWidgets_;
};

}  // namespace lanternfold
