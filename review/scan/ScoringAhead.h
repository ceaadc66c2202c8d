#pragma once

#include <memory>
#include <stop_token>

#include <QHash>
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
    ~ScoringAhead();  // as finish(); waits for nothing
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

    // Starts no further item and returns the records made so far, by item id. Items still
    // being scored stop at their next step and are not given: the scoring stage scores them
    // again rather than wait for threads of idle priority.
    QHash<QString, PhotoQuality> finish();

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
