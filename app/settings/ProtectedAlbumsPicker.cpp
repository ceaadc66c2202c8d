/*
 * Runs a dialog that loads the albums once and lets the user mark them in a searchable list. The
 * first show starts loadAlbums, which asks for library access, then fetches and sorts; showAlbums
 * builds one row per album and swaps the loading page for the list. From then on a click goes to
 * toggle, which changes selected_, the list of chosen ids, updates the row and emits the whole
 * list. Searching hides rows but leaves selected_ as it is.
 */
#include "app/settings/ProtectedAlbumsPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/library/AlbumPickerView.h"
#include "app/settings/AlbumToggleRow.h"
#include "app/shell/FutureCallback.h"

namespace lanternfold {

ProtectedAlbumsPicker::ProtectedAlbumsPicker(QStringList selected, QWidget* parent)
    : QDialog(parent), selected_(std::move(selected)) {
    setObjectName(QStringLiteral("protectedAlbumsPicker"));
    setWindowTitle(QStringLiteral("Protect Albums"));
    setMinimumSize(440, 460);
    auto* layout = new QVBoxLayout(this);

    // Page order matters: the loading page is added first and so shows at index 0, and showAlbums
    // switches to the list by index 1.
    content_ = new QStackedWidget(this);
    layout->addWidget(content_, 1);

    // While loading: an indicator in the middle of the sheet.
    auto* loading = new QWidget(content_);
    loading->setObjectName(QStringLiteral("loadingAlbums"));
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(200);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(new QLabel(QStringLiteral("Loading albums…"), loading), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    content_->addWidget(loading);

    // Once loaded: the search field above the list.
    auto* list = new QWidget(content_);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(list);
    search_->setObjectName(QStringLiteral("albumSearch"));
    search_->setPlaceholderText(QStringLiteral("Search albums"));
    search_->setClearButtonEnabled(true);
    listLayout->addWidget(search_);
    loadError_ = new QLabel(list);
    loadError_->setObjectName(QStringLiteral("albumLoadError"));
    loadError_->setTextFormat(Qt::PlainText);  // an error names a path
    loadError_->setWordWrap(true);
    loadError_->hide();
    listLayout->addWidget(loadError_);
    auto* scroll = new QScrollArea(list);
    scroll->setObjectName(QStringLiteral("albumList"));
    scroll->setWidgetResizable(true);
    auto* rowsHost = new QWidget(scroll);
    rows_ = new QVBoxLayout(rowsHost);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    scroll->setWidget(rowsHost);
    listLayout->addWidget(scroll, 1);
    content_->addWidget(list);
    connect(search_, &QLineEdit::textChanged, this, &ProtectedAlbumsPicker::applyFilter);

    // A plain row rather than a button box, which would make "Done" the Return key's button:
    // it has no keyboard shortcut of its own.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAutoDefault(false);
    // Done has no result to hand over: toggle has already emitted the list after each click.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    layout->addLayout(buttons);
}

QString ProtectedAlbumsPicker::searchText() const { return search_->text(); }

void ProtectedAlbumsPicker::setSearchTextForTests(const QString& text) { search_->setText(text); }

namespace {

// The search text is used as typed, not trimmed; an empty one matches every album.
bool matchesSearch(const QString& title, const QString& text) {
    return text.isEmpty() || title.contains(text, Qt::CaseInsensitive);
}

}  // namespace

// Works from the loaded albums, not the rows, but shares matchesSearch with applyFilter, so both
// pick the same albums. The order of allAlbums_ is kept.
QList<PhotoAlbum> ProtectedAlbumsPicker::filteredAlbums() const {
    QList<PhotoAlbum> result;
    for (const PhotoAlbum& album : allAlbums_)
        if (matchesSearch(album.title, search_->text()))
            result.append(album);
    return result;
}

// With selected_ holding A and B, toggling A leaves B, and toggling it again gives B, A: an id
// added back goes to the end. removeAll also clears an id that was passed in twice. Ids that match
// no loaded album stay in the list and are emitted with the rest.
void ProtectedAlbumsPicker::toggle(const PhotoAlbum& album) {
    if (selected_.contains(album.id))
        selected_.removeAll(album.id);
    else
        selected_.append(album.id);
    for (AlbumToggleRow* row : rowWidgets_)
        if (row->album().id == album.id)
            row->setSelected(selected_.contains(album.id));
    Q_EMIT selectedChanged(selected_);
}

void ProtectedAlbumsPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; a second load would append a second set of
    // rows, as showAlbums does not clear the old ones.
    if (!loadStarted_) {
        loadStarted_ = true;
        loadAlbums();
    }
}

void ProtectedAlbumsPicker::loadAlbums() {
    whenFinished(PhotoLibraryManager::requestAuthorization(), this, [this](bool granted) {
        if (!granted) {
            // Refused access still goes through showAlbums, so the loading page is left and
            // loadingFinished is emitted.
            showAlbums({});
            return;
        }
        whenFinished(AlbumPickerView::fetchAlbumsOperation(), this, [this](AlbumFetch fetched) {
            // The move takes the albums member alone, so the error can still be read in the same
            // call.
            showAlbums(AlbumPickerView::sortAlbumsByTitle(std::move(fetched.albums)), fetched.error);
        });
    });
}

void ProtectedAlbumsPicker::showAlbums(QList<PhotoAlbum> albums, const QString& error) {
    allAlbums_ = std::move(albums);
    loadError_->setText(error);
    loadError_->setVisible(!error.isEmpty());
    for (const PhotoAlbum& album : allAlbums_) {
        auto* row = new AlbumToggleRow(album, selected_.contains(album.id), rows_->parentWidget());
        connect(row, &QPushButton::clicked, this, [this, row] { toggle(row->album()); });
        // The stretch stays the last item and keeps the rows at the top: with three rows in place
        // count() is 4, and the new row goes in at index 3.
        rows_->insertWidget(rows_->count() - 1, row);
        rowWidgets_.append(row);
    }
    isLoading_ = false;
    content_->setCurrentIndex(1);
    // Applies search text that was set before the rows existed, when textChanged had nothing to
    // filter.
    applyFilter();
    Q_EMIT loadingFinished();
}

void ProtectedAlbumsPicker::applyFilter() {
    const QString text = search_->text();
    for (AlbumToggleRow* row : rowWidgets_)
        row->setVisible(matchesSearch(row->album().title, text));  // at once, not on the layout's next turn
}

}  // namespace lanternfold
