/*
 * Lets the user pick assets from a separately opened library and reports the choice once. The
 * constructor opens that library, builds the grid and calls fill(), which adds one tile per asset
 * and requests its thumbnail. Thumbnails arrive later and find their tile through items_, keyed by
 * asset identifier. Each selection change rebuilds picked_, and done() hands it out when the
 * dialog ends.
 */
#include "app/LibraryPhotoPicker.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ShellStyle.h"

namespace lanternfold {

namespace {
// Side of a thumbnail in pixels; the grid cell adds 16 px in width and 30 px in height, which
// leaves room for the file name.
constexpr int tileSize = 150;
}

LibraryPhotoPicker::LibraryPhotoPicker(bool includeVideos, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("selectPhotosDialog"));
    setWindowTitle(QStringLiteral("Select Photos"));
    // Titled and resizable, with no close button: Cancel closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(true);
    resize(1100, 700);
    setMinimumSize(700, 500);

    // A second view of the same library folder with every asset visible: the picker shows the
    // whole library even under limited access, and leaves the application's view untouched.
    if (const auto shared = PhotoLibrary::shared()) {
        // If the library can't be opened, library_ stays null: fill() adds nothing, Add stays
        // disabled and the dialog can still be cancelled.
        library_ = PhotoLibrary::open(shared->path(), false);
        if (library_)
            library_->setFullAccess(true);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ShellStyle::textLabel(QStringLiteral("Select Photos"), ShellStyle::TextStyle::headline, this),
                      0, Qt::AlignHCenter);
    grid_ = new QListWidget(this);
    grid_->setObjectName(QStringLiteral("photoGrid"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setIconSize(QSize(tileSize, tileSize));
    grid_->setGridSize(QSize(tileSize + 16, tileSize + 30));
    // In this mode a plain click toggles one tile and leaves the others selected, so no modifier
    // key is needed to pick several.
    grid_->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(grid_, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("selectPhotosCancel"));
    add_ = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    add_->setObjectName(QStringLiteral("selectPhotosAdd"));
    add_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(grid_, &QListWidget::itemSelectionChanged, this, &LibraryPhotoPicker::selectionChanged);
    fill(includeVideos);
}

LibraryPhotoPicker::~LibraryPhotoPicker() {
    // The ids belong to this library instance, so they are cancelled here and not on the shared
    // one. The list also still holds the ids of requests already answered.
    if (library_)
        for (const ImageRequestID id : requests_)
            library_->cancelImageRequest(id);
}

QListWidgetItem* LibraryPhotoPicker::itemFor(const QString& localIdentifier) const {
    return items_.value(localIdentifier);
}

void LibraryPhotoPicker::fill(bool includeVideos) {
    if (!library_)
        return;
    FetchOptions options;
    options.mediaTypes = includeVideos ? QList<AssetMediaType>{AssetMediaType::image, AssetMediaType::video}
                                       : QList<AssetMediaType>{AssetMediaType::image};
    options.sortByCreationDateAscending = true;
    const FetchResult result = library_->fetchAssets(options);
    // Every tile starts with a placeholder of the full size, so the grid lays out at once.
    QPixmap blank(tileSize, tileSize);
    blank.fill(QColor(0, 0, 0, 18));
    const QIcon placeholder(blank);
    for (qsizetype i = 0; i < result.count(); ++i) {
        const LibraryAsset& asset = result.at(i);
        // An asset without resources has no file name, so its identifier serves as the label.
        const QString name =
            asset.resources.isEmpty() ? asset.localIdentifier : asset.resources.first().originalFilename;
        auto* item = new QListWidgetItem(placeholder, name, grid_);
        // selectionChanged() reads the identifier back from this role, so both must use the same
        // one.
        item->setData(Qt::UserRole, asset.localIdentifier);
        item->setToolTip(name);
        items_.insert(asset.localIdentifier, item);
        requestThumbnail(asset.localIdentifier);
    }
}

void LibraryPhotoPicker::requestThumbnail(const QString& assetID) {
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::fastFormat;
    options.resizeMode = ImageResizeMode::fast;
    QPointer<LibraryPhotoPicker> self(this);
    // Twice the tile size, 300 x 300, keeps thumbnails sharp on a 2x screen. Aspect fit shows the
    // whole picture, uncropped.
    const ImageRequestID id = library_->requestImage(
        assetID, QSizeF(tileSize * 2, tileSize * 2), ImageContentMode::aspectFit, options,
        [self, assetID](std::optional<QImage> image, const ImageResultInfo&) {
            // Without an image the tile simply keeps its placeholder.
            if (!image)
                return;
            // Icons and pixmaps belong to the main thread, so the image is posted there. The call
            // is addressed to qApp because the dialog may be gone by the time it runs.
            QMetaObject::invokeMethod(
                qApp,
                [self, assetID, image = *image] {
                    if (!self)
                        return;
                    if (QListWidgetItem* target = self->items_.value(assetID))
                        target->setIcon(QIcon(QPixmap::fromImage(image)));
                },
                Qt::QueuedConnection);
        });
    requests_.append(id);
}

void LibraryPhotoPicker::selectionChanged() {
    // Keep the picking order: earlier picks first, new ones appended, unpicked ones dropped.
    QSet<QString> selected;
    for (const QListWidgetItem* item : grid_->selectedItems())
        selected.insert(item->data(Qt::UserRole).toString());
    QStringList ordered;
    // remove() is true only for an identifier still selected, and takes it out, so just the new
    // picks are left for the second loop. With A and B picked and C newly selected, the result is
    // A, B, C; deselecting A then gives B, C.
    for (const QString& id : picked_)
        if (selected.remove(id))
            ordered.append(id);
    // Several tiles selected in one go have no picking order of their own and are added in grid
    // order.
    for (int row = 0; row < grid_->count(); ++row) {
        const QString id = grid_->item(row)->data(Qt::UserRole).toString();
        if (selected.contains(id))
            ordered.append(id);
    }
    picked_ = ordered;
    add_->setEnabled(!picked_.isEmpty());
}

void LibraryPhotoPicker::done(int result) {
    // Add, Cancel and Esc all end here: the sheet closes first, then reports once.
    const bool first = !finished_;
    // Set before the dialog closes, so that a nested or later call sees it and doesn't report a
    // second time.
    finished_ = true;
    QDialog::done(result);
    if (first)
        Q_EMIT picked(result == QDialog::Accepted ? picked_ : QStringList());
}

}  // namespace lanternfold
