/*
 * Formats a byte count as text: small counts are written out exactly, larger ones are scaled by
 * thousands and given in the user's locale.
 */
#include "platform/files/ByteCountFormat.h"

#include <cmath>

#include <QLocale>

namespace lanternfold {

QString formatFileByteCount(qint64 bytes) {
    const qint64 magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude == 1)
        return QStringLiteral("%1 byte").arg(bytes);
    if (magnitude < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    int decimals = 0;
    // Move up a unit while the rounded value would read 1000 or more.
    while (unit < 5) {
        // Rounding decides the unit: 999500 bytes is 999.5 KB, which would round to 1000, so it
        // moves up and reads "1 MB".
        decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
        const double scale = std::pow(10.0, decimals);
        if (std::abs(std::round(value * scale) / scale) < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    QString number = QLocale().toString(value, 'f', decimals);
    // Whole kilobytes skip this, or "100" would be cut to "1".
    if (decimals > 0) {
        const QString point = QLocale().decimalPoint();
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

}  // namespace lanternfold
