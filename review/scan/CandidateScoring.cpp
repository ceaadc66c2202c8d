/*
 * Sorts the items of the groups by where their records come from: already made, still being made
 * by the scorer ahead, or yet to be scored. One pool job then feeds all three kinds through the
 * same record step, which fills the item's place in its group and finishes the group's promise
 * with the last one. The constructor prepares everything before that job starts, so it needs no
 * lock. After a stop, unfinished groups end with empty lists.
 */
#include "review/scan/CandidateScoring.h"

#include <mutex>
#include <thread>
#include <utility>

#include <QMultiHash>
#include <QPromise>

#include "engine/scoring/PhotoScorer.h"
#include "platform/threads/HandedOver.h"
#include "review/scan/ScoringAhead.h"

namespace lanternfold {

namespace {

// What the scoring threads fill in, under their lock.
struct GroupRecords {
    QPromise<CandidateScoring::Records> promise;
    QList<PhotoQuality> qualities;
    // Places still without a record; the record that brings this to 0 delivers the group.
    qsizetype left = 0;
    bool delivered = false;

    // Must run once per group, as a promise finishes once; the flag lets the final sweep in run
    // skip the groups already done.
    void deliver(QList<PhotoQuality> result) {
        delivered = true;
        promise.addResult(handedOver(std::move(result)));
        promise.finish();
    }
};

struct Place {
    std::size_t group;
    qsizetype item;
};

// What the scoring thread does: hands on the records made before, scores the other items and
// takes the records of those ahead was still scoring as they come.
struct CandidateScoringWork {
    std::shared_ptr<const PhotoScorer> scorer;
    std::shared_ptr<std::vector<GroupRecords>> records;
    QList<PhotoItem> items;
    // Runs parallel to items: places[k] is where the record of items[k] goes.
    std::vector<Place> places;
    std::vector<std::pair<Place, PhotoQuality>> ready;
    // One photo may stand in several groups, so an id can have several places.
    QMultiHash<QString, Place> late;
    std::shared_ptr<ScoringAhead> ahead;  // none without late items
    std::function<void()> onItemScored;
    CandidateScoring::GroupCallback onGroupScored;
    std::stop_token stop;
    int maxConcurrent = 0;
    std::mutex mutex;

    // Called from several threads: onItemScored runs outside the lock and may overlap itself,
    // while onGroupScored runs under it, one group at a time.
    void record(Place place, const PhotoQuality& quality) {
        if (onItemScored)
            onItemScored();
        const std::lock_guard lock(mutex);
        GroupRecords& group = (*records)[place.group];
        group.qualities[place.item] = quality;
        if (--group.left > 0)
            return;
        // Has to come before deliver, which moves the list away and lets waiters go on.
        if (onGroupScored)
            onGroupScored(qsizetype(place.group), group.qualities);
        group.deliver(std::move(group.qualities));
    }

    void run() {
        // The items ahead was still scoring, as their records come, beside the others.
        std::jthread awaitingLate;
        if (ahead)
            awaitingLate = std::jthread([this] {
                ahead->awaitStillScoring([this](const QString& id, const PhotoQuality& quality) {
                    if (stop.stop_requested())
                        return;
                    // Entries of equal key lie next to each other, so the walk ends at the first
                    // other id.
                    for (auto place = late.constFind(id); place != late.cend() && place.key() == id; ++place)
                        record(*place, quality);
                });
            });
        for (const auto& [place, quality] : ready) {
            if (stop.stop_requested())
                break;
            record(place, quality);
        }
        if (!stop.stop_requested())
            scorer->scoreEach(
                items, [this](qsizetype index, const PhotoQuality& quality) { record(places[std::size_t(index)], quality); },
                stop, maxConcurrent);
        // The sweep below reads delivered without the lock, so the thread recording late items
        // must have ended first.
        if (awaitingLate.joinable())
            awaitingLate.join();
        // Stopped: the groups not finished get empty lists, so no waiter is left hanging.
        for (GroupRecords& group : *records)
            if (!group.delivered)
                group.deliver({});
    }
};

}  // namespace

CandidateScoring::CandidateScoring(std::shared_ptr<const PhotoScorer> scorer,
                                   const QList<QList<PhotoItem>>& groups, std::function<void()> onItemScored,
                                   std::stop_token stop, int maxConcurrent, QThreadPool& pool,
                                   QHash<QString, PhotoQuality> scoredBefore, std::shared_ptr<ScoringAhead> ahead,
                                   GroupCallback onGroupScored) {
    auto work = std::make_shared<CandidateScoringWork>();
    work->records = std::make_shared<std::vector<GroupRecords>>(std::size_t(groups.size()));
    const QSet<QString> stillScoring = ahead ? ahead->stillScoring() : QSet<QString>();
    for (qsizetype g = 0; g < groups.size(); ++g) {
        GroupRecords& group = (*work->records)[std::size_t(g)];
        group.promise.start();
        group.qualities.resize(groups[g].size());
        group.left = groups[g].size();
        futures_.push_back(group.promise.future());
        for (qsizetype i = 0; i < groups[g].size(); ++i) {
            const auto before = scoredBefore.constFind(groups[g][i].id);
            if (before != scoredBefore.cend()) {
                work->ready.emplace_back(Place{std::size_t(g), i}, *before);
            } else if (stillScoring.contains(groups[g][i].id)) {
                work->late.insert(groups[g][i].id, Place{std::size_t(g), i});
            } else {
                work->items.append(groups[g][i]);
                work->places.push_back({std::size_t(g), i});
            }
        }
    }
    // No record ever comes for an empty group, so the record step would never finish its future.
    for (GroupRecords& group : *work->records)
        if (group.left == 0)
            group.deliver({});

    work->scorer = std::move(scorer);
    if (!work->late.isEmpty())
        work->ahead = std::move(ahead);
    work->onItemScored = std::move(onItemScored);
    work->onGroupScored = std::move(onGroupScored);
    work->stop = std::move(stop);
    work->maxConcurrent = maxConcurrent;
    // The job owns the work and can outlive this object, which keeps only the futures.
    pool.start(handedOver([work = std::move(work)] { work->run(); }));
}

}  // namespace lanternfold
