#include "review/scan/KeeperChoice.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <QFileInfo>

#include "engine/scoring/Framing.h"
#include "platform/threads/TaskGroup.h"

namespace lanternfold {

namespace {

double sharpnessOdds(double s) { return s / (1.0 - s); }

// The file format an item is stored in, by its (original) file name's suffix.
QString formatOf(const PhotoItem& item) {
    QString name;
    if (const QUrl* url = item.fileURL())
        name = url->path();
    else if (const LibraryAsset* asset = item.asset(); asset && !asset->resources.isEmpty())
        name = asset->resources.first().originalFilename;
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("jpeg") ? QStringLiteral("jpg") : suffix;
}

// The size of the item's file; a library item has none of its own, its original's is read
// from the asset.
std::optional<qint64> byteSizeOf(const PhotoItem& item) {
    if (item.fileByteSize)
        return item.fileByteSize;
    if (const LibraryAsset* asset = item.asset())
        for (const AssetResource& resource : asset->resources)
            if (resource.type == AssetResourceType::photo && resource.fileSize > 0)
                return resource.fileSize;
    return std::nullopt;
}

qint64 pixelsOf(const PhotoItem& item) { return item.pixelWidth * item.pixelHeight; }

// Empty when unknown or past what a QSize holds.
QSize pixelSizeOf(const PhotoItem& item) {
    constexpr qint64 most = std::numeric_limits<int>::max();
    if (item.pixelWidth <= 0 || item.pixelHeight <= 0 || item.pixelWidth > most || item.pixelHeight > most)
        return {};
    return QSize(int(item.pixelWidth), int(item.pixelHeight));
}

// The sharpness of a and b at one scale: as measured when their scored images had the same
// longest side, else at the largest reduced size both reach (see PhotoScorer::sharpnessLadder);
// none when they share no size.
std::optional<std::pair<double, double>> sharpnessAtOneScale(const PhotoQuality& a, const PhotoQuality& b) {
    if (a.measuredSide == b.measuredSide)
        return std::pair(a.sharpness, b.sharpness);
    for (std::size_t i = 0; i < PhotoQuality::ladderSides.size(); ++i)
        if (std::min(a.measuredSide, b.measuredSide) >= PhotoQuality::ladderSides[i])
            return std::pair(a.sharpnessAtSide[i], b.sharpnessAtSide[i]);
    return std::nullopt;
}

// The points by which the clipped share of a exceeds that of b in a's worst channel, highlights
// or shadows, and which of the two; b's flat top (bottom) counts as clipped, as a darker
// (brighter) copy carries a blown-out area.
struct ClippingExcess {
    double points = 0;
    bool highlights = true;
};

ClippingExcess clippingExcess(const PhotoQuality& a, const PhotoQuality& b) {
    ClippingExcess most;
    for (std::size_t c = 0; c < 3; ++c) {
        const double high = 100 * (a.highlightClip[c] - std::max(b.highlightClip[c], b.highlightFlat[c]));
        const double low = 100 * (a.shadowClip[c] - std::max(b.shadowClip[c], b.shadowFlat[c]));
        if (high > most.points)
            most = {high, true};
        if (low > most.points)
            most = {low, false};
    }
    return most;
}

// A member with this many points more of the frame clipped than another, in one channel, has
// clearly lost what the other holds there: a 10 % brighter copy of a gradient merged 4.8 % of
// the frame at the top of green, where its original holds 1.9 % in its own top levels.
constexpr double kClippingCut = 2.5;

// A copy whose sharpness odds, at one scale, fall below this share of those of a copy of the
// same frame and pixels is a softer copy of it: a landscape blurred by about 2 pixels measured
// 0.90 of its original's odds from the 1/4 decode of 3000 x 2000.
constexpr double kSofterOdds = 0.92;

// The sharpness odds of a and b at one scale, each divided by its mean level: the edge measure
// grows with the light as the mean does (a copy 10 % brighter measured 0.81-0.88 of the odds
// of its original the other way round), and the odds of a change of tone alone should be alike.
std::optional<std::pair<double, double>> oddsAtOneTone(const PhotoQuality& a, const PhotoQuality& b) {
    const auto pair = sharpnessAtOneScale(a, b);
    if (!pair)
        return std::nullopt;
    const auto odds = [](double s) { return sharpnessOdds(std::clamp(s, 0.0, 0.9999)); };
    const double tone = a.meanLevel > 0 && b.meanLevel > 0 ? b.meanLevel / a.meanLevel : 1.0;
    return std::pair(odds(pair->first) * tone, odds(pair->second));
}

// One scored group, for the rules that weigh its members against each other.
struct ScoredGroup {
    const QList<PhotoItem>& items;
    const QList<PhotoQuality>& qualities;
    const QList<double>& scores;
    double closeCallThreshold;
    mutable std::map<std::pair<qsizetype, qsizetype>, FramingMatch> matches{};

