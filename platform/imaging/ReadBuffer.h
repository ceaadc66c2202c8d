#pragma once

#include <QByteArray>

namespace lanternfold::imaging::detail {

// A buffer to read a file into whole, lent by one pool that every decoding thread shares. Reusing
// a buffer spares faulting in fresh pages for every file read (about 4 % of a 12-megapixel
// photo's hash); sharing the pool keeps only as many as are read into at once, not one for
// every thread that ever decoded. A buffer given back is kept for the next reader unless the
// pool already keeps mostIdle() or it holds more than kMostKeptBytes. Thread-safe.
class ReadBuffer {
public:
    static constexpr qsizetype kMostKeptBytes = qsizetype(16) << 20;
    // One for each decode the hash stage runs at once: one per core, at least 8.
    static int mostIdle();

    ReadBuffer();   // an idle buffer, the largest kept, else a new empty one
    ~ReadBuffer();  // gives the buffer back
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    QByteArray& bytes() { return bytes_; }

    // The buffers kept idle and the bytes they hold; for tests.
    static int idleCountForTests();
    static qint64 idleBytesForTests();
    static void dropIdleForTests();

private:
    QByteArray bytes_;
};

}  // namespace lanternfold::imaging::detail
