// The one rule that can stop a removal before it starts: settings that cannot be read.
#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

namespace {
// Holds back removals while the settings are unreadable, or when the review was built while they
// were. refuseRemoval asks removalRefusal, which tests the present settings first and then the
// flag that clearReviewForScan left; a text means refusal, nullopt lets the removal go on.
constexpr int refusalSeconds = 10;
}

std::optional<QString> ReviewViewModel::settingsRefusal(const SettingsStore& settings) {
    const std::optional<QString> problem = settings.unreadable();
    if (!problem)
        return std::nullopt;
    return *problem + QStringLiteral(
                          " Nothing is removed until your settings are saved again: until then Fernwick does not know "
                          "your protected albums or whether to hold photos for review. Open Settings, check them and "
                          "press Save.");
}

std::optional<QString> ReviewViewModel::removalRefusal() const {
    if (auto refusal = settingsRefusal(appDefaults()))
        return refusal;
    // Settings that have become readable again do not lift this: the flag stays until another
    // scan's pipeline sets it anew.
    if (reviewWithoutProtection_)
        return QStringLiteral("This review was made while your settings couldn't be read, so your protected albums "
                              "were not applied to it. Scan again before deleting.");
    return std::nullopt;
}

// True tells the caller to stop; the notice has then been shown already.
bool ReviewViewModel::refuseRemoval() {
    const std::optional<QString> refusal = removalRefusal();
    if (refusal)
        showTransientNotice(*refusal, refusalSeconds);
    return refusal.has_value();
}

}  // namespace lanternfold