    // How b's frame lies in a's; not aligned when either has no print.
    const FramingMatch& framing(qsizetype a, qsizetype b) const {
        const auto key = std::pair(a, b);
        auto found = matches.find(key);
        if (found == matches.end())
            found = matches.emplace(key, matchOf(a, b)).first;
        return found->second;
    }

    FramingMatch matchOf(qsizetype a, qsizetype b) const {
        if (!qualities[a].framing || !qualities[b].framing)
            return {};
        return matchFraming(*qualities[a].framing, *qualities[b].framing, pixelSizeOf(items[a]), pixelSizeOf(items[b]));
    }

    // The framings of member against every other member that wanted(other) names, lined up
    // side by side (each takes milliseconds): the rules look at all of those of the best-scoring
    // member, and at those of a fuller copy with each member it may lose against.
    void lineUpWith(qsizetype member, const std::function<bool(qsizetype other)>& wanted = {}) const {
        std::vector<std::pair<qsizetype, qsizetype>> pairs;
        for (qsizetype other = 0; other < items.size(); ++other)
            if (other != member && (!wanted || wanted(other)) && !matches.count(std::minmax(member, other)))
                pairs.push_back(std::minmax(member, other));
        std::vector<FramingMatch> found(pairs.size());
        TaskGroup lining;
        for (std::size_t k = 0; k < pairs.size(); ++k)
            lining.add([this, &pairs, &found, k] { found[k] = matchOf(pairs[k].first, pairs[k].second); });
        lining.wait();
        for (std::size_t k = 0; k < pairs.size(); ++k)
            matches.emplace(pairs[k], found[k]);
    }

    // Whether index shows only part of other's scene: a crop of it, a copy turned and cut to
    // fill, or one enlarged from a part of it.
    bool isPartOf(qsizetype index, qsizetype other) const {
        return index < other ? framing(index, other).aIsPartOfB() : framing(other, index).bIsPartOfA();
    }

    bool sameFrame(qsizetype a, qsizetype b) const { return a < b ? framing(a, b).sameFrame() : framing(b, a).sameFrame(); }

    // Whether the totals of a and b lie within the close-call margin of the higher one.
    bool withinMarginOfEachOther(qsizetype a, qsizetype b) const {
        const double high = std::max(scores.value(a), scores.value(b));
        return std::abs(scores.value(a) - scores.value(b)) / std::max(0.0001, high) < closeCallThreshold / 100.0;
    }

    // Whether copy is its source saved again or converted, as far as the files tell: the same
    // pixels in a clearly smaller file of the same format (a lower quality), or the same
    // picture in another format, written at least a second after the source.
    bool isResaveOf(qsizetype copy, qsizetype source) const {
        const std::optional<bool> saved = isResaveByFiles(copy, source);
        return saved ? *saved : isConversionOf(copy, source);
    }

    // What the files alone tell of isResaveOf; none where the framing must tell (a conversion).
    std::optional<bool> isResaveByFiles(qsizetype copy, qsizetype source) const {
        const PhotoItem& c = items[copy];
        const PhotoItem& s = items[source];
        const qint64 pixels = pixelsOf(s);
        if (pixels <= 0 || pixels != pixelsOf(c))
            return false;
        if (formatOf(s) == formatOf(c)) {
            const std::optional<qint64> bytes = byteSizeOf(s);
            const std::optional<qint64> copyBytes = byteSizeOf(c);
            return bytes && copyBytes && double(*bytes) >= 1.2 * double(*copyBytes);
        }
        return std::nullopt;
    }

    // Whether copy is source written into another format: the same pixel size, the same
    // picture, and a file modified at least a second later (a conversion is made from a file
    // that exists).
    bool isConversionOf(qsizetype copy, qsizetype source) const {
        const PhotoItem& c = items[copy];
        const PhotoItem& s = items[source];
        return formatOf(s) != formatOf(c) && pixelsOf(s) > 0 && pixelsOf(s) == pixelsOf(c) && s.fileStamp &&
               c.fileStamp && c.fileStamp->modifiedNs - s.fileStamp->modifiedNs >= 1'000'000'000 &&
               sameFrame(copy, source);
    }

