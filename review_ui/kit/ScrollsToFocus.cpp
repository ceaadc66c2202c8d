#include "review_ui/kit/ScrollsToFocus.h"

#include <QApplication>
#include <QScrollArea>

namespace lanternfold {

void scrollToFocus(QScrollArea* area) {
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        // A control pressed with the mouse is in sight already: moving it now would take it from
        // under the pointer before the button is released.
        if (QApplication::mouseButtons() != Qt::NoButton)
            return;
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
}

}  // namespace lanternfold
