#include <sched.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <QThreadPool>

#include <gtest/gtest.h>

#include "platform/threads/IdlePriority.h"
#include "platform/threads/TaskGroup.h"

namespace lanternfold {
namespace {

TEST(TaskGroup, TasksAddedByTasksAllRunBeforeWaitReturns) {
    std::atomic<int> ran{0};
    TaskGroup group;
    for (int i = 0; i < 50; ++i) {
        group.add([&] {
            for (int j = 0; j < 10; ++j)
                group.add([&] { ++ran; });
            ++ran;
        });
    }
    group.wait();
    EXPECT_EQ(ran.load(), 50 * 11);
}

TEST(TaskGroup, TheFirstExceptionReachesTheWaiterAndTheOtherTasksStillRun) {
    std::atomic<int> ran{0};
    TaskGroup group;
    for (int i = 0; i < 20; ++i) {
        group.add([&ran, i] {
            ++ran;
            if (i == 3)
                throw std::runtime_error("task 3");
        });
    }
    EXPECT_THROW(group.wait(), std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
    group.wait();  // reported once
}

// With every thread of the pool taken, the waiting thread runs the tasks itself.
TEST(TaskGroup, ABusyPoolOnlyMeansTheWaiterDoesTheWork) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::latch release(1);
    pool.start([&release] { release.wait(); });
    std::atomic<int> ran{0};
    {
        TaskGroup group(pool, 4);
        for (int i = 0; i < 8; ++i)
            group.add([&] { ++ran; });
        group.wait();
    }
    EXPECT_EQ(ran.load(), 8);
    release.count_down();
    pool.waitForDone();
}

// Work called off midway stops at its next task; groups made outside the scope never stop.
TEST(TaskGroup, AStopRequestedInItsScopeDropsTheTasksNotYetStarted) {
    std::stop_source stop;
    std::atomic<int> ran{0};
    {
        const TaskGroup::StopScope scope(stop.get_token());
        QThreadPool pool;
        TaskGroup group(pool, 0);  // the waiter alone, so the tasks run in order
        for (int i = 0; i < 10; ++i)
            group.add([&, i] {
                ++ran;
                if (i == 3)
                    stop.request_stop();
            });
        EXPECT_THROW(group.wait(), TaskGroup::CalledOff);
    }
    EXPECT_EQ(ran.load(), 4);
    TaskGroup after;
    after.add([&] { ++ran; });
    after.wait();
    EXPECT_EQ(ran.load(), 5);
}

// Helpers of normal priority would take the cores that work of idle priority leaves to others.
TEST(TaskGroup, AGroupMadeAtIdlePriorityRunsOnItsOwnThread) {
    struct Outcome {
        bool idle = false;
        int policy = -1;  // the kernel's, of the thread running the task
        std::thread::id waiter;
        std::set<std::thread::id> ranOn;
    };
    std::promise<Outcome> promise;
    startAtIdlePriority([&promise] {
        Outcome outcome;
        outcome.idle = atIdlePriority();
        outcome.policy = sched_getscheduler(0);
        outcome.waiter = std::this_thread::get_id();
        std::mutex mutex;
        TaskGroup group;
        for (int i = 0; i < 32; ++i)
            group.add([&] {
                const std::lock_guard lock(mutex);
                outcome.ranOn.insert(std::this_thread::get_id());
            });
        group.wait();
        promise.set_value(outcome);
    });
    const Outcome outcome = promise.get_future().get();
    EXPECT_TRUE(outcome.idle);
    EXPECT_EQ(outcome.policy, SCHED_IDLE);
    EXPECT_EQ(outcome.ranOn, std::set<std::thread::id>{outcome.waiter});
    EXPECT_FALSE(atIdlePriority());  // the caller's own priority is untouched
}

}  // namespace
}  // namespace lanternfold
