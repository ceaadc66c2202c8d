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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/grouping/ConfirmedGroups.h"
#include "engine/grouping/HashComponents.h"
#include "engine/grouping/VisualDetailStore.h"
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

// The progress of a verification: each item's hashing, and where the links are confirmed, a
// share of the work for placing each item in its group, so that progress moves while a long
// burst is confirmed.
class VerifyProgress {
public:
    VerifyProgress(const SimilarityGrouper::ProgressCallback& callback, qsizetype items, double placingShare)
        : callback_(callback), total_(items > 1 ? double(items) : 1.0), placingShare_(placingShare) {}

    void itemHashed() {
        ++hashed_;
        report(placedBefore_);
    }
    // `placed` items of the current group placed so far.
    void placing(double placed) const { report(placedBefore_ + placed); }
    // The current group's `size` items are all placed; reported where nothing else reported it.
    void groupPlaced(qsizetype size, bool reportIt) {
        placedBefore_ += double(size);
        if (reportIt && placingShare_ > 0)
            report(placedBefore_);
    }

private:
    void report(double placed) const {
        if (callback_)
            callback_((double(hashed_) + placingShare_ * placed) / (total_ * (1 + placingShare_)));
    }

    const SimilarityGrouper::ProgressCallback& callback_;
    const double total_;
    const double placingShare_;
    qsizetype hashed_ = 0;
    double placedBefore_ = 0;  // items of the earlier groups
};

// Details let go between two hand-backs of freed memory (about 8 MB of them, where held in
// memory; the cached ones read back come and go as blocks of the same size).
constexpr int kReleasesPerTrim = 2048;

// Hands the whole free pages of the heap back to the system: the details of a large folder go
// one by one, as small blocks that the allocator would otherwise keep for the thread that made
// them, while the scoring that follows allocates on other threads.
void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// What an item's signature read of its header, where it was pending.
struct ReadHeader {
    std::optional<QDateTime> creationDate;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;

    explicit ReadHeader(const PhotoItem& headed)
        : creationDate(headed.creationDate), pixelWidth(headed.pixelWidth), pixelHeight(headed.pixelHeight) {}
    PhotoItem appliedTo(const PhotoItem& listed) const {
        PhotoItem item = listed;
        item.headerPending = false;
        item.creationDate = creationDate;
        item.pixelWidth = pixelWidth;
        item.pixelHeight = pixelHeight;
        return item;
    }
};

// A group's hashes, the numbers of their details in the store (-1: none) and the headers read,
// in the order of its items; none for an item that failed. A detail is let go once the
// confirmation asks no more of it.
struct GroupSignatures {
    std::vector<std::optional<quint64>> hashes;
    std::vector<int> details;
    std::vector<std::optional<ReadHeader>> headers;
    std::unique_ptr<VisualDetailStore> store = nullptr;  // made with the first detail
};

// Signs the group's items on the pool, at most `bound` at once, starting no more once stop is
// requested; returns when every item started has finished.
GroupSignatures signGroup(const QList<PhotoItem>& group, const SimilarityGrouper::SignFunction& sign,
                          QThreadPool& pool, HashResults& results, int bound, const std::stop_token& stop,
                          VerifyProgress& progress) {
    const int size = static_cast<int>(group.size());
    GroupSignatures signatures{std::vector<std::optional<quint64>>(std::size_t(size)),
                               std::vector<int>(std::size_t(size), -1),
                               std::vector<std::optional<ReadHeader>>(std::size_t(size))};
    int started = 0;
    int finished = 0;
    auto startNext = [&] {
        const int index = started++;
        // The group, the sign function and the results outlive the task: every started task
        // is awaited below before this returns.
        pool.start(handedOver([&sign, &group, &results, index] { results.push(index, sign(group[index])); }));
    };
    while (started < std::min(size, bound))
        startNext();
    while (finished < started) {
        auto [index, signature] = results.pop();
        if (signature) {
            signatures.hashes[std::size_t(index)] = signature->hash;
            if (signature->detail) {
                if (!signatures.store)
                    signatures.store = std::make_unique<VisualDetailStore>();
                signatures.details[std::size_t(index)] = signatures.store->keep(*signature->detail);
            }
            if (signature->headed)
                signatures.headers[std::size_t(index)].emplace(*signature->headed);
        }
        ++finished;
        progress.itemHashed();
        if (started < size && !stop.stop_requested())
            startNext();
    }
    return signatures;
}

// Puts values[order[i]] at i for every i, moving each value once, along the cycles of order.
template <typename T>
void placeInOrder(std::vector<T>& values, const std::vector<int>& order) {
    std::vector<bool> placed(values.size());
    for (std::size_t start = 0; start < values.size(); ++start) {
        if (placed[start])
            continue;
        T first = std::move(values[start]);
        std::size_t at = start;
        for (std::size_t from = std::size_t(order[at]); from != start; from = std::size_t(order[at])) {
            values[at] = std::move(values[from]);
            placed[at] = true;
            at = from;
        }
        values[at] = std::move(first);
        placed[at] = true;
    }
}

