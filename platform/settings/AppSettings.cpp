/*
 * Reads settings from the one shared store as plain typed values. The registered defaults live in
 * that same store, so after registerAppDefaults a reader finds them before its own fallback comes
 * into play.
 */
#include "platform/settings/AppSettings.h"

namespace lanternfold {

SettingsStore& appDefaults() { return SettingsStore::shared(); }

const std::map<QString, SettingValue>& registeredDefaults() {
    static const std::map<QString, SettingValue> defaults{
        {QStringLiteral("timeWindow"), SettingValue(30.0)},
        {QStringLiteral("pHashThreshold"), SettingValue(qint64(15))},
        {QStringLiteral("closeCallThreshold"), SettingValue(15.0)},
        {QStringLiteral("holdForReview"), SettingValue(false)},
        {QStringLiteral("reviewSortNewestFirst"), SettingValue(false)},
        {QStringLiteral("confirmBeforeDelete"), SettingValue(false)},
    };
    return defaults;
}

void registerAppDefaults() { appDefaults().registerDefaults(registeredDefaults()); }

namespace {

template <typename T, typename Convert>
T read(const char* key, T fallback, Convert convert) {
    const auto value = appDefaults().object(QLatin1String(key));
    if (!value)
        return fallback;
    // A stored value that does not convert counts as missing: 15.5 is no whole number, so
    // pHashThreshold gives 15.
    return convert(*value).value_or(fallback);
}

}  // namespace

namespace AppSettings {

// These fallbacks repeat the registered defaults above; changing one without the other makes the
// result depend on whether registration has run.
double timeWindow() { return read("timeWindow", 30.0, settingAsReal); }
qint64 pHashThreshold() { return read("pHashThreshold", qint64(15), settingAsInteger); }
double closeCallThreshold() { return read("closeCallThreshold", 15.0, settingAsReal); }
bool confirmBeforeDelete() { return read("confirmBeforeDelete", false, settingAsBool); }

}  // namespace AppSettings

}  // namespace lanternfold
