#pragma once

#include <functional>

#include <QPointF>
#include <QWidget>

class QWheelEvent;

namespace lanternfold {

// A transparent layer over the comparison area that turns two-finger trackpad scrolling into
// pan steps. While it is shown it filters every event of the application: each trackpad
// scroll (precise pixel deltas or a touchpad device, outside the momentum phase), in any
// window, goes to onScroll and is consumed; mouse wheels and momentum scrolling pass on
// untouched. Clicks, drags and gestures pass through to what lies beneath.
class TrackpadScrollCapture : public QWidget {
    Q_OBJECT

public:
    using ScrollAction = std::function<void(QPointF delta)>;

    explicit TrackpadScrollCapture(ScrollAction onScroll, QWidget* parent = nullptr);
    ~TrackpadScrollCapture() override;

    // The action the next trackpad scroll reaches.
    void setOnScrollForTests(ScrollAction onScroll) { onScroll_ = std::move(onScroll); }

    // Installs the application-wide filter once; a second call while installed does nothing.
    void installMonitor();
    void removeMonitor();
    bool isMonitoringForTests() const { return monitoring_; }

    // Whether the monitor takes this event, and the pan step it gives.
    static bool isTrackpadScroll(const QWheelEvent& event);
    static QPointF scrollDelta(const QWheelEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ScrollAction onScroll_;
    bool monitoring_ = false;
};

}  // namespace lanternfold
