/*
 * Implements the clock with system time and single-shot Qt timers; system() creates one instance
 * on its first call and hands every caller a share in it.
 */
#include "review/types/Clock.h"

#include <QTimer>

namespace lanternfold {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override {
        QTimer::singleShot(delay, context, std::move(work));
    }
};

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace lanternfold