    // Whether candidate is the full-size copy of which keeper is a reduced one: clearly more
    // pixels, or keeper is its re-save; never a copy that shows only part of keeper's scene.
    bool isFullerCopy(qsizetype candidate, qsizetype keeper) const {
        const qint64 keeperPixels = pixelsOf(items[keeper]);
        return ((keeperPixels > 0 && double(pixelsOf(items[candidate])) >= 1.5 * double(keeperPixels)) ||
                isResaveOf(keeper, candidate)) &&
               !isPartOf(candidate, keeper);
    }

    // Whether index is a softer copy of other: the same frame, no more pixels, and clearly less
    // sharp at one scale and tone; a re-save of index (whose blocks measure as detail) never
    // counts.
    bool isSofterCopyOf(qsizetype index, qsizetype other) const {
        if (pixelsOf(items[index]) > pixelsOf(items[other]) || isResaveOf(other, index) || !sameFrame(index, other))
            return false;
        const auto pair = oddsAtOneTone(qualities[index], qualities[other]);
        return pair && pair->first < kSofterOdds * pair->second;
    }

    // The points by which index clips more than other, where other is no part of index's scene
    // (a crop may have cut a blown-out sky away).
    ClippingExcess clipsMoreThan(qsizetype index, qsizetype other) const {
        if (isPartOf(other, index))
            return {};
        return clippingExcess(qualities[index], qualities[other]);
    }

    // Whether index shows less of the picture than other by the rules on lost content: only
    // part of its scene, a softer copy of it, or clearly more of the frame clipped.
    bool lostAgainst(qsizetype index, qsizetype other) const {
        return isPartOf(index, other) || isSofterCopyOf(index, other) ||
               clipsMoreThan(index, other).points >= kClippingCut;
    }

    // The member that keeper must give its place to by the rules on lost picture content,
    // with the rule's explanation: the fuller frame of which keeper shows only part, the
    // sharper copy of which it is a softer one, the copy that clips clearly less. Each among
    // the decodable members within the close-call margin of keeper, the best-scoring first.
    std::optional<std::pair<qsizetype, QString>> lostContent(qsizetype keeper, const QList<qsizetype>& ranking) const {
        // A reduced copy (less than half the keeper's pixels) holds less of the picture than it,
        // and a member that lost content against keeper by one of these rules does not take its
        // place by another (a blurred copy crushes fewer shadows, a brighter one measures sharper).
        const auto eligible = [&](qsizetype other) {
            return other != keeper && !qualities[other].isUndecodable && withinMarginOfEachOther(other, keeper) &&
                   2 * pixelsOf(items[other]) >= pixelsOf(items[keeper]) && !lostAgainst(other, keeper);
        };
        for (qsizetype other : ranking)
            if (eligible(other) && isPartOf(keeper, other))
                return std::pair(other, QStringLiteral("Kept the uncropped copy"));
        for (qsizetype other : ranking)
            if (eligible(other) && isSofterCopyOf(keeper, other))
                return std::pair(other, QStringLiteral("Kept the sharper copy"));
        for (qsizetype other : ranking) {
            if (!eligible(other))
                continue;
            const ClippingExcess excess = clipsMoreThan(keeper, other);
            if (excess.points >= kClippingCut && clipsMoreThan(other, keeper).points < kClippingCut)
                return std::pair(other, excess.highlights ? QStringLiteral("Kept the copy with fewer blown-out highlights")
                                                          : QStringLiteral("Kept the copy with fewer blacked-out shadows"));
        }
        return std::nullopt;
    }

    // Whether the score of other lies within the close-call margin below that of index, or above it.
    bool withinMargin(qsizetype other, qsizetype index) const {
        const double score = scores.value(index);
        return (score - scores.value(other)) / std::max(0.0001, score) < closeCallThreshold / 100.0;
    }

    // Whether index clears the sharpness rule's bar set by other: odds at least 0.85 of other's,
    // compared at one scale and tone so that a reduced copy does not set the bar by its small
    // size, nor a brighter one by its light.
    bool clearsTheBarOf(qsizetype index, qsizetype other) const {
        const auto pair = oddsAtOneTone(qualities[index], qualities[other]);
        return !pair || pair->first >= 0.85 * pair->second;
    }

