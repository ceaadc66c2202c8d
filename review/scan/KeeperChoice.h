#pragma once

#include <optional>
#include <set>
#include <utility>

#include <QList>
#include <QString>

#include "engine/scan/PhotoItem.h"
#include "engine/scoring/PhotoQuality.h"

namespace lanternfold {

// Which photos of a scored group the program proposes to keep, and why. A pure computation:
// best total score, then a clearly sharper copy, then the copy that holds what the keeper
// lost, then a protected photo; a close call without protection may go to the runner-up on
// faces; undecodable photos are always kept. Unless protected, no member is the keeper over
// another scoring within the close-call margin of it when it shows only part of the other's
// scene (a crop, a copy turned and cut to fill, one enlarged from a part), is a softer copy of
// the same frame, blows out clearly more of the frame, has less than half its pixels, or is
// its re-save or conversion. Members that each show parts the other lacks (a moved frame) are
// left to the total. The framings are lined up from the qualities' prints, and where those
// fit about equally well a little off the best (a clear sky), from the items' pixel sizes; a
// few milliseconds a pair: call it off the main thread.
struct KeeperChoice {
    qsizetype proposedKeeperIndex = 0;
    std::set<qsizetype> keptIndices;
    bool isCloseCall = false;
    std::optional<QString> localExplanation;

    // items, qualities and scores are aligned; closeCallThreshold is in percent.
    static KeeperChoice choose(const QList<PhotoItem>& items, const QList<PhotoQuality>& qualities,
                               const QList<double>& scores, double closeCallThreshold);
};

// Stable sort of indices by score, highest first; equal scores keep their order.
void sortIndicesByScoreDescending(QList<qsizetype>& indices, const QList<double>& scores);

// The close-call tie-break between the two best of the ranking (runner-up tested first);
// the text is empty when no rule decides, and the index is then meaningless.
std::pair<qsizetype, std::optional<QString>> closeCallExplanation(const QList<PhotoQuality>& qualities,
                                                                  const QList<qsizetype>& ranking);

}  // namespace lanternfold
