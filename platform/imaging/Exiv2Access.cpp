/*
 * Hands out a process-wide lock, taken before the one-time setup runs, so that no other holder is
 * using Exiv2 meanwhile.
 */
#include "platform/imaging/Exiv2Access.h"

#include <exiv2/exiv2.hpp>

namespace lanternfold::imaging {

std::unique_lock<std::mutex> lockExiv2() {
    static std::mutex mutex;
    std::unique_lock lock(mutex);
    static const bool prepared = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        return true;
    }();
    (void)prepared;
    return lock;
}

}  // namespace lanternfold::imaging