    // The sharpness rule's bar: clearing that of every other member. A re-save of index sets
    // no bar: it holds no detail its source lacks, and what it adds to the edge measure is its
    // blocks. On a smooth picture these outweigh the detail lost: on 12-MP gradients and skies
    // scored from their 1/8 decode, a quality-70 re-save measured up to 0.013 sharper (odds
    // 1.28 times the original's), quality 30 up to 0.06 (odds 2.0 times), while on busy
    // pictures it moved by 0.004 at most. For the same reason, withResaves lets index clear a
    // bar that a re-save of it scoring alike clears: a 10 % brighter copy of a sky, far below
    // on its clipped exposure, set a bar its original missed (odds 0.79 of its) and its
    // quality-70 re-save cleared (0.89) on the strength of its blocks.
    bool nearlyAsSharpAsTheSharpest(qsizetype index, bool withResaves) const {
        // The loop below lines up index with every decodable member but its re-saves in one format.
        lineUpWith(index, [&](qsizetype other) {
            return !qualities[other].isUndecodable && isResaveByFiles(other, index) != std::optional<bool>(true);
        });
        QList<qsizetype> measures{index};
        for (qsizetype other = 0; withResaves && other < items.size(); ++other)
            if (other != index && !qualities[other].isUndecodable && isResaveOf(other, index) &&
                withinMargin(other, index) && withinMargin(index, other))
                measures.append(other);
        // Nor does a member that lost content against index: it cannot take index's place.
        for (qsizetype other = 0; other < items.size(); ++other) {
            if (other == index || qualities[other].isUndecodable || isResaveOf(other, index) ||
                lostAgainst(other, index))
                continue;
            if (std::none_of(measures.begin(), measures.end(), [&](qsizetype m) { return clearsTheBarOf(m, other); }))
                return false;
        }
        return true;
    }

    // Whether a member within the close-call margin of index has more than twice its pixels.
    bool isReducedCopy(qsizetype index) const {
        const qint64 pixels = pixelsOf(items[index]);
        for (qsizetype other = 0; other < items.size(); ++other)
            if (pixels > 0 && !qualities[other].isUndecodable && pixelsOf(items[other]) > 2 * pixels &&
                withinMargin(other, index))
                return true;
        return false;
    }

    // The score looks at reduced images, so a half-size or re-saved copy scores like its
    // original. The fullest copy of keeper that scores within the margin of it and is nearly
    // as sharp as the sharpest is kept instead, one doing so on its own measure before one
    // doing so on a re-save's (which may be the re-save of another, sharper member); failing
    // both, when keeper has less than half the pixels of a member within the margin, the
    // fullest such member. None when neither.
    std::optional<qsizetype> fullerKeeper(qsizetype keeper) const {
        const bool reduced = isReducedCopy(keeper);
        std::optional<qsizetype> sharp;
        std::optional<qsizetype> sharpWithResaves;
        std::optional<qsizetype> larger;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i == keeper || qualities[i].isUndecodable || !isFullerCopy(i, keeper) ||
                !withinMargin(i, keeper))
                continue;
            std::optional<qsizetype>& best = nearlyAsSharpAsTheSharpest(i, false)  ? sharp
                                             : nearlyAsSharpAsTheSharpest(i, true) ? sharpWithResaves
                                                                                   : larger;
            if (!best || pixelsOf(items[i]) > pixelsOf(items[*best]) || isFullerCopy(i, *best))
                best = i;
        }
        if (sharp)
            return sharp;
        if (sharpWithResaves)
            return sharpWithResaves;
        return reduced ? larger : std::nullopt;
    }
};

// A clearly sharper copy beats a blurred best score: the first of the ranking that is sharp
// enough, with the explanation, or none when the best is sharp enough. A member with clearly
// more of the frame clipped than the best sets no bar: a copy made brighter until it blows out
// measures sharper by its light alone.
std::optional<std::pair<qsizetype, QString>> sharperKeeper(const ScoredGroup& group, const QList<qsizetype>& ranking) {
    const QList<PhotoQuality>& qualities = group.qualities;
    if (ranking.size() < 2)
        return std::nullopt;
    double maxS = 0;
    for (qsizetype i = 0; i < qualities.size(); ++i)
        if (i == ranking[0] || group.clipsMoreThan(i, ranking[0]).points < kClippingCut)
            maxS = std::max(maxS, qualities[i].sharpness);
    if (maxS <= 0.0001 || maxS >= 0.9999)
        return std::nullopt;
    const double bar = 0.85 * sharpnessOdds(maxS);
    const qsizetype best = ranking[0];
    if (sharpnessOdds(qualities[best].sharpness) >= bar)
        return std::nullopt;
    qsizetype keeper = best;
    for (qsizetype index : ranking) {
        if (sharpnessOdds(qualities[index].sharpness) >= bar) {
            keeper = index;
            break;
        }
    }
    return std::pair{keeper, QStringLiteral("Kept the sharper copy")};
}

