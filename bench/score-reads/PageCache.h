#pragma once

#include <unistd.h>

#include <QFile>

namespace lanternfold::bench {

// Writes back and drops the whole page cache, so the next reads come from the disk; false when
// this process may not (it needs root).
inline bool dropPageCache() {
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

}  // namespace lanternfold::bench
