#pragma once

#include <mutex>

namespace lanternfold::imaging {

// The one lock every Exiv2 call of the process holds (Exiv2's readers share global state).
// The first call also mutes Exiv2's log and enables its HEIF support.
std::unique_lock<std::mutex> lockExiv2();

}  // namespace lanternfold::imaging
