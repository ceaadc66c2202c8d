#pragma once

#include <functional>
#include <memory>

class QThreadPool;

namespace lanternfold {

// The tasks of one job, run by the thread that waits for them and by helpers taken from a
// pool as they are free. A task may add further tasks. Helpers never wait for anything, so
// a pool shared by several jobs cannot deadlock, and a busy pool only slows a job down: its
// waiting thread runs whatever no helper has taken.
class TaskGroup {
public:
    TaskGroup(QThreadPool& pool, int maxHelpers);
    // Helpers from sharedPool(), up to one per thread of it.
    TaskGroup();
    ~TaskGroup();  // waits for every task added
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // From any thread, including from inside a task of this group.
    void add(std::function<void()> task);

    // Runs tasks on the calling thread until every task added has finished, then rethrows
    // the first exception a task threw (the other tasks still run).
    void wait();

    // A pool of one thread per core, left to the process's end, for groups of short tasks
    // (the steps of one face detection, the strips of one resampled image).
    static QThreadPool& sharedPool();

private:
    struct State;
    QThreadPool& pool_;
    std::shared_ptr<State> state_;
};

}  // namespace lanternfold
