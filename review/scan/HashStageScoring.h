#pragma once

#include <memory>
#include <stop_token>

#include <QThread>

#include "engine/scoring/PhotoScorer.h"
#include "engine/scoring/ScoringImageCache.h"

namespace lanternfold {

class ScoringAhead;

// The scorer of a scan fed by its hash stage. The hash stage's decodes wait in a small
// ScoringImageCache; the copies found there are scored ahead from them (at idle priority where
// there are cores to spare, else on the hashing threads once the cache is full), and the
// scorer takes each photo's image from the cache, decoding again only a photo it let go.
// A stop request of scanStop lets go of every decode at once.
class HashStageScoring {
public:
    HashStageScoring(int linkThreshold, std::stop_token scanStop,
                     qint64 byteBound = ScoringImageCache::defaultByteBound(),
                     PhotoScorer::ImageLoader otherwise = &PhotoScorer::loadImage,
                     bool idleRunners = QThread::idealThreadCount() >= 4);
    HashStageScoring(const HashStageScoring&) = delete;
    HashStageScoring& operator=(const HashStageScoring&) = delete;

    const std::shared_ptr<ScoringImageCache>& images() const { return images_; }
    const std::shared_ptr<const PhotoScorer>& scorer() const { return scorer_; }
    const std::shared_ptr<ScoringAhead>& ahead() const { return ahead_; }

private:
    struct Close {
        std::weak_ptr<ScoringImageCache> images;
        void operator()() const;
    };
    std::shared_ptr<ScoringImageCache> images_;
    std::shared_ptr<const PhotoScorer> scorer_;
    std::shared_ptr<ScoringAhead> ahead_;
    std::stop_callback<Close> closeOnStop_;
};

}  // namespace lanternfold
