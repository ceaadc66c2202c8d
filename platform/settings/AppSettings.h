#pragma once

#include <map>

#include <QString>

#include "platform/settings/SettingsStore.h"

namespace lanternfold {

// The settings store every reader and writer of settings shares.
SettingsStore& appDefaults();

// The six defaults registered at every launch (never written to disk).
const std::map<QString, SettingValue>& registeredDefaults();
void registerAppDefaults();

// Typed readers of four settings, read anew at each call; a missing or wrong-typed value
// gives the fallback.
namespace AppSettings {
double timeWindow();          // seconds, fallback 30
qint64 pHashThreshold();      // bits, fallback 15
double closeCallThreshold();  // percent, fallback 15
bool confirmBeforeDelete();   // fallback false
}  // namespace AppSettings

}  // namespace lanternfold
