/*
 * Recycles file-read buffers through one mutex-guarded pool shared by the whole process.
 * Construction takes an idle buffer if there is one, and destruction offers it back, so its
 * allocation can serve a later read.
 */
#include "platform/imaging/ReadBuffer.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <QThread>

namespace lanternfold::imaging::detail {

namespace {

struct IdleBuffers {
    std::mutex mutex;
    std::vector<QByteArray> buffers;
};

// Never destroyed: a decode may still give its buffer back while the process exits.
IdleBuffers& idleBuffers() {
    static IdleBuffers* const pool = new IdleBuffers;
    return *pool;
}

}  // namespace

int ReadBuffer::mostIdle() {
    return std::max(8, QThread::idealThreadCount());
}

ReadBuffer::ReadBuffer() {
    IdleBuffers& pool = idleBuffers();
    const std::lock_guard lock(pool.mutex);
    if (pool.buffers.empty())
        return;
    // The roomiest buffer is the least likely to need growing. The early return above matters, as
    // an empty pool has no element to dereference.
    const auto largest = std::max_element(pool.buffers.begin(), pool.buffers.end(),
                                          [](const QByteArray& a, const QByteArray& b) { return a.capacity() < b.capacity(); });
    bytes_ = std::move(*largest);
    pool.buffers.erase(largest);
}

ReadBuffer::~ReadBuffer() {
    // An unallocated buffer would waste a pool slot, an oversized one would hold its memory while
    // idle, and one whose bytes are still shared with another QByteArray cannot be reused in
    // place.
    if (bytes_.capacity() == 0 || bytes_.capacity() > kMostKeptBytes || !bytes_.isDetached())
        return;
    bytes_.resize(0);
    IdleBuffers& pool = idleBuffers();
    const std::lock_guard lock(pool.mutex);
    // When the pool is full the buffer stays in bytes_ and is freed with this object, after the
    // lock is released.
    if (int(pool.buffers.size()) < mostIdle())
        pool.buffers.push_back(std::move(bytes_));
}

int ReadBuffer::idleCountForTests() {
    IdleBuffers& pool = idleBuffers();
    const std::lock_guard lock(pool.mutex);
    return int(pool.buffers.size());
}

qint64 ReadBuffer::idleBytesForTests() {
    IdleBuffers& pool = idleBuffers();
    const std::lock_guard lock(pool.mutex);
    qint64 bytes = 0;
    for (const QByteArray& buffer : pool.buffers)
        bytes += buffer.capacity();
    return bytes;
}

void ReadBuffer::dropIdleForTests() {
    IdleBuffers& pool = idleBuffers();
    const std::lock_guard lock(pool.mutex);
    pool.buffers.clear();
}

}  // namespace lanternfold::imaging::detail
