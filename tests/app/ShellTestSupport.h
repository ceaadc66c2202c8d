#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"
#include "tests/support/Screenshots.h"

namespace lanternfold {
class ContentView;
class ReviewViewModel;
}

namespace lanternfold::test {

// Spins the event loop until done holds; the bound only guards against a hang.
[[nodiscard]] bool waitFor(const std::function<bool()>& done, int boundMs = 120000);

// The first visible descendant of root named name, or null (screens keep replaced parts
// hidden until they are deleted).
template <typename T = QWidget>
T* visibleChild(QWidget* root, const QString& name) {
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisible())
            return child;
    return nullptr;
}

// The text of the visible label of root named name, or a marker when there is none.
inline QString label(QWidget* root, const char* name) {
    QLabel* found = visibleChild<QLabel>(root, QString::fromLatin1(name));
    return found ? found->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The visible widget named name of type T in any top-level window, or null.
template <typename T = QWidget>
T* findVisible(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto* match = qobject_cast<T*>(top); match && top->objectName() == name)
            return match;
        for (T* child : top->findChildren<T*>(name))
            if (child->isVisible())
                return child;
    }
    return nullptr;
}
// Waits for the visible widget and clicks it; false when it never shows.
bool clickWhenVisible(const QString& name);

// A window holding a ContentView, with the library's access prompt installed over it.
struct ShellWindow {
    ShellWindow();
    ~ShellWindow();
    std::unique_ptr<QWidget> window;
    ContentView* content = nullptr;
};

// The darkest colour a widget paints on its own (its text, for a label): what the eye reads as
// its ink.
QColor darkestInk(QWidget* widget);

// Near-duplicate JPEGs: three versions of one photo-like picture (sharp, softened, re-saved)
// and count distinct photos, all taken within a minute of each other when dated.
QStringList writeNearDuplicates(const QString& folder, quint32 seed, int distinct = 0, bool dated = false);

// Runs the tests matching pattern of this program in a child process with these variables set
// (for what is read once, at start: the scale, the font configuration) and expects them to pass,
// not skipped.
void expectChildTestsPass(const QString& pattern, std::map<QString, QString> environment);

// A temporary folder with a real library in it, made the shared one, motion off; tidies up.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The shared library with the given access.
    void installLibrary(AuthorizationStatus status);
    // Imports the near-duplicates into the library (optionally into an album); their ids.
    QStringList importNearDuplicates(quint32 seed, const QString& album = QString());
    QString folder(const QString& name) const;
    // Writes near-duplicates (see writeNearDuplicates) into the folder name and scans it with
    // the window's controller until the review (or an error) is up.
    void reviewNearDuplicateFolder(ShellWindow& shell, const QString& name, quint32 seed, int distinct = 0);
    // Makes the first photo group's first marked file a second name of its kept photo, so
    // that its removal is refused and counts as a failure.
    static void makeFirstMarkedRefused(const ReviewViewModel& vm);
    // Deletes the marked photos while the audit log cannot be written, up to the summary.
    static void deleteMarkedWithTheAuditLogLocked(ReviewViewModel& vm);

    QTemporaryDir root_;
    std::shared_ptr<PhotoLibrary> library_;
};

}  // namespace lanternfold::test
