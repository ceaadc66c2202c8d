#pragma once

#include "review/model/ReviewViewModel.h"

namespace lanternfold {

// What a benchmark's build of the command changes in the scan (the user's fernwick-scan
// changes nothing): each factory, when set, replaces the controller's own.
struct ScanVariant {
    ReviewViewModel::GrouperFactory grouper;
    ReviewViewModel::ScorerFactory scorer;
};

// The whole fernwick-scan command on its arguments: parse the options, check the settings,
// open the library, run the scan, report it, remove what is marked. Gives the exit code.
int runScanCommand(int argc, char** argv, const ScanVariant& variant = {});

}  // namespace lanternfold
