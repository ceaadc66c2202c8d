#include "review_ui/ShortcutLegend.h"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/FigureFont.h"
#include "review_ui/ReviewStyle.h"
#include "review_ui/SheetStyle.h"

namespace lanternfold {

ShortcutLegend::ShortcutLegend(QList<ShortcutRow> rows, QWidget* parent) : QWidget(parent), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("shortcutLegend"));
    setFixedWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* headline = new QLabel(QStringLiteral("Keyboard Shortcuts"), this);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setFont(reviewstyle::headline());
    layout->addWidget(headline);

    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        auto* action = new QLabel(rows_[i].action, this);
        action->setObjectName(QStringLiteral("action%1").arg(i));
        action->setTextFormat(Qt::PlainText);
        action->setFont(reviewstyle::callout());
        auto* keys = new QLabel(rows_[i].keys, this);
        keys->setObjectName(QStringLiteral("keys%1").arg(i));
        keys->setTextFormat(Qt::PlainText);
        keys->setFont(withTabularDigits(reviewstyle::callout()));
        sheetstyle::setSecondaryText(keys);
        grid->addWidget(action, int(i), 0, Qt::AlignLeft | Qt::AlignBaseline);
        grid->addWidget(keys, int(i), 1, Qt::AlignRight | Qt::AlignBaseline);
    }
    layout->addLayout(grid);
}

ShortcutLegend* ShortcutLegend::popUp(QList<ShortcutRow> rows, QWidget* anchor) {
    auto* legend = new ShortcutLegend(std::move(rows), anchor);
    legend->setWindowFlags(Qt::Popup);
    legend->setAttribute(Qt::WA_DeleteOnClose);
    legend->adjustSize();
    // Below the anchor, centred on it, kept inside its window (and on its screen).
    QPoint position = anchor->mapToGlobal(QPoint(anchor->width() / 2 - legend->width() / 2, anchor->height()));
    QRect bounds = anchor->window()->geometry();
    if (const QScreen* screen = anchor->screen())
        bounds = bounds.intersected(screen->availableGeometry());
    const int margin = 8;
    position.setX(qBound(bounds.left() + margin, position.x(), qMax(bounds.left(), bounds.right() - margin - legend->width())));
    position.setY(qBound(bounds.top(), position.y(), qMax(bounds.top(), bounds.bottom() - legend->height())));
    legend->move(position);
    legend->show();
    return legend;
}

void ShortcutLegend::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

}  // namespace lanternfold