// A group's items as their links are formed: with the headers their signatures read, in date
// order when there were any (a stable sort, as a listing that read them sorts), the signatures
// moved alike. Each item is made where it is asked for, so that a folder's items are not held
// twice.
class ItemsInOrder {
public:
    ItemsInOrder(const QList<PhotoItem>& listed, GroupSignatures& signatures) : listed_(listed) {
        const auto isRead = [](const std::optional<ReadHeader>& header) { return header.has_value(); };
        if (std::none_of(signatures.headers.begin(), signatures.headers.end(), isRead))
            return;
        const auto dateOf = [&](int index) -> const std::optional<QDateTime>& {
            const std::optional<ReadHeader>& header = signatures.headers[std::size_t(index)];
            return header ? header->creationDate : listed[index].creationDate;
        };
        order_.resize(std::size_t(listed.size()));
        for (std::size_t i = 0; i < order_.size(); ++i)
            order_[i] = int(i);
        // As PhotoItem::creationDateAscending: undated first, equal dates equal.
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            const std::optional<QDateTime>& dateA = dateOf(a);
            const std::optional<QDateTime>& dateB = dateOf(b);
            return dateA ? dateB && *dateA < *dateB : dateB.has_value();
        });
        headers_ = std::move(signatures.headers);
        placeInOrder(headers_, order_);
        placeInOrder(signatures.hashes, order_);
        placeInOrder(signatures.details, order_);
    }

    PhotoItem operator[](int index) const {
        if (order_.empty())
            return listed_[index];
        const std::optional<ReadHeader>& header = headers_[std::size_t(index)];
        const PhotoItem& listed = listed_[order_[std::size_t(index)]];
        return header ? header->appliedTo(listed) : listed;
    }

private:
    const QList<PhotoItem>& listed_;
    std::vector<int> order_;  // of the listed items; empty: as listed
    std::vector<std::optional<ReadHeader>> headers_;
};

// The group's items linked by their hashes and, where they have details, confirmed as copies,
// each confirmed copy named once to onCopy; none when stopped. Each detail goes as soon as
// the confirmation asks no more of it.
std::optional<std::vector<std::vector<int>>> componentsOf(const ItemsInOrder& group,
                                                          GroupSignatures& signatures, int threshold,
                                                          const std::stop_token& stop,
                                                          const SimilarityGrouper::CopyCallback& onCopy,
                                                          VerifyProgress& progress) {
    const std::vector<int>& details = signatures.details;
    const std::size_t size = details.size();
    if (!signatures.store) {  // no item has a detail
        auto components = linkedComponents(signatures.hashes, threshold, stop);
        progress.groupPlaced(qsizetype(size), components.has_value());
        return components;
    }
    VisualDetailStore& store = *signatures.store;
    // Items already named to onCopy.
    const std::unique_ptr<std::atomic<bool>[]> named(onCopy ? new std::atomic<bool>[size]{} : nullptr);
    std::atomic<int> released{0};
    auto components = confirmedGroups(
        signatures.hashes, threshold,
        [&](int a, int b) {
            const int da = details[std::size_t(a)], db = details[std::size_t(b)];
            const std::shared_ptr<const VisualDetail> detailA = da >= 0 ? store.get(da) : nullptr;
            const std::shared_ptr<const VisualDetail> detailB = db >= 0 ? store.get(db) : nullptr;
            const bool copies = detailA && detailB && VisualDetail::confirms(*detailA, *detailB);
            if (copies && onCopy) {
                for (const int index : {a, b})
                    if (!named[std::size_t(index)].exchange(true, std::memory_order_relaxed))
                        onCopy(group[index]);
            }
            return copies;
        },
        stop,
        [&](qint64 done, qint64 work) { progress.placing(work > 0 ? double(size) * done / work : double(size)); }, 0,
        [&](int item) {
            if (details[std::size_t(item)] >= 0)
                store.release(details[std::size_t(item)]);
            if (released.fetch_add(1, std::memory_order_relaxed) % kReleasesPerTrim == kReleasesPerTrim - 1)
                returnFreedMemory();
        });
    signatures.store.reset();  // what a stop left
    returnFreedMemory();
    progress.groupPlaced(qsizetype(size), false);
    return components;
}

}  // namespace

SimilarityGrouper::SimilarityGrouper()
    : sign_([](const PhotoItem& item) { return signItem(item); }), detailed_(true) {}

SimilarityGrouper::SimilarityGrouper(HashFunction hash)
    : sign_([hash = std::move(hash)](const PhotoItem& item) -> std::optional<Signature> {
          if (const std::optional<quint64> value = hash(item))
              return Signature{*value, std::nullopt, std::nullopt};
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
    qsizetype itemCount = 0;
    for (const QList<PhotoItem>& group : groups)
        itemCount += group.size();
    VerifyProgress reporting(progress, itemCount, detailed_ ? kPlacingShare : 0.0);

    // A bound below 1 would hash nothing; one load at a time is the least that makes progress.
    const int bound = std::max(1, maxConcurrent);
    // Declared before the pool, so the pool's destructor joins its threads before the
    // results they push into are destroyed.
    HashResults results;
    QThreadPool pool;
    pool.setMaxThreadCount(bound);

    QList<QList<PhotoItem>> verified;
    for (const QList<PhotoItem>& listed : groups) {
        if (stop.stop_requested())
            break;
        GroupSignatures signatures = signGroup(listed, sign_, pool, results, bound, stop, reporting);
        if (stop.stop_requested())
            break;
        const ItemsInOrder group(listed, signatures);
        const auto components = componentsOf(group, signatures, threshold, stop, onCopy, reporting);
        if (!components)
            break;
        for (const std::vector<int>& component : *components) {
            QList<PhotoItem> members;
            members.reserve(qsizetype(component.size()));
            for (const int index : component) {
                PhotoItem member = group[index];
                member.differenceHash = signatures.hashes[std::size_t(index)];
                members.append(std::move(member));
            }
            verified.append(std::move(members));
        }
    }
    return verified;
}

}  // namespace lanternfold
