/*
 * Loads the photo library's albums and lets the user search them and choose one. The first show
 * asks for access, then fetches on a worker thread; showAlbums() splits the result into smart and
 * own albums, and render() picks the page and fills the list. Typing in the search field only
 * hides or shows existing rows. Clicking a row emits albumChosen and accepts the dialog. Widgets
 * are touched on the main thread only, in the handlers of the future watchers.
 */
#include "app/library/AlbumPickerView.h"

#include <algorithm>

#include <QCollator>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/library/AlbumThumbnailView.h"
#include "app/shell/ShellStyle.h"

namespace lanternfold {

using namespace ShellStyle;

namespace {

// These values are the indexes of pages_, so the constructor must add the pages in this order.
enum Page { loadingPage, listPage, emptyPage };
constexpr int rowHeight = 64;  // 52 px cover and its margins
constexpr int albumTitleRole = Qt::UserRole + 1;  // on album rows only: the title the search looks at

QWidget* loadingView(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("albumsLoading"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* spinner = new QProgressBar(page);
    // An empty range turns the bar into a busy indicator without an end.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(160);
    spinner->setTextVisible(false);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(QStringLiteral("Loading albums…"), TextStyle::body, page, false, Tone::secondary), 0,
                      Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* emptyView(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("noAlbumsView"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(symbolLabel(QStringLiteral("rectangle.stack"), 40, secondaryText(), page), 0,
                      Qt::AlignHCenter);
    layout->addWidget(textLabel(QStringLiteral("No Albums Found"), TextStyle::title3, page, true), 0,
                      Qt::AlignHCenter);
    QLabel* description =
        textLabel(QStringLiteral("Grant library access to see your albums."), TextStyle::body, page, false, Tone::secondary);
    // The constructor looks the label up by this name; if the two differ, emptyDescription_ is
    // null and showing a load error would dereference it.
    description->setObjectName(QStringLiteral("noAlbumsDescription"));
    description->setTextFormat(Qt::PlainText);  // an error names a path
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    layout->addWidget(description);
    layout->addStretch(1);
    return page;
}

}  // namespace

AlbumPickerView::AlbumPickerView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("albumPicker"));
    setWindowTitle(QStringLiteral("Choose Album"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(420, 500);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("albumPickerCancel"));
    // In a dialog, push buttons are auto-default, and Return in the search field would press one
    // of them. Turning this off here and on the album rows keeps Return from cancelling or
    // choosing an album.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(cancel);
    top->addStretch(1);
    top->addWidget(textLabel(QStringLiteral("Choose Album"), TextStyle::headline, this));
    top->addStretch(1);
    // An empty space as wide as the Cancel button balances it, so the title between the two
    // stretches stays centred.
    top->addSpacing(cancel->sizeHint().width());
    layout->addLayout(top);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(loadingView(pages_));

    auto* listPageWidget = new QWidget(pages_);
    auto* listLayout = new QVBoxLayout(listPageWidget);
    listLayout->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(listPageWidget);
    search_->setObjectName(QStringLiteral("albumSearchField"));
    search_->setPlaceholderText(QStringLiteral("Search albums"));
    search_->setClearButtonEnabled(true);
    listLayout->addWidget(search_);
    list_ = new QListWidget(listPageWidget);
    list_->setObjectName(QStringLiteral("albumList"));
    // Choosing works through the button in each row, so the list needs no selection of its own.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listLayout->addWidget(list_);
    pages_->addWidget(listPageWidget);

    QWidget* empty = emptyView(pages_);
    emptyDescription_ = empty->findChild<QLabel*>(QStringLiteral("noAlbumsDescription"));
    pages_->addWidget(empty);
    layout->addWidget(pages_, 1);

    connect(search_, &QLineEdit::textChanged, this, &AlbumPickerView::applySearch);
    render();
}

void AlbumPickerView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog can be shown more than once; the albums are loaded only the first time.
    if (!loadStarted_) {
        loadStarted_ = true;
        loadAlbums();
    }
}

// Two steps in a row: the fetch starts only once access has been granted. Both watchers are
// children of the dialog, so if it is destroyed first, neither handler runs. Each future is set
// after its handler is connected, so a quick finish is not missed.
void AlbumPickerView::loadAlbums() {
    auto* access = new QFutureWatcher<bool>(this);
    connect(access, &QFutureWatcher<bool>::finished, this, [this, access] {
        // Deletion waits for the event loop, so the result can still be read below.
        access->deleteLater();
        if (!access->result()) {
            isLoading_ = false;  // refused: "No Albums Found"
            render();
            return;
        }
        auto* fetch = new QFutureWatcher<AlbumFetch>(this);
        connect(fetch, &QFutureWatcher<AlbumFetch>::finished, this, [this, fetch] {
            fetch->deleteLater();
            showAlbums(fetch->result());
        });
        fetch->setFuture(fetchAlbumsOperation());
    });
    access->setFuture(PhotoLibraryManager::requestAuthorization());
}

void AlbumPickerView::showAlbums(const AlbumFetch& fetched) {
    QList<PhotoAlbum> smart;
    QList<PhotoAlbum> own;
    // Collections of any other type are left out. Smart albums keep the order of the fetch; own
    // albums are sorted by title.
    for (const PhotoAlbum& album : fetched.albums) {
        if (album.collectionType == CollectionType::smartAlbum)
            smart.append(album);
        else if (album.collectionType == CollectionType::album)
            own.append(album);
    }
    smartAlbums_ = smart;
    userAlbums_ = sortAlbumsByTitle(own);
    loadError_ = fetched.error;
    // A library that cannot be read is not one without albums: the sheet says why instead.
    if (!loadError_.isEmpty())
        emptyDescription_->setText(loadError_);
    isLoading_ = false;
    render();
}

// Chooses the page from the loading flag and the two lists alone. An error that comes with some
// albums therefore still shows the list, as its text sits on the empty page. The page must be set
// before fillList(), which reads it.
void AlbumPickerView::render() {
    if (isLoading_)
        pages_->setCurrentIndex(loadingPage);
    else if (!smartAlbums_.isEmpty() || !userAlbums_.isEmpty())
        pages_->setCurrentIndex(listPage);
    else
        pages_->setCurrentIndex(emptyPage);
    fillList();
}

void AlbumPickerView::fillList() {
    list_->clear();
    if (pages_->currentIndex() != listPage)
        return;
    // Every row is made once; a search only hides and shows them, so the covers already there stay.
    const auto section = [this](const QString& header, const QString& name, const QList<PhotoAlbum>& albums) {
        if (albums.isEmpty())
            return;
        auto* title = new QListWidgetItem(header, list_);
        title->setFlags(Qt::NoItemFlags);
        // A header carries its name in this role but nothing in albumTitleRole; applySearch()
        // tells headers from album rows by that.
        title->setData(Qt::UserRole, name);
        QFont font = list_->font();
        font.setBold(true);
        font.setPixelSize(11);
        title->setFont(font);
        title->setForeground(secondaryText());
        for (const PhotoAlbum& album : albums) {
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::UserRole, album.id);
            item->setData(albumTitleRole, album.title);
            QWidget* row = albumRow(album);
            item->setSizeHint(QSize(0, rowHeight));  // a button's own hint ignores its layout
            list_->setItemWidget(item, row);
        }
    };
    section(QStringLiteral("Smart Albums"), QStringLiteral("smartAlbumsHeader"), smartAlbums_);
    section(QStringLiteral("My Albums"), QStringLiteral("myAlbumsHeader"), userAlbums_);
    // Text may already stand in the search field, and the new rows have to follow it.
    applySearch();
}

// Walks the rows once, from top to bottom. A header's visibility depends on the rows after it, so
// it is settled when the next header or the end of the list is reached. With Videos under Smart
// Albums and Trip under My Albums, the text "tri" hides Videos and its header and leaves My Albums
// and Trip.
void AlbumPickerView::applySearch() {
    const QString text = search_->text();
    QListWidgetItem* header = nullptr;
    bool headerHasRows = false;
    const auto closeSection = [&] {
        // Before the first header, and in an empty list, there is no section to close.
        if (header)
            header->setHidden(!headerHasRows);
    };
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (!item->data(albumTitleRole).isValid()) {
            closeSection();
            header = item;
            headerHasRows = false;
            continue;
        }
        // A one-album list goes through filterAlbums(), so the matching rule is kept in a single
        // place.
        PhotoAlbum probe;
        probe.title = item->data(albumTitleRole).toString();
        const bool shown = !filterAlbums({probe}, text).isEmpty();
        item->setHidden(!shown);
        headerHasRows = headerHasRows || shown;
    }
    closeSection();
}

