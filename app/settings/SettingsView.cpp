/*
 * Builds the settings sheet, keeps the user's edits apart from the store, and writes them in one
 * step. The constructor fills the controls from the stored values; the getters read the controls
 * back, and save() gathers the values through them, then checks the file before it closes the
 * sheet. Protected albums take a path of their own: the list of identifiers is the state, and each
 * later change goes through setProtectedAlbumIDs, which fetches the library's albums and rebuilds
 * the rows. The first show sizes the sheet and starts the first of these loads.
 */
#include "app/settings/SettingsView.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/library/AlbumPickerView.h"
#include "app/settings/AuditLogSection.h"
#include "app/shell/FutureCallback.h"
#include "app/settings/GroupingSection.h"
#include "app/settings/ProtectedAlbumsPicker.h"
#include "app/settings/SettingsFormStyle.h"
#include "app/shell/WheelNeedsFocus.h"
#include "platform/settings/AppSettings.h"
#include "platform/look/SymbolIcons.h"
#include "review_ui/kit/ScrollsToFocus.h"

namespace lanternfold {

namespace {

// A section of the grouped form: header, framed content, optional caption footer.
QWidget* section(const QString& title, const QString& symbolName, QWidget* content, const QString& footer,
                 QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(SettingsFormStyle::sectionHeader(title, symbolName, box));
    QFrame* frame = SettingsFormStyle::sectionFrame(box);
    frame->setObjectName(QStringLiteral("sectionFrame"));
    auto* frameLayout = new QVBoxLayout(frame);
    // The layout makes the frame the content's parent, so it does not matter which widget the
    // content was built under.
    frameLayout->addWidget(content);
    layout->addWidget(frame);
    if (!footer.isEmpty())
        layout->addWidget(SettingsFormStyle::captionLabel(footer, box));
    return box;
}

QCheckBox* toggle(const QString& objectName, const QString& label, const QString& symbolName, bool checked,
                  QWidget* parent) {
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(objectName);
    box->setIcon(symbolIcon(symbolName));
    setSymbol(box, symbolName);
    box->setChecked(checked);
    return box;
}

qint64 truncatedBits(double value) {
    // Converting a double outside the range of qint64 is undefined in C++, so such values, NaN and
    // infinity become 0 first. The limit lies just under 2^63, about 9.22e18. Ordinary values lose
    // their fraction toward zero: 15.9 gives 15.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(value));
}

}  // namespace

QString SettingsView::fellBackNote(const QStringList& labels) {
    return QStringLiteral("These settings held values of the wrong type and show their defaults: %1. Press Save to "
                          "store them again.")
        .arg(labels.join(QStringLiteral(", ")));
}

SettingsView::SettingsView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(480, 560);

    const SettingsStore& store = appDefaults();
    const QStringList storedIDs = store.stringList(QStringLiteral("protectedAlbumIDs"));
    // This is the sheet's working copy: the picker and the remove buttons change it, and the store
    // sees it only in save(). No rows are built here; that waits for the first show.
    protectedAlbumIDs_ = storedIDs;

    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setSpacing(12);
    // At most one note appears. An unreadable file comes first, because then the whole form shows
    // defaults and a list of single settings would add nothing.
    if (store.unreadable()) {
        QLabel* note = SettingsFormStyle::captionLabel(
            QStringLiteral("Your settings file couldn't be read, so these are the defaults and nothing is deleted "
                           "for now. Check them and press Save to store them again; the unreadable file is kept "
                           "beside the new one."),
            form);
        note->setObjectName(QStringLiteral("settingsUnreadableNote"));
        formLayout->addWidget(note);
    } else if (const QStringList fellBack = store.fellBack(); !fellBack.isEmpty()) {
        QLabel* note = SettingsFormStyle::captionLabel(fellBackNote(fellBack), form);
        note->setObjectName(QStringLiteral("settingsFellBackNote"));
        formLayout->addWidget(note);
    }
    // The hash threshold is a whole number widened to double for the section's control; save()
    // cuts it back to whole bits.
    grouping_ = new GroupingSection(AppSettings::timeWindow(), double(AppSettings::pHashThreshold()),
                                    AppSettings::closeCallThreshold(), form);
    grouping_->setObjectName(QStringLiteral("groupingSection"));
    formLayout->addWidget(section(QStringLiteral("Grouping & Scoring"), QStringLiteral("slider.horizontal.3"), grouping_,
                                  QString(), form));
    formLayout->addWidget(section(
        QStringLiteral("Behavior"), QStringLiteral("switch.2"), buildBehaviorSection(),
        QStringLiteral("Review order controls how duplicate groups appear during review. Hold-for-review adds "
                       "library photos to a \"Lanternfold Review\" album instead of deleting them. Folder "
                       "images cannot be parked in a library album, so they are left untouched and never deleted in "
                       "this mode."),
        form));
    formLayout->addWidget(section(QStringLiteral("Protected Albums"), QStringLiteral("lock.shield"),
                                  buildProtectedAlbumsSection(),
                                  QStringLiteral("Photos in these albums (and any photo marked as a favorite) are never "
                                                 "marked for deletion. Useful for \"Best of\" or family-portrait albums."),
                                  form));
    audit_ = new AuditLogSection(form);
    audit_->setObjectName(QStringLiteral("auditLogSection"));
    formLayout->addWidget(
        section(QStringLiteral("Audit Log"), QStringLiteral("doc.text.magnifyingglass"), audit_, QString(), form));
    formLayout->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the sheet is as wide as the form
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes through the controls, never to the area
    scroll->setWidget(form);
    WheelNeedsFocus::guardValueControls(form);
    scrollToFocus(scroll);  // Save and Cancel lie outside the area: Tab from them comes in from afar
    scroll_ = scroll;

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Return for itself. Turning this off on the other buttons too keeps Return on Save.
    cancel->setAutoDefault(false);
    auto* saveButton = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setDefault(true);  // Return saves
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Save goes to save() and not to accept(), because the sheet may close only after the file has
    // been checked.
    connect(saveButton, &QPushButton::clicked, this, &SettingsView::save);

