/*
 * Drives the review screen with simulated keys and clicks, and reads back what an action did to
 * files and to the audit log. Keys go to the widget that has the focus at that moment, so a window
 * must be active before they are sent.
 */
#include "tests/review_ui/ReviewKeyboardSupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QtTest/QTest>

#include "review/audit/AuditLogger.h"
#include "review_ui/groups/GroupListView.h"
#include "review_ui/groups/GroupSidebar.h"
#include "review_ui/screen/ReviewView.h"

namespace lanternfold::test {

bool activateWindow(QWidget* window) {
    window->activateWindow();
    // Activation arrives as an event, so the wait runs the event loop until it does, for at most
    // five seconds.
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000);
}

bool pressOnFocus(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return false;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    return true;
}

bool tabTo(const QString& name) {
    // The name is checked before Tab is pressed, so a widget that already has the focus gets no
    // key. The bound ends the search when the focus circles without meeting the name.
    for (int i = 0; i < 12; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        if (focus->objectName() == name)
            return true;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return false;
}

void clickGroupRow(ReviewView& review, int row) {
    GroupListView* list = review.sidebar()->list();
    // visualRect gives viewport coordinates, hence the click on the viewport and not on the list.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QMap<QString, QByteArray> checksums(const QStringList& paths) {
    QMap<QString, QByteArray> sums;
    for (const QString& path : paths) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            sums.insert(path, hash.result());
        else
            sums.insert(path, {});
    }
    return sums;
}

QList<AuditEntry> auditEntriesFor(const QStringList& photoIDs) {
    AuditLogger::shared().flush().waitForFinished();
    QList<AuditEntry> found;
    for (const AuditEntry& entry : AuditLogger::shared().entries())
        if (photoIDs.contains(entry.photoID))
            found.append(entry);
    return found;
}

}  // namespace lanternfold::test
