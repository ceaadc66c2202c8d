#pragma once

#include <memory>
#include <stop_token>

#include <QHash>
#include <QString>

#include "engine/scan/PhotoItem.h"
#include "engine/scoring/PhotoQuality.h"

namespace lanternfold {

class PhotoScorer;

// Scores the photos the verification has confirmed as copies while it still runs, at idle
// priority, so that the cores its confirmation leaves free score them and the scoring stage
// finds their records made. Nearly every such photo ends in a group; the rare one that does
// not was scored on a core nothing else wanted. Nothing is scored before the verification
// has gone on for 100 ms after its first copy: most end sooner.
class ScoringAhead {
public:
    // A stop request of scanStop calls the work off as finish() does: the application may
    // end without the scan's coroutine resuming to finish.
    explicit ScoringAhead(std::shared_ptr<const PhotoScorer> scorer, std::stop_token scanStop = {});
    ~ScoringAhead();  // as finish(); waits for nothing
    ScoringAhead(const ScoringAhead&) = delete;
    ScoringAhead& operator=(const ScoringAhead&) = delete;

    // From any thread; an item offered before is not scored again. Photo files only: a
    // library photo's decode would run on the library's request threads, at normal priority.
    void offer(const PhotoItem& item);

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
