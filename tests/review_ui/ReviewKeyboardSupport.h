#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <Qt>

#include "review/audit/AuditEntry.h"

class QWidget;

namespace lanternfold {
class ReviewView;
}

namespace lanternfold::test {

// Gives window the keyboard, as the window manager does for a window that opens; the offscreen
// platform leaves that to the caller. False when it never becomes active.
bool activateWindow(QWidget* window);

// Presses a key on whatever holds the keyboard focus now, as a user's key press arrives; false
// when nothing has the focus.
bool pressOnFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Tabs through the focused window until the focus reaches the widget with this name.
bool tabTo(const QString& name);

// Clicks the sidebar row of the group at row, as a user picks a group.
void clickGroupRow(ReviewView& review, int row);

// SHA-256 of each file's bytes, by path (empty for a file that cannot be read).
QMap<QString, QByteArray> checksums(const QStringList& paths);

// The audit log's entries for these photos, once every queued write is on disk.
QList<AuditEntry> auditEntriesFor(const QStringList& photoIDs);

}  // namespace lanternfold::test
