/*
 * Builds an album row as a flat button with a check symbol, a title and a count laid out inside it
 * as labels. A click does not change the row by itself: the owner listens for it and calls
 * setSelected, which stores the state and swaps the symbol. The constructor ends in that same
 * call, so the flag and the symbol agree from the start.
 */
#include "app/settings/AlbumToggleRow.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/settings/SettingsFormStyle.h"

namespace lanternfold {

AlbumToggleRow::AlbumToggleRow(PhotoAlbum album, bool checked, QWidget* parent)
    : QPushButton(parent), album_(std::move(album)) {
    setObjectName(QStringLiteral("albumRow"));
    // The body reads album_, not album, which the initializer has already moved from.
    setProperty("albumID", album_.id);
    setFlat(true);
    setAutoDefault(false);
    setAccessibleName(album_.title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);
    check_ = SettingsFormStyle::symbolLabel(QStringLiteral("square"), SettingsFormStyle::secondaryColour(), 16, this);
    check_->setObjectName(QStringLiteral("checkBox"));
    layout->addWidget(check_);
    auto* title = new QLabel(album_.title, this);
    title->setObjectName(QStringLiteral("albumTitle"));
    title->setTextFormat(Qt::PlainText);  // titles come from the library: never rich text
    layout->addWidget(title);
    layout->addStretch(1);
    count_ = SettingsFormStyle::valueLabel(countText(), this);
    count_->setObjectName(QStringLiteral("albumCount"));
    layout->addWidget(count_);
    // Clicks anywhere on the row reach the button.
    for (QWidget* child : {static_cast<QWidget*>(check_), static_cast<QWidget*>(title), static_cast<QWidget*>(count_)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSelected(checked);
}

void AlbumToggleRow::setSelected(bool selected) {
    selected_ = selected;
    if (selected)
        SettingsFormStyle::setSymbolLabel(check_, QStringLiteral("checkmark.square.fill"), SettingsFormStyle::accentBlue());
    else
        SettingsFormStyle::setSymbolLabel(check_, QStringLiteral("square"), SettingsFormStyle::secondaryColour());
    setProperty("symbol", check_->property("symbol"));
}

// The same form for every count, 1 included.
QString AlbumToggleRow::countText() const { return QString::number(album_.count) + QStringLiteral(" photos"); }

// QPushButton sizes itself from its own text and icon, which this row leaves empty, so the size
// comes from the layout of the labels.
QSize AlbumToggleRow::sizeHint() const { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }

}  // namespace lanternfold
