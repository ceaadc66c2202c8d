/*
 * Answers questions about a group under review and takes items out of it. Deletion is never
 * stored: it is whatever keptIndices leaves out, so a change to the item list must renumber that
 * set and the proposed keeper along with it. removeItems() does so by building new lists and
 * swapping them in at the end.
 */
#include "review/types/PhotoGroup.h"

#include <QTimeZone>

namespace lanternfold {

QList<PhotoItem> PhotoGroup::itemsToDelete() const {
    QList<PhotoItem> result;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!keptIndices.contains(i))
            result.append(items[i]);
    return result;
}

std::optional<QString> PhotoGroup::standingExplanation() const {
    if (!keptIndices.contains(proposedKeeperIndex))
        return std::nullopt;
    return localExplanation;
}

QDateTime PhotoGroup::earliestDate() const {
    std::optional<QDateTime> earliest;
    for (const PhotoItem& item : items)
        if (item.creationDate && (!earliest || *item.creationDate < *earliest))
            earliest = item.creationDate;
    return earliest.value_or(distantPast());
}

std::set<qsizetype> PhotoGroup::protectedIndices() const {
    std::set<qsizetype> result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // An item without a quality record counts as decodable.
        const bool undecodable = i < qualities.size() && qualities[i].isUndecodable;
        if (items[i].isFavorite || undecodable)
            result.insert(i);
    }
    return result;
}

void PhotoGroup::removeItems(const QSet<QString>& itemIDs) {
    if (itemIDs.isEmpty())
        return;
    QList<PhotoItem> newItems;
    QList<double> newScores;
    QList<PhotoQuality> newQualities;
    std::set<qsizetype> newKept;
    std::optional<qsizetype> newKeeper;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (itemIDs.contains(items[i].id))
            continue;
        // The index after removal. With keeper 1 and kept {1, 3} of four items, taking out item 1
        // moves item 3 to index 2, so the kept set becomes {2} and the keeper 2.
        const qsizetype newIndex = newItems.size();
        newItems.append(items[i]);
        if (i < scores.size())
            newScores.append(scores[i]);
        if (i < qualities.size())
            newQualities.append(qualities[i]);
        if (keptIndices.contains(i))
            newKept.insert(newIndex);
        if (i == proposedKeeperIndex)
            newKeeper = newIndex;
    }
    if (newKeeper) {
        proposedKeeperIndex = *newKeeper;
    } else {
        // The set is ordered, so begin() is the smallest kept index.
        proposedKeeperIndex = newKept.empty() ? 0 : *newKept.begin();
        localExplanation.reset();
    }
    items = std::move(newItems);
    scores = std::move(newScores);
    qualities = std::move(newQualities);
    keptIndices = std::move(newKept);
}

QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

qint64 estimatedByteSize(const PhotoItem& item) {
    if (item.fileByteSize)
        return *item.fileByteSize;
    // Multiplies first, since 3 / 20 alone is 0 in integers: 4000 x 3000 gives 1,800,000 bytes.
    return item.pixelWidth * item.pixelHeight * 3 / 20;
}

}  // namespace lanternfold
