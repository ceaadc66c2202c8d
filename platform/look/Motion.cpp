/*
 * An atomic switch shared by the whole process makes motionMs return its argument or zero.
 */
#include "platform/look/Motion.h"

#include <atomic>

namespace lanternfold {

namespace {
std::atomic<bool> enabled{true};
}

int motionMs(int milliseconds) { return enabled.load() ? milliseconds : 0; }
void setMotionEnabledForTests(bool on) { enabled.store(on); }
bool motionEnabled() { return enabled.load(); }

}  // namespace lanternfold
