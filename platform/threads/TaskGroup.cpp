#include "platform/threads/TaskGroup.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include <QThread>
#include <QThreadPool>

#include "platform/threads/HandedOver.h"
#include "platform/threads/IdlePriority.h"

namespace lanternfold {

namespace {

// The stop of the innermost StopScope of this thread.
thread_local std::stop_token scopeStop;

}  // namespace

TaskGroup::StopScope::StopScope(std::stop_token stop) : outer_(std::exchange(scopeStop, std::move(stop))) {}

TaskGroup::StopScope::~StopScope() {
    scopeStop = std::move(outer_);
}

struct TaskGroup::State {
    std::stop_token stop;  // of the thread that made the group
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    int unfinished = 0;  // added and not yet finished
    int helpers = 0;     // started and not yet gone
    int maxHelpers = 0;
    std::exception_ptr failure;

    // Runs one queued task; called with the lock held, returns with it held.
    void runOne(std::unique_lock<std::mutex>& lock) {
        std::function<void()> task = std::move(queue.front());
        queue.pop_front();
        if (stop.stop_requested()) {
            lock.unlock();
            task = nullptr;
            lock.lock();
            if (!failure)
                failure = std::make_exception_ptr(CalledOff());
            if (--unfinished == 0)
                changed.notify_all();
            return;
        }
        lock.unlock();
        std::exception_ptr thrown;
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
        task = nullptr;  // what it captured goes before the waiter may return
        lock.lock();
        if (thrown && !failure)
            failure = thrown;
        if (--unfinished == 0)
            changed.notify_all();
    }
};

TaskGroup::TaskGroup(QThreadPool& pool, int maxHelpers) : pool_(pool), state_(std::make_shared<State>()) {
    state_->stop = scopeStop;
    state_->maxHelpers = std::max(0, maxHelpers);
}

// A thread at idle priority gets no helpers: they would run its tasks at normal priority.
TaskGroup::TaskGroup() : TaskGroup(sharedPool(), atIdlePriority() ? 0 : sharedPool().maxThreadCount()) {}

QThreadPool& TaskGroup::sharedPool() {
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;  // never destroyed: helpers may outlive static destruction
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return created;
    }();
    return *pool;
}

TaskGroup::~TaskGroup() {
    try {
        wait();
    } catch (...) {
        // Reported by wait() to a caller that asked; a destructor only makes sure all ended.
    }
}

void TaskGroup::add(std::function<void()> task) {
    bool startHelper = false;
    {
        const std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(task));
        ++state_->unfinished;
        if (state_->helpers < state_->maxHelpers && state_->helpers < int(state_->queue.size())) {
            ++state_->helpers;
            startHelper = true;
        }
    }
    state_->changed.notify_one();
    if (startHelper) {
        // The helper keeps the state alive: it may only start after the group is gone.
        pool_.start(handedOver([state = state_] {
            std::unique_lock lock(state->mutex);
            while (!state->queue.empty())
                state->runOne(lock);
            --state->helpers;
        }));
    }
}

void TaskGroup::wait() {
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (!state_->queue.empty())
            state_->runOne(lock);
        else if (state_->unfinished == 0)
            break;
        else
            state_->changed.wait(lock);
    }
    if (state_->failure)
        std::rethrow_exception(std::exchange(state_->failure, nullptr));
}

}  // namespace lanternfold
