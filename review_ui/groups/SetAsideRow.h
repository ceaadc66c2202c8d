#pragma once

#include <functional>

#include <QWidget>

#include "review/types/PhotoGroup.h"

class QLabel;
class QPushButton;

namespace lanternfold {

class PhotoThumbnail;

// One set-aside group in the set-aside sheet: a 56-pixel thumbnail of its first kept photo,
// its counts and a Bring Back button.
class SetAsideRow : public QWidget {
    Q_OBJECT

public:
    SetAsideRow(PhotoGroup group, std::function<void()> onBringBack, QWidget* parent = nullptr);

    const PhotoGroup& groupForTests() const { return group_; }

    // The photo shown: the smallest kept index, else the proposed keeper; -1 for a group
    // without items (an index outside the items falls back to the first).
    static qsizetype thumbnailIndex(const PhotoGroup& group);
    static QString titleText(const PhotoGroup& group);
    static QString countsText(const PhotoGroup& group);

private:
    PhotoGroup group_;
    std::function<void()> onBringBack_;
};

}  // namespace lanternfold
