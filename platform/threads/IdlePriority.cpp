#include "platform/threads/IdlePriority.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "platform/threads/HandedOver.h"

namespace lanternfold {

namespace {

// The pool and its tasks not yet finished. The application's end waits for the tasks only:
// threads of idle priority on a busy machine would take long to wake up and leave.
struct IdleWork {
    QThreadPool pool;
    std::mutex mutex;
    std::condition_variable changed;
    int unfinished = 0;

    IdleWork() {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        pool.setThreadPriority(QThread::IdlePriority);  // SCHED_IDLE on Linux
    }

    void waitForTasks() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return unfinished == 0; });
    }
};

IdleWork& idleWork() {
    static IdleWork* const work = [] {
        auto* created = new IdleWork;  // never destroyed: its threads stay to the process's end
        // A task running on into the destruction of the statics it uses would fail.
        qAddPostRoutine([] { idleWork().waitForTasks(); });
        return created;
    }();
    return *work;
}

}  // namespace

bool atIdlePriority() {
    return QThread::currentThread()->priority() == QThread::IdlePriority;
}

void startAtIdlePriority(std::function<void()> task) {
    IdleWork& work = idleWork();
    {
        const std::lock_guard lock(work.mutex);
        ++work.unfinished;
    }
    work.pool.start(handedOver([&work, task = std::move(task)]() mutable {
        struct Done {
            IdleWork& work;
            ~Done() {
                const std::lock_guard lock(work.mutex);
                if (--work.unfinished == 0)
                    work.changed.notify_all();
            }
        } done{work};
        task();
        task = nullptr;  // what it holds goes before the end of the application may go on
    }));
}

}  // namespace lanternfold
