#pragma once

#include <functional>

#include <QUuid>

#include "review/model/ReviewViewModel.h"

namespace lanternfold::reviewcommands {

// The controller calls the review screens start and forget. The removals and undo are
// coroutines that run to completion on their own, so their tasks are dropped here.

// "Rescan" and "Scan Again": clear the rescan flag, then repeat the last scan when one is stored.
inline void rescan(ReviewViewModel& viewModel) {
    viewModel.setPendingRescan(false);
    // A copy of the action: the scan it starts replaces the stored one.
    if (const std::function<void()> action = viewModel.lastScanAction())
        action();
}

inline void deleteMarked(ReviewViewModel& viewModel) { (void)viewModel.deleteMarked(); }
inline void deleteGroupNow(ReviewViewModel& viewModel, QUuid groupID) { (void)viewModel.deleteGroupNow(groupID); }
inline void undoLastDelete(ReviewViewModel& viewModel) { (void)viewModel.undoLastDelete(); }

}  // namespace lanternfold::reviewcommands
