#pragma once

#include <functional>

namespace lanternfold {

// Work of idle priority (Linux's SCHED_IDLE) runs only on cores that no thread of normal
// priority wants, so it takes nothing from a job beside it that leaves cores free. A thread
// cannot leave idle priority again without a privilege, so such work has threads of its own.

// Whether the calling thread is a Qt thread started at idle priority (startAtIdlePriority's).
bool atIdlePriority();

// Runs task at idle priority on a pool of one thread per core, left to the process's end;
// the application waits for the pool's tasks as it ends (as QCoreApplication is destroyed).
void startAtIdlePriority(std::function<void()> task);

}  // namespace lanternfold
