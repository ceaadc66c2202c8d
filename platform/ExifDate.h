#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

namespace lanternfold::imaging {

// Reads an EXIF date text ("yyyy:MM:dd HH:mm:ss", which carries no time zone) as the
// wall-clock time it names in the machine's current time zone. A time the local clocks
// skipped when they moved forward (a camera left on standard time writes such hours) reads
// in the offset in force just before the change: it keeps the time written, with that
// offset, and names the instant the camera meant. None when the text is not such a date.
std::optional<QDateTime> parseExifDate(const QString& text);

}  // namespace lanternfold::imaging
