#pragma once

#include <optional>

#include <QDate>
#include <QString>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace lanternfold {

class ShareLinkButton;

// The "Audit Log" content of the settings sheet: the export button (replaced by a share link
// once an export succeeded, for the rest of the sheet's life) and the totals of the log. A
// failed export shows the alert "Couldn't export audit log" with the reason; a saved copy, a
// notice that names the file.
class AuditLogSection : public QWidget {
    Q_OBJECT

public:
    explicit AuditLogSection(QWidget* parent = nullptr);

    // "lanternfold-audit-" + a new UUID (36 characters with hyphens) + ".csv".
    static QString newExportFileName();
    // The name "Save a Copy…" proposes for the export made on that day: "fernwick-audit-log-2026-12-16.csv".
    static QString copyFileName(const QDate& day);
    // "Total deletions: N · Estimated bytes freed: X", read from the log now.
    static QString totalsText();

    // Waits for the audit writes queued so far, then writes the CSV export into the
    // temporary folder; exportFinished follows either way.
    void exportAuditLog();
    bool isExporting() const { return exporting_; }
    std::optional<QString> auditExportPathForTests() const { return auditExportPath_; }
    std::optional<QString> auditExportError() const { return auditExportError_; }
    // Reads the totals again.
    void refreshTotals();

    // "Saved “name” in folder" once a copy of the export was saved; hidden until then.
    QLabel* savedNoticeForTests() const { return savedNotice_; }
    static QString savedNoticeText(const QString& destination);
    QPushButton* exportButtonForTests() const { return exportButton_; }
    ShareLinkButton* shareLinkForTests() const { return shareLink_; }
    QMessageBox* alert() const { return alert_; }

Q_SIGNALS:
    void exportFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void writeExport();
    void showError(const QString& reason);

    bool exporting_ = false;
    std::optional<QString> auditExportPath_;
    std::optional<QString> auditExportError_;
    QVBoxLayout* layout_;
    QPushButton* exportButton_;
    ShareLinkButton* shareLink_ = nullptr;
    QLabel* totals_;
    QLabel* savedNotice_;
    QMessageBox* alert_ = nullptr;
};

}  // namespace lanternfold
