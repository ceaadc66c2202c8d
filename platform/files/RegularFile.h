#pragma once

#include <QString>

namespace lanternfold::imaging::detail {

// An open read-only descriptor of a non-empty regular file, or -1. O_NONBLOCK keeps a FIFO
// or device named like a photo from blocking the open; anything but a regular file is
// refused before a single byte is read.
int openRegularFile(const QString& path);

}  // namespace lanternfold::imaging::detail
