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
    qsizetype left = 0;
    bool delivered = false;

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

}  // namespace

CandidateScoring::CandidateScoring(std::shared_ptr<const PhotoScorer> scorer,
                                   const QList<QList<PhotoItem>>& groups, std::function<void()> onItemScored,
                                   std::stop_token stop, int maxConcurrent, QThreadPool& pool,
                                   QHash<QString, PhotoQuality> scoredBefore, std::shared_ptr<ScoringAhead> ahead) {
    auto records = std::make_shared<std::vector<GroupRecords>>(std::size_t(groups.size()));
    QList<PhotoItem> items;
    std::vector<Place> places;
    std::vector<std::pair<Place, PhotoQuality>> ready;
    const QSet<QString> stillScoring = ahead ? ahead->stillScoring() : QSet<QString>();
    QMultiHash<QString, Place> late;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        GroupRecords& group = (*records)[std::size_t(g)];
        group.promise.start();
        group.qualities.resize(groups[g].size());
        group.left = groups[g].size();
        futures_.push_back(group.promise.future());
        for (qsizetype i = 0; i < groups[g].size(); ++i) {
            const auto before = scoredBefore.constFind(groups[g][i].id);
            if (before != scoredBefore.cend()) {
                ready.emplace_back(Place{std::size_t(g), i}, *before);
            } else if (stillScoring.contains(groups[g][i].id)) {
                late.insert(groups[g][i].id, Place{std::size_t(g), i});
            } else {
                items.append(groups[g][i]);
                places.push_back({std::size_t(g), i});
            }
        }
    }
    for (GroupRecords& group : *records)
        if (group.left == 0)
            group.deliver({});

    if (late.isEmpty())
        ahead.reset();

    pool.start(handedOver([scorer = std::move(scorer), records, items = std::move(items),
                           places = std::move(places), ready = std::move(ready), late = std::move(late),
                           ahead = std::move(ahead), onItemScored = std::move(onItemScored), stop, maxConcurrent] {
        std::mutex mutex;
        const auto record = [&](Place place, const PhotoQuality& quality) {
            if (onItemScored)
                onItemScored();
            const std::lock_guard lock(mutex);
            GroupRecords& group = (*records)[place.group];
            group.qualities[place.item] = quality;
            if (--group.left == 0)
                group.deliver(std::move(group.qualities));
        };
        // The items ahead was still scoring, as their records come, beside the others.
        std::jthread awaitingLate;
        if (ahead)
            awaitingLate = std::jthread([&] {
                ahead->awaitStillScoring([&](const QString& id, const PhotoQuality& quality) {
                    if (stop.stop_requested())
                        return;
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
                items, [&](qsizetype index, const PhotoQuality& quality) { record(places[std::size_t(index)], quality); },
                stop, maxConcurrent);
        if (awaitingLate.joinable())
            awaitingLate.join();
        // Stopped: the groups not finished get empty lists, so no waiter is left hanging.
        for (GroupRecords& group : *records)
            if (!group.delivered)
                group.deliver({});
    }));
}

}  // namespace lanternfold
