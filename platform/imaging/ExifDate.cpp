#include "platform/imaging/ExifDate.h"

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
    // The offset a day earlier is the one before any change of this day: the clocks change
    // at most once in a day. Read in it, a repeated time is its first occurrence, whichever
    // the C library would pick, and a skipped one the instant the camera meant.
    const QDateTime asUtc(date, time, Qt::UTC);
    const int before = QDateTime::fromSecsSinceEpoch(asUtc.toSecsSinceEpoch() - 24 * 3600).offsetFromUtc();
    const QDateTime inOffsetBefore(date, time, Qt::OffsetFromUTC, before);
    const QDateTime local = inOffsetBefore.toLocalTime();
    if (local.date() == date && local.time() == time)
        return local;
    const QDateTime afterChange(date, time);
    if (afterChange.isValid())
        return afterChange;
    return inOffsetBefore.isValid() ? std::optional(inOffsetBefore) : std::nullopt;
}

}  // namespace lanternfold::imaging