    auto* layout = new QVBoxLayout(this);
    // The scroll area takes all spare height and gives way first when there is little, so the
    // buttons stay in view below it.
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
}

QWidget* SettingsView::buildBehaviorSection() {
    const SettingsStore& store = appDefaults();
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    scanVideosToo_ = toggle(QStringLiteral("scanVideosTooToggle"), QStringLiteral("Include videos"),
                            QStringLiteral("play.rectangle"), store.boolValue(QStringLiteral("scanVideosToo")), content);
    holdForReview_ = toggle(QStringLiteral("holdForReviewToggle"), QStringLiteral("Hold for review (don't delete immediately)"),
                            QStringLiteral("tray.full"), store.boolValue(QStringLiteral("holdForReview")), content);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(new QLabel(QStringLiteral("Review order"), content));
    orderRow->addStretch(1);
    reviewOrder_ = new QComboBox(content);
    reviewOrder_->setObjectName(QStringLiteral("reviewOrderPicker"));
    // The bool stored with each item is what reviewSortNewestFirst() reads, but the initial choice
    // below is made by index. The item holding true must therefore stay at index 1, or the picker
    // would open on the wrong order.
    reviewOrder_->addItem(QStringLiteral("Oldest first"), false);
    reviewOrder_->addItem(QStringLiteral("Newest first"), true);
    reviewOrder_->setCurrentIndex(store.boolValue(QStringLiteral("reviewSortNewestFirst")) ? 1 : 0);
    orderRow->addWidget(reviewOrder_);
    confirmBeforeDelete_ = toggle(QStringLiteral("confirmBeforeDeleteToggle"), QStringLiteral("Confirm before delete"),
                                  QStringLiteral("questionmark.circle"), AppSettings::confirmBeforeDelete(), content);
    layout->addWidget(scanVideosToo_);
    layout->addWidget(holdForReview_);
    layout->addLayout(orderRow);
    layout->addWidget(confirmBeforeDelete_);
    return content;
}

