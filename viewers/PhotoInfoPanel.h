#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "engine/scan/PhotoItem.h"
#include "viewers/PhotoMetadata.h"

class QLabel;
class QVBoxLayout;

namespace lanternfold {

class PhotoMetadataLoader;

// The dark sheet along the bottom of the full-window viewer: date and time, camera, lens and
// exposure, file name, dimensions and size, and the coordinates of the shown photo, as far
// as the metadata loader finds them. A click anywhere in the handle strip asks to close it
// (closeRequested); closing is the viewer's business. Values are selectable. Its background is
// opaque, and every click on it is its own.
class PhotoInfoPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumPanelHeight = 360;

    // loader: the shared loader when none is given.
    explicit PhotoInfoPanel(PhotoItem item, QWidget* parent = nullptr, PhotoMetadataLoader* loader = nullptr);

    const PhotoItem& itemForTests() const { return item_; }
    // Shows another photo; its load starts again (a late result for the old one is dropped).
    void setItem(PhotoItem item);
    const std::optional<PhotoMetadata>& metadataForTests() const { return metadata_; }
    // The height the contents want, at most maximumPanelHeight (the rest scrolls).
    int preferredHeight() const;

    // Make and model trimmed of spaces and tabs; the model alone when it already begins with
    // the make (any case); either alone when the other is absent or empty.
    static std::optional<QString> cameraName(const PhotoMetadata& metadata);
    // "26mm  •  ƒ/1.8  •  1/125s  •  ISO 100", of the parts present; none without any.
    static std::optional<QString> exposureSummary(const PhotoMetadata& metadata);
    // The file name, followed by " in " and the folder for a file on disk; none without a name.
    static std::optional<QString> nameText(const PhotoMetadata& metadata);
    // "4032 × 3024  •  12.2 MP" (sides truncated to whole pixels).
    static QString dimensionsText(QSizeF dimensions);
    static QString fileSizeText(qint64 bytes);
    static QString coordinatesText(const PhotoMetadata::Location& location);
    static bool hasCameraSection(const PhotoMetadata& metadata);
    // The panel's opaque dark fill, under all its texts and symbols.
    static QColor backgroundColour();

Q_SIGNALS:
    void closeRequested();
    // The metadata of the shown item arrived and the sections were rebuilt.
    void metadataShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> load();
    void rebuild();
    void addDateHeader(const QDateTime& date);
    void addCameraSection(const PhotoMetadata& metadata);
    void addFileSection();
    void addLocationSection(const PhotoMetadata::Location& location);
    void addSpinner();
    QWidget* sectionLabel(const QString& text, const QString& symbolName);
    void addInfoRow(QVBoxLayout* section, const QString& label, const QString& value);

    PhotoItem item_;
    PhotoMetadataLoader* loader_;
    std::optional<PhotoMetadata> metadata_;
    quint64 generation_ = 0;  // a load whose generation is stale drops its result
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
};

}  // namespace lanternfold
