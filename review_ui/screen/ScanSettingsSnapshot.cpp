/*
 * Copies five scan settings into one plain value and later compares that value, field by field,
 * with the settings then in force.
 */
#include "review_ui/screen/ScanSettingsSnapshot.h"

#include "platform/settings/AppSettings.h"

namespace lanternfold {

ScanSettingsSnapshot ScanSettingsSnapshot::current() {
    ScanSettingsSnapshot snapshot;
    snapshot.timeWindow = AppSettings::timeWindow();
    snapshot.pHashThreshold = AppSettings::pHashThreshold();
    snapshot.closeCallThreshold = AppSettings::closeCallThreshold();
    snapshot.scanVideosToo = appDefaults().boolValue(QStringLiteral("scanVideosToo"));
    snapshot.protectedAlbumIDs = appDefaults().stringList(QStringLiteral("protectedAlbumIDs"));
    return snapshot;
}

// Reads the settings anew on each call, so the answer can change while the snapshot stays the
// same.
bool ScanSettingsSnapshot::differsFromCurrentSettings() const { return !(*this == current()); }

}  // namespace lanternfold
