/*
 * Supplies comparison tests with a realistic group of duplicates and with synthetic input events.
 * The first call to scannedGroup() writes four variants of one picture, runs a scan through
 * ReviewViewModel and keeps the result for the rest of the program. comparisonGroup() copies it
 * and replaces id, scores and kept items, so a test gets its own state without another scan. The
 * device functions create their device on first use and need the application object to exist by
 * then.
 */
#include "tests/viewers/ComparisonFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {

namespace {

// Four copies of one photograph that differ as real duplicates do: sharpness, compression
// and brightness, none in the picture's structure.
QString writeDuplicateFolder(const QString& folder) {
    QDir().mkpath(folder);
    const QSize size(1200, 900);
    const QImage original = photoLikeImage(size, 41);
    JpegRecipe recipe;
    recipe.size = size;
    recipe.pixels = original;
    recipe.quality = 95;
    writeJpeg(folder, QStringLiteral("sharp.jpg"), recipe);
    // Shrinking to 200 x 150 and enlarging again discards fine detail while the size stays the
    // same.
    recipe.pixels = original.scaled(size / 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    writeJpeg(folder, QStringLiteral("blurred.jpg"), recipe);
    // A milder loss than above: down to 600 x 450 and back, then a lower JPEG quality.
    recipe.pixels = original.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    recipe.quality = 75;
    writeJpeg(folder, QStringLiteral("resaved.jpg"), recipe);
    // RGB32 makes each scan line an array of QRgb, which the cast below relies on.
    QImage brighter = original.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < brighter.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(brighter.scanLine(y));
        // The clamp keeps bright channels in range: 250 + 18 gives 255, not 268.
        for (int x = 0; x < brighter.width(); ++x)
            line[x] = qRgb(qMin(255, qRed(line[x]) + 18), qMin(255, qGreen(line[x]) + 18),
                           qMin(255, qBlue(line[x]) + 18));
    }
    recipe.pixels = brighter;
    recipe.quality = 90;
    writeJpeg(folder, QStringLiteral("brighter.jpg"), recipe);
    return folder;
}

PhotoGroup runScan() {
    // Static, so the scanned files stay on disk while later tests use the group.
    static QTemporaryDir root;
    const QString folder = writeDuplicateFolder(root.filePath(QStringLiteral("duplicates")));
    ReviewViewModel vm;
    vm.scanFolder(QUrl::fromLocalFile(folder));
    // The bound only guards against a hang.
    const bool ended = QTest::qWaitFor(
        [&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }, 120000);
    // A timeout, a scan error or any count but one gives an empty group, which scannedGroup() then
    // keeps.
    if (!ended || vm.groups().size() != 1)
        return {};
    return vm.groups().first();
}

}  // namespace

void SeededReviewViewModel::seed(QList<PhotoGroup> groups) {
    setScanState(ScanState::reviewing());
    // Read before the move below, which may leave groups empty.
    const QUuid first = groups.isEmpty() ? QUuid() : groups.first().id;
    setGroups(std::move(groups));
    setSelectedGroupID(first);
}

const PhotoGroup& scannedGroup() {
    static const PhotoGroup group = runScan();
    return group;
}

PhotoGroup comparisonGroup(const QList<double>& scores, const std::set<qsizetype>& kept, qsizetype itemCount) {
    PhotoGroup group = scannedGroup();
    group.id = QUuid::createUuid();
    if (itemCount >= 0) {
        // mid() stops at the end of the list, so a count beyond it keeps what there is; a negative
        // count skips the cut.
        group.items = group.items.mid(0, itemCount);
        group.qualities = group.qualities.mid(0, itemCount);
    }
    group.scores = scores;
    group.keptIndices = kept;
    // The set is ordered, so this is the lowest kept index: {2, 3} gives 2, and an empty set gives
    // 0.
    group.proposedKeeperIndex = kept.empty() ? 0 : *kept.begin();
    return group;
}

// Owned by the application: an input device must not outlive it.
const QPointingDevice* touchpadDevice() {
    static const QPointingDevice* const device = new QPointingDevice(
        QStringLiteral("test touchpad"), 9101, QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll | QInputDevice::Capability::PixelScroll, 5,
        1, QString(), QPointingDeviceUniqueId(), QCoreApplication::instance());
    return device;
}

const QPointingDevice* mouseDevice() {
    // Unlike the touchpad, this device does not claim PixelScroll, so code that asks for
    // capabilities can tell the two apart.
    static const QPointingDevice* const device = new QPointingDevice(
        QStringLiteral("test mouse"), 9102, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 1, 3, QString(),
        QPointingDeviceUniqueId(), QCoreApplication::instance());
    return device;
}

QWheelEvent wheelEvent(QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase, const QPointingDevice* device) {
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, phase,
                       false, Qt::MouseEventNotSynthesized, device);
}

}  // namespace lanternfold::test
