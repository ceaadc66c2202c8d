#include "engine/grouping/SimilarityGrouper.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <QHash>
#include <QThreadPool>

#include "engine/grouping/ConfirmedGroups.h"
#include "engine/grouping/HashComponents.h"
#include "platform/threads/HandedOver.h"

namespace lanternfold {

namespace {

using Signature = SimilarityGrouper::Signature;

// Finished signatures on their way from the hashing threads to the verifying thread.
class HashResults {
public:
    // Signals under the lock: once the verifying thread has taken the last result it may
    // destroy this object, which must not happen while a pusher is still inside notify.
    void push(int index, std::optional<Signature> signature) {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(index, std::move(signature));
        ready_.notify_one();
    }

    // The next result in completion order; waits for one.
    std::pair<int, std::optional<Signature>> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        auto result = std::move(queue_.front());
        queue_.pop_front();
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<int, std::optional<Signature>>> queue_;
};

}  // namespace

SimilarityGrouper::SimilarityGrouper()
    : sign_([](const PhotoItem& item) { return signItem(item); }), detailed_(true) {}

SimilarityGrouper::SimilarityGrouper(HashFunction hash)
    : sign_([hash = std::move(hash)](const PhotoItem& item) -> std::optional<Signature> {
          if (const std::optional<quint64> value = hash(item))
              return Signature{*value, std::nullopt};
          return std::nullopt;
      }),
      detailed_(false) {}

SimilarityGrouper SimilarityGrouper::signingWith(SignFunction sign) {
    SimilarityGrouper grouper;
    grouper.sign_ = std::move(sign);
    return grouper;
}

SimilarityGrouper SimilarityGrouper::keepingScoringImages(std::shared_ptr<ScoringImageCache> cache) {
    return signingWith([cache = std::move(cache)](const PhotoItem& item) { return signItem(item, cache.get()); });
}

void SimilarityGrouper::sortByCreationDate(QList<PhotoItem>& list) {
    std::stable_sort(list.begin(), list.end(), &PhotoItem::creationDateAscending);
}

TimeAndBurstGroups SimilarityGrouper::groupByTimeAndBurst(const QList<PhotoItem>& items, double timeWindow) const {
    // Buckets are kept in order of first appearance, one of the orders a hash table could give.
    QHash<QString, qsizetype> bucketOfBurst;
    QList<QList<PhotoItem>> buckets;
    QList<PhotoItem> remaining;
    for (const PhotoItem& item : items) {
        if (!item.burstIdentifier || item.burstIdentifier->isEmpty()) {
            remaining.append(item);
            continue;
        }
        const auto found = bucketOfBurst.constFind(*item.burstIdentifier);
        if (found != bucketOfBurst.constEnd()) {
            buckets[*found].append(item);
        } else {
            bucketOfBurst.insert(*item.burstIdentifier, buckets.size());
            buckets.append(QList<PhotoItem>{item});
        }
    }

    TimeAndBurstGroups result;
    for (QList<PhotoItem>& bucket : buckets) {
        if (bucket.size() >= 2) {
            sortByCreationDate(bucket);
            result.bursts.append(std::move(bucket));
        } else {
            remaining.append(bucket.first());  // a lone burst shot is an ordinary photo
        }
    }

    sortByCreationDate(remaining);
    QList<PhotoItem> current;
    auto closeCurrent = [&] {
        if (current.size() >= 2)
            result.timeGroups.append(current);
        current.clear();
    };
    for (const PhotoItem& item : std::as_const(remaining)) {
        if (!item.creationDate)
            continue;
        if (!current.isEmpty()) {
            const double gap = current.last().creationDate->msecsTo(*item.creationDate) / 1000.0;
            if (!(gap <= timeWindow))
                closeCurrent();
        }
        current.append(item);
    }
    closeCurrent();
    return result;
}

QList<QList<PhotoItem>> SimilarityGrouper::verifyVisualSimilarity(const QList<QList<PhotoItem>>& groups,
                                                                  int threshold, int maxConcurrent,
                                                                  const ProgressCallback& progress,
                                                                  std::stop_token stop, const CopyCallback& onCopy) const {
    QList<QList<PhotoItem>> verified;
    qsizetype itemCount = 0;
    for (const QList<PhotoItem>& group : groups)
        itemCount += group.size();
    const double total = itemCount > 1 ? double(itemCount) : 1.0;
    qsizetype completed = 0;
    // Where the links are confirmed, placing an item in its group counts for a share of the
    // work beside its hashing, so that progress moves while a long burst is confirmed.
    const double placingShare = detailed_ ? kPlacingShare : 0.0;
    const auto report = [&](double placed) {
        if (progress)
            progress((double(completed) + placingShare * placed) / (total * (1 + placingShare)));
    };
    double placedBefore = 0;  // items of the earlier groups

    // A bound below 1 would hash nothing; one load at a time is the least that makes progress.
    const int bound = std::max(1, maxConcurrent);
    // Declared before the pool, so the pool's destructor joins its threads before the
    // results they push into are destroyed.
    HashResults results;
    QThreadPool pool;
    pool.setMaxThreadCount(bound);

    for (const QList<PhotoItem>& group : groups) {
        if (stop.stop_requested())
            break;
        const int size = static_cast<int>(group.size());
        std::vector<std::optional<quint64>> hashes(size);
        std::vector<std::optional<VisualDetail>> details(size);
        int started = 0;
        int finished = 0;
        auto startNext = [&] {
            const int index = started++;
            // The group, the hash function and the results outlive the task: every started
            // task is awaited below before they go out of scope.
            pool.start(handedOver([this, &group, &results, index] { results.push(index, sign_(group[index])); }));
        };
        while (started < std::min(size, bound))
            startNext();
        while (finished < started) {
            auto [index, signature] = results.pop();
            if (signature) {
                hashes[index] = signature->hash;
                details[index] = std::move(signature->detail);
            }
            ++finished;
            ++completed;
            report(placedBefore);
            if (started < size && !stop.stop_requested())
                startNext();
        }
        if (stop.stop_requested())
            break;

        const bool detailed = std::any_of(details.begin(), details.end(), [](const auto& d) { return d.has_value(); });
        // Items already named to onCopy.
        const std::unique_ptr<std::atomic<bool>[]> named(onCopy ? new std::atomic<bool>[std::size_t(size)]{} : nullptr);
        const auto components =
            detailed ? confirmedGroups(
                           hashes, threshold,
                           [&](int a, int b) {
                               const bool copies =
                                   details[a] && details[b] && VisualDetail::confirms(*details[a], *details[b]);
                               if (copies && onCopy) {
                                   for (const int index : {a, b})
                                       if (!named[std::size_t(index)].exchange(true, std::memory_order_relaxed))
                                           onCopy(group[index]);
                               }
                               return copies;
                           },
                           stop,
                           [&](qint64 done, qint64 work) {
                               report(placedBefore + (work > 0 ? double(size) * done / work : size));
                           })
                     : linkedComponents(hashes, threshold, stop);
        placedBefore += size;
        if (!detailed && placingShare > 0 && components)
            report(placedBefore);
        if (!components)
            break;
        for (const std::vector<int>& component : *components) {
            QList<PhotoItem> members;
            members.reserve(qsizetype(component.size()));
            for (const int index : component) {
                PhotoItem member = group[index];
                member.differenceHash = hashes[index];
                members.append(std::move(member));
            }
            verified.append(std::move(members));
        }
    }
    return verified;
}

}  // namespace lanternfold
