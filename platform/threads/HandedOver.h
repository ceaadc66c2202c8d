#pragma once

#include <atomic>
#include <concepts>
#include <type_traits>
#include <utility>

namespace lanternfold {

// A task handed to another thread through Qt: a thread pool's queue, a QtConcurrent run, a
// queued call; or a value, as a future's result. Qt orders the hand-over under locks of its
// own, built without ThreadSanitizer, so a sanitized build cannot see that what the sender
// wrote comes before what the receiver reads. The task carries that ordering itself: each copy
// is released by the thread that stores it and acquired by the thread that moves, runs, reads
// or destroys it. One atomic store and load each. The flag is written atomically only, never
// initialised, so the receiver's first load of it is no plain access racing with the sender's.
template <typename Task>
class HandedOver {
public:
    explicit HandedOver(Task task) : task_(std::move(task)) { stored(); }
    HandedOver(HandedOver&& other) : task_((other.taken(), std::move(other.task_))) { stored(); }
    HandedOver(const HandedOver& other)
        requires std::copy_constructible<Task>
        : task_((other.taken(), other.task_)) {
        stored();
    }
    HandedOver& operator=(const HandedOver&) = delete;
    ~HandedOver() { taken(); }

    decltype(auto) operator()() {
        taken();
        return task_();
    }
    // What a value handed over holds.
    const Task& value() const {
        taken();
        return task_;
    }

private:
    void stored() { std::atomic_ref(sent_).store(true, std::memory_order_release); }
    void taken() const { (void)std::atomic_ref(sent_).load(std::memory_order_acquire); }

    Task task_;
    mutable bool sent_;
};

template <typename Task>
HandedOver<std::decay_t<Task>> handedOver(Task&& task) {
    return HandedOver<std::decay_t<Task>>(std::forward<Task>(task));
}

}  // namespace lanternfold
