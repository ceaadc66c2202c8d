#pragma once

namespace lanternfold {

// Every animation duration of the screens passes through here, so tests can turn motion off
// (all durations 0) and see the final state at once.
int motionMs(int milliseconds);
void setMotionEnabledForTests(bool enabled);
bool motionEnabled();

}  // namespace lanternfold
