#pragma once

#include <optional>
#include <set>

#include <QList>
#include <QUuid>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lanternfold {

class GroupHeaderFit;
class WrappingRowLayout;
class PhotoCard;
class ReviewViewModel;
struct PhotoGroup;

// The detail of one group under review: title and action bar, the explanation of the
// proposed keeper, a hint line and one PhotoCard per photo, in one row when they all fit in
// the columns, else in a vertically scrolling grid. Looks its group up by id at every change
// of the controller and shows nothing once the group is no longer under review. A click on a
// card toggles its keep mark, a Ctrl-click keeps only that photo, a double-click opens it full size.
class GroupDetailView : public QWidget {
    Q_OBJECT
public:
    GroupDetailView(QUuid groupID, ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // The group shown, for the whole life of the view: another group gets a view of its own.
    QUuid groupID() const { return groupID_; }
    // The first group under review with this view's id, or none.
    const PhotoGroup* group() const;
    // One entry per photo; in the grid, empty for a card not yet built (its cell has not come
    // near the visible part of the grid).
    QList<PhotoCard*> cards() const { return cards_; }
    bool usesGridForTests() const { return grid_ != nullptr; }

    // Grid columns for n photos: n for one or two, else 2 in compact width, else min(n, 4).
    static int columnCount(int photoCount, bool compact = false);
    // Narrower than this, the detail is in compact width: two columns, the title and the action
    // bar on two rows, the short hint.
    static constexpr int compactWidth = 640;
    bool isCompactForTests() const { return compact_; }
    // "%lld similar photos — keep %lld, delete %lld".
    static QString title(const PhotoGroup& group);

    // The Delete button: asks first when every removal is to be confirmed.
    void deleteNow();

Q_SIGNALS:
    // A card's view-full-size button or a double-click on a card: open the viewer at that photo.
    void lightboxRequested(QUuid groupID, qsizetype index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addActionButtons(WrappingRowLayout* line);
    void addCallout();
    void refresh();
    void buildVisibleCards();
    void rebuild(const PhotoGroup& group);
    void updateHeader(const PhotoGroup& group);
    // Sets Set Aside's and Delete's least widths, and the title's widest, to those of the widest
    // counts of a group of photoCount photos.
    void fitLabelsToWidest(qsizetype photoCount);
    PhotoCard* makeCard(const PhotoGroup& group, qsizetype index);
    // A click on a card toggles its mark, remembering the marks before and after.
    void tapCard(qsizetype index);
    // A double-click on a card opens the viewer at it, its mark as before the double-click.
    void openFromDoubleClick(qsizetype index);

    const QUuid groupID_;
    ReviewViewModel& viewModel_;
    QVBoxLayout* root_;
    QWidget* body_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QWidget* header_;
    QLabel* title_;
    QWidget* callout_;
    QLabel* calloutText_;
    QLabel* hint_;
    QPushButton* faceToFace_;
    QPushButton* keepAll_;
    QPushButton* deleteAll_;
    QPushButton* setAside_;
    QPushButton* delete_;
    QList<PhotoCard*> cards_;
    QList<QWidget*> slots_;  // the grid's cells, one per photo
    QScrollArea* gridScroll_ = nullptr;
    GroupHeaderFit* headerFit_;
    qsizetype builtCount_ = -1;
    qsizetype widestFor_ = -1;  // the photo count the labels' widths were fitted to
    bool builtCompact_ = false;
    bool compact_ = false;
    struct LastTap {
        qsizetype index;
        std::set<qsizetype> before;
        std::set<qsizetype> after;
    };
    std::optional<LastTap> lastTap_;
};

}  // namespace lanternfold
