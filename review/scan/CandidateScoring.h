#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QThreadPool>

#include "engine/scan/PhotoItem.h"
#include "engine/scoring/PhotoQuality.h"
#include "platform/threads/HandedOver.h"

namespace lanternfold {

class PhotoScorer;
class ScoringAhead;

// Scores the items of a scan's candidate groups in one call of the scorer, so its bound on
// items in flight holds for the whole scan and the items of later groups start while an
// earlier group's last items are still being scored (a scan of pairs would otherwise keep
// only two in flight). Items start in group order. Each group's records arrive by a future
// of their own, finished as soon as the group's last item is scored, whichever group ends
// first; awaiting the futures in group order keeps the groups in that order.
class CandidateScoring {
public:
    // Starts scoring on pool at once, with at most maxConcurrent items in flight;
    // onItemScored is called once per scored item, on a scoring thread. An item whose id
    // has a record in scoredBefore takes that record and is not scored again, nor is one
    // that ahead (finished) was still scoring: its record is taken as soon as ahead makes it.
    // onGroupScored(group, records) is called on a scoring thread as soon as a group's last
    // item is scored, whatever an earlier group still waits for, before its future finishes.
    using GroupCallback = std::function<void(qsizetype group, const QList<PhotoQuality>& records)>;
    CandidateScoring(std::shared_ptr<const PhotoScorer> scorer, const QList<QList<PhotoItem>>& groups,
                     std::function<void()> onItemScored, std::stop_token stop, int maxConcurrent,
                     QThreadPool& pool, QHash<QString, PhotoQuality> scoredBefore = {},
                     std::shared_ptr<ScoringAhead> ahead = {}, GroupCallback onGroupScored = {});

    // One record per item of the group, in item order; after a stop request, the group's
    // future may instead hold an empty list. The records are made on the scoring thread and
    // let go of wherever the future's last holder is.
    using Records = HandedOver<QList<PhotoQuality>>;
    QFuture<Records> group(qsizetype index) const { return futures_[std::size_t(index)]; }

private:
    std::vector<QFuture<Records>> futures_;
};

}  // namespace lanternfold
