#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include "review/model/ReviewViewModel.h"
#include "review/types/Clock.h"

namespace lanternfold::test {

// A clock whose time moves only when the test sets it and whose delayed work never runs on
// its own: the state just before a timer fires, held as long as the test likes.
class HeldClock final : public Clock {
public:
    QDateTime now() const override { return now_; }
    void schedule(std::chrono::milliseconds, QObject*, std::function<void()>) override {}
    void advanceSeconds(double seconds) { now_ = now_.addMSecs(qRound64(seconds * 1000)); }

private:
    QDateTime now_ = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
};

// A folder of sets of near-duplicate photos, each set a distinct picture saved three ways
// (sharp, blurred, re-saved through a smaller copy), one minute apart, set after set.
struct ReviewFolder {
    QString path;
    QList<QStringList> sets;  // absolute file paths, sharp first

    QStringList allFiles() const;
    const QStringList& set(int index) const { return sets[index]; }
};
ReviewFolder writeReviewFolder(const QString& folder, int sets, QSize size = {320, 240});

// Scans folder with the controller until it reviews; false on an error or a hang.
bool scanForReview(ReviewViewModel& viewModel, const QString& folder);

// Imports the folder's photos into a new photo library in libraryFolder, made the shared one
// with access granted, and scans the library until it reviews.
bool scanLibraryForReview(ReviewViewModel& viewModel, const QString& libraryFolder, const ReviewFolder& photos);

// Lets deferred controller work (selection moves, set-aside) and running removals finish.
void settle(ReviewViewModel& viewModel);

// Files of paths that exist now.
int existingCount(const QStringList& paths);

// The freedesktop Trash of the test's home.
QString trashFilesFolder();

}  // namespace lanternfold::test
