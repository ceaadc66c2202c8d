#include "platform/ExifDate.h"

namespace lanternfold::imaging {

std::optional<QDateTime> parseExifDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 19 || trimmed[10] != QLatin1Char(' '))
        return std::nullopt;
    // Date and time apart: a whole-text parse also refuses the local times that do not exist.
    const QDate date = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(trimmed.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    // In a gap: the clocks change at most once in a day, so the day before has the old offset.
    const QDateTime dayBefore(date.addDays(-1), time);
    if (!dayBefore.isValid())
        return std::nullopt;
    const QDateTime asWritten(date, time, Qt::OffsetFromUTC, dayBefore.offsetFromUtc());
    return asWritten.isValid() ? std::optional(asWritten) : std::nullopt;
}

}  // namespace lanternfold::imaging
