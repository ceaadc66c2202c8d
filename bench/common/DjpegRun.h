#pragma once

#include <QString>

namespace lanternfold::bench {

// One run of the reference decoder, `djpeg -scale SCALE -outfile /dev/null FILE`.
struct DjpegRun {
    bool succeeded = false;  // started, waited for, and exited with 0
    double wallMs = 0;       // from before the start to the end of the wait
    double cpuSeconds = 0;   // the child's user plus system time, once waited for
};

DjpegRun runDjpeg(const QString& path, const char* scale);

}  // namespace lanternfold::bench
