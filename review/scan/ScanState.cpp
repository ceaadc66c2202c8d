/*
 * Names the case by variant index, so names must follow Value's order.
 */
#include "review/scan/ScanState.h"

namespace lanternfold {

QString ScanState::caseName() const {
    static const char* const names[] = {"idle", "scanning", "reviewing", "done", "error"};
    return QString::fromLatin1(names[value.index()]);
}

}  // namespace lanternfold
