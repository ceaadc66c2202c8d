/*
 * Bounds a window's least size and opening geometry by the available area of its screen. install
 * sets a first size from a guessed frame; the first show then places the window and starts
 * listening for screen changes, and a delayed pass corrects both with the frame as it is by then.
 * After that, screen changes adjust only the least size.
 */
#include "app/shell/WindowFit.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace lanternfold {

namespace {

// Until the window manager has framed the window its frame is unknown: room for a title bar.
constexpr QMargins frameGuess{4, 32, 4, 4};

QSize within(const QRect& available, const QMargins& frame) {
    // A 1920 x 1080 area less the guessed frame leaves 1912 x 1044. The floor of 1 x 1 keeps the
    // size positive where the frame is larger than the area.
    return (available.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom())).expandedTo({1, 1});
}

}  // namespace

QSize WindowFit::leastSizeIn(const QRect& available, const QMargins& frame) {
    // Each dimension is bounded on its own: an 800 x 600 area with the guessed frame gives 792 x
    // 540.
    return leastSize.boundedTo(within(available, frame));
}

QRect WindowFit::openingGeometryIn(const QRect& available, const QMargins& frame) {
    const QSize size = preferredSize.boundedTo(within(available, frame));
    const QRect content = available.marginsRemoved(frame);
    QRect placed(QPoint(0, 0), size);
    // Centred in the area less the frame, because setGeometry places the content and the frame is
    // added around it.
    placed.moveCenter(content.center());
    return placed;
}

WindowFit::WindowFit(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

void WindowFit::install(QWidget* window) {
    auto* fitter = new WindowFit(window);
    fitter->fit(false);
    window->resize(openingGeometryIn(window->screen()->availableGeometry(), fitter->frame()).size());
}

QMargins WindowFit::frame() const {
    const QRect outer = window_->frameGeometry(), inner = window_->geometry();
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // Four zero margins mean no frame is known yet, so a window that has none is also measured
    // with the guess.
    return known.isNull() ? frameGuess : known;
}

void WindowFit::fit(bool place) {
    const QScreen* screen = window_->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    window_->setMinimumSize(leastSizeIn(available, frame()));
    if (place)
        window_->setGeometry(openingGeometryIn(available, frame()));
}

bool WindowFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return false;
    // Only the first show places the window; hiding and showing it again keeps the user's size and
    // position.
    if (event->type() == QEvent::Show && !placed_) {
        placed_ = true;
        fit(true);
        if (QWindow* handle = window_->windowHandle()) {
            connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
                if (screen)
                    connect(screen, &QScreen::availableGeometryChanged, this, [this] { fit(false); },
                            Qt::UniqueConnection);
                fit(false);
            });
            if (QScreen* screen = handle->screen())
                connect(screen, &QScreen::availableGeometryChanged, this, [this] { fit(false); });
        }
        // Once framed, the window's real frame may differ from the guess: fitted again with it.
        QTimer::singleShot(200, this, [this] {
            const QRect available = window_->screen()->availableGeometry();
            window_->setMinimumSize(leastSizeIn(available, frame()));
            // A window that already fits with its frame stays where it is; only one that overhangs
            // the area is placed anew.
            if (!available.contains(window_->frameGeometry()))
                window_->setGeometry(openingGeometryIn(available, frame()));
        });
    }
    return false;
}

}  // namespace lanternfold