// Builds the row as one flat button with the cover, texts and chevron laid out inside it. The
// cover makes its own image request when the row becomes visible.
QWidget* AlbumPickerView::albumRow(const PhotoAlbum& album) {
    auto* row = new QPushButton(list_);
    row->setObjectName(QStringLiteral("albumRow"));
    row->setProperty("albumID", album.id);
    row->setFlat(true);
    row->setAutoDefault(false);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; }"));
    auto* layout = new QHBoxLayout(row);
    // The 52 px cover and 4 px above and below take 60 of the row's 64 px.
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);
    auto* cover = new AlbumThumbnailView(album.collection, row);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(cover);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    QLabel* title = textLabel(album.title, TextStyle::subheadline, row, true);
    title->setObjectName(QStringLiteral("albumTitle"));
    texts->addWidget(title);
    QLabel* count = textLabel(photoCountText(album.count), TextStyle::caption, row, false, Tone::secondary);
    count->setObjectName(QStringLiteral("albumCount"));
    texts->addWidget(count);
    texts->addStretch(1);
    layout->addLayout(texts);
    layout->addStretch(1);
    layout->addWidget(symbolLabel(QStringLiteral("chevron.right"), 11, tertiaryText(), row));
    // Clicks on the cover or the texts must reach the button beneath them. This runs after the
    // last child is added; one added later would not be covered.
    for (QWidget* child : row->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->setFixedHeight(rowHeight);
    // The album is captured by copy, so the click does not depend on the lists the row was made
    // from.
    connect(row, &QPushButton::clicked, this, [this, album] { select(album); });
    return row;
}

