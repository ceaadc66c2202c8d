/*
 * Wires a cache of decoded images, a scorer that draws on it and the scorer ahead into one chain.
 * The cache's listener passes photos on to the scorer ahead, which works with that same scorer and
 * so takes images back out of the cache; a stop request closes the cache.
 */
#include "review/scan/HashStageScoring.h"

#include <utility>

#include "engine/grouping/VisualDetail.h"
#include "review/scan/ScoringAhead.h"

namespace lanternfold {

// The weak pointer does not keep the cache alive; once that is gone there is nothing to close.
void HashStageScoring::Close::operator()() const {
    if (const std::shared_ptr<ScoringImageCache> cache = images.lock())
        cache->close();
}

// The order of the members matters, as each later one draws on an earlier one. closeOnStop_ needs
// images_ set, since a stop already requested runs Close at once, inside this constructor.
HashStageScoring::HashStageScoring(int linkThreshold, std::stop_token scanStop, qint64 byteBound,
                                   PhotoScorer::ImageLoader otherwise, bool idleRunners)
    : images_(std::make_shared<ScoringImageCache>(byteBound, linkThreshold, &VisualDetail::confirms)),
      scorer_(std::make_shared<const PhotoScorer>(
          [images = images_, otherwise = std::move(otherwise)](const PhotoItem& item, QSizeF targetSize) {
              if (std::optional<QImage> kept = images->take(item, targetSize, PhotoScorer::photoJpegScale))
                  return kept;
              return otherwise(item, targetSize);
          })),
      ahead_(std::make_shared<ScoringAhead>(scorer_, scanStop, idleRunners)),
      closeOnStop_(scanStop, Close{images_}) {
    // Weakly: the scorer holds the cache, and the scorer ahead the scorer.
    const std::weak_ptr<ScoringAhead> ahead = ahead_;
    images_->setListener({[ahead](const PhotoItem& item) {
                              if (const std::shared_ptr<ScoringAhead> scoring = ahead.lock())
                                  scoring->offer(item);
                          },
                          [ahead](const PhotoItem& item) {
                              if (const std::shared_ptr<ScoringAhead> scoring = ahead.lock())
                                  scoring->scoreHere(item);
                          }});
}

}  // namespace lanternfold
