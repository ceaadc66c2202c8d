/*
 * Builds the row for one group that was set aside: a picture, two lines of text and a button to
 * bring it back. Everything is fixed in the constructor from the row's own copy of the group, so a
 * changed group needs a new row. The static helpers work out the picture and texts from a group
 * alone. The button only calls the function handed in and leaves the row itself as it is.
 */
#include "review_ui/groups/SetAsideRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/look/SymbolIcons.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/kit/ReviewStyle.h"
#include "review_ui/kit/SheetStyle.h"

namespace lanternfold {

SetAsideRow::SetAsideRow(PhotoGroup group, std::function<void()> onBringBack, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), onBringBack_(std::move(onBringBack)) {
    setObjectName(QStringLiteral("setAsideRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);

    // Reads the member, as the constructor's argument has already been moved from.
    const qsizetype shown = thumbnailIndex(group_);
    if (shown >= 0) {
        auto* thumbnail = new PhotoThumbnail(group_.items[shown], ThumbnailContentMode::fill, false, this);
        thumbnail->setObjectName(QStringLiteral("thumbnail"));
        thumbnail->setFixedSize(56, 56);
        thumbnail->setCornerRadius(8);
        layout->addWidget(thumbnail);
    } else {
        // An empty group has no picture, so a gap as wide as the thumbnail is left in its place.
        layout->addSpacing(56);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(titleText(group_), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(reviewstyle::subheadline(true));
    auto* counts = new QLabel(countsText(group_), this);
    counts->setObjectName(QStringLiteral("counts"));
    counts->setFont(reviewstyle::caption());
    sheetstyle::setSecondaryText(counts);
    texts->addStretch(1);  // the two lines stay together, centred beside the thumbnail
    texts->addWidget(title);
    texts->addWidget(counts);
    texts->addStretch(1);
    layout->addLayout(texts);
    layout->addStretch(1);

    auto* bringBack = new QPushButton(symbolIcon(QStringLiteral("arrow.uturn.backward")), QStringLiteral("Bring Back"), this);
    bringBack->setObjectName(QStringLiteral("bringBackButton"));
    setSymbol(bringBack, QStringLiteral("arrow.uturn.backward"));
    bringBack->setToolTip(QStringLiteral("Move this group back into the review list"));
    bringBack->setAccessibleName(QStringLiteral("Bring back this group of %1").arg(group_.items.size()));
    bringBack->setFont(reviewstyle::callout());
    // Inside a dialog a push button is auto-default, and Enter could trigger it; this turns that
    // off.
    bringBack->setAutoDefault(false);
    connect(bringBack, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so this test makes the callback optional.
        if (onBringBack_)
            onBringBack_();
    });
    layout->addWidget(bringBack);
}

qsizetype SetAsideRow::thumbnailIndex(const PhotoGroup& group) {
    if (group.items.isEmpty())
        return -1;
    const qsizetype index = group.keptIndices.empty() ? group.proposedKeeperIndex : *group.keptIndices.begin();
    // An index outside the list falls back to the first photo: with 3 items, nothing kept and a
    // proposed keeper of 5, the result is 0. So -1 comes back only for an empty group, which the
    // constructor relies on before indexing.
    return index >= 0 && index < group.items.size() ? index : 0;
}

QString SetAsideRow::titleText(const PhotoGroup& group) {
    return QStringLiteral("Group of %1").arg(group.items.size());
}

QString SetAsideRow::countsText(const PhotoGroup& group) {
    // The second number is the size of the group's own deletion list, not the total less the kept
    // photos.
    return QStringLiteral("Keeping %1, deleting %2").arg(group.keptIndices.size()).arg(group.itemsToDelete().size());
}

}  // namespace lanternfold
