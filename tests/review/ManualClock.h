/*
 * Lets tests of timed behavior run without waiting: time stands still between calls of advance.
 * Scheduled work is stored with its due time, and advance moves the time first and then runs what
 * has come due, directly on the caller's stack.
 */
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QDateTime>
#include <QPointer>

#include "review/types/Clock.h"

namespace lanternfold::test {

// A clock that moves only when the test advances it; scheduled work runs when its time is reached.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0))) : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override {
        pending_.push_back({now_.addMSecs(delay.count()), QPointer<QObject>(context), std::move(work)});
    }

    void advance(std::chrono::milliseconds by) {
        now_ = now_.addMSecs(by.count());
        // Due work leaves pending_ before any of it runs, because it may call schedule and change
        // that list. What it schedules waits for the next advance, even with no delay. Due items
        // run in the order they were scheduled, not by due time.
        std::vector<Pending> due;
        std::vector<Pending> later;
        for (Pending& item : pending_)
            (item.at <= now_ ? due : later).push_back(std::move(item));
        pending_ = std::move(later);
        // The context pointer turns null when its object is destroyed, and the work is then
        // dropped.
        for (Pending& item : due)
            if (item.context)
                item.work();
    }
    void advanceSeconds(double seconds) { advance(std::chrono::milliseconds(qRound64(seconds * 1000))); }

private:
    struct Pending {
        QDateTime at;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    QDateTime now_;
    std::vector<Pending> pending_;
};

}  // namespace lanternfold::test
