#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

namespace lanternfold::imaging {

// Reads an EXIF date text ("yyyy:MM:dd HH:mm:ss", which carries no time zone) as the
// wall-clock time it names in the machine's current time zone, as local time. Around a
// change of the clocks it reads in the offset in force before the change: a repeated time is
// its first occurrence, and a time the clocks skipped (a camera left on standard time writes
// such hours) keeps the time written, with that offset, naming the instant the camera meant.
// None when the text is not such a date.
std::optional<QDateTime> parseExifDate(const QString& text);

}  // namespace lanternfold::imaging
