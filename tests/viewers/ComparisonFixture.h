#pragma once

#include <set>

#include <QList>
#include <QWheelEvent>
#include <QWidget>

#include "review/model/ReviewViewModel.h"
#include "review/types/PhotoGroup.h"

class QPointingDevice;

namespace lanternfold::test {

// The real controller, with its group list writable so a test can seed a scanned group with
// the scores and marks it needs.
class SeededReviewViewModel : public ReviewViewModel {
public:
    using ReviewViewModel::setGroups;
    // Puts groups under review and selects the first.
    void seed(QList<PhotoGroup> groups);
};

// The group a real folder scan forms from four near-duplicate JPEGs of 1200 x 900 (a sharp
// original, a blurred, a re-saved and a brightened copy). Scanned once per test program.
const PhotoGroup& scannedGroup();

// A copy of the scanned group cut to its first itemCount items (all when -1), with these
// scores (may be fewer than the items) and these kept marks.
PhotoGroup comparisonGroup(const QList<double>& scores, const std::set<qsizetype>& kept, qsizetype itemCount = -1);

// Scroll-capable input devices of the two kinds the trackpad capture tells apart.
const QPointingDevice* touchpadDevice();
const QPointingDevice* mouseDevice();

// A wheel event at the centre of nowhere in particular, as the platform would deliver it.
QWheelEvent wheelEvent(QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase, const QPointingDevice* device);

// A widget of another window that counts the wheel events reaching it.
class WheelSink : public QWidget {
public:
    int received = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++received;
        event->accept();
    }
};

}  // namespace lanternfold::test
