#pragma once

// How GoogleTest prints the Qt types of test values and parameters: as text. Included ahead of
// every source of the test programs (see tests/CMakeLists.txt), so no file prints them another
// way; a file printing them itself would make the printed form depend on the link order.
#include <iosfwd>

class QByteArray;
class QRect;
class QSize;
class QString;
class QUrl;

void PrintTo(const QString& text, std::ostream* out);
// Bytes that are not printable ASCII are escaped.
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(const QUrl& url, std::ostream* out);
void PrintTo(const QSize& size, std::ostream* out);
void PrintTo(const QRect& rect, std::ostream* out);
