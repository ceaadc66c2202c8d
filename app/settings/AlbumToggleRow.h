#pragma once

#include <QPushButton>

#include "engine/scan/PhotoLibraryManager.h"

class QLabel;

namespace lanternfold {

// One row of the protected-albums picker: a check box symbol, the album's title and its
// "%lld photos" count; the whole row is one flat button.
class AlbumToggleRow : public QPushButton {
    Q_OBJECT

public:
    AlbumToggleRow(PhotoAlbum album, bool checked, QWidget* parent = nullptr);

    const PhotoAlbum& album() const { return album_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QString countText() const;

    QSize sizeHint() const override;

private:
    PhotoAlbum album_;
    bool selected_ = false;
    QLabel* check_;
    QLabel* count_;
};

}  // namespace lanternfold
