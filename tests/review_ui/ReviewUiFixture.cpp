/*
 * Prepares what the screen tests start from: JPEG sets on disk, groups from a real scan, and a
 * shown review window. Sets are written, scanned through a view model and, in scannedGroups, kept
 * for the whole program; the helpers after it cut or lengthen copies of those groups, which
 * SeededReviewModel can take without another scan. The waits run the event loop, so an application
 * object must exist.
 */
#include "tests/review_ui/ReviewUiFixture.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "review_ui/cards/PhotoCard.h"
#include "review_ui/groups/GroupDetailView.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {

void SeededReviewModel::seed(QList<PhotoGroup> groups, QList<PhotoGroup> staged) {
    setGroups(std::move(groups));
    setStagedGroups(std::move(staged));
    setScanState(ScanState::reviewing());
    // The parameter has the same name and is already moved from, so this-> is needed to read the
    // model's own list.
    setSelectedGroupID(this->groups().isEmpty() ? QUuid() : this->groups().first().id);
}

QString writeDuplicateSets(const QString& folder, const QList<int>& setSizes, quint32 seed) {
    QDir().mkpath(folder);
    const QSize size(960, 720);
    for (int s = 0; s < setSizes.size(); ++s) {
        // Each set gets its own picture: with seed 7, set 0 uses 701 and set 1 uses 738.
        const QImage original = photoLikeImage(size, seed * 100 + quint32(s) * 37 + 1);
        for (int copy = 0; copy < setSizes[s]; ++copy) {
            JpegRecipe recipe;
            recipe.size = size;
            // Copy 0 is the sharp original; the others are softened by going through smaller sizes.
            const int divisor = copy == 0 ? 1 : copy + 1;
            // Copy 1 passes through 480 x 360, copy 4 through 192 x 144, so later copies are
            // softer, and all end at the same size.
            recipe.pixels = divisor == 1 ? original
                                         : original.scaled(size / divisor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                               .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            recipe.quality = 92 - copy * 4;
            // Copies are a minute apart and sets a day apart. The day is 10 + s, so up to 21 sets
            // stay within June.
            recipe.dateTimeOriginal = QStringLiteral("2023:06:%1 10:%2:00")
                                          .arg(10 + s, 2, 10, QLatin1Char('0'))
                                          .arg(copy, 2, 10, QLatin1Char('0'))
                                          .toLatin1();
            writeJpeg(folder, QStringLiteral("set%1-copy%2.jpg").arg(s).arg(copy), recipe);
        }
    }
    return folder;
}

bool scanFolderAndWait(ReviewViewModel& viewModel, const QString& folder) {
    viewModel.scanFolder(QUrl::fromLocalFile(folder));
    // An error ends the wait too, so a failed scan is reported at once and not after the full
    // three minutes.
    const bool ended = QTest::qWaitFor(
        [&] { return viewModel.scanState().isReviewing() || viewModel.scanState().isError(); }, 180000);
    return ended && viewModel.scanState().isReviewing();
}

QUuid scanWithLinkedCopy(ReviewViewModel& viewModel, const QString& folder) {
    if (!scanFolderAndWait(viewModel, writeDuplicateSets(folder, {5}, 11)) || viewModel.groups().size() != 1)
        return {};
    const PhotoGroup group = viewModel.groups()[0];
    if (group.items.size() != 5)
        return {};
    const qsizetype keeper = group.proposedKeeperIndex;
    viewModel.keepOnly(group.id, keeper);
    // The first item that is not the keeper: item 1 when the keeper is 0, otherwise item 0.
    const QString linked = QUrl(group.items[keeper == 0 ? 1 : 0].id).toLocalFile();
    // link() refuses a name that exists, so the old file has to go first.
    if (!QFile::remove(linked) ||
        ::link(QUrl(group.items[keeper].id).toLocalFile().toLocal8Bit().constData(), linked.toLocal8Bit().constData()) != 0)
        return {};
    return group.id;
}

const QList<PhotoGroup>& scannedGroups() {
    // Runs at the first call and its result is final: after a failed scan the list stays empty and
    // is not tried again.
    static const QList<PhotoGroup> groups = [] {
        // Static, so the photos the groups point to stay on disk after the lambda returns.
        static QTemporaryDir root;
        ReviewViewModel viewModel;
        if (!scanFolderAndWait(viewModel, writeDuplicateSets(root.filePath(QStringLiteral("sets")), {3, 5})))
            return QList<PhotoGroup>();
        QList<PhotoGroup> result = viewModel.groups();
        viewModel.reset();
        return result;
    }();
    return groups;
}

PhotoGroup firstItems(const PhotoGroup& group, qsizetype count) {
    PhotoGroup cut = group;
    // A new id lets the cut stand beside its source in one review.
    cut.id = QUuid::createUuid();
    cut.items = group.items.mid(0, count);
    cut.scores = group.scores.mid(0, count);
    cut.qualities = group.qualities.mid(0, count);
    // Cutting from the end leaves indices as they are, so marks past the cut are dropped and none
    // is renumbered. With kept {3}, keeper 3 and count 2, the keeper becomes 0 and is then marked,
    // so something is still kept.
    cut.keptIndices.clear();
    for (qsizetype i : group.keptIndices)
        if (i < count)
            cut.keptIndices.insert(i);
    if (group.proposedKeeperIndex >= count)
        cut.proposedKeeperIndex = 0;
    if (cut.keptIndices.empty())
        cut.keptIndices.insert(cut.proposedKeeperIndex);
    return cut;
}

PhotoGroup scannedGroupOfSize(qsizetype n) {
    for (const PhotoGroup& group : scannedGroups())
        if (group.items.size() == n)
            return group;
    // No group of that size, or a failed scan, gives a group without items.
    return {};
}

PhotoGroup repeatedFive(qsizetype n) {
    const PhotoGroup five = scannedGroupOfSize(5);
    PhotoGroup group = firstItems(five, 5);
    while (group.items.size() < n) {
        // Item 5 repeats item 0, item 6 repeats item 1, with the same ids as the first five. Below
        // n = 5 the loop does not run and all five remain.
        const qsizetype from = group.items.size() % 5;
        group.items.append(five.items[from]);
        group.scores.append(five.scores.value(from));
        group.qualities.append(five.qualities.value(from));
    }
    return group;
}

std::unique_ptr<ReviewView> showReviewView(ReviewViewModel& viewModel) {
    auto view = std::make_unique<ReviewView>(viewModel);
    view->resize(1000, 680);
    view->show();
    view->activateWindow();
    QCoreApplication::processEvents();
    // The grid makes its first cards once its rows have their heights.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Entries of cards() are null until the card is made. With no detail view or no cards
            // there is nothing to wait for.
            GroupDetailView* detail = view->detailViewForTests();
            return !detail || detail->cards().isEmpty() || detail->cards()[0];
        },
        5000));
    return view;
}

}  // namespace lanternfold::test
