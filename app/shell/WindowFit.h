#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace lanternfold {

// Keeps a main window inside the screen it is on: it opens at its preferred size where the
// screen's available area has room for it (frame included), else as large as the area allows,
// centred there; its least size never exceeds that area. It follows the window to another screen
// and a screen whose area changes.
class WindowFit : public QObject {
public:
    // The sizes of the window's content: the one it opens at where there is room, and the one
    // below which it does not shrink where the screen has room for that (it tiles to half of a
    // 1920 x 1080 screen).
    static constexpr QSize preferredSize{1100, 720};
    static constexpr QSize leastSize{900, 540};

    // Fits window now and whenever its screen changes; the fit lives as long as the window.
    static void install(QWidget* window);

    // The least size of the content in an available area, the frame around the content taken away.
    static QSize leastSizeIn(const QRect& available, const QMargins& frame);
    // Where the content opens in an available area: centred, preferred size bounded by the area.
    static QRect openingGeometryIn(const QRect& available, const QMargins& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowFit(QWidget* window);
    // Sets the least size for the window's screen; with place, also its opening size and place.
    void fit(bool place);
    // The frame the window manager puts around the window (a guess until the window is shown).
    QMargins frame() const;

    QWidget* window_;
    bool placed_ = false;
};

}  // namespace lanternfold
