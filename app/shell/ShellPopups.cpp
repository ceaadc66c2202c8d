#include "app/shell/ShellPopups.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QToolTip>

#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold {

namespace {

// The body wraps at about sixty characters; a shorter one keeps its one line.
constexpr int bodyWidth = 400;

}  // namespace

ShellPopups::ShellPopups(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

void ShellPopups::shape(QMessageBox* box) {
    if (box->property("shaped").toBool())
        return;
    box->setProperty("shaped", true);
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = heading->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.15);
        heading->setFont(font);
        heading->setWordWrap(true);
    }
    if (auto* body = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        const int textWidth = body->fontMetrics().horizontalAdvance(body->text()) + 4;
        body->setMinimumWidth(qMin(bodyWidth, textWidth));
    }
    // The title bar names the application; the box's own title is its heading.
    if (box->windowTitle() == box->text() && !QApplication::applicationDisplayName().isEmpty())
        box->setWindowTitle(QApplication::applicationDisplayName());
}

bool ShellPopups::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched))
            shape(box);  // before the box sizes itself in its own show event
    } else if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const QString tip = widget->toolTip();
        const QString readable = reviewstyle::readableToolTip(tip, widget);
        if (!tip.isEmpty() && readable != tip) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), readable, widget, QRect(),
                               widget->toolTipDuration());
            return true;
        }
    }
    return false;
}

}  // namespace lanternfold
