// The shell's screens hold their shape: the progress block stays put from phase to phase,
// nothing is cut off at the least window size, and the settings frames show every side at a
// fractional scale.
#include <ostream>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/library/LibraryAccessWindow.h"
#include "app/scan/ScanProgressView.h"
#include "app/settings/SettingsView.h"
#include "app/window/ContentView.h"
#include "review/model/ReviewViewModel.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

QString nameOf(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

// Through phases, messages of one and two lines, and the estimate coming and going, the bar
// and the Cancel button keep their places; the percentage is one figure with no symbol.
TEST(ScanProgressLayout, TheBlockKeepsItsPlaceAndThePercentIsOneFigure) {
    ReviewViewModel vm;
    QWidget window;
    window.resize(1000, 680);
    auto* view = new ScanProgressView(vm, &window);
    view->resize(window.size());
    const struct {
        double progress;
        const char* message;
        ScanPhase phase;
        std::optional<double> eta;
    } states[] = {
        {0.05, "Fetching photos…", ScanPhase::fetching, std::nullopt},
        {0.30, "Verifying visual similarity…", ScanPhase::visualVerify, 24.0},
        {0.70, "Scoring quality (148/1440)… a message long enough to need a second line below the first one",
         ScanPhase::scoring, 12.0},
        {0.98, "Finishing up…", ScanPhase::finalising, std::nullopt},
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::optional<int> barY;
    std::optional<int> cancelY;
    for (const auto& state : states) {
        vm.setScanState(ScanState::scanning(state.progress, QString::fromUtf8(state.message), state.phase, state.eta));
        view->layout()->activate();
        QCoreApplication::processEvents();
        const auto* bar = view->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        const auto* cancel = view->findChild<QPushButton*>(QStringLiteral("cancelScanButton"));
        const int y = bar->mapTo(view, QPoint(0, 0)).y();
        const int c = cancel->mapTo(view, QPoint(0, 0)).y();
        EXPECT_EQ(y, barY.value_or(y)) << state.message;
        EXPECT_EQ(c, cancelY.value_or(c)) << state.message;
        barY = y;
        cancelY = c;
        auto* percent = view->findChild<QLabel*>(QStringLiteral("percentLabel"));
        EXPECT_EQ(percent->text(), QStringLiteral("%1%").arg(ScanProgressView::percentage(state.progress)));
        for (const QLabel* sibling : percent->parentWidget()->findChildren<QLabel*>())
            EXPECT_EQ(sibling, percent) << "a symbol repeats the percentage: "
                                        << sibling->property("symbol").toString().toStdString();
    }
}

// A label shows whole: as wide as its text asks, and tall enough for its lines at its width.
void expectWhole(const QLabel* label) {
    if (label->text().isEmpty() || label->pixmap().isNull() == false)
        return;
    if (label->wordWrap())
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << nameOf(label).toStdString();
    else
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << nameOf(label).toStdString();
}

// The nearest scroll area around widget, below top, or null.
const QAbstractScrollArea* scrollAreaAround(const QWidget* widget, const QWidget* top) {
    for (const QWidget* parent = widget->parentWidget(); parent && parent != top; parent = parent->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent))
            return area;
    return nullptr;
}

// Every visible text and button of top lies inside it, or inside a scroll area that can
// scroll to it; every text shows whole.
void expectNothingCutOff(QWidget* top) {
    QList<QWidget*> shown;
    // The window really has the size asked for: no content holds it open larger.
    if (top->window()->objectName() == QStringLiteral("testWindow")) {
        EXPECT_EQ(top->window()->size(), QSize(940, 540));
        EXPECT_LE(top->height(), 540);
    }
    for (QLabel* label : top->findChildren<QLabel*>())
        shown.append(label);
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
        shown.append(button);
    for (QWidget* widget : shown) {
        if (!widget->isVisible() || widget->window() != top->window())
            continue;
        if (const auto* label = qobject_cast<QLabel*>(widget))
            expectWhole(label);
        if (const QAbstractScrollArea* area = scrollAreaAround(widget, top)) {
            if (const auto* scroll = qobject_cast<const QScrollArea*>(area); scroll && scroll->widget()) {
                const int hidden = scroll->widget()->height() - scroll->viewport()->height();
                EXPECT_GE(scroll->verticalScrollBar()->maximum(), hidden) << nameOf(widget).toStdString();
            }
            continue;
        }
        const QRect rect(widget->mapTo(top, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(top->rect().contains(rect)) << nameOf(widget).toStdString() << " at " << rect.x() << "," << rect.y()
                                                << " " << rect.width() << "x" << rect.height() << " outside "
                                                << top->width() << "x" << top->height();
    }
}

struct LeastSizeRow {
    const char* name;
    void (*prepare)(ReviewViewModel&);
};
void PrintTo(const LeastSizeRow& row, std::ostream* out) { *out << row.name; }

class LeastSizeTest : public ShellTest, public ::testing::WithParamInterface<LeastSizeRow> {};

// At about the least size a 960 x 600 screen leaves (940 x 540), each screen holds.
TEST_P(LeastSizeTest, NothingIsCutOffAt940x540) {
    installLibrary(AuthorizationStatus::denied);  // the start screen shows its banner
    ShellWindow shell;
    GetParam().prepare(shell.content->viewModel());
    shell.window->resize(940, 540);
    QCoreApplication::processEvents();
    shell.content->layout()->activate();
    QCoreApplication::processEvents();
    expectNothingCutOff(shell.content);
    saveScreenshot(shell.window.get(), QStringLiteral("least-size-") + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LeastSizeTest,
    ::testing::Values(
        LeastSizeRow{"start", [](ReviewViewModel&) {}},
        LeastSizeRow{"progress",
                     [](ReviewViewModel& vm) {
                         vm.setScanState(ScanState::scanning(0.3, QStringLiteral("Verifying visual similarity…"),
                                                             ScanPhase::visualVerify, 40.0));
                     }},
        LeastSizeRow{"summary", [](ReviewViewModel& vm) { vm.setScanState(ScanState::done(12, 30, 52'000'000)); }},
        LeastSizeRow{"error",
                     [](ReviewViewModel& vm) {
                         vm.setScanState(ScanState::error(QStringLiteral(
                             "Photo library access is required. Grant access in Photo Library Access.")));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The summary with its tallest content, a failure and the audit log's failure besides the
// figures and the undo button,
// scrolls rather than cutting off its buttons.
TEST_F(ShellTest, SummaryWithAFailureHoldsAt940x540) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    reviewNearDuplicateFolder(shell, QStringLiteral("photos"), 3, 2);
    ReviewViewModel& vm = shell.content->viewModel();
    makeFirstMarkedRefused(vm);
    // And the audit log cannot be written: its box too.
    deleteMarkedWithTheAuditLogLocked(vm);
    ASSERT_GE(vm.lastDeleteFailedCount(), 1);
    shell.window->resize(940, 540);
    QCoreApplication::processEvents();
    ASSERT_TRUE(visibleChild(shell.content, QStringLiteral("failureBox")));
    ASSERT_TRUE(visibleChild(shell.content, QStringLiteral("auditLogFailureBox")));
    ASSERT_TRUE(visibleChild(shell.content, QStringLiteral("undoButton")));
    expectNothingCutOff(shell.content);
    saveScreenshot(shell.window.get(), QStringLiteral("least-size-summary-with-failure"));
}

// The sheets opened over a window of that size fit inside it and hold too.
TEST_F(ShellTest, SheetsHoldOverTheLeastWindow) {
    installLibrary(AuthorizationStatus::limited);
    ShellWindow shell;
    shell.window->resize(940, 540);
    QCoreApplication::processEvents();
    auto* sheet = new SettingsView(shell.window.get());
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_LE(sheet->frameGeometry().height(), 540);
    EXPECT_LE(sheet->width(), 940);
    expectNothingCutOff(sheet);
    sheet->reject();
    LibraryAccessWindow access(shell.window.get());
    access.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&access));
    EXPECT_LE(access.height(), 540);
    expectNothingCutOff(&access);
}

// How far a pixel is from the background, in grey levels.
int contrastTo(QRgb pixel, QRgb background) {
    return qAbs(qGray(pixel) - qGray(background));
}

// At scale 1.5 every section frame of the settings shows all four sides: drawn at the frames'
// fractional device positions, each side has a line along most of its length.
TEST(SettingsFramesAtScale, EverySideShowsAtOneAndAHalf) {
    SettingsView sheet;
    sheet.resize(520, 900);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QWidget* form = sheet.findChild<QScrollArea*>(QStringLiteral("settingsScroll"))->widget();
    form->resize(form->width(), form->sizeHint().height());
    constexpr qreal scale = 1.5;
    QImage image((QSizeF(form->size()) * scale).toSize(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    const QRgb background = form->palette().color(QPalette::Window).rgb();
    image.fill(background);
    form->render(&image);
    const QList<QFrame*> frames = form->findChildren<QFrame*>(QStringLiteral("sectionFrame"));
    ASSERT_EQ(frames.size(), 4);
    for (const QFrame* frame : frames) {
        const QRectF shown(QRectF(QPointF(frame->mapTo(form, QPoint(0, 0))), QSizeF(frame->size())));
        const QRect device(qFloor(shown.left() * scale), qFloor(shown.top() * scale), qFloor(shown.width() * scale),
                           qFloor(shown.height() * scale));
        // The share of a side's length covered by a line within 2 device pixels of the edge.
        const auto coverage = [&](bool horizontal, int edge, int inward) {
            const int from = horizontal ? device.left() + 6 : device.top() + 6;
            const int to = horizontal ? device.right() - 6 : device.bottom() - 6;
            int lined = 0;
            for (int along = from; along <= to; ++along) {
                bool line = false;
                for (int step = 0; step < 3 && !line; ++step) {
                    const int across = edge + inward * step;
                    const QPoint at = horizontal ? QPoint(along, across) : QPoint(across, along);
                    line = image.rect().contains(at) && contrastTo(image.pixel(at), background) >= 20;
                }
                lined += line ? 1 : 0;
            }
            return double(lined) / double(to - from + 1);
        };
        QString name;
        for (const QLabel* label : frame->parentWidget()->findChildren<QLabel*>())
            if (name.isEmpty())
                name = label->text();
        EXPECT_GE(coverage(true, device.top(), 1), 0.9) << "top of " << name.toStdString();
        EXPECT_GE(coverage(true, device.bottom(), -1), 0.9) << "bottom of " << name.toStdString();
        EXPECT_GE(coverage(false, device.left(), 1), 0.9) << "left of " << name.toStdString();
        EXPECT_GE(coverage(false, device.right(), -1), 0.9) << "right of " << name.toStdString();
    }
}

}  // namespace
