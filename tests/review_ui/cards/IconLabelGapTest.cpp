// One gap between a symbol and its label, measured on the review's own buttons from their
// pixels: each button's symbol is swapped for a solid square of the same size, and the gap is
// the clear columns between the square and the first ink of the text, less the text's own
// leading bearing.
#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "platform/look/SymbolIcons.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/groups/GroupRow.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

const QColor square(255, 0, 255);

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The first column from x on, within rows top..bottom, holding ink: a pixel at least half-way
// from the row's background (its pixel in column 0) to the text colour.
int firstInk(const QImage& image, int x, int top, int bottom, QRgb text) {
    for (; x < image.width(); ++x)
        for (int y = top; y <= bottom; ++y) {
            const QRgb background = image.pixel(0, y);
            if (distance(text, background) > 60 && distance(image.pixel(x, y), background) * 2 >= distance(text, background))
                return x;
        }
    return -1;
}

// Where the text's ink starts after its origin, drawn alone in the button's font.
int leadingBearing(const QString& text, const QFont& font) {
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(10, 40), text);
    painter.end();
    return firstInk(image, 1, 0, image.height() - 1, qRgb(0, 0, 0)) - 10;
}

// The measured gap of one button, or -1 when the square or the text is not found.
int measuredGap(QAbstractButton* button) {
    const QSize iconSize = button->iconSize();
    QPixmap solid(iconSize);
    solid.fill(square);
    button->setIcon(QIcon(solid));
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (distance(image.pixel(x, y), square.rgb()) < 24) {
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return -1;
    // The text's colour from the button's palette; the row's background right after the square.
    button->ensurePolished();
    const QRgb text = button->palette().color(QPalette::ButtonText).rgb();
    QImage rows = image.copy(right + 1, 0, image.width() - right - 1, image.height());
    const int ink = firstInk(rows, 1, top, bottom, text);
    if (ink < 0)
        return -1;
    return ink - leadingBearing(button->text(), button->font());
}

class IconLabelGapTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMotionEnabledForTests(false);
        vm_.seed({scannedGroupOfSize(5), scannedGroupOfSize(3)}, {scannedGroupOfSize(3)});
        review_ = showReviewView(vm_);
    }
    void TearDown() override {
        review_.reset();
        setMotionEnabledForTests(true);
    }
    SeededReviewModel vm_;
    std::unique_ptr<ReviewView> review_;
};

TEST_F(IconLabelGapTest, EveryButtonWithASymbolAndALabelHasTheOneGap) {
    int measured = 0;
    for (QAbstractButton* button : review_->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->icon().isNull() || button->text().isEmpty())
            continue;
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() != Qt::ToolButtonTextBesideIcon)
            continue;
        SCOPED_TRACE(button->objectName().toStdString() + " \"" + button->text().toStdString() + "\"");
        EXPECT_NEAR(measuredGap(button), iconLabelGap, 1);
        ++measured;
    }
    // The toolbar's Home, Set Aside All, Delete and Set Aside, and the group's five actions.
    EXPECT_GE(measured, 9);
}

// Badges draw their symbol in rich text: the text starts the gap after the symbol's image.
TEST(IconLabelGap, BadgesSetTheirTextTheGapAfterTheSymbol) {
    PhotoItem item(QUrl::fromLocalFile(QStringLiteral("/a.jpg")));
    PhotoCard card(item, 0.5, true, [] {});
    PhotoGroup group;
    group.items = {item, PhotoItem(QUrl::fromLocalFile(QStringLiteral("/b.jpg")))};
    group.keptIndices = {0};
    GroupRow row(group);
    for (QLabel* label : {card.findChild<QLabel*>(QStringLiteral("statusBadge")), card.findChild<QLabel*>(QStringLiteral("scoreChip")),
                          row.findChild<QLabel*>(QStringLiteral("pendingBadge"))}) {
        ASSERT_TRUE(label);
        SCOPED_TRACE(label->objectName().toStdString());
        QTextDocument document;
        document.setHtml(label->text());
        document.setDocumentMargin(0);
        QTextLayout* layout = document.firstBlock().layout();
        document.documentLayout();  // lays the block out
        ASSERT_GT(layout->lineCount(), 0);
        const QTextLine line = layout->lineAt(0);
        const qreal symbolEnd = line.cursorToX(1);
        const qreal textStart = line.cursorToX(2);
        EXPECT_GT(symbolEnd, 8);
        EXPECT_NEAR(textStart - symbolEnd, iconLabelGap, 0.5);
    }
}

}  // namespace
