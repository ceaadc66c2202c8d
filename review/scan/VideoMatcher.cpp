/*
 * Sorts video fingerprints into groups of the same footage. Every pair is tested with matches(),
 * and a match joins the two videos' trees in a parent list. A second pass collects the videos by
 * root and drops those left alone. Links chain, so two videos in one group need not match each
 * other.
 */
#include "review/scan/VideoMatcher.h"

#include <cmath>

#include <QHash>

#include "engine/grouping/SimilarityGrouper.h"

namespace lanternfold {

namespace {

qsizetype findRoot(QList<qsizetype>& parent, qsizetype x) {
    while (parent[x] != x) {
        // Points x at its grandparent, which shortens the path for later lookups; a root is its
        // own parent.
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

}  // namespace

bool VideoMatcher::matches(const VideoFingerprint& a, const VideoFingerprint& b) {
    const double longer = std::max(a.duration, b.duration);
    // Written as negations so that a NaN duration is rejected too. Lengths of 100 and 91 seconds
    // pass at 0.09; 100 and 90 do not.
    if (!(longer > 0) || !(std::abs(a.duration - b.duration) / longer < 0.1))
        return false;
    int common = 0;
    for (auto it = a.hashes.cbegin(); it != a.hashes.cend(); ++it) {
        const auto other = b.hashes.constFind(it.key());
        if (other == b.hashes.cend())
            continue;
        ++common;
        if (SimilarityGrouper::distance(it.value(), other.value()) > maxFrameDistance)
            return false;
    }
    return common >= 2;
}

QList<QList<PhotoItem>> VideoMatcher::group(const QList<VideoFingerprint>& fingerprints, std::stop_token stop) {
    const qsizetype count = fingerprints.size();
    if (count < 2)
        return {};
    QList<qsizetype> parent(count);
    for (qsizetype p = 0; p < count; ++p)
        parent[p] = p;
    for (qsizetype i = 0; i < count; ++i) {
        if (stop.stop_requested())
            return {};
        for (qsizetype j = i + 1; j < count; ++j) {
            if (!matches(fingerprints[i], fingerprints[j]))
                continue;
            const qsizetype rootI = findRoot(parent, i);
            const qsizetype rootJ = findRoot(parent, j);
            if (rootI != rootJ)
                parent[rootI] = rootJ;
        }
    }
    QHash<qsizetype, QList<PhotoItem>> buckets;
    // QHash iterates in no useful order, so the roots are listed as their first member appears.
    QList<qsizetype> rootOrder;
    for (qsizetype p = 0; p < count; ++p) {
        const qsizetype root = findRoot(parent, p);
        if (!buckets.contains(root))
            rootOrder.append(root);
        buckets[root].append(fingerprints[p].item);
    }
    QList<QList<PhotoItem>> result;
    for (qsizetype root : rootOrder)
        if (buckets[root].size() >= 2)
            result.append(buckets[root]);
    return result;
}

}  // namespace lanternfold