void AlbumPickerView::select(const PhotoAlbum& album) {
    // Emitted before the dialog closes, so a directly connected receiver has the album before
    // accepted() is sent.
    Q_EMIT albumChosen(album);
    accept();
}

QFuture<AlbumFetch> AlbumPickerView::fetchAlbumsOperation() {
    // The lambda captures nothing, so it can finish even if the dialog is destroyed meanwhile.
    // Albums and error text travel back together in one value.
    return QtConcurrent::run([] {
        AlbumFetch fetched;
        fetched.albums = PhotoLibraryManager::fetchAlbums(&fetched.error);
        return fetched;
    });
}

// Takes the list by value and sorts that copy, leaving the caller's list as it was.
QList<PhotoAlbum> AlbumPickerView::sortAlbumsByTitle(QList<PhotoAlbum> albums) {
    // The C locale would compare bytes ("Beta" before "alpha"); it gets the common ordering.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                              : QLocale();
    QCollator collator(locale);
    // Digits compare as characters, so "Album 10" comes before "Album 2".
    collator.setNumericMode(false);
    // The stable sort keeps albums with equal titles in the order they were fetched.
    std::stable_sort(albums.begin(), albums.end(), [&collator](const PhotoAlbum& a, const PhotoAlbum& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    return albums;
}

// An empty text keeps every album. Otherwise the text may occur anywhere in the title, in either
// case: "each" finds "Beach". It is not trimmed, so a single space matches only titles that
// contain one.
QList<PhotoAlbum> AlbumPickerView::filterAlbums(const QList<PhotoAlbum>& albums, const QString& searchText) {
    if (searchText.isEmpty())
        return albums;
    QList<PhotoAlbum> matches;
    for (const PhotoAlbum& album : albums)
        if (album.title.contains(searchText, Qt::CaseInsensitive))
            matches.append(album);
    return matches;
}

// Only exactly 1 is singular: 0 gives "0 photos", 1 gives "1 photo". Digits are not grouped, so
// 1200 gives "1200 photos".
QString AlbumPickerView::photoCountText(qint64 count) {
    return QStringLiteral("%1 photo%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace lanternfold
