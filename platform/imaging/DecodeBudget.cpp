/*
 * Admits image decodes against one process-wide memory budget and keeps a list of refused files. A
 * caller of admit takes a ticket, waits for its turn and for room, and holds the Admission while
 * it decodes; destroying that returns the bytes and wakes the waiters. Refusals have a mutex of
 * their own, and taking the list empties it.
 */
#include "platform/imaging/DecodeBudget.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include <unistd.h>

#include <QList>
#include <QSet>

#include "platform/imaging/ImageDecoder.h"

namespace lanternfold::imaging {

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

qint64 physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When the system does not tell, 4 GiB is assumed.
    return pages > 0 && pageSize > 0 ? qint64(pages) * qint64(pageSize) : qint64(4) << 30;
}

// Everything here is read and written under mutex. Tickets from serving up to nextTicket belong to
// the decodes still waiting; budget and largest at 0 mean the defaults.
struct Budget {
    std::mutex mutex;
    std::condition_variable changed;
    qint64 budget = 0;
    qint64 largest = 0;
    qint64 inUse = 0;
    int running = 0;
    std::uint64_t nextTicket = 0;
    std::uint64_t serving = 0;
};

Budget& budgetState() {
    static Budget state;
    return state;
}

qint64 defaultBudget() {
    // With 2 GiB of memory this gives 204 MiB; with 8 GiB the tenth, 819 MiB, is cut to 384.
    return std::clamp(physicalMemory() / 10, 128 * kMiB, 384 * kMiB);
}

qint64 defaultLargest() {
    return std::min(640 * kMiB, physicalMemory() / 4);
}

struct Refusals {
    std::mutex mutex;
    QList<DecodeRefusal> list;
    QSet<QString> paths;
};

Refusals& refusals() {
    static Refusals state;
    return state;
}

}  // namespace

QList<DecodeRefusal> takeDecodeRefusals() {
    Refusals& state = refusals();
    const std::lock_guard lock(state.mutex);
    // Forgetting the paths lets a file refused again later be listed again.
    state.paths.clear();
    return std::exchange(state.list, {});
}

namespace detail {

DecodeBudget::Admission::~Admission() {
    // A moved-from admission holds -1 and returns nothing; one of 0 bytes still counts as a
    // running decode.
    if (bytes_ < 0)
        return;
    Budget& state = budgetState();
    {
        const std::lock_guard lock(state.mutex);
        state.inUse -= bytes_;
        --state.running;
    }
    state.changed.notify_all();
}

DecodeBudget::Admission DecodeBudget::admit(qint64 bytes) {
    bytes = std::max<qint64>(bytes, 0);
    // largestBytes locks the same mutex, so it has to be called before the lock below is taken.
    const qint64 largest = largestBytes();
    if (bytes > largest)
        throw RefusedDecode(QStringLiteral("decoding it would take %1 MiB, more than the %2 MiB one image may take")
                                .arg((bytes + kMiB - 1) / kMiB)
                                .arg(largest / kMiB)
                                .toStdString());
    Budget& state = budgetState();
    std::unique_lock lock(state.mutex);
    const std::uint64_t ticket = state.nextTicket++;
    const qint64 budget = state.budget > 0 ? state.budget : defaultBudget();
    state.changed.wait(lock, [&] {
        // Only the ticket being served may start, so a small decode cannot overtake a large one.
        // With a budget of 384 MiB and 300 in use, a decode of 100 waits; one of 500 waits until
        // nothing runs.
        return state.serving == ticket && (state.running == 0 || state.inUse + bytes <= budget);
    });
    ++state.serving;
    ++state.running;
    state.inUse += bytes;
    lock.unlock();
    state.changed.notify_all();  // the next in line may fit too
    return Admission(bytes);
}

qint64 DecodeBudget::budgetBytes() {
    Budget& state = budgetState();
    const std::lock_guard lock(state.mutex);
    return state.budget > 0 ? state.budget : defaultBudget();
}

qint64 DecodeBudget::largestBytes() {
    Budget& state = budgetState();
    const std::lock_guard lock(state.mutex);
    return state.largest > 0 ? state.largest : defaultLargest();
}

qint64 DecodeBudget::bytesInUseForTests() {
    Budget& state = budgetState();
    const std::lock_guard lock(state.mutex);
    return state.inUse;
}

int DecodeBudget::waitingCountForTests() {
    Budget& state = budgetState();
    const std::lock_guard lock(state.mutex);
    // Tickets handed out but not yet served: with nextTicket 5 and serving 3, two decodes wait.
    return int(state.nextTicket - state.serving);
}

void DecodeBudget::setLimitsForTests(qint64 budget, qint64 largest) {
    Budget& state = budgetState();
    {
        const std::lock_guard lock(state.mutex);
        state.budget = budget;
        state.largest = largest;
    }
    state.changed.notify_all();
}

void refuseOverPixelCap(qint64 width, qint64 height) {
    if (width * height > maxDecodedPixels)
        throw RefusedDecode(QStringLiteral("it has %1 x %2 pixels, more than the %3 million one image may have")
                                .arg(width)
                                .arg(height)
                                .arg(maxDecodedPixels / 1'000'000)
                                .toStdString());
}

void noteDecodeRefusal(const QString& path, const QString& reason) {
    Refusals& state = refusals();
    const std::lock_guard lock(state.mutex);
    // The first reason noted for a path stands until the list is taken.
    if (state.paths.contains(path))
        return;
    state.paths.insert(path);
    state.list.append({path, reason});
}

}  // namespace detail

}  // namespace lanternfold::imaging
