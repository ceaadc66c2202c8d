/*
 * Builds the details column of one photo from metadata that arrives asynchronously. load() forgets
 * the old metadata, rebuilds at once with a spinner, awaits the loader and rebuilds with the
 * result. rebuild() discards all sections and makes new ones, so none is updated in place, and
 * generation_ ties a result to the load that asked for it. The text functions further down turn
 * metadata into the strings the sections show. The content's height changes with each rebuild, so
 * a preferredHeight() taken before one no longer holds.
 */
#include "viewers/PhotoInfoPanel.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroFuture>

#include "platform/files/ByteCountFormat.h"
#include "platform/look/FigureFont.h"
#include "platform/look/SymbolIcons.h"
#include "viewers/InfoValueLabel.h"
#include "viewers/PhotoMetadataLoader.h"
#include "viewers/ViewerSymbols.h"

namespace lanternfold {

namespace {

const QString separator = QStringLiteral("  •  ");

// The strip at the top of the panel: the whole strip, not only the capsule, takes the click.
class HandleStrip : public QWidget {
public:
    HandleStrip(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
        setObjectName(QStringLiteral("infoPanelHandle"));
        // 10 above the capsule, 5 for the capsule and 14 below it. preferredHeight() repeats this
        // sum, so the two must change together.
        setFixedHeight(10 + 5 + 14);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 89));
        painter.drawRoundedRect(QRectF((width() - 40) / 2.0, 10, 40, 5), 2.5, 2.5);
    }
    // Accepting the press makes this strip, not the panel behind it, receive the release that
    // counts as the click.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The position is tested at release, so a press dragged off the strip does not close the
        // panel.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Strips only spaces and tabs, where QString::trimmed() would take line breaks too. For a text of
// blanks alone start meets end and the result is empty.
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QFont subheadline(const QFont& base, bool semibold = false) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.95);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

