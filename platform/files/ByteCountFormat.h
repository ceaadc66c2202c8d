#pragma once

#include <QString>

namespace lanternfold {

// A byte count as every screen and the headless driver show one: decimal units (1 KB = 1000 bytes), whole kilobytes,
// one decimal for megabytes and two beyond, trailing zeros dropped: "0 bytes", "1 byte",
// "532 bytes", "12 KB", "4.6 MB", "1.25 GB".
QString formatFileByteCount(qint64 bytes);

}  // namespace lanternfold
