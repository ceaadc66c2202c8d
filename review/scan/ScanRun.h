#pragma once

#include <coroutine>
#include <stop_token>

#include <QCoreApplication>
#include <QPointer>

namespace lanternfold {

class ReviewViewModel;

// One scan task's identity: the controller it works for (held weakly), its stop source and
// its generation. Read on the main thread only, except the stop token the workers hold.
struct ScanRun {
    QPointer<ReviewViewModel> viewModel;
    std::stop_source stop;
    quint64 generation = 0;
};

// Suspends the coroutine until a later turn of the main event loop, so a task started now
// changes nothing during its starter's call.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

}  // namespace lanternfold
