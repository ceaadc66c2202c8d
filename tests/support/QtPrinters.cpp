#include "tests/support/QtPrinters.h"

#include <ostream>

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

// Quoted and escaped as GoogleTest prints a std::string, with the text itself beside escaped UTF-8.
void PrintTo(const QString& text, std::ostream* out) { *out << ::testing::PrintToString(text.toStdString()); }

void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << ::testing::PrintToString(bytes.toStdString()); }

void PrintTo(const QUrl& url, std::ostream* out) { PrintTo(url.toString(), out); }

void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << 'x' << size.height(); }

void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << 'x' << rect.height() << '+' << rect.x() << '+' << rect.y();
}
