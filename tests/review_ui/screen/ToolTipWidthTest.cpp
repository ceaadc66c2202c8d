// Long tool tips, shown as the pointer rests on a control: lines of a readable length, never
// wider than the window, instead of a narrow column of a few words a line.
#include <algorithm>
#include <ostream>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "review_ui/kit/ReviewStyle.h"

namespace {

// The tool tip showing now, if any.
QLabel* shownTip() {
    // QTipLabel is the private class Qt shows tool tips in, so it can only be matched by its class
    // name. Qt may keep a tip's label alive while it is hidden, which is why visibility counts
    // too.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    // Null means no tip is up yet, which lets a caller poll until one appears.
    return nullptr;
}

// One tip and the width in pixels of the window that holds its button. The name becomes part of
// the test's name.
struct TipCase {
    const char* name;
    const char* text;
    int windowWidth;
};
void PrintTo(const TipCase& row, std::ostream* out) { *out << row.name; }

class ToolTipWidthTest : public ::testing::TestWithParam<TipCase> {
protected:
    // A tip is a top-level window of its own, not a child of the test's window. One left over from
    // the last row could be what shownTip() finds for the next.
    void TearDown() override { QToolTip::hideText(); }
};

TEST_P(ToolTipWidthTest, ALongTipWrapsAtAReadableWidthInsideTheWindow) {
    const TipCase& c = GetParam();
    QWidget window;
    window.resize(c.windowWidth, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Hover"), &window);
    button->setToolTip(QString::fromUtf8(c.text));
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint at = button->rect().center();
    // Sending the help event straight to the button stands in for a resting pointer, so the test
    // needs neither the real cursor nor Qt's hover delay. The event carries the same point twice,
    // in the button's coordinates and in the screen's.
    QHelpEvent hover(QEvent::ToolTip, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &hover);
    QLabel* tip = nullptr;
    // The lambda assigns as it tests, so once the wait succeeds the tip pointer is the label that
    // was found. After 3 seconds without one the test stops here, before the pointer is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tip = shownTip()) != nullptr; }, 3000));
    // Widths are measured in the tool tip font, so the limits below follow whatever font the
    // platform gives.
    const int charWidth = QFontMetrics(QToolTip::font()).averageCharWidth();
    const int textWidth = QFontMetrics(QToolTip::font()).horizontalAdvance(QString::fromUtf8(c.text));
    EXPECT_LE(tip->width(), c.windowWidth) << "wider than the window";
    EXPECT_LE(tip->width(), 64 * charWidth) << "lines longer than about 60 characters";
    // As wide as 45 characters where the window has room (a shorter text takes its own width).
    EXPECT_GE(tip->width(), std::min({40 * charWidth, c.windowWidth - 60, textWidth})) << "a narrow column";
    // Rows whose text has no "(you" pass by the second half. For the set-aside row the closing
    // bracketed part must still be in the label's text.
    EXPECT_TRUE(tip->text().contains(QStringLiteral("(you")) || !QString::fromUtf8(c.text).contains(QStringLiteral("(you")))
        << "the text is shown whole";
}

INSTANTIATE_TEST_SUITE_P(
    Tips, ToolTipWidthTest,
    ::testing::Values(
        TipCase{"SetAsideAll", "Set every remaining group aside for deletion (you can Restore from the sidebar)", 1000},
        TipCase{"ScoreHelp",
                "Quality score — sharpness, exposure, and composition. Higher is better. The app usually keeps the "
                "highest-scoring photo, but may pick a sharper or better-faced shot — the keeper shows a “Why this "
                "one?” note when it does.",
                1000},
        TipCase{"ScoreHelpInANarrowWindow",
                "Quality score — sharpness, exposure, and composition. Higher is better. The app usually keeps the "
                "highest-scoring photo, but may pick a sharper or better-faced shot.",
                260},
        TipCase{"ShortTipKeepsItsLine", "Keyboard shortcuts", 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// A tip of several lines keeps its lines; one longer than the readable width wraps, a folder's
// path after its slashes (or anywhere in a part too long for a line), and nothing is lost.
TEST(ReadableToolTipTest, LinesStayAndLongPathsBreakAfterSlashes) {
    const QFontMetrics metrics(QToolTip::font());
    // The limit for a line is 55 average characters of the tool tip font, and every line of a
    // wrapped tip is measured against it below.
    const int width = metrics.averageCharWidth() * 55;
    const QString sizes = QStringLiteral("960 × 720 pixels  •  32 KB");
    // The folder is the middle line of a three-line tip. The two flags tell whether it has to
    // wrap, and whether each break must then fall after a slash.
    struct Row {
        const char* name;
        QString folder;
        bool wraps;
        bool breaksAfterSlashes;
    };
    // The 90 letters without a slash are one part longer than a line, so that row has to break
    // inside the part and cannot promise slashes at the line ends.
    const Row rows[] = {
        {"short", QStringLiteral("in /home/ann/Pictures/edited"), false, true},
        {"long path", QStringLiteral("in /home/ann/Pictures/2024/Holidays-in-the-north/Day-three-at-the-harbour/edited/small"),
         true, true},
        {"long part", QStringLiteral("in /home/ann/") + QString(90, QLatin1Char('x')) + QStringLiteral("/edited"), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString text = QStringLiteral("IMG_0412.jpg\n") + row.folder + QLatin1Char('\n') + sizes;
        const QString shown = lanternfold::reviewstyle::readableToolTip(text);
        // A tip whose lines all fit must come back exactly as given, still plain text with its own
        // line breaks.
        if (!row.wraps) {
            EXPECT_EQ(shown, text);
            continue;
        }
        // Qt uses this same guess to choose between plain and rich text for a tip. If it failed,
        // the markup would be shown as letters.
        ASSERT_TRUE(Qt::mightBeRichText(shown)) << shown.toStdString();
        QTextDocument document;
        document.setHtml(shown);
        // Line breaks within a paragraph are held as U+2028 in a text document, so both kinds of
        // break are brought to a newline before the split.
        const QStringList lines = document.toPlainText().replace(QChar(QChar::LineSeparator), QLatin1Char('\n')).split(QLatin1Char('\n'));
        // Four is the least for a wrapped tip: the file name, two pieces of the folder and the
        // sizes.
        ASSERT_GE(lines.size(), 4) << shown.toStdString();
        EXPECT_EQ(lines.first(), QStringLiteral("IMG_0412.jpg"));
        EXPECT_EQ(lines.last(), sizes);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        // Without the first and last line only the folder's pieces are left. Joined with nothing
        // between them they must give the folder again, so a break may add no hyphen or space and
        // drop no character.
        const QStringList folderLines = lines.mid(1, lines.size() - 2);
        EXPECT_EQ(folderLines.join(QString()), row.folder);
        if (row.breaksAfterSlashes) {
            // The last piece is left out, since it ends with the end of the path, such as "small",
            // and not with a slash.
            for (const QString& line : folderLines.mid(0, folderLines.size() - 1))
                EXPECT_TRUE(line.endsWith(QLatin1Char('/'))) << line.toStdString();
        }
    }
}

}  // namespace