// Each step goes to a fuller frame, a sharper or less clipped copy of one frame, or a fuller
// copy, and says why in *explanation; the steps are bounded should two rules ever point at
// each other.
qsizetype fullestKeeper(const ScoredGroup& group, qsizetype keeper, const QList<qsizetype>& ranking,
                        std::optional<QString>* explanation) {
    const qsizetype n = ranking.size();
    for (qsizetype step = 0; step < 3 * n; ++step) {
        if (const auto lost = group.lostContent(keeper, ranking)) {
            keeper = lost->first;
            *explanation = lost->second;
            continue;
        }
        const std::optional<qsizetype> fuller = group.fullerKeeper(keeper);
        if (!fuller)
            break;
        keeper = *fuller;
        *explanation = QStringLiteral("Kept the full-size copy");
    }
    return keeper;
}

}  // namespace

void sortIndicesByScoreDescending(QList<qsizetype>& indices, const QList<double>& scores) {
    std::stable_sort(indices.begin(), indices.end(),
                     [&](qsizetype a, qsizetype b) { return scores.value(a) > scores.value(b); });
}

std::pair<qsizetype, std::optional<QString>> closeCallExplanation(const QList<PhotoQuality>& qualities,
                                                                  const QList<qsizetype>& ranking) {
    if (ranking.size() < 2)
        return {0, std::nullopt};
    const qsizetype a = ranking[0];
    const qsizetype b = ranking[1];
    const PhotoQuality& qa = qualities[a];
    const PhotoQuality& qb = qualities[b];
    if (qa.faceCount <= 0 || qb.faceCount <= 0)
        return {a, std::nullopt};

    if (qa.aesthetics && qb.aesthetics) {
        const QString text = QStringLiteral("Overall this is the stronger photo");
        if (*qb.aesthetics > *qa.aesthetics + 0.08)
            return {b, text};
        if (*qa.aesthetics > *qb.aesthetics + 0.08)
            return {a, text};
    }
    const double faceA = qa.faceScore.value_or(0);
    const double faceB = qb.faceScore.value_or(0);
    const QString faceText = QStringLiteral("Faces look sharper / better-framed");
    if (faceB > faceA + 0.1)
        return {b, faceText};
    if (faceA > faceB + 0.1)
        return {a, faceText};
    const QString eyesText = QStringLiteral("Eyes are more open in this shot");
    if (qb.eyesOpen > qa.eyesOpen + 0.2)
        return {b, eyesText};
    if (qa.eyesOpen > qb.eyesOpen + 0.2)
        return {a, eyesText};
    return {a, std::nullopt};
}

KeeperChoice KeeperChoice::choose(const QList<PhotoItem>& items, const QList<PhotoQuality>& qualities,
                                  const QList<double>& scores, double closeCallThreshold) {
    const qsizetype n = items.size();
    QList<qsizetype> ranking;
    for (qsizetype i = 0; i < n; ++i)
        ranking.append(i);
    sortIndicesByScoreDescending(ranking, scores);

    KeeperChoice choice;
    const qsizetype best = ranking.isEmpty() ? 0 : ranking[0];
    qsizetype keeper = best;

    const ScoredGroup group{items, qualities, scores, closeCallThreshold};
    if (n >= 2)
        group.lineUpWith(best);
    if (const auto sharper = sharperKeeper(group, ranking)) {
        keeper = sharper->first;
        choice.localExplanation = sharper->second;
    }

    if (n >= 2)
        keeper = fullestKeeper(group, keeper, ranking, &choice.localExplanation);

    std::set<qsizetype> protectedSet;
    for (qsizetype i = 0; i < n; ++i)
        if (items[i].isFavorite)
            protectedSet.insert(i);
    if (!protectedSet.empty()) {
        keeper = *protectedSet.begin();
        choice.localExplanation = QStringLiteral("Kept your protected photo");
    }

    if (n >= 2) {
        const double s0 = scores.value(ranking[0]);
        const double s1 = scores.value(ranking[1]);
        choice.isCloseCall = s0 > 0 && (s0 - s1) / std::max(0.0001, s0) < closeCallThreshold / 100.0;
    }

    choice.keptIndices = protectedSet;
    if (n > 0)  // an empty group has no index to keep
        choice.keptIndices.insert(keeper);

    if (choice.isCloseCall && protectedSet.empty()) {
        const auto [winner, text] = closeCallExplanation(qualities, ranking);
        if (text && !group.isReducedCopy(winner) && !group.lostContent(winner, ranking)) {
            keeper = winner;
            choice.keptIndices = {winner};
            choice.localExplanation = text;
        }
    }

    for (qsizetype i = 0; i < qualities.size() && i < n; ++i)
        if (qualities[i].isUndecodable)
            choice.keptIndices.insert(i);

    choice.proposedKeeperIndex = keeper;
    return choice;
}

}  // namespace lanternfold