QWidget* SettingsView::buildProtectedAlbumsSection() {
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rows have a layout to themselves, so showProtectedAlbums() can empty it without touching
    // the caption and the button below. It must be added to the outer layout before rows are made,
    // since their parent widget is found through it.
    protectedRows_ = new QVBoxLayout;
    protectedRows_->setSpacing(2);
    layout->addLayout(protectedRows_);
    protectedEmpty_ = SettingsFormStyle::captionLabel(
        QStringLiteral("No protected albums. Favorites are always protected automatically."), content);
    protectedEmpty_->setObjectName(QStringLiteral("protectedAlbumsEmptyText"));
    layout->addWidget(protectedEmpty_);
    auto* add = new QPushButton(symbolIcon(QStringLiteral("plus")), QStringLiteral("Add protected album…"), content);
    add->setObjectName(QStringLiteral("addProtectedAlbumButton"));
    setSymbol(add, QStringLiteral("plus"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &SettingsView::showProtectedPicker);
    layout->addWidget(add, 0, Qt::AlignLeft);
    return content;
}

Sensitivity SettingsView::sensitivityForTests() const { return grouping_->sensitivity(); }
double SettingsView::timeWindow() const { return grouping_->timeWindow(); }
double SettingsView::hashThreshold() const { return grouping_->hashThreshold(); }
double SettingsView::closeCallThreshold() const { return grouping_->closeCallThreshold(); }
bool SettingsView::scanVideosToo() const { return scanVideosToo_->isChecked(); }
bool SettingsView::holdForReview() const { return holdForReview_->isChecked(); }
bool SettingsView::reviewSortNewestFirst() const { return reviewOrder_->currentData().toBool(); }
bool SettingsView::confirmBeforeDelete() const { return confirmBeforeDelete_->isChecked(); }

void SettingsView::save() {
    // The keys must be spelled as they are where the settings are read, or a saved value would not
    // come back. The hash threshold is stored as an integer, so 15.7 is written as 15.
    const std::map<QString, SettingValue> values{
        {QStringLiteral("timeWindow"), SettingValue(timeWindow())},
        {QStringLiteral("pHashThreshold"), SettingValue(truncatedBits(hashThreshold()))},
        {QStringLiteral("closeCallThreshold"), SettingValue(closeCallThreshold())},
        {QStringLiteral("scanVideosToo"), SettingValue(scanVideosToo())},
        {QStringLiteral("holdForReview"), SettingValue(holdForReview())},
        {QStringLiteral("reviewSortNewestFirst"), SettingValue(reviewSortNewestFirst())},
        {QStringLiteral("confirmBeforeDelete"), SettingValue(confirmBeforeDelete())},
        {QStringLiteral("protectedAlbumIDs"), SettingValue(protectedAlbumIDs_)},
    };
    // One write of the file for all eight, so they are stored together or not at all; it also
    // replaces a file that could not be read.
    appDefaults().saveReplacingUnreadable(values);
    if (!fileHolds(values)) {
        // The values hold for this session only; say so rather than close as if saved.
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't save settings"),
                                      QStringLiteral("Couldn't save settings"), QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("settingsSaveAlert"));
        alert->setInformativeText(appDefaults().lastError());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, and the function then leaves without saved() or accept(). The
        // sheet stays up with the edits intact, so the user can press Save again.
        alert->open();
        return;
    }
    // Listeners connected directly run while the sheet still exists and can read its getters;
    // accept() then closes it, which leads to its deletion.
    Q_EMIT saved();
    accept();
}

bool SettingsView::fileHolds(const std::map<QString, SettingValue>& values) {
    // A second store is built from the same path, so the comparison uses what is in the file and
    // not the values appDefaults() holds in memory. A single key that differs counts as a failed
    // save.
    const SettingsStore onDisk(appDefaults().filePath());
    for (const auto& [key, value] : values)
        if (onDisk.object(key) != value)
            return false;
    return true;
}

void SettingsView::setProtectedAlbumIDs(const QStringList& ids) {
    // The comparison minds the order: the same identifiers in another sequence count as a change
    // and start a new load. An unchanged list costs no fetch.
    if (ids == protectedAlbumIDs_)
        return;
    protectedAlbumIDs_ = ids;
    loadProtectedAlbums();
}

void SettingsView::removeProtectedAlbum(const PhotoAlbum& album) {
    QStringList ids = protectedAlbumIDs_;
    // Every copy of the identifier goes, so a duplicate in the stored list cannot keep the album
    // protected. The edit is made on a copy, because setProtectedAlbumIDs() compares the new list
    // with the current one and would otherwise see no change.
    ids.removeAll(album.id);
    setProtectedAlbumIDs(ids);
}

void SettingsView::showProtectedPicker() {
    // One picker at a time: a second request while one is open does nothing.
    if (picker_)
        return;
    picker_ = new ProtectedAlbumsPicker(protectedAlbumIDs_, this);
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    // The picker works on its own copy of the list, and each toggle sends the whole new list back
    // here, so the rows behind it follow at once.
    connect(picker_, &ProtectedAlbumsPicker::selectedChanged, this, &SettingsView::setProtectedAlbumIDs);
    // The picker deletes itself on closing. Clearing the pointer when it finishes lets the next
    // click open a new one and keeps a dangling pointer from being used.
    connect(picker_, &QDialog::finished, this, [this] { picker_ = nullptr; });
    // open() makes the picker modal to this sheet, so the user cannot remove a row while the
    // picker still holds the older list.
    picker_->open();
}

void SettingsView::fitInsideWindow() {
    QWidget* form = scroll_->widget();
    const QMargins margins = layout()->contentsMargins();
    // Room for the vertical scroll bar is counted even if it turns out not to be needed. Sideways
    // scrolling is off, so without it the bar would narrow the form and cut off its right edge.
    const int sides = margins.left() + margins.right() + scroll_->verticalScrollBar()->sizeHint().width();
    const int formHeight = form->sizeHint().height() + margins.top() + margins.bottom() + layout()->spacing() +
                           findChild<QDialogButtonBox*>()->sizeHint().height();
    // The form's needs can enlarge the sheet, but before the window limit is applied it is at
    // least 480 by 560.
    QSize wanted(std::max(480, form->minimumSizeHint().width() + sides), std::max(560, formHeight));
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host) {
        resize(wanted);
        return;
    }
    // A margin of the window shows around the sheet; what does not fit scrolls up and down.
    const QRect area = host->geometry().adjusted(20, 20, -20, -20);
    // For a window of 1000 by 700 the area is 960 by 660, so a wish of 520 by 900 becomes 520 by
    // 660.
    wanted = wanted.boundedTo(area.size());
    // The minimum from the constructor has to give way in a small window, or resize() would be
    // held at 480 by 560. A window of 500 by 400 leaves 460 by 360, and the minimum drops to that.
    setMinimumSize(minimumSize().boundedTo(wanted));
    resize(wanted);
    // Both the area and the position are in screen coordinates, since the host is a top-level
    // window. Half the size is taken off the centre to get the top left corner.
    move(area.center() - QPoint(wanted.width() / 2, wanted.height() / 2));
}

