#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <variant>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "platform/files/FileLock.h"

namespace lanternfold {

// A typed settings value. Integers and reals stay apart, so a reader can tell 30 from 30.0.
using SettingValue = std::variant<bool, qint64, double, QString, QStringList>;

// The user's settings: typed values kept as JSON in one file, written atomically at each
// change, with registered defaults held in memory beside them (never written). A stored
// value takes precedence over a registered one. Safe to use from any thread.
//
// A file that exists but cannot be read (cut short, not JSON, not readable, in a folder that
// cannot be entered, not a regular file) leaves the store unreadable: reads give the
// registered defaults, which may be less safe than what the user chose, and the file is left
// as it is, so every start says so again, until the user saves the settings anew
// (saveReplacingUnreadable). So does a key that guards removals holding a value not of its
// type (SettingKey). Any other known key of the wrong type reads as its default and is named
// by fellBack(); its value is written back as it was until the key is set anew. Opening the
// file never blocks (a FIFO in its place is not waited on). A write changes only the keys it
// sets or removes: the others are written as the file holds them then.
class SettingsStore {
public:
    // The store of the process, in the user's file (see userFilePath).
    static SettingsStore& shared();
    // $XDG_CONFIG_HOME/fernwick/settings.json, as the environment names it now.
    static QString userFilePath();

    explicit SettingsStore(QString filePath);

    QString filePath() const;

    // Registers defaults in the volatile registration domain.
    void registerDefaults(const std::map<QString, SettingValue>& defaults);

    // The stored value, else the registered one, else empty.
    std::optional<SettingValue> object(const QString& key) const;

    // Typed reads in the manner of a defaults store: absent or wrong-typed values give
    // false, 0, empty text and the empty list.
    bool boolValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    QStringList stringList(const QString& key) const;

    // While the store is unreadable these change this session's values only; the file is not
    // written.
    void set(const QString& key, const SettingValue& value);
    // Several keys in one write of the file.
    void setValues(const std::map<QString, SettingValue>& values);
    void remove(const QString& key);
    // The settings screen's save: as setValues, and a file that could not be read is set
    // aside (kept as settings.json.unreadable-DATE) and replaced by a good one, which ends
    // the unreadable state. False, with lastError, when nothing could be written.
    bool saveReplacingUnreadable(const std::map<QString, SettingValue>& values);

    // Why the stored settings cannot be read (naming the file), or none.
    std::optional<QString> unreadable() const;
    // The settings screen's names of the keys whose stored values are not of their type and
    // read as defaults, in key order; empty when none.
    QStringList fellBack() const;
    // The last error met while reading or writing the file (empty when none).
    QString lastError() const;
    // Forgets what was read and this session's values; the next access reads the file anew.
    void reloadForTests();
    // Takes the file's values, as it is now, for every key not changed here since the last
    // write; this session's unwritten changes stay.
    void refresh();

private:
    void loadLocked();
    // Stores values as this process's own changes, each key usable again.
    void putLocked(const std::map<QString, SettingValue>& values);
    void readValuesLocked(const QJsonObject& values);
    // Keys this store has not changed since its last read or write take the file's values as
    // it is now, so a write keeps what another window or program wrote meanwhile.
    void takeUntouchedFromFileLocked();
    bool saveLocked();
    // The lock on the file across processes, held from the read of the file to the write.
    FileLock lockFileLocked() const;
    bool saveHoldingFileLockLocked();
    bool setAsideUnreadableLocked();

    QString filePath_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    std::map<QString, SettingValue> stored_;
    std::map<QString, SettingValue> registered_;
    std::optional<QString> unreadable_;
    QJsonObject unusable_;  // stored members that do not decode to their key's type, as read
    std::map<QString, QString> fellBack_;  // key -> label
    std::set<QString> touched_;  // keys changed here and not yet written
    QString lastError_;
};

// Exact conversions of a stored value to a reader's type: a number converts only when its
// value is exactly representable; Booleans accept true, false, 0 and 1; text and lists
// never convert.
std::optional<double> settingAsReal(const SettingValue& value);
std::optional<qint64> settingAsInteger(const SettingValue& value);
std::optional<bool> settingAsBool(const SettingValue& value);

}  // namespace lanternfold
