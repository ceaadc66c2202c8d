#include "review/KeeperChoice.h"

#include <algorithm>

namespace lanternfold {

namespace {

double sharpnessOdds(double s) { return s / (1.0 - s); }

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

    // A clearly sharper copy beats a blurred best score.
    double maxS = 0;
    for (const PhotoQuality& quality : qualities)
        maxS = std::max(maxS, quality.sharpness);
    if (maxS > 0.0001 && maxS < 0.9999 && n >= 2) {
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
        if (text) {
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
