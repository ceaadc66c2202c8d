#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

class QThreadPool;

namespace lanternfold {

// The tasks of one job, run by the thread that waits for them and by helpers taken from a
// pool as they are free. A task may add further tasks. Helpers never wait for anything, so
// a pool shared by several jobs cannot deadlock, and a busy pool only slows a job down: its
// waiting thread runs whatever no helper has taken.
class TaskGroup {
public:
    TaskGroup(QThreadPool& pool, int maxHelpers);
    // Helpers from sharedPool(), up to one per thread of it; none on a thread at idle priority.
    TaskGroup();
    ~TaskGroup();  // waits for every task added
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // From any thread, including from inside a task of this group.
    void add(std::function<void()> task);

    // Runs tasks on the calling thread until every task added has finished, then rethrows
    // the first exception a task threw (the other tasks still run).
    void wait();

    // What wait() throws when the work was called off before all its tasks ran.
    struct CalledOff : std::exception {
        const char* what() const noexcept override { return "task group called off"; }
    };
    // While it lives, a group made on this thread starts no task once stop is requested: its
    // tasks not yet started are dropped and wait() throws CalledOff. For work that may be
    // called off midway, at no more than a task's delay.
    class StopScope {
    public:
        explicit StopScope(std::stop_token stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        std::stop_token outer_;
    };

    // A pool of one thread per core, left to the process's end, for groups of short tasks
    // (the steps of one face detection, the strips of one resampled image).
    static QThreadPool& sharedPool();

private:
    struct State;
    QThreadPool& pool_;
    std::shared_ptr<State> state_;
};

}  // namespace lanternfold
