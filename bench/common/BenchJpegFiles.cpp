/*
 * Supplies JPEGs for the benchmarks, either listed from a folder or generated by threads that take
 * indexes from one shared counter and are joined before the result is read.
 */
#include "bench/common/BenchJpegFiles.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <QDir>
#include <QFileInfo>

#include "tests/support/MediaFixtures.h"

namespace lanternfold::bench {

std::vector<QString> jpegsInFolder(const QString& folder, const QStringList& nameFilters, int count) {
    std::vector<QString> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(nameFilters, QDir::Files, QDir::Name))
        if (int(files.size()) < count)
            files.push_back(info.absoluteFilePath());
    return files;
}

std::vector<QString> writePhotoLikeJpegs(const QString& folder, int count, int threads) {
    // One slot for each index, sized before the threads start, so a writer touches only its own
    // element and no lock is needed.
    std::vector<QString> files(size_t(std::max(0, count)));
    std::atomic<int> next{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                files[size_t(i)] = test::writePhotoLikeJpeg(folder, QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                                                            QSize(4000, 3000), quint32(i + 1));
        });
    for (std::thread& writer : writers)
        writer.join();
    // An empty path marks a photo that was not written; the others keep their index order.
    files.erase(std::remove(files.begin(), files.end(), QString()), files.end());
    return files;
}

}  // namespace lanternfold::bench
