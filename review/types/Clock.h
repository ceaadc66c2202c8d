#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QObject>

namespace lanternfold {

// The controller's source of time and of delayed work. The real clock reads the system time
// and uses timers; tests install a manual one to move time by hand. now() is also read on the
// deletion thread, for the audit entries it writes as a removal goes.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Runs work on context's thread after delay, unless context is gone by then.
    virtual void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) = 0;

    static std::shared_ptr<Clock> system();
};

}  // namespace lanternfold
