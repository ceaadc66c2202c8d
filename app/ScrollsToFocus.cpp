/*
 * Keeps the focused control in view: when focus moves inside the area's content, the area scrolls
 * to it.
 */
#include "app/ScrollsToFocus.h"

#include <QApplication>
#include <QScrollArea>

namespace lanternfold {

void scrollToFocus(QScrollArea* area) {
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
}

}  // namespace lanternfold
