#include "app/library/LibraryPhotoPicker.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/shell/FutureCallback.h"
#include "app/shell/ShellStyle.h"

namespace lanternfold {

namespace {

constexpr int tileSize = 150;

// The picture centred on a transparent square of the tile's size: every tile's decoration has
// one size, so the grid never lays a tile out again when its picture arrives.
QPixmap squareTile(const QImage& image) {
    QPixmap tile(tileSize, tileSize);
    tile.fill(Qt::transparent);
    const QImage fitted = image.scaled(tileSize, tileSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&tile);
    painter.drawImage((tileSize - fitted.width()) / 2, (tileSize - fitted.height()) / 2, fitted);
    return tile;
}

}  // namespace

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
    grid_->setSelectionMode(QAbstractItemView::MultiSelection);
    grid_->setUniformItemSizes(true);
    grid_->setWordWrap(false);
    grid_->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(grid_, 1);
    thumbnails_.setMaxCost(thumbnailCacheBytes);
    QPixmap blank(tileSize, tileSize);
    blank.fill(QColor(0, 0, 0, 18));
    placeholder_ = QIcon(blank);
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryPhotoPicker::scheduleVisibleTiles);
    grid_->viewport()->installEventFilter(this);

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
    if (!library_)
        return;
    // A large library takes a while to read: the dialog is up meanwhile, its grid still empty.
    FetchOptions options;
    options.mediaTypes = includeVideos ? QList<AssetMediaType>{AssetMediaType::image, AssetMediaType::video}
                                       : QList<AssetMediaType>{AssetMediaType::image};
    options.sortByCreationDateAscending = true;
    whenFinished(QtConcurrent::run([library = library_, options] { return library->fetchAssets(options); }), this,
                 [this](const FetchResult& result) { fill(result); });
}

LibraryPhotoPicker::~LibraryPhotoPicker() {
    if (library_)
        for (const ImageRequestID id : std::as_const(pending_))
            library_->cancelImageRequest(id);
}

QListWidgetItem* LibraryPhotoPicker::itemForForTests(const QString& localIdentifier) const {
    return items_.value(localIdentifier);
}

void LibraryPhotoPicker::fill(const FetchResult& result) {
    // Every tile starts with a placeholder of the full size, so the grid lays out at once.
    for (qsizetype i = 0; i < result.count(); ++i) {
        const LibraryAsset& asset = result.at(i);
        const QString name =
            asset.resources.isEmpty() ? asset.localIdentifier : asset.resources.first().originalFilename;
        auto* item = new QListWidgetItem(placeholder_, name, grid_);
        item->setData(Qt::UserRole, asset.localIdentifier);
        item->setToolTip(name);
        items_.insert(asset.localIdentifier, item);
    }
    filled_ = true;
    scheduleVisibleTiles();
    Q_EMIT filled();
}

bool LibraryPhotoPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleVisibleTiles();
    return QDialog::eventFilter(watched, event);
}

void LibraryPhotoPicker::scheduleVisibleTiles() {
    // After the grid has laid its tiles out for the new size or position.
    if (tilesScheduled_)
        return;
    tilesScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        tilesScheduled_ = false;
        loadVisibleTiles();
    });
}

void LibraryPhotoPicker::loadVisibleTiles() {
    if (!library_ || !filled_ || !grid_->isVisible())
        return;
    const QRect view = grid_->viewport()->rect();
    const QRect near = view.adjusted(0, -view.height(), 0, view.height());
    QSet<QString> wanted;
    for (int row = 0; row < grid_->count(); ++row) {
        QListWidgetItem* item = grid_->item(row);
        if (grid_->visualItemRect(item).intersects(near))
            wanted.insert(item->data(Qt::UserRole).toString());
    }
    // Tiles that left the neighbourhood stop their requests and give their pictures back to
    // the cache, which alone decides how many it keeps.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        library_->cancelImageRequest(it.value());
        it = pending_.erase(it);
    }
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (wanted.contains(*it)) {
            ++it;
            continue;
        }
        if (QListWidgetItem* item = items_.value(*it))
            item->setIcon(placeholder_);
        it = shown_.erase(it);
    }
    for (const QString& id : std::as_const(wanted)) {
        if (shown_.contains(id) || pending_.contains(id))
            continue;
        if (const QPixmap* cached = thumbnails_.object(id)) {
            items_.value(id)->setIcon(QIcon(*cached));
            shown_.insert(id);
            continue;
        }
        requestThumbnail(id);
    }
}

void LibraryPhotoPicker::requestThumbnail(const QString& assetID) {
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::fastFormat;
    options.resizeMode = ImageResizeMode::fast;
    QPointer<LibraryPhotoPicker> self(this);
    ++requestCount_;
    const ImageRequestID id = library_->requestImage(
        assetID, QSizeF(tileSize * 2, tileSize * 2), ImageContentMode::aspectFit, options,
        [self, assetID](std::optional<QImage> image, const ImageResultInfo&) {
            if (!image || image->isNull())
                return;
            QMetaObject::invokeMethod(
                qApp,
                [self, assetID, image = *image] {
                    if (!self || !self->pending_.remove(assetID))
                        return;  // cancelled meanwhile
                    auto* tile = new QPixmap(squareTile(image));
                    const qint64 bytes = qint64(tile->width()) * tile->height() * 4;
                    if (QListWidgetItem* target = self->items_.value(assetID)) {
                        target->setIcon(QIcon(*tile));
                        self->shown_.insert(assetID);
                    }
                    self->thumbnails_.insert(assetID, tile, bytes);
                },
                Qt::QueuedConnection);
        });
    pending_.insert(assetID, id);
}

void LibraryPhotoPicker::selectionChanged() {
    // Keep the picking order: earlier picks first, new ones appended, unpicked ones dropped.
    QSet<QString> selected;
    for (const QListWidgetItem* item : grid_->selectedItems())
        selected.insert(item->data(Qt::UserRole).toString());
    QStringList ordered;
    for (const QString& id : picked_)
        if (selected.remove(id))
            ordered.append(id);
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
    finished_ = true;
    QDialog::done(result);
    if (first)
        Q_EMIT picked(result == QDialog::Accepted ? picked_ : QStringList());
}

}  // namespace lanternfold
