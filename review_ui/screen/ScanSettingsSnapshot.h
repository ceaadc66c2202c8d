#pragma once

#include <QStringList>

namespace lanternfold {

// The five settings that shape a scan, as they stood at one moment. The review compares a
// snapshot taken when the settings sheet opens with the settings after it closes.
struct ScanSettingsSnapshot {
    double timeWindow = 30;
    qint64 pHashThreshold = 15;
    double closeCallThreshold = 15;
    bool scanVideosToo = false;
    QStringList protectedAlbumIDs;

    // The current values (fallbacks 30, 15, 15, false and the empty list).
    static ScanSettingsSnapshot current();
    // False only when all five current values equal this snapshot (album ids in order).
    bool differsFromCurrentSettings() const;

    friend bool operator==(const ScanSettingsSnapshot&, const ScanSettingsSnapshot&) = default;
};

}  // namespace lanternfold
