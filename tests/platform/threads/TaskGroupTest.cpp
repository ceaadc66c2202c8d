#include <atomic>
#include <latch>
#include <stdexcept>

#include <QThreadPool>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lanternfold
