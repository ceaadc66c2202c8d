// The common second half of every scan: grouping, verification, video matching, scoring,
// keeper choice, and the switch to the review.
#include <algorithm>
#include <mutex>

#include <QCoroFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include "engine/scoring/PhotoScorer.h"
#include "engine/scoring/ScoringImageCache.h"
#include "engine/faces/FaceAnalyzer.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "engine/scan/ThumbnailCache.h"
#include "platform/settings/AppSettings.h"
#include "platform/threads/HandedOver.h"
#include "review/scan/CandidateScoring.h"
#include "review/scan/HashStageScoring.h"
#include "review/scan/KeeperChoice.h"
#include "review/model/ReviewViewModel.h"
#include "review/scan/ScoringAhead.h"
#include "review/scan/ScanRun.h"
#include "review/scan/VideoFingerprinting.h"
#include "review/scan/VideoMatcher.h"

// Every co_await below takes a named local: GCC 12 mishandles temporaries with destructors
// inside a co_await full-expression (they may be destroyed twice).
namespace lanternfold {

namespace {

// Threads that wait on the engine's blocking calls (which bring their own bounded pools).
// Room for a cancelled scan's last call to finish beside the next scan's.
QThreadPool& scanWorkerPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// Images hashed at once: one on each core, and at least 8, so that reading files overlaps
// decoding where there are few cores.
int hashingBound() { return std::max(8, QThread::idealThreadCount()); }

struct ScanMedia {
    QList<PhotoItem> photos;
    QList<PhotoItem> videos;
};

// The ids of every item of the given groups.
QSet<QString> idsOf(std::initializer_list<const QList<QList<PhotoItem>>*> groupLists) {
    QSet<QString> ids;
    for (const QList<QList<PhotoItem>>* groups : groupLists)
        for (const QList<PhotoItem>& group : *groups)
            for (const PhotoItem& item : group)
                ids.insert(item.id);
    return ids;
}

ScanMedia splitByMedia(const QList<PhotoItem>& items) {
    const auto isVideo = [](const PhotoItem& item) { return item.mediaKind == PhotoItem::MediaKind::video; };
    // Photos alone are shared with the scan's list, not copied: a large folder's items are
    // held once.
    if (std::none_of(items.begin(), items.end(), isVideo))
        return ScanMedia{items, {}};
    ScanMedia media;
    for (const PhotoItem& item : items)
        (item.mediaKind == PhotoItem::MediaKind::video ? media.videos : media.photos).append(item);
    return media;
}

}  // namespace

QList<PhotoItem> ReviewViewModel::applyProtection(const QList<PhotoItem>& items) const {
    if (protectedAssetIDs_.isEmpty())
        return items;
    QList<PhotoItem> result = items;
    for (PhotoItem& item : result)
        if (!item.isFavorite && protectedAssetIDs_.contains(item.id))
            item.isFavorite = true;
    return result;
}

QCoro::Task<> ReviewViewModel::runPipeline(std::shared_ptr<ScanRun> run, QList<PhotoItem> items) {
    clearReviewForScan();
    if (items.isEmpty()) {
        setScanState(ScanState::reviewing());
        co_return;
    }
    const double timeWindow = AppSettings::timeWindow();
    const int threshold = static_cast<int>(AppSettings::pHashThreshold());
    const double closeCallThreshold = AppSettings::closeCallThreshold();
    const ScanMedia media = splitByMedia(applyProtection(items));
    if (!isCurrent(run))
        co_return;

    // The default scorer's landmark model takes one core for about half a second: beside the
    // hashing where that is at most a quarter of the cores, else once the hashes are in (the
    // application has it loaded before, and a second start is no work).
    const bool faceModel = !scorerFactory_;
    if (faceModel && QThread::idealThreadCount() >= 4)
        FaceAnalyzer::loadModelInBackground();
    // The default scorer scores from the hash stage's decodes, the copies found among them
    // while the hashing goes on.
    std::optional<HashStageScoring> fed;
    if (!grouperFactory_ && !scorerFactory_)
        fed.emplace(threshold, run->stop.get_token());
    const std::shared_ptr<const SimilarityGrouper> grouper =
        grouperFactory_ ? grouperFactory_()
                        : std::make_shared<const SimilarityGrouper>(SimilarityGrouper::keepingScoringImages(
                              fed ? fed->images() : std::shared_ptr<ScoringImageCache>()));
    const TimeAndBurstGroups formed = formGroups(*grouper, media.photos, timeWindow);
    if (!isCurrent(run))
        co_return;
    const std::shared_ptr<const PhotoScorer> scorer = fed ? fed->scorer() : makeScorer();
    // Where there are cores to spare, the photos confirmed as copies are scored on those the
    // confirmation leaves free.
    const auto ahead = fed ? fed->ahead()
                       : QThread::idealThreadCount() >= 4 ? std::make_shared<ScoringAhead>(scorer, run->stop.get_token())
                                                          : std::shared_ptr<ScoringAhead>();

    QCoro::Task<QList<QList<PhotoItem>>> verifyingBursts =
        verifyVisually(run, grouper, formed.bursts, threshold, &reportBurstVerifyProgress, ahead);
    const QList<QList<PhotoItem>> bursts = co_await verifyingBursts;
    if (!isCurrent(run))
        co_return;
    QCoro::Task<QList<QList<PhotoItem>>> verifyingTimeGroups =
        verifyVisually(run, grouper, formed.timeGroups, threshold, &reportTimeGroupVerifyProgress, ahead);
    const QList<QList<PhotoItem>> timeGroups = co_await verifyingTimeGroups;
    if (!isCurrent(run))
        co_return;
    QHash<QString, PhotoQuality> scoredAhead = ahead ? ahead->finish() : QHash<QString, PhotoQuality>();
    if (faceModel)
        FaceAnalyzer::loadModelInBackground();
    if (fed)
        fed->images()->keepOnly(idsOf({&bursts, &timeGroups}));

    QCoro::Task<QList<QList<PhotoItem>>> matching = matchVideos(run, media.videos);
    const QList<QList<PhotoItem>> videoGroups = co_await matching;
    if (!isCurrent(run))
        co_return;

    QList<Candidate> candidates = candidatesOf(bursts, timeGroups, videoGroups);
    if (candidates.isEmpty()) {
        setScanState(ScanState::reviewing());
        co_return;
    }
    QCoro::Task<> scoring =
        scoreCandidates(run, std::move(candidates), closeCallThreshold, scorer, std::move(scoredAhead), ahead);
    co_await scoring;
    if (!isCurrent(run))
        co_return;

    openReview();
    currentScanTask_.reset();
}

void ReviewViewModel::clearReviewForScan() {
    reviewWithoutProtection_ = !isFolderScan() && protectionLookupUnknown_;
    setGroups({});
    setStagedGroups({});
    setSelectedGroupID({});
    // The new scan reads the settings as they are now: a change made before it asks for no rescan.
    setPendingRescan(false);
}

TimeAndBurstGroups ReviewViewModel::formGroups(const SimilarityGrouper& grouper, const QList<PhotoItem>& photos,
                                               double timeWindow) {
    if (isFolderScan()) {
        // A folder's photos form one candidate group, whatever their dates.
        setScanning(0.08, QStringLiteral("Preparing comparison…"), ScanPhase::timeGrouping);
        TimeAndBurstGroups formed;
        if (photos.size() >= 2)
            formed.timeGroups.append(photos);
        return formed;
    }
    setScanning(0.08, QStringLiteral("Finding time-adjacent groups…"), ScanPhase::timeGrouping);
    return grouper.groupByTimeAndBurst(photos, timeWindow);
}

QCoro::Task<QList<QList<PhotoItem>>> ReviewViewModel::verifyVisually(std::shared_ptr<ScanRun> run,
                                                                     std::shared_ptr<const SimilarityGrouper> grouper,
                                                                     QList<QList<PhotoItem>> groups, int threshold,
                                                                     VerifyReporter reporter,
                                                                     std::shared_ptr<ScoringAhead> ahead) {
    if (groups.isEmpty())
        co_return QList<QList<PhotoItem>>{};
    QFuture<QList<QList<PhotoItem>>> verifying = QtConcurrent::run(
        &scanWorkerPool(), handedOver([grouper, groups, threshold, reporter, run, ahead, stop = run->stop.get_token()] {
            SimilarityGrouper::CopyCallback onCopy;
            if (ahead)
                onCopy = [&ahead](const PhotoItem& item) { ahead->offer(item); };
            return grouper->verifyVisualSimilarity(
                groups, threshold, hashingBound(), [run, reporter](double fraction) { reporter(run, fraction); }, stop,
                onCopy);
        }));
    QList<QList<PhotoItem>> verified = co_await verifying;
    co_return verified;
}

QList<ReviewViewModel::Candidate> ReviewViewModel::candidatesOf(const QList<QList<PhotoItem>>& bursts,
                                                                const QList<QList<PhotoItem>>& timeGroups,
                                                                const QList<QList<PhotoItem>>& videoGroups) {
    QList<Candidate> candidates;
    for (const auto& group : bursts)
        candidates.append({group, GroupOrigin::burst});
    for (const auto& group : timeGroups)
        candidates.append({group, GroupOrigin::timeWindow});
    for (const auto& group : videoGroups)
        candidates.append({group, GroupOrigin::video});
    return candidates;
}

std::shared_ptr<const PhotoScorer> ReviewViewModel::makeScorer() const {
    if (scorerFactory_)
        return scorerFactory_();
    return std::make_shared<const PhotoScorer>();
}

QCoro::Task<> ReviewViewModel::scoreCandidates(std::shared_ptr<ScanRun> run, QList<Candidate> candidates,
                                               double closeCallThreshold, std::shared_ptr<const PhotoScorer> scorer,
                                               QHash<QString, PhotoQuality> scoredAhead,
                                               std::shared_ptr<ScoringAhead> ahead) {
    setGroups({});
    qint64 total = 0;
    QList<QList<PhotoItem>> candidateItems;
    for (const Candidate& candidate : std::as_const(candidates)) {
        total += candidate.items.size();
        candidateItems.append(candidate.items);
    }
    scoredItemCount_ = 0;
    // The keeper choice lines up the framings of the group's members, milliseconds a pair: off
    // the main thread, each group's started as soon as its records are in (whatever an earlier
    // group still waits for), several groups side by side; the groups are appended in their order.
    struct Proposals {
        std::mutex mutex;
        std::vector<QFuture<HandedOver<PhotoGroup>>> started;
    };
    const auto proposals = std::make_shared<Proposals>();
    proposals->started.resize(std::size_t(candidates.size()));
    const auto propose = [proposals, candidates, closeCallThreshold](qsizetype c, const QList<PhotoQuality>& qualities) {
        QFuture<HandedOver<PhotoGroup>> proposal = QtConcurrent::run(
            &scanWorkerPool(), handedOver([candidate = candidates[c], qualities, closeCallThreshold] {
                return handedOver(proposedGroup(candidate, qualities, closeCallThreshold));
            }));
        const std::lock_guard lock(proposals->mutex);
        proposals->started[std::size_t(c)] = std::move(proposal);
    };
    const auto proposalOf = [&proposals](qsizetype c) {
        const std::lock_guard lock(proposals->mutex);
        return proposals->started[std::size_t(c)];
    };
    // One bound of 4 items in flight for the whole scan, across the candidates.
    const CandidateScoring scoring(
        scorer, candidateItems, [run, total] { reportItemScored(run, total); }, run->stop.get_token(), 4,
        scanWorkerPool(), std::move(scoredAhead), std::move(ahead), propose);
    qsizetype appended = 0;
    for (qsizetype c = 0; c < candidates.size(); ++c) {
        if (!isCurrent(run))
            co_return;
        // Finished once the group's proposal has started; empty only when the scoring stopped.
        QFuture<CandidateScoring::Records> scored = scoring.group(c);
        const CandidateScoring::Records records = co_await scored;
        // The reports of the group's items were posted before its records were handed over;
        // a turn of the event loop applies them first, also when the group had finished before
        // the wait and the await returned at once.
        co_await NextTurn{};
        if (!isCurrent(run) || !proposalOf(c).isValid())
            co_return;
        for (QFuture<HandedOver<PhotoGroup>> next; appended <= c && (next = proposalOf(appended)).isFinished(); ++appended)
            appendGroup(next.result().value());
    }
    for (; appended < candidates.size(); ++appended) {
        QFuture<HandedOver<PhotoGroup>> proposal = proposalOf(appended);
        const HandedOver<PhotoGroup> proposed = co_await proposal;
        if (!isCurrent(run))
            co_return;
        appendGroup(proposed.value());
    }
}

PhotoGroup ReviewViewModel::proposedGroup(const Candidate& candidate, QList<PhotoQuality> qualities,
                                          double closeCallThreshold) {
    // Only a stopped scoring returns short, and the caller's check ends such a run; keep the
    // lists aligned regardless.
    while (qualities.size() < candidate.items.size())
        qualities.append(PhotoQuality::undecodable());
    QList<double> scores;
    for (const PhotoQuality& quality : std::as_const(qualities))
        scores.append(quality.total);
    const KeeperChoice choice = KeeperChoice::choose(candidate.items, qualities, scores, closeCallThreshold);

    PhotoGroup group;
    group.id = QUuid::createUuid();
    group.items = candidate.items;
    group.proposedKeeperIndex = choice.proposedKeeperIndex;
    group.scores = scores;
    // The prints of the framings served the keeper choice only.
    for (PhotoQuality& quality : qualities)
        quality.framing.reset();
    group.qualities = qualities;
    group.localExplanation = choice.localExplanation;
    group.isCloseCall = choice.isCloseCall;
    group.keptIndices = choice.keptIndices;
    group.origin = candidate.origin;
    return group;
}

void ReviewViewModel::openReview() {
    sortGroups();
    setSelectedGroupID(groups_.first().id);
    QList<PhotoItem> reviewItems;
    for (const PhotoGroup& group : std::as_const(groups_))
        reviewItems.append(group.items);
    ThumbnailCache::shared().warmThumbnails(reviewItems);
    ThumbnailCache::shared().prefetch(reviewItems);
    setScanning(0.98, QStringLiteral("Finishing up…"), ScanPhase::finalising);
    setScanState(ScanState::reviewing());
}

QCoro::Task<QList<QList<PhotoItem>>> ReviewViewModel::matchVideos(std::shared_ptr<ScanRun> run,
                                                                  QList<PhotoItem> videos) {
    if (videos.isEmpty())
        co_return QList<QList<PhotoItem>>{};
    setScanning(0.52, QStringLiteral("Matching videos…"), ScanPhase::videoMatching);
    const qsizetype n = videos.size();
    if (n < 2)
        co_return QList<QList<PhotoItem>>{};
    const std::stop_token stop = run->stop.get_token();
    // Several videos at once, each on one decoder thread; their fingerprints are taken in
    // input order.
    const QList<QFuture<std::optional<VideoFingerprint>>> started = VideoFingerprinting::shared().start(videos, stop);
    QList<VideoFingerprint> fingerprints;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isCurrent(run))
            co_return QList<QList<PhotoItem>>{};
        QFuture<std::optional<VideoFingerprint>> fingerprinting = started[i];
        std::optional<VideoFingerprint> fingerprint = co_await fingerprinting;
        if (fingerprint)
            fingerprints.append(std::move(*fingerprint));
        const double fraction = double(i + 1) / double(n);
        postProgressUpdate(run, [fraction](ReviewViewModel& vm) { vm.reportVideoMatchProgress(fraction); });
    }
    if (!isCurrent(run))
        co_return QList<QList<PhotoItem>>{};
    co_return VideoMatcher::group(fingerprints, stop);
}

}  // namespace lanternfold