// Without a loader the shared one is used. A loader passed in has to outlive the loads this panel
// starts, since setItem() goes back to it for each new photo.
PhotoInfoPanel::PhotoInfoPanel(PhotoItem item, QWidget* parent, PhotoMetadataLoader* loader)
    : QWidget(parent), item_(std::move(item)), loader_(loader ? loader : &PhotoMetadataLoader::shared()) {
    setObjectName(QStringLiteral("photoInfoPanel"));
    setAttribute(Qt::WA_StyledBackground, false);
    setMaximumHeight(maximumPanelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The strip sits outside the scroll area, so it stays in reach however far the content is
    // scrolled.
    layout->addWidget(new HandleStrip([this] { Q_EMIT closeRequested(); }, this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("infoPanelScroll"));
    // The content takes the viewport's width. With the horizontal bar switched off, long values
    // have to fit that width, which InfoValueLabel does by wrapping and cutting.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         "QScrollBar:vertical { background: transparent; width: 8px; }"
                                         "QScrollBar::handle:vertical { background: rgba(255,255,255,90); border-radius: 4px; }"
                                         "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    // Viewport and content stay unfilled so that the colour drawn by paintEvent() shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(scroll);
    content_->setAutoFillBackground(false);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(28, 0, 28, 28);
    contentLayout_->setSpacing(22);
    scroll->setWidget(content_);
    content_->setAutoFillBackground(false);  // setWidget turns it on; the panel paints its own fill
    layout->addWidget(scroll);
    rebuild();
    load();
}

void PhotoInfoPanel::setItem(PhotoItem item) {
    // Only the id is compared: setting the same photo again keeps the sections and starts no load,
    // even if other fields of the item differ.
    if (item.id == item_.id)
        return;
    item_ = std::move(item);
    load();
}

// A QCoro task starts at once and runs on when the returned task is dropped, so callers need not
// keep it. The spinner is therefore in place before setItem() returns, unless the metadata was
// ready immediately.
QCoro::Task<> PhotoInfoPanel::load() {
    // Each load takes a new number. If photo A loads as 1 and setItem() then starts B as 2, A's
    // result comes back holding 1, finds 2 in generation_ and changes nothing.
    const quint64 generation = ++generation_;
    metadata_.reset();
    rebuild();
    // The coroutine can outlive the panel. generation_ is a member, so after the await self has to
    // be tested before it is read.
    QPointer<PhotoInfoPanel> self(this);
    const PhotoMetadata loaded = co_await loader_->metadata(item_);
    // A late result for an item no longer shown, or for a closed panel, is dropped.
    if (!self || generation != generation_)
        co_return;
    metadata_ = loaded;
    rebuild();
    // Emitted last, with the new sections in place, so a receiver can ask for preferredHeight()
    // straight away or even delete the panel.
    Q_EMIT metadataShown();
}

void PhotoInfoPanel::rebuild() {
    // takeAt() hands over the layout item but leaves its widget alone, so each is disposed of
    // separately; the stretch at the end has no widget. deleteLater() waits for the event loop, so
    // for a moment old and new sections with the same object names are both children of content_.
    while (QLayoutItem* child = contentLayout_->takeAt(0)) {
        if (QWidget* widget = child->widget())
            widget->deleteLater();
        delete child;
    }
    if (metadata_ && metadata_->date)
        addDateHeader(*metadata_->date);
    if (metadata_ && hasCameraSection(*metadata_))
        addCameraSection(*metadata_);
    // Added without a condition: while metadata is loading, the File heading stands alone above
    // the spinner.
    addFileSection();
    if (metadata_ && metadata_->location)
        addLocationSection(*metadata_->location);
    if (!metadata_)
        addSpinner();
    // Takes up any spare height, so that short content stays at the top of the viewport.
    contentLayout_->addStretch();
    // Shown now, not on the layout's queued show: a hidden section would count for no height.
    for (int i = 0; i < contentLayout_->count(); ++i) {
        if (QWidget* widget = contentLayout_->itemAt(i)->widget())
            widget->show();
    }
}

void PhotoInfoPanel::addDateHeader(const QDateTime& date) {
    auto* header = new QWidget(content_);
    header->setObjectName(QStringLiteral("infoDateHeader"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The day and the hour both come from the converted value. For a viewer two hours ahead of
    // UTC, 23:30 UTC on 1 May reads as 2 May, 01:30.
    const QDateTime local = date.toLocalTime();
    auto* day = new QLabel(QLocale().toString(local.date(), QLocale::LongFormat), header);
    day->setObjectName(QStringLiteral("infoDate"));
    QFont title = font();
    title.setPointSizeF(font().pointSizeF() * 1.5);
    title.setWeight(QFont::DemiBold);
    day->setFont(title);
    day->setStyleSheet(QStringLiteral("color: white;"));
    day->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hour and minute only: some locales' short time format carries seconds.
    QString timeFormat = QLocale().timeFormat(QLocale::ShortFormat);
    // Removes the seconds together with the mark before them: "HH:mm:ss" becomes "HH:mm", and
    // "h:mm:ss AP" becomes "h:mm AP". Trimming below drops a blank left at the end when seconds
    // came last.
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    auto* time = new QLabel(QLocale().toString(local.time(), timeFormat.trimmed()), header);
    time->setObjectName(QStringLiteral("infoTime"));
    time->setFont(subheadline(font()));
    time->setStyleSheet(QStringLiteral("color: rgba(255,255,255,166);"));
    time->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(day);
    layout->addWidget(time);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    contentLayout_->addWidget(header);
}

QWidget* PhotoInfoPanel::sectionLabel(const QString& text, const QString& symbolName) {
    // content_ is only the first parent. Adding the row to a section's layout moves it under that
    // section, so it is deleted with the section in rebuild(). Rows from addInfoRow() work the
    // same way.
    auto* row = new QWidget(content_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(iconLabelGap);
    QLabel* symbol = makeViewerSymbolLabel(symbolName, 14, row, QColor(255, 255, 255, 230));
    auto* label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("sectionLabel"));
    label->setFont(subheadline(font(), true));
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,230);"));
    layout->addWidget(symbol);
    layout->addWidget(label);
    layout->addStretch();
    return row;
}

void PhotoInfoPanel::addCameraSection(const PhotoMetadata& metadata) {
    auto* section = new QWidget(content_);
    section->setObjectName(QStringLiteral("infoCameraSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(sectionLabel(tr("Camera"), QStringLiteral("camera.fill")));
    const auto addLine = [&](const QString& objectName, const QString& text, const QString& colour, int extraTop) {
        auto* line = new QLabel(text, section);
        line->setObjectName(objectName);
        line->setFont(subheadline(font()));
        // The object name also selects the font, so renaming the exposure line here or at its call
        // below would lose the tabular digits.
        if (objectName == QStringLiteral("infoExposure"))
            line->setFont(withTabularDigits(line->font()));
        line->setStyleSheet(QStringLiteral("color: %1; padding-top: %2px;").arg(colour).arg(extraTop));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(line);
    };
    // Each line depends on its own field, so a photo with only a lens gets the heading and one
    // line.
    if (const auto name = cameraName(metadata))
        addLine(QStringLiteral("infoCameraName"), *name, QStringLiteral("white"), 0);
    if (metadata.lens)
        addLine(QStringLiteral("infoLens"), *metadata.lens, QStringLiteral("rgba(255,255,255,217)"), 0);
    if (const auto summary = exposureSummary(metadata))
        addLine(QStringLiteral("infoExposure"), *summary, QStringLiteral("rgba(255,255,255,217)"), 2);
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    contentLayout_->addWidget(section);
}

void PhotoInfoPanel::addInfoRow(QVBoxLayout* section, const QString& label, const QString& value) {
    auto* row = new QWidget(content_);
    // The visible label is part of the object name, as in "infoRow.Size"; changing the wording
    // also changes the name the row is found by.
    row->setObjectName(QStringLiteral("infoRow.") + label);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new QLabel(label, row);
    name->setFont(subheadline(font()));
    // The same fixed width in each row lines the values up in one column, across the File and
    // Location sections alike.
    name->setFixedWidth(92);
    name->setStyleSheet(QStringLiteral("color: rgba(255,255,255,166);"));  // 4.5:1 over a bright photo
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* shown = new InfoValueLabel(value, row);
    shown->setObjectName(QStringLiteral("infoValue"));
    // Set before the row is laid out, because the label measures and cuts its text only when
    // resized; a font changed later would keep the old cut until the next resize.
    shown->setFont(subheadline(font()));
    shown->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(name, 0, Qt::AlignTop);
    // Stretch 1 against the name's 0 gives the value all the remaining width. The label ignores
    // its own width hint, so its share comes from this.
    layout->addWidget(shown, 1, Qt::AlignTop);
    section->addWidget(row);
}

void PhotoInfoPanel::addFileSection() {
    auto* section = new QWidget(content_);
    section->setObjectName(QStringLiteral("infoFileSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionLabel(tr("File"), QStringLiteral("doc.fill")));
    if (metadata_) {
        if (const auto name = nameText(*metadata_))
            addInfoRow(layout, QStringLiteral("Name"), *name);
        if (metadata_->dimensions)
            addInfoRow(layout, QStringLiteral("Dimensions"), dimensionsText(*metadata_->dimensions));
        if (metadata_->fileSize)
            addInfoRow(layout, QStringLiteral("Size"), fileSizeText(*metadata_->fileSize));
    }
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    contentLayout_->addWidget(section);
}

void PhotoInfoPanel::addLocationSection(const PhotoMetadata::Location& location) {
    auto* section = new QWidget(content_);
    section->setObjectName(QStringLiteral("infoLocationSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionLabel(tr("Location"), QStringLiteral("location.fill")));
    addInfoRow(layout, QStringLiteral("Coordinates"), coordinatesText(location));
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    contentLayout_->addWidget(section);
}

void PhotoInfoPanel::addSpinner() {
    auto* spinner = new QProgressBar(content_);
    spinner->setObjectName(QStringLiteral("infoSpinner"));
    // An empty range turns the bar into Qt's busy indicator, which shows activity without a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 5);
    spinner->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,40); border: none; margin-top: 8px; }"
                                          "QProgressBar::chunk { background: white; }"));
    contentLayout_->addWidget(spinner, 0, Qt::AlignHCenter);
}

int PhotoInfoPanel::preferredHeight() const {
    const int handle = 10 + 5 + 14;
    contentLayout_->invalidate();  // sections were just replaced; the cached hint is stale
    // The layout's hint already includes its margins. Content of 200 pixels gives 29 + 200 = 229
    // if the maximum allows it; content beyond the maximum is reached by scrolling.
    return std::min(maximumPanelHeight, handle + contentLayout_->totalSizeHint().height());
}

QColor PhotoInfoPanel::backgroundColour() {
    // A dark fill with black at 0.35 over it, opaque: without the platform's blurring material,
    // a see-through panel would let the viewer's bar texts show through its rows.
    constexpr double black = 89 / 255.0;
    // Black laid over a colour scales each channel by the share it lets through. 1 - 89 / 255 is
    // about 0.651, so 28 becomes about 18.2 and 30 about 19.5.
    return QColor::fromRgbF(float(28 / 255.0 * (1 - black)), float(28 / 255.0 * (1 - black)),
                            float(30 / 255.0 * (1 - black)));
}

void PhotoInfoPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour());
}

void PhotoInfoPanel::mousePressEvent(QMouseEvent* event) {
    // A click on the panel is the panel's own: it never reaches the viewer's click-outside.
    event->accept();
}

void PhotoInfoPanel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// Joins make and model without saying the make twice. Make "ACME" with model "Acme X1" gives "Acme
// X1", as the comparison ignores case, while model "X1" gives "ACME X1". When one of them is
// missing or blank, the other is returned as it is.
std::optional<QString> PhotoInfoPanel::cameraName(const PhotoMetadata& metadata) {
    const std::optional<QString> make =
        metadata.cameraMake ? std::optional(trimmedSpacesAndTabs(*metadata.cameraMake)) : std::nullopt;
    const std::optional<QString> model =
        metadata.cameraModel ? std::optional(trimmedSpacesAndTabs(*metadata.cameraModel)) : std::nullopt;
    if (!model || model->isEmpty())
        return make;
    if (!make || make->isEmpty())
        return model;
    if (model->toLower().startsWith(make->toLower()))
        return model;
    return *make + QLatin1Char(' ') + *model;
}

// Joins the fields that are present, so a missing one leaves no stray separator. A focal length of
// 34.6, aperture 1.8, shutter speed "1/250" and ISO 100 read as 35mm, ƒ/1.8, 1/250 and ISO 100, in
// that order. The 1e15 limit keeps the rounded focal length within the range of qint64.
std::optional<QString> PhotoInfoPanel::exposureSummary(const PhotoMetadata& metadata) {
    QStringList parts;
    // A focal length that is not a finite number is left out.
    if (metadata.focalLength && std::isfinite(*metadata.focalLength) && std::abs(*metadata.focalLength) < 1e15)
        parts.append(QString::number(qint64(std::round(*metadata.focalLength))) + QStringLiteral("mm"));
    if (metadata.aperture)
        parts.append(QStringLiteral("ƒ/") + QString::asprintf("%.1f", *metadata.aperture));
    if (metadata.shutterSpeed)
        parts.append(*metadata.shutterSpeed);
    if (metadata.iso)
        parts.append(QStringLiteral("ISO ") + QString::number(*metadata.iso));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(separator);
}

// The file name decides: without it there is no text, even when the folder is known. "a.jpg" in
// folder "Trip" gives "a.jpg in Trip".
std::optional<QString> PhotoInfoPanel::nameText(const PhotoMetadata& metadata) {
    if (!metadata.filename)
        return std::nullopt;
    if (!metadata.folder)
        return metadata.filename;
    return *metadata.filename + QStringLiteral(" in ") + *metadata.folder;
}

QString PhotoInfoPanel::dimensionsText(QSizeF dimensions) {
    const auto width = qint64(dimensions.width());
    const auto height = qint64(dimensions.height());
    // Uses the unconverted sizes, while the shown width and height drop any fraction. 4032 by 3024
    // is 12,192,768 pixels, shown as 12.2 MP.
    const double megapixels = dimensions.width() * dimensions.height() / 1'000'000.0;
    return QStringLiteral("%1 × %2").arg(width).arg(height) + separator + QString::asprintf("%.1f MP", megapixels);
}

QString PhotoInfoPanel::fileSizeText(qint64 bytes) {
    return formatFileByteCount(bytes);
}

QString PhotoInfoPanel::coordinatesText(const PhotoMetadata::Location& location) {
    // asprintf() writes a decimal point in every locale, so the comma can only separate the two
    // values: 48.2 and 16.37 give "48.20000, 16.37000". South and west appear as negative numbers.
    // The fifth decimal of a latitude is about one metre.
    return QString::asprintf("%.5f, %.5f", location.latitude, location.longitude);
}

bool PhotoInfoPanel::hasCameraSection(const PhotoMetadata& metadata) {
    // Focal length and shutter speed do not open the section by themselves; they appear in its
    // exposure line when one of these fields is present.
    return metadata.cameraMake || metadata.cameraModel || metadata.lens || metadata.aperture || metadata.iso;
}

}  // namespace lanternfold
