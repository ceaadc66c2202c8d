#include "review/scan/ScoringAhead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <utility>

#include <QSet>
#include <QThread>

#include "engine/scoring/PhotoScorer.h"
#include "platform/threads/IdlePriority.h"
#include "platform/threads/TaskGroup.h"

namespace lanternfold {

namespace {

// How long the verification runs on after its first copy before any photo is scored ahead.
// A shorter one ends first, and the items started would be dropped, half scored.
constexpr auto kWorthAfter = std::chrono::milliseconds(100);

// Most items scored at once by the runners, and by the callers of scoreHere: the scorer's own
// bound, so the memory of the scorings in flight stays that of the scoring stage.
constexpr int kMostAtOnce = PhotoScorer::maxItemsInFlight;

}  // namespace

struct ScoringAhead::State : std::enable_shared_from_this<State> {
    std::shared_ptr<const PhotoScorer> scorer;
    std::mutex mutex;
    std::condition_variable finishing;
    QSet<QString> offered;
    std::deque<PhotoItem> waiting;
    QHash<QString, PhotoQuality> records;
    QSet<QString> inFlight;  // being scored, by the runners or by callers of scoreHere
    QSet<QString> stillScoring;  // inFlight when finished
    QHash<QString, PhotoQuality> late;  // records of stillScoring not yet handed over
    std::condition_variable lateChanged;
    int runners = 0;  // started and not yet gone
    int maxRunners = 1;  // 0: none
    int scoringHere = 0;
    std::condition_variable roomHere;
    bool firstStarted = false;
    bool started = false;  // the first runner has waited kWorthAfter
    bool finished = false;  // no further item starts
    bool calledOff = false;
    std::stop_source stop;  // requested once called off: the items being scored stop at their next step

    // Called with the lock held.
    void finishLocked() {
        if (!finished)
            stillScoring = inFlight;
        finished = true;
        waiting.clear();
        finishing.notify_all();
        roomHere.notify_all();
    }

    // Called with the lock held.
    void callOff() {
        finishLocked();
        calledOff = true;
        stop.request_stop();
        late.clear();
        lateChanged.notify_all();
    }

    // Runners to start for the items waiting; called with the lock held.
    int wanted() {
        if (!started || finished)
            return 0;
        const int more = std::min<int>(maxRunners, int(waiting.size())) - runners;
        runners += std::max(0, more);
        return std::max(0, more);
    }

    PhotoQuality scoreOne(const PhotoItem& item) const {
        try {
            const TaskGroup::StopScope scope(stop.get_token());
            return scorer->score(item);
        } catch (...) {
            return PhotoQuality::undecodable();
        }
    }

    // Scores an item taken into inFlight; called with the lock held, which it gives up meanwhile.
    void scoreLocked(std::unique_lock<std::mutex>& lock, const PhotoItem& item) {
        lock.unlock();
        const PhotoQuality quality = scoreOne(item);
        lock.lock();
        inFlight.remove(item.id);
        if (calledOff)
            return;
        if (!finished) {
            records.insert(item.id, quality);
            return;
        }
        late.insert(item.id, quality);
        lateChanged.notify_all();
    }

    void startRunners(int count, bool first) {
        for (int i = 0; i < count; ++i)
            startAtIdlePriority([state = shared_from_this(), first = first && i == 0] { state->run(first); });
    }

    // A runner's loop: scores waiting items until none is left or the scoring is finished.
    // The first runner waits kWorthAfter, then starts the others the waiting items want.
    void run(bool first) {
        std::unique_lock lock(mutex);
        if (first) {
            finishing.wait_for(lock, kWorthAfter, [this] { return finished; });
            started = true;
            const int more = wanted();
            lock.unlock();
            startRunners(more, false);
            lock.lock();
        }
        while (!finished && !waiting.empty()) {
            const PhotoItem item = std::move(waiting.front());
            waiting.pop_front();
            inFlight.insert(item.id);
            scoreLocked(lock, item);
        }
        --runners;
    }
};

void ScoringAhead::CallOff::operator()() const {
    const std::lock_guard lock(state->mutex);
    state->callOff();
}

ScoringAhead::ScoringAhead(std::shared_ptr<const PhotoScorer> scorer, std::stop_token scanStop, bool idleRunners)
    : state_([&scorer, idleRunners] {
          auto state = std::make_shared<State>();
          state->scorer = std::move(scorer);
          state->maxRunners = idleRunners ? std::clamp(QThread::idealThreadCount(), 1, kMostAtOnce) : 0;
          return state;
      }()),
      onScanStop_(std::move(scanStop), CallOff{state_}) {}

ScoringAhead::~ScoringAhead() {
    const std::lock_guard lock(state_->mutex);
    state_->callOff();
}

void ScoringAhead::offer(const PhotoItem& item) {
    if (!item.fileURL())
        return;
    int more = 0;
    bool first = false;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->finished || state_->offered.contains(item.id))
            return;
        first = !state_->firstStarted && state_->maxRunners > 0;
        state_->firstStarted = state_->firstStarted || first;
        state_->offered.insert(item.id);
        state_->waiting.push_back(item);
        if (first)
            ++state_->runners;
        else
            more = state_->wanted();
    }
    state_->startRunners(first ? 1 : more, first);
}

void ScoringAhead::scoreHere(const PhotoItem& item) {
    std::unique_lock lock(state_->mutex);
    state_->roomHere.wait(lock, [this] { return state_->finished || state_->scoringHere < kMostAtOnce; });
    if (state_->finished)
        return;
    const auto waiting = std::find_if(state_->waiting.begin(), state_->waiting.end(),
                                      [&item](const PhotoItem& each) { return each.id == item.id; });
    if (waiting != state_->waiting.end())
        state_->waiting.erase(waiting);
    else if (state_->offered.contains(item.id))
        return;
    state_->offered.insert(item.id);
    state_->inFlight.insert(item.id);
    ++state_->scoringHere;
    state_->scoreLocked(lock, item);
    --state_->scoringHere;
    state_->roomHere.notify_one();
}

qsizetype ScoringAhead::scored() const {
    const std::lock_guard lock(state_->mutex);
    return state_->records.size();
}

QHash<QString, PhotoQuality> ScoringAhead::finish() {
    const std::lock_guard lock(state_->mutex);
    state_->finishLocked();
    return std::exchange(state_->records, {});
}

QSet<QString> ScoringAhead::stillScoring() const {
    const std::lock_guard lock(state_->mutex);
    return state_->stillScoring;
}

void ScoringAhead::awaitStillScoring(const RecordCallback& onRecord) {
    std::unique_lock lock(state_->mutex);
    for (;;) {
        state_->lateChanged.wait(lock, [this] {
            return state_->calledOff || !state_->late.isEmpty() || state_->inFlight.isEmpty();
        });
        if (state_->calledOff || state_->late.isEmpty())
            return;
        const QHash<QString, PhotoQuality> made = std::exchange(state_->late, {});
        lock.unlock();
        for (auto record = made.cbegin(); record != made.cend(); ++record)
            onRecord(record.key(), record.value());
        lock.lock();
    }
}

}  // namespace lanternfold
