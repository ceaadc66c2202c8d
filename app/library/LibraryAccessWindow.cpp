/*
 * Builds the dialog that shows and changes how much of the photo library the application may use.
 * Two views of one library folder work together: one holds the access status and the shared
 * selection, the other supplies the photos to list. A click on a choice writes the status, then
 * refreshes the list; a tick writes the whole selection again. Both paths end in accessChanged, so
 * the owner can react while the dialog is still open.
 */
#include "app/library/LibraryAccessWindow.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/shell/ShellStyle.h"
#include "platform/library/PhotoLibrary.h"

namespace lanternfold {

using namespace ShellStyle;

LibraryAccessWindow::LibraryAccessWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("libraryAccessWindow"));
    setWindowTitle(QStringLiteral("Photo Library Access"));
    setMinimumSize(460, 420);
    library_ = PhotoLibrary::sharedCreatingIfMissing();
    if (library_) {
        // Rows are listed from this second view, while the status and the selection are read from
        // and written to library_. If it cannot be opened, the limited choice still works but its
        // list stays empty.
        allPhotos_ = PhotoLibrary::open(library_->path(), false);
        if (allPhotos_)
            allPhotos_->setFullAccess(true);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(textLabel(QStringLiteral("Photo Library Access"), TextStyle::title3, this, true));
    QLabel* intro = textLabel(QStringLiteral("Choose which photos Fernwick may read and change."), TextStyle::body,
                              this, false, Tone::secondary);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // A missing library counts as restricted, so the choices are disabled and the note below
    // appears.
    const AuthorizationStatus status = library_ ? library_->authorizationStatus() : AuthorizationStatus::restricted;
    choices_ = new QButtonGroup(this);
    const struct {
        AuthorizationStatus status;
        const char* text;
        const char* name;
    } rows[] = {{AuthorizationStatus::authorized, "All Photos", "allPhotosChoice"},
                {AuthorizationStatus::limited, "Limited Access", "limitedAccessChoice"},
                {AuthorizationStatus::denied, "None", "noAccessChoice"}};
    for (const auto& row : rows) {
        auto* button = new QRadioButton(QString::fromUtf8(row.text), this);
        button->setObjectName(QString::fromLatin1(row.name));
        // A status with no row here, such as notDetermined, leaves all three buttons unchecked.
        button->setChecked(status == row.status);
        button->setEnabled(status != AuthorizationStatus::restricted && library_);
        // The status doubles as the button's id, which chooseStatus casts back.
        choices_->addButton(button, int(row.status));
        layout->addWidget(button);
        // The keyboard starts on the access in force.
        if (button->isChecked() && button->isEnabled())
            button->setFocus(Qt::OtherFocusReason);
    }
    if (status == AuthorizationStatus::restricted) {
        QLabel* note = textLabel(QStringLiteral("Access to the photo library is restricted on this computer."),
                                 TextStyle::callout, this, false, Tone::secondary);
        note->setObjectName(QStringLiteral("restrictedNote"));
        layout->addWidget(note);
    }

    sharedHint_ = textLabel(QStringLiteral("Photos shared with Fernwick:"), TextStyle::callout, this);
    layout->addWidget(sharedHint_);
    sharedPhotos_ = new QListWidget(this);
    sharedPhotos_->setObjectName(QStringLiteral("sharedPhotosList"));
    layout->addWidget(sharedPhotos_, 1);
    // Without the list the room left over goes below the choices, not between the texts.
    layout->addStretch(0);
    fillSharedPhotos();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Done"));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("accessDoneButton"));
    // Close carries the reject role, yet nothing is undone: changes were applied as they were
    // made.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(choices_, &QButtonGroup::idClicked, this, &LibraryAccessWindow::chooseStatus);
    connect(sharedPhotos_, &QListWidget::itemChanged, this, &LibraryAccessWindow::shareChanged);
}

void LibraryAccessWindow::chooseStatus(int status) {
    if (!library_)
        return;
    // Set the status first, because fillSharedPhotos reads it back to decide whether the list
    // shows.
    library_->setAuthorizationStatus(AuthorizationStatus(status));
    fillSharedPhotos();
    Q_EMIT accessChanged();
}

void LibraryAccessWindow::fillSharedPhotos() {
    const bool limited = library_ && library_->authorizationStatus() == AuthorizationStatus::limited;
    sharedHint_->setVisible(limited);
    sharedPhotos_->setVisible(limited);
    // Rows are built once: going from Limited to None and back shows the same rows with their
    // ticks.
    if (!limited || !allPhotos_ || sharedPhotos_->count() > 0)
        return;
    // Each item joins the list on construction, so setting its data and tick emits itemChanged.
    // Without this flag, shareChanged would save a half-built list: with three photos shared, the
    // first ticked row would cut the selection to one.
    filling_ = true;
    const QSet<QString> shared = library_->limitedSelection();
    FetchOptions options;
    options.sortByCreationDateAscending = true;
    const FetchResult result = allPhotos_->fetchAssets(options);
    for (qsizetype i = 0; i < result.count(); ++i) {
        const LibraryAsset& asset = result.at(i);
        QString name = asset.resources.isEmpty() ? asset.localIdentifier : asset.resources.first().originalFilename;
        if (asset.creationDate)
            name += QStringLiteral("  —  ") + QLocale().toString(*asset.creationDate, QLocale::ShortFormat);
        auto* item = new QListWidgetItem(name, sharedPhotos_);
        item->setData(Qt::UserRole, asset.localIdentifier);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(shared.contains(asset.localIdentifier) ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void LibraryAccessWindow::shareChanged() {
    if (filling_ || !library_)
        return;
    // The selection is rebuilt from the ticks and replaces the old one, so an identifier without a
    // row drops out. No ticks gives an empty set, and the status stays limited.
    QSet<QString> shared;
    for (int row = 0; row < sharedPhotos_->count(); ++row)
        if (sharedPhotos_->item(row)->checkState() == Qt::Checked)
            shared.insert(sharedPhotos_->item(row)->data(Qt::UserRole).toString());
    library_->setLimitedSelection(shared);
    Q_EMIT accessChanged();
}

}  // namespace lanternfold
