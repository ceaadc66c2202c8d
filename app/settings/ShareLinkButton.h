#pragma once

#include <utility>

#include <QPushButton>
#include <QString>

class QAction;

namespace lanternfold {

// Offers one file to pass on: a button whose menu holds "Save a Copy…" (a file chooser, then
// a private copy at the chosen place), "Open Containing Folder" and "Copy Path".
class ShareLinkButton : public QPushButton {
    Q_OBJECT

public:
    // What the chooser of "Save a Copy…" proposes; by default the subject as its title, the
    // file's own name and every file.
    struct CopyProposal {
        QString title;
        QString fileName;
        QString nameFilter;     // e.g. "CSV files (*.csv)"
        QString defaultSuffix;  // added to a chosen name without one
    };

    // subject titles the chooser of "Save a Copy…".
    ShareLinkButton(QString filePath, QString subject, const QString& label, const QString& symbolName,
                    QWidget* parent = nullptr);

    QString filePathForTests() const { return filePath_; }
    void setCopyProposal(CopyProposal proposal) { proposal_ = std::move(proposal); }
    QAction* saveCopyAction() const { return saveCopy_; }
    QAction* openFolderAction() const { return openFolder_; }
    QAction* copyPathAction() const { return copyPath_; }

    // Opens the file chooser (window-modal, open()); the copy is written when a file is chosen.
    void saveCopy();
    // Writes a copy of the file to destination (owner-only permissions, replaced atomically);
    // on failure returns false and sets *error to a reason the user can read.
    bool writeCopy(const QString& destination, QString* error) const;
    void openContainingFolder();
    void copyPath();

Q_SIGNALS:
    // A copy was written to destination, or could not be written (the owner tells the user).
    void copySaved(const QString& destination);
    void copyFailed(const QString& reason);

private:
    QString filePath_;
    QString subject_;
    CopyProposal proposal_;
    QAction* saveCopy_;
    QAction* openFolder_;
    QAction* copyPath_;
};

}  // namespace lanternfold
