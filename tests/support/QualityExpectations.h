#pragma once

#include "engine/scoring/PhotoQuality.h"

namespace lanternfold::test {

// Expects the record to hold what expected holds, measure for measure.
void expectSameQuality(const PhotoQuality& scored, const PhotoQuality& expected);

}  // namespace lanternfold::test
