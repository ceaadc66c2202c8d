#pragma once

#include <QString>

namespace lanternfold::bench {

// The scores of one corpus by this build's PhotoScorer and by a reference build's
// fernwick-scan, photo by photo: photo-like JPEGs of several sizes and, when
// python-matplotlib-data is installed, photos with a face, each scene written twice (quality
// 90 and 80) so that a folder scan groups it and scores both. Made once into cacheFolder.
// Prints the largest difference of each score, the photo it comes from and whether it is
// within the tolerance that the scorer's JPEG decode promises; false when it is not (or the
// reference cannot be run).
bool compareScoresWithReference(const QString& referenceBuild, const QString& cacheFolder);

}  // namespace lanternfold::bench
