#pragma once

#include <optional>
#include <set>

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUuid>

#include "engine/scan/PhotoItem.h"
#include "engine/scoring/PhotoQuality.h"
#include "review/types/GroupOrigin.h"

namespace lanternfold {

// One group under review. items, scores and qualities are aligned by index; every member of
// keptIndices is a valid index, and every item whose index is not in it is marked for deletion.
struct PhotoGroup {
    QUuid id;
    QList<PhotoItem> items;
    qsizetype proposedKeeperIndex = 0;
    QList<double> scores;
    QList<PhotoQuality> qualities;
    std::optional<QString> localExplanation;
    bool isCloseCall = false;
    std::set<qsizetype> keptIndices;
    GroupOrigin origin = GroupOrigin::timeWindow;

    // The items not kept, in item order.
    QList<PhotoItem> itemsToDelete() const;
    // The explanation of the proposed keeper while it holds: none once the user no longer
    // keeps that photo.
    std::optional<QString> standingExplanation() const;
    // Earliest creation date among the dated items; distantPast() when none has one.
    QDateTime earliestDate() const;
    // Favorites and undecodable items: no review action may mark them for deletion.
    std::set<qsizetype> protectedIndices() const;
    // Takes the items with these ids out, keeping the lists and the kept set aligned; the
    // keeper follows its item, else becomes the smallest kept index, else 0, and the
    // explanation, which was about the removed keeper, goes.
    void removeItems(const QSet<QString>& itemIDs);
};

// The date before every real one, used for items without a date.
QDateTime distantPast();

// Estimated size of an item in bytes: the known file size, else width x height x 3 / 20.
qint64 estimatedByteSize(const PhotoItem& item);

}  // namespace lanternfold

Q_DECLARE_METATYPE(lanternfold::PhotoGroup)
