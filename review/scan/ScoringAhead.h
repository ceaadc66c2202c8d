#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include <QHash>
#include <QSet>
#include <QString>

#include "engine/scan/PhotoItem.h"
#include "engine/scoring/PhotoQuality.h"

namespace lanternfold {

class PhotoScorer;

// Scores the photos found copies while the hash stage and the verification still run, at idle
// priority, so that the cores they leave free score them and the scoring stage finds their
// records made; scoreHere scores one on the caller's thread instead. Nearly every such photo
// ends in a group; the rare one that does not was scored on a core nothing else wanted.
// Nothing is scored at idle priority before 100 ms have passed since the first copy: most
// verifications end sooner.
class ScoringAhead {
public:
    // A stop request of scanStop calls the work off as finish() does: the application may
    // end without the scan's coroutine resuming to finish. Without idle runners, the items
    // offered wait for scoreHere or finish.
    explicit ScoringAhead(std::shared_ptr<const PhotoScorer> scorer, std::stop_token scanStop = {},
                          bool idleRunners = true);
    ~ScoringAhead();  // calls the work off: the items being scored stop at their next step
    ScoringAhead(const ScoringAhead&) = delete;
    ScoringAhead& operator=(const ScoringAhead&) = delete;

    // From any thread; an item offered before is not scored again. Photo files only: a
    // library photo's decode would run on the library's request threads, at normal priority.
    void offer(const PhotoItem& item);

    // Scores the item on the calling thread, at its priority, unless it is being scored or
    // was scored already, or the work is finished; with PhotoScorer::maxItemsInFlight callers
    // scoring, waits for one to end. The runners at idle priority are as many at most.
    void scoreHere(const PhotoItem& item);

    // How many records are made so far.
    qsizetype scored() const;

    // Starts no further item and returns the records made so far, by item id. The items still
    // being scored go on (stillScoring); their records come through awaitStillScoring, so no
    // photo is scored twice.
    QHash<QString, PhotoQuality> finish();

    // After finish(): the ids of the items that were still being scored then.
    QSet<QString> stillScoring() const;

    // After finish(), blocking, for a worker thread (never the main thread: the items may be
    // scored at idle priority): hands the record of each item still being scored at finish()
    // to onRecord as soon as it is made, on the calling thread, and returns once every one
    // was handed over or the work was called off (by a stop request of scanStop).
    using RecordCallback = std::function<void(const QString& id, const PhotoQuality& quality)>;
    void awaitStillScoring(const RecordCallback& onRecord);

private:
    struct State;
    struct CallOff {
        std::shared_ptr<State> state;
        void operator()() const;
    };
    std::shared_ptr<State> state_;
    std::stop_callback<CallOff> onScanStop_;
};

}  // namespace lanternfold