void SettingsView::showEvent(QShowEvent* event) {
    fitInsideWindow();
    QDialog::showEvent(event);
    // The size is fitted at every show, but the albums are loaded only at the first; a sheet shown
    // again keeps its rows.
    if (!shownOnce_) {
        shownOnce_ = true;
        loadProtectedAlbums();
    }
}

void SettingsView::loadProtectedAlbums() {
    // With nothing protected there is no need to ask the library. The old error is cleared too, so
    // the caption returns to its normal text.
    if (protectedAlbumIDs_.isEmpty()) {
        protectedAlbums_.clear();
        protectedAlbumsError_.clear();
        showProtectedAlbums();
        return;
    }
    // Loads started by quick changes run side by side; each filters by the list as it is
    // when its fetch returns, so the last to finish shows the current list.
    whenFinished(AlbumPickerView::fetchAlbumsOperation(), this, [this](const AlbumFetch& fetched) {
        // The loop runs over the library's albums, so the rows take the library's order. With C,
        // A, X stored and A, B, C in the library, the rows are A and C. X gets no row but stays in
        // protectedAlbumIDs_, so Save does not drop it.
        protectedAlbums_.clear();
        for (const PhotoAlbum& album : fetched.albums)
            if (protectedAlbumIDs_.contains(album.id))
                protectedAlbums_.append(album);
        protectedAlbumsError_ = fetched.error;
        showProtectedAlbums();
    });
}

void SettingsView::showProtectedAlbums() {
    // deleteLater: the click that removed an album may still be running in its row.
    while (QLayoutItem* item = protectedRows_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // The old row lives until control returns to the event loop; hidden, it does not show
            // through the new rows in the meantime.
            row->hide();
            row->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting it does not delete the row
        // widget, which is disposed of separately above.
        delete item;
    }
    for (const PhotoAlbum& album : protectedAlbums_) {
        auto* row = new QWidget(protectedRows_->parentWidget());
        row->setObjectName(QStringLiteral("protectedAlbumRow"));
        row->setProperty("albumID", album.id);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(10);
        layout->addWidget(SettingsFormStyle::symbolLabel(QStringLiteral("lock.fill"), SettingsFormStyle::accentBlue(), 16, row));
        auto* title = new QLabel(album.title, row);
        title->setTextFormat(Qt::PlainText);
        layout->addWidget(title);
        layout->addStretch(1);
        layout->addWidget(SettingsFormStyle::valueLabel(QString::number(album.count), row));
        auto* remove = new QPushButton(row);
        remove->setObjectName(QStringLiteral("removeProtectedAlbumButton"));
        remove->setIcon(symbolIcon(QStringLiteral("minus.circle.fill"), SettingsFormStyle::secondaryColour()));
        setSymbol(remove, QStringLiteral("minus.circle.fill"));
        remove->setFlat(true);
        remove->setAutoDefault(false);
        // The button has only an icon, so a screen reader needs this name, and the title tells the
        // rows apart.
        remove->setAccessibleName(QStringLiteral("Remove ") + album.title);
        // The album is captured by value: the click leads to a reload that clears
        // protectedAlbums_, and a reference into that list would dangle.
        connect(remove, &QPushButton::clicked, this, [this, album] { removeProtectedAlbum(album); });
        layout->addWidget(remove);
        protectedRows_->addWidget(row);
        row->show();  // at once, not on the layout's next turn
    }
    // Albums that cannot be read are not "no protected albums": the caption says why instead.
    protectedEmpty_->setText(protectedAlbumsError_.isEmpty()
                                 ? QStringLiteral("No protected albums. Favorites are always protected automatically.")
                                 : protectedAlbumsError_);
    // One listed album is enough to hide the caption, so an error text shows only when there are
    // no rows.
    protectedEmpty_->setVisible(protectedAlbums_.isEmpty());
    // Emitted after each rebuild, including for an empty list and after a failed fetch, so a
    // listener can wait for it in every case.
    Q_EMIT protectedAlbumsChanged();
}

}  // namespace lanternfold
