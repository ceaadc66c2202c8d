/*
 * Offers a file through a button menu with three actions: save a copy, open its folder, copy its
 * path. Saving is the only one with a result to report: saveCopy() sets up a file dialog and
 * returns, and once a destination is chosen, writeCopy() does the work and copySaved or copyFailed
 * is emitted. The path is kept as given, and the file is first opened when a copy is written.
 */
#include "app/settings/ShareLinkButton.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "app/shell/FileDialogs.h"
#include "platform/look/SymbolIcons.h"

namespace lanternfold {

ShareLinkButton::ShareLinkButton(QString filePath, QString subject, const QString& label, const QString& symbolName,
                                 QWidget* parent)
    : QPushButton(symbolIcon(symbolName), label, parent), filePath_(std::move(filePath)), subject_(std::move(subject)) {
    setSymbol(this, symbolName);
    setAutoDefault(false);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("shareMenu"));
    saveCopy_ = menu->addAction(QStringLiteral("Save a Copy…"), this, &ShareLinkButton::saveCopy);
    saveCopy_->setObjectName(QStringLiteral("saveCopyAction"));
    openFolder_ = menu->addAction(QStringLiteral("Open Containing Folder"), this, &ShareLinkButton::openContainingFolder);
    openFolder_->setObjectName(QStringLiteral("openFolderAction"));
    copyPath_ = menu->addAction(QStringLiteral("Copy Path"), this, &ShareLinkButton::copyPath);
    copyPath_->setObjectName(QStringLiteral("copyPathAction"));
    setMenu(menu);
}

void ShareLinkButton::saveCopy() {
    // Each empty field of the proposal has a fallback: the title becomes the subject, the file
    // name that of the source, and the filter and suffix are left unset.
    auto* dialog = new QFileDialog(window(), proposal_.title.isEmpty() ? subject_ : proposal_.title);
    dialog->setObjectName(QStringLiteral("saveCopyDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!proposal_.nameFilter.isEmpty())
        dialog->setNameFilter(proposal_.nameFilter);
    if (!proposal_.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(proposal_.defaultSuffix);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(proposal_.fileName.isEmpty() ? QFileInfo(filePath_).fileName() : proposal_.fileName);
    // Cancelling the dialog does not emit fileSelected, so nothing is written and neither signal
    // is sent.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& destination) {
        QString error;
        if (writeCopy(destination, &error)) {
            Q_EMIT copySaved(destination);
            return;
        }
        Q_EMIT copyFailed(error);
    });
    openFileDialog(dialog);
}

// Returns false with the reason in error, which must not be null. The source is opened first, so
// an unreadable source leaves the destination alone.
bool ShareLinkButton::writeCopy(const QString& destination, QString* error) const {
    QFile source(filePath_);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    const QByteArray contents = source.readAll();
    // QSaveFile writes to a temporary file and puts it in place at commit(). If a step fails
    // before that, a file already at the destination keeps its contents. Permissions are narrowed
    // before the first byte is written, so the contents do not sit in a more widely readable file.
    QSaveFile target(destination);
    if (!target.open(QIODevice::WriteOnly)) {
        *error = target.errorString();
        return false;
    }
    // The log lists what was removed from the library: the copy stays private like the original.
    target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write counts as a failure, and commit() is then not reached.
    if (target.write(contents) != contents.size() || !target.commit()) {
        *error = target.errorString();
        return false;
    }
    return true;
}

void ShareLinkButton::openContainingFolder() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath_).absolutePath()));
}

void ShareLinkButton::copyPath() { QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(filePath_)); }

}  // namespace lanternfold
