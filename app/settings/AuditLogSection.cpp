#include "app/settings/AuditLogSection.h"

#include <exception>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include "app/settings/SettingsFormStyle.h"
#include "app/settings/ShareLinkButton.h"
#include "app/shell/FutureCallback.h"
#include "platform/files/ByteCountFormat.h"
#include "platform/look/SymbolIcons.h"
#include "review/audit/AuditLogger.h"

namespace lanternfold {

namespace {
const QString shareSymbol = QStringLiteral("square.and.arrow.up");
const QString alertTitle = QStringLiteral("Couldn't export audit log");
}  // namespace

AuditLogSection::AuditLogSection(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(6);
    exportButton_ = new QPushButton(symbolIcon(shareSymbol), QStringLiteral("Export audit log (CSV)…"), this);
    exportButton_->setObjectName(QStringLiteral("exportAuditLogButton"));
    exportButton_->setAutoDefault(false);
    setSymbol(exportButton_, shareSymbol);
    connect(exportButton_, &QPushButton::clicked, this, &AuditLogSection::exportAuditLog);
    layout_->addWidget(exportButton_, 0, Qt::AlignLeft);
    totals_ = SettingsFormStyle::captionLabel(QString(), this);
    totals_->setObjectName(QStringLiteral("auditTotals"));
    layout_->addWidget(totals_);
    savedNotice_ = SettingsFormStyle::captionLabel(QString(), this);
    savedNotice_->setObjectName(QStringLiteral("auditSavedNotice"));
    savedNotice_->setWordWrap(true);
    savedNotice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    savedNotice_->hide();
    layout_->addWidget(savedNotice_);
    refreshTotals();
}

QString AuditLogSection::newExportFileName() {
    return QStringLiteral("lanternfold-audit-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".csv");
}

QString AuditLogSection::copyFileName(const QDate& day) {
    return QStringLiteral("fernwick-audit-log-") + day.toString(Qt::ISODate) + QStringLiteral(".csv");
}

QString AuditLogSection::totalsText() {
    const AuditLogger& log = AuditLogger::shared();
    return QStringLiteral("Total deletions: ") + QString::number(log.totalDeletions()) +
           QStringLiteral(" · Estimated bytes freed: ") + formatFileByteCount(log.totalEstimatedBytes());
}

QString AuditLogSection::savedNoticeText(const QString& destination) {
    const QFileInfo file(destination);
    return QStringLiteral("Saved “") + file.fileName() + QStringLiteral("” in ") +
           QDir::toNativeSeparators(file.absolutePath());
}

void AuditLogSection::refreshTotals() { totals_->setText(totalsText()); }

void AuditLogSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshTotals();
}

void AuditLogSection::exportAuditLog() {
    if (exporting_ || auditExportPath_)
        return;
    // The button stays enabled (a second press finds exporting_ set): disabling it would throw
    // its focus to the next control.
    exporting_ = true;
    // Removals logged just before must be in the export: wait for the logger's queue first.
    whenFinished(AuditLogger::shared().flush(), this, [this] { writeExport(); });
}

void AuditLogSection::writeExport() {
    exporting_ = false;
    // tempPath() is empty when the folder named by TMPDIR does not exist; a relative name
    // would then land in the working folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        showError(QStringLiteral("The temporary folder does not exist."));
        Q_EMIT exportFinished();
        return;
    }
    const QString path = QDir(folder).filePath(newExportFileName());
    try {
        AuditLogger::shared().exportCSV(path);
    } catch (const std::exception& error) {
        auditExportPath_.reset();
        showError(QString::fromUtf8(error.what()));
        Q_EMIT exportFinished();
        return;
    }
    auditExportPath_ = path;
    shareLink_ = new ShareLinkButton(path, QStringLiteral("Lanternfold Audit Log"), QStringLiteral("Share audit log (CSV)"),
                                     shareSymbol, this);
    shareLink_->setObjectName(QStringLiteral("shareAuditLogButton"));
    // The export's own name is a temporary one: a copy is offered under a dated name, as CSV.
    shareLink_->setCopyProposal({QStringLiteral("Save a Copy of the Audit Log"), copyFileName(QDate::currentDate()),
                                 QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv")});
    connect(shareLink_, &ShareLinkButton::copyFailed, this, &AuditLogSection::showError);
    connect(shareLink_, &ShareLinkButton::copySaved, this, [this](const QString& destination) {
        savedNotice_->setText(savedNoticeText(destination));
        savedNotice_->show();
    });
    // The layout hands back the item that held the button; it is ours to delete.
    delete layout_->replaceWidget(exportButton_, shareLink_);
    layout_->setAlignment(shareLink_, Qt::AlignLeft);
    shareLink_->show();
    // The link takes the button's place in the Tab order too, not the end of the chain.
    QWidget::setTabOrder(exportButton_, shareLink_);
    // The focus the export button had goes to the link in its place, not on along the chain.
    if (exportButton_->hasFocus())
        shareLink_->setFocus(Qt::OtherFocusReason);
    exportButton_->hide();
    refreshTotals();
    Q_EMIT exportFinished();
}

void AuditLogSection::showError(const QString& reason) {
    auditExportError_ = reason;
    alert_ = new QMessageBox(QMessageBox::Warning, alertTitle, alertTitle, QMessageBox::NoButton, window());
    alert_->setInformativeText(reason);
    alert_->setObjectName(QStringLiteral("auditExportAlert"));
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    // OK, Esc or closing the window: every way out clears the error.
    connect(alert_, &QDialog::finished, this, [this] {
        auditExportError_.reset();
        alert_ = nullptr;
    });
    alert_->open();
}

}  // namespace lanternfold
