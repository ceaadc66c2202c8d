/*
 * Merges two settings stores into the rules one removal follows. Both must be readable before a
 * value is taken; then the album lists are joined, hold mode is on if either store has it, and a
 * mismatch over asking first is only flagged here, not thrown.
 */
#include "review/removal/RemovalSettings.h"

#include <QSet>

#include "platform/settings/AppSettings.h"
#include "platform/settings/SettingsStore.h"

namespace lanternfold {

namespace {

// A missing value, or one that is no boolean, counts as not asking.
bool asksBeforeRemoval(const SettingsStore& store) {
    const auto value = store.object(QStringLiteral("confirmBeforeDelete"));
    return value && settingAsBool(*value).value_or(false);
}

}  // namespace

RemovalSettings RemovalSettings::readNow() {
    return read(appDefaults(), SettingsStore(SettingsStore::userFilePath()));
}

RemovalSettings RemovalSettings::read(const SettingsStore& process, const SettingsStore& current) {
    for (const SettingsStore* store : {&process, &current})
        if (const auto problem = store->unreadable())
            throw std::runtime_error(
                QStringLiteral("Nothing was removed, as Fernwick could not read your settings as they are now: %1")
                    .arg(*problem)
                    .toStdString());
    RemovalSettings settings;
    // With A, B in the process's store and B, C in the file, the result is A, B, C.
    QSet<QString> listed;
    for (const SettingsStore* store : {&process, &current})
        for (const QString& id : store->stringList(QStringLiteral("protectedAlbumIDs")))
            if (!listed.contains(id)) {
                listed.insert(id);
                settings.protectedAlbumIDs.append(id);
            }
    const QString hold = QStringLiteral("holdForReview");
    settings.holdForReview = process.boolValue(hold) || current.boolValue(hold);
    // One way only: when the process's store asks and the file does not, this stays false.
    settings.unconfirmed = asksBeforeRemoval(current) && !asksBeforeRemoval(process);
    return settings;
}

RemovalNotConfirmed::RemovalNotConfirmed()
    : std::runtime_error("Nothing was removed yet: your settings now ask before every removal (Confirm before delete).") {}

}  // namespace lanternfold
