/*
 * Decides which photos of a group of similar shots to keep, and why. choose() ranks by score and
 * lets later rules overrule the best score in a fixed order: a clearly sharper copy, a fuller
 * copy, favorites, and for a close call without favorites a comparison of the top two. Photos are
 * handled by index throughout, so items, qualities and scores must line up; a missing score reads
 * as 0, but a group of two or more needs a quality for each item. Unless the group is empty, the
 * proposed keeper is also among the kept indices.
 */
#include "review/KeeperChoice.h"

#include <algorithm>

#include <QFileInfo>

namespace lanternfold {

namespace {

// Stretches the top of the scale, so a fixed ratio means a small gap there: 0.5 gives 1, 0.8 gives
// 4, 0.9 gives 9. At 1 it would divide by zero, so callers cap or check s first.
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

// Whether candidate is the full-size copy of which keeper is a reduced one: clearly more
// pixels, or the same pixels and a clearly larger file of the same format.
bool isFullerCopy(const PhotoItem& candidate, const PhotoItem& keeper) {
    const qint64 pixels = candidate.pixelWidth * candidate.pixelHeight;
    const qint64 keeperPixels = keeper.pixelWidth * keeper.pixelHeight;
    // 12,000,000 pixels against 8,000,000 is exactly 1.5 and counts. With equal pixels, 6 MB
    // against 5 MB counts, but only within one format, as file sizes across formats do not
    // compare. A keeper of 0 pixels has no fuller copy.
    if (keeperPixels > 0 && double(pixels) >= 1.5 * double(keeperPixels))
        return true;
    return pixels > 0 && pixels == keeperPixels && candidate.fileByteSize && keeper.fileByteSize &&
           double(*candidate.fileByteSize) >= 1.2 * double(*keeper.fileByteSize) &&
           formatOf(candidate) == formatOf(keeper);
}

// The score looks at reduced images, so a half-size or re-saved copy scores like its
// original. The fullest copy that scores within the close-call margin of the keeper and is
// nearly as sharp (the sharpness rule's bar) is kept instead; none when there is none.
std::optional<qsizetype> fullSizeCopy(const QList<PhotoItem>& items, const QList<PhotoQuality>& qualities,
                                      const QList<double>& scores, double closeCallThreshold, qsizetype keeper) {
    const auto odds = [](double s) { return sharpnessOdds(std::clamp(s, 0.0, 0.9999)); };
    const double keeperScore = scores.value(keeper);
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i == keeper || qualities[i].isUndecodable || !isFullerCopy(items[i], items[keeper]))
            continue;
        // The gap is relative and the threshold a percentage: at 5, a keeper of 0.80 admits 0.77
        // (3.75%) but not 0.75 (6.25%). A candidate that outscores the keeper has a negative gap.
        if ((keeperScore - scores.value(i)) / std::max(0.0001, keeperScore) >= closeCallThreshold / 100.0)
            continue;
        if (odds(qualities[i].sharpness) < 0.85 * odds(qualities[keeper].sharpness))
            continue;
        // A later copy must be clearly fuller than the current best to replace it; among near
        // equals the first stays.
        if (!best || isFullerCopy(items[i], items[*best]))
            best = i;
    }
    return best;
}

}  // namespace

void sortIndicesByScoreDescending(QList<qsizetype>& indices, const QList<double>& scores) {
    std::stable_sort(indices.begin(), indices.end(),
                     [&](qsizetype a, qsizetype b) { return scores.value(a) > scores.value(b); });
}

// Compares only the top two. The first test with a clear margin decides; without one, or without a
// face in both, no text comes back and the caller keeps its own choice.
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

    // A clearly sharper copy beats a blurred best score.
    double maxS = 0;
    for (const PhotoQuality& quality : qualities)
        maxS = std::max(maxS, quality.sharpness);
    if (maxS > 0.0001 && maxS < 0.9999 && n >= 2) {
        // With the sharpest photo at 0.8, odds 4, the bar is 3.4: a best score at 0.75 (odds 3)
        // falls short, and the highest-ranked photo at or above the bar, such as one at 0.78
        // (3.55), takes over. The sharpest itself passes, so the search finds one.
        const double bar = 0.85 * sharpnessOdds(maxS);
        if (sharpnessOdds(qualities[best].sharpness) < bar) {
            for (qsizetype index : ranking) {
                if (sharpnessOdds(qualities[index].sharpness) >= bar) {
                    keeper = index;
                    break;
                }
            }
            choice.localExplanation = QStringLiteral("Kept the sharper copy");
        }
    }

    if (n >= 2) {
        if (const std::optional<qsizetype> fuller = fullSizeCopy(items, qualities, scores, closeCallThreshold, keeper)) {
            keeper = *fuller;
            choice.localExplanation = QStringLiteral("Kept the full-size copy");
        }
    }

    std::set<qsizetype> protectedSet;
    for (qsizetype i = 0; i < n; ++i)
        if (items[i].isFavorite)
            protectedSet.insert(i);
    if (!protectedSet.empty()) {
        // All favorites are kept; the set is ordered, so the one with the lowest index is
        // proposed.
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
        if (text) {
            keeper = winner;
            // Replaces the kept set instead of adding to it, so the earlier keeper is given up for
            // the winner.
            choice.keptIndices = {winner};
            choice.localExplanation = text;
        }
    }

    // Must follow the close call, which resets the kept set and would drop these.
    for (qsizetype i = 0; i < qualities.size() && i < n; ++i)
        if (qualities[i].isUndecodable)
            choice.keptIndices.insert(i);

    choice.proposedKeeperIndex = keeper;
    return choice;
}

}  // namespace lanternfold
