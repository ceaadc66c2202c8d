#pragma once

#include <utility>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace lanternfold {

// Calls done(result) on the context's thread once future finishes; never after the context
// is destroyed (the watcher dies with it). The work itself is never cancelled.
template <typename T, typename Done>
void whenFinished(QFuture<T> future, QObject* context, Done done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        if constexpr (std::is_void_v<T>)
            done();
        else
            done(watcher->future().result());
    });
    watcher->setFuture(std::move(future));
}

}  // namespace lanternfold
