#pragma once

#include <map>

#include <QDialog>
#include <QList>
#include <QStringList>

#include "app/settings/Sensitivity.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "platform/settings/SettingsStore.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lanternfold {

class AuditLogSection;
class GroupingSection;
class ProtectedAlbumsPicker;

// The settings sheet. It reads the eight settings it edits when constructed, lets the user
// change that copy and writes all eight together on Save (Return); Cancel (Esc) writes
// nothing. Sections: "Grouping & Scoring", "Behavior", "Protected Albums", "Audit Log".
// Use: auto* s = new SettingsView(parent); s->open(); — it deletes itself when closed.
class SettingsView : public QDialog {
    Q_OBJECT

public:
    explicit SettingsView(QWidget* parent = nullptr);

    // The note over the form naming the settings that read as defaults (SettingsStore::fellBack).
    static QString fellBackNote(const QStringList& labels);

    // Writes the eight settings and closes the sheet; when the settings file cannot be
    // written, says so and stays open.
    void save();

    Sensitivity sensitivityForTests() const;
    double timeWindow() const;
    double hashThreshold() const;
    double closeCallThreshold() const;
    bool scanVideosToo() const;
    bool holdForReview() const;
    bool reviewSortNewestFirst() const;
    bool confirmBeforeDelete() const;

    QStringList protectedAlbumIDs() const { return protectedAlbumIDs_; }
    // Replaces the list (the picker's binding); a different list reloads protectedAlbums.
    void setProtectedAlbumIDs(const QStringList& ids);
    // The albums of protectedAlbumIDs that the library lists, in the library's order.
    QList<PhotoAlbum> protectedAlbums() const { return protectedAlbums_; }
    void removeProtectedAlbum(const PhotoAlbum& album);
    // Opens "Protect Albums" on top of the sheet.
    void showProtectedPicker();
    ProtectedAlbumsPicker* protectedPickerForTests() const { return picker_; }

    GroupingSection* groupingSection() const { return grouping_; }
    AuditLogSection* auditLogSection() const { return audit_; }

Q_SIGNALS:
    // The eight settings were written; emitted before the sheet closes.
    void saved();
    // protectedAlbums was filled anew.
    void protectedAlbumsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Wide enough for the form (no sideways scrolling), as tall as it needs, inside the window
    // it is opened over.
    void fitInsideWindow();
    QWidget* buildBehaviorSection();
    QWidget* buildProtectedAlbumsSection();
    void loadProtectedAlbums();
    void showProtectedAlbums();
    // Reads the file back: true when it holds what was just written.
    static bool fileHolds(const std::map<QString, SettingValue>& values);

    GroupingSection* grouping_;
    AuditLogSection* audit_;
    QCheckBox* scanVideosToo_;
    QCheckBox* holdForReview_;
    QComboBox* reviewOrder_;
    QCheckBox* confirmBeforeDelete_;
    QStringList protectedAlbumIDs_;
    QList<PhotoAlbum> protectedAlbums_;
    QString protectedAlbumsError_;  // why the protected albums could not be read
    QVBoxLayout* protectedRows_;
    QLabel* protectedEmpty_;
    ProtectedAlbumsPicker* picker_ = nullptr;
    bool shownOnce_ = false;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace lanternfold
