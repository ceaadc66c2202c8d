#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "review/model/ReviewViewModel.h"
#include "review/types/PhotoGroup.h"
#include "review_ui/screen/ReviewView.h"

namespace lanternfold::test {

// A controller whose review can be set from groups a real scan produced, for screens that
// need several shapes of review without scanning for each.
class SeededReviewModel : public ReviewViewModel {
public:
    using ReviewViewModel::ReviewViewModel;
    // Reviewing these groups (and set-aside groups), the first selected.
    void seed(QList<PhotoGroup> groups, QList<PhotoGroup> staged = {});
};

// Writes a folder of near-duplicate sets (one photo-like original each, plus blurred and
// re-saved copies up to the set's size) and returns its path.
QString writeDuplicateSets(const QString& folder, const QList<int>& setSizes, quint32 seed = 7);

// Scans the folder with the controller and waits for the review; false on error or timeout.
bool scanFolderAndWait(ReviewViewModel& viewModel, const QString& folder);

// Scans a folder of one set of five and keeps only the proposed keeper; one photo marked for
// deletion is then replaced by a hard link to the keeper's file, so a removal of the group
// trashes three photos and fails for that one. Returns the group's id (null on failure).
QUuid scanWithLinkedCopy(ReviewViewModel& viewModel, const QString& folder);

// A review screen over the controller, shown at the window's least size (1000 x 680), once
// its grid has made its first card.
std::unique_ptr<ReviewView> showReviewView(ReviewViewModel& viewModel);

// The groups of one real scan of sets of 3 and 5 near-duplicates, made once per program.
const QList<PhotoGroup>& scannedGroups();
// A copy of group keeping only its first count items (kept marks, scores and keeper follow).
PhotoGroup firstItems(const PhotoGroup& group, qsizetype count);
// The scanned group with n items (3 or 5).
PhotoGroup scannedGroupOfSize(qsizetype n);
// The scanned five, its photos repeated in turn up to n items (scores follow); kept as scanned.
PhotoGroup repeatedFive(qsizetype n);

}  // namespace lanternfold::test
