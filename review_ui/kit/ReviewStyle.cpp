/*
 * Derives the review screens' fonts and text colours from the application font and palettes, and
 * prepares tool tip texts and symbol labels. The values are computed at each call and not cached,
 * so a later call follows a changed font or palette while widgets already styled keep what they
 * were given. The longest part, readableToolTip, measures text with the tool tip font and breaks
 * it into lines itself.
 */
#include "review_ui/kit/ReviewStyle.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "platform/look/SymbolIcons.h"
#include "platform/look/SystemPalette.h"

namespace lanternfold::reviewstyle {

namespace {

// The application font at a pixel size relative to a 13-pixel body text.
QFont scaled(int bodyRelativePixels, bool bold) {
    QFont font = QApplication::font();
    // A font set in points reports no pixel size, so its points are converted at 96 dots per inch:
    // 10 points become 13 pixels.
    const int body = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96.0 / 72.0);
    // With a 16-pixel body, a caption of 10 becomes 160 / 13, rounded to 12. The floor of 8 keeps
    // small styles readable under a small application font.
    font.setPixelSize(qMax(8, qRound(body * bodyRelativePixels / 13.0)));
    font.setBold(bold);
    return font;
}

}  // namespace

QFont headline() { return scaled(13, true); }
QFont subheadline(bool bold) { return scaled(11, bold); }
QFont callout() { return scaled(12, false); }
QFont caption(bool bold) { return scaled(10, bold); }
QFont caption2(bool bold) { return scaled(10, bold); }
QFont title2() { return scaled(17, false); }
QFont title3(bool bold) { return scaled(15, bold); }


// Without a widget the application palette is used. Both the text and the window colour are passed
// on, since the result depends on the pair.
QColor secondaryText(const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return systempalette::secondaryText(palette.color(QPalette::WindowText), palette.color(QPalette::Window));
}

QColor tertiaryText(const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return systempalette::tertiaryText(palette.color(QPalette::WindowText), palette.color(QPalette::Window));
}

QString readableToolTip(const QString& text, const QWidget* shownOver) {
    if (Qt::mightBeRichText(text))
        return text;
    // About 55 characters a line, never wider than the window the tip shows over.
    const QFontMetrics metrics(QToolTip::font());
    int width = metrics.averageCharWidth() * 55;
    if (shownOver && shownOver->window())
        width = qMin(width, shownOver->window()->width() - 40);
    // With an average character of 7 pixels the width is 385, or 260 over a window 300 wide. The
    // floor of 12 characters, here 84, wins over the window limit when the window is very narrow.
    width = qMax(width, metrics.averageCharWidth() * 12);
    const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    // Line breaks already in the text count as paragraph ends, so a text of several short lines
    // also comes back unchanged.
    if (std::all_of(paragraphs.begin(), paragraphs.end(), fits))
        return text;
    // Broken into lines here, at spaces, and kept from wrapping again: the tool tip's own wrapping
    // would make a narrow column of it. A word longer than a line (a folder's path) breaks after
    // its slashes, and anywhere where a part between them is still too long.
    const auto piecesOf = [&](const QString& word) {
        QStringList pieces;
        QString piece;
        for (const QChar c : word) {
            // The test for an empty piece lets a single character through even if it is wider than
            // the line, so no empty piece is produced. Joined together, the pieces give the word
            // back exactly.
            if (!piece.isEmpty() && !fits(piece + c)) {
                pieces.append(piece);
                piece.clear();
            }
            piece += c;
            if (c == QLatin1Char('/')) {
                pieces.append(piece);
                piece.clear();
            }
        }
        if (!piece.isEmpty())
            pieces.append(piece);
        return pieces;
    };
    QStringList lines;
    for (const QString& paragraph : paragraphs) {
        if (fits(paragraph)) {
            lines.append(paragraph.toHtmlEscaped());
            continue;
        }
        QString line;
        // Adds a piece to the current line, or closes that line and starts the next with it. The
        // joint is dropped at a break, so no line begins with a space.
        const auto place = [&](const QString& piece, const QString& joint) {
            if (line.isEmpty()) {
                line = piece;
            } else if (!fits(line + joint + piece)) {
                lines.append(line.toHtmlEscaped());
                line = piece;
            } else {
                line += joint + piece;
            }
        };
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (fits(word)) {
                place(word, QStringLiteral(" "));
                continue;
            }
            // Only the first piece is set off from the word before it by a space. The later ones
            // join directly, or a path would show gaps after its slashes.
            QString joint = QStringLiteral(" ");
            for (const QString& piece : piecesOf(word)) {
                place(piece, joint);
                joint.clear();
            }
        }
        // Stores the line still being filled, which place has not added yet. Escaping happens only
        // when a line is stored, so widths are measured on the visible characters and not on
        // entities such as &lt;.
        lines.append(line.toHtmlEscaped());
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

// Alpha is written on the 0 to 255 scale of QColor: half-transparent red gives rgba(255,0,0,128).
QString css(const QColor& colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbolLabel(label, symbolName, colour, pixelSize);
    return label;
}

// Also serves to change an existing label. The pixmap is drawn for the label's pixel ratio at the
// time of the call.
void setSymbolLabel(QLabel* label, const QString& symbolName, const QColor& colour, int pixelSize) {
    setSymbol(label, symbolName);
    label->setProperty("symbolColour", colour);
    label->setPixmap(symbolPixmap(symbolName, colour, pixelSize, label->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
}

}  // namespace lanternfold::reviewstyle
