#include "platform/settings/SettingsStore.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include "platform/files/AppPaths.h"
#include "platform/files/ErrnoText.h"
#include "platform/files/FileLock.h"
#include "platform/settings/SettingKeys.h"

namespace lanternfold {

namespace {

QString curlyQuoted(const QString& text) { return QStringLiteral("\u201C%1\u201D").arg(text); }

// File layout: {"version": 1, "values": {"key": {"real": 30.5}, ...}}; the one member of
// each value names its type, since JSON alone does not keep 30 apart from 30.0.
constexpr auto kBool = "bool";
constexpr auto kInteger = "integer";
constexpr auto kReal = "real";
constexpr auto kText = "text";
constexpr auto kTexts = "texts";

QJsonObject encode(const SettingValue& value) {
    QJsonObject object;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                object.insert(QLatin1String(kBool), v);
            else if constexpr (std::is_same_v<T, qint64>)
                object.insert(QLatin1String(kInteger), QString::number(v));  // exact beyond 2^53
            else if constexpr (std::is_same_v<T, double>)
                object.insert(QLatin1String(kReal), v);
            else if constexpr (std::is_same_v<T, QString>)
                object.insert(QLatin1String(kText), v);
            else
                object.insert(QLatin1String(kTexts), QJsonArray::fromStringList(v));
        },
        value);
    return object;
}

std::optional<SettingValue> decode(const QJsonValue& json) {
    const QJsonObject object = json.toObject();
    if (object.size() != 1)
        return std::nullopt;
    const QString type = object.begin().key();
    const QJsonValue v = object.begin().value();
    if (type == QLatin1String(kBool) && v.isBool())
        return SettingValue(v.toBool());
    if (type == QLatin1String(kInteger) && v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? std::optional<SettingValue>(SettingValue(n)) : std::nullopt;
    }
    if (type == QLatin1String(kReal) && v.isDouble())
        return SettingValue(v.toDouble());
    if (type == QLatin1String(kText) && v.isString())
        return SettingValue(v.toString());
    if (type == QLatin1String(kTexts) && v.isArray()) {
        QStringList list;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return SettingValue(list);
    }
    return std::nullopt;
}

// Whether a decoded value is of the type its key needs (conversions as the readers make them).
bool ofType(const SettingValue& value, SettingKey::Type type) {
    switch (type) {
    case SettingKey::Type::boolean:
        return settingAsBool(value).has_value();
    case SettingKey::Type::integer:
        return settingAsInteger(value).has_value();
    case SettingKey::Type::real:
        return settingAsReal(value).has_value();
    case SettingKey::Type::text:
        return std::holds_alternative<QString>(value);
    case SettingKey::Type::texts:
        return std::holds_alternative<QStringList>(value);
    }
    return false;
}

// The nearest folder above path that exists as a link but cannot be followed (its target is on
// a disk not mounted, say), with why; empty when the folders above path are there or simply
// missing.
QByteArray unfollowableLinkAbove(QByteArray path, int* code) {
    for (qsizetype slash = path.lastIndexOf('/'); slash > 0; slash = path.lastIndexOf('/')) {
        path.truncate(slash);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            continue;  // missing too: whatever holds it decides
        if (!S_ISLNK(st.st_mode) || ::stat(path.constData(), &st) == 0)
            return {};
        *code = errno;
        return path;
    }
    return {};
}

// Settings take a few kilobytes, 3.5 MB with 100,000 protected albums: a file larger than
// this is refused by its size, unread.
constexpr qint64 kMaxSettingsFileBytes = qint64(32) << 20;

// Why the settings file at native could not be opened (errno code); empty when nothing is
// there at all, and no folder above it is a link that leads nowhere (the settings may well be
// where it points, once that is there again).
QString whyNotOpened(const QByteArray& native, int code) {
    struct stat st {};
    if (code == ENOENT && ::lstat(native.constData(), &st) != 0 && errno == ENOENT) {
        int linkCode = 0;
        const QByteArray link = unfollowableLinkAbove(native, &linkCode);
        if (link.isEmpty())
            return {};
        return QStringLiteral("its folder %1 is a link that cannot be followed (%2)")
            .arg(curlyQuoted(QFile::decodeName(link)), errnoText(linkCode));
    }
    return code == EACCES && ::lstat(native.constData(), &st) != 0
               ? QStringLiteral("its folder cannot be entered (%1)").arg(errnoText(code))
               : errnoText(code);
}

QString tooLargeText(qint64 size) {
    return QStringLiteral("it holds %1 bytes, more than the %2 settings may take").arg(size).arg(kMaxSettingsFileBytes);
}

// The rest of the open file fd, up to kMaxSettingsFileBytes; *why says what went wrong.
QByteArray readAtMostMax(int fd, QString* why) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && bytes.size() + n > kMaxSettingsFileBytes) {
            *why = tooLargeText(bytes.size() + n);  // it grew while being read
            break;
        }
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            *why = errnoText(errno);
        break;
    }
    return bytes;
}

// The whole file, read without ever waiting on it: opened non-blocking, and taken only when it
// is a regular file of at most kMaxSettingsFileBytes. An empty result with *why when it cannot
// be read; none when nothing is there at all.
std::optional<QByteArray> readSettingsFile(const QString& path, QString* why) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = whyNotOpened(native, errno);
        if (why->isEmpty())
            return std::nullopt;
        return QByteArray();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder, not a file")
                                   : QStringLiteral("it is not a regular file");
        return QByteArray();
    }
    if (st.st_size > kMaxSettingsFileBytes) {
        ::close(fd);
        *why = tooLargeText(qint64(st.st_size));
        return QByteArray();
    }
    const QByteArray bytes = readAtMostMax(fd, why);
    ::close(fd);
    if (!why->isEmpty())
        return QByteArray();
    return bytes;
}

// The text of a JSON string token (quotes included) as a QString; none when it is not one.
std::optional<QString> jsonStringText(const QByteArray& token) {
    if (!token.contains('\\'))
        return QString::fromUtf8(token.mid(1, token.size() - 2));
    // Escapes decoded as the parser decodes them.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + token + ']');
    if (!wrapped.isArray() || !wrapped.array().first().isString())
        return std::nullopt;
    return wrapped.array().first().toString();
}

// The first key given twice in one object of a JSON text the parser took without an error;
// none when the keys of every object differ. The parser keeps one of two equal keys without a
// word, which would drop a protection the file holds.
std::optional<QString> repeatedJsonKey(const QByteArray& text) {
    struct Level {
        bool object;
        QSet<QString> keys;
    };
    std::vector<Level> levels;
    bool keyNext = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '{':
            levels.push_back({true, {}});
            keyNext = true;
            break;
        case '[':
            levels.push_back({false, {}});
            keyNext = false;
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            keyNext = false;
            break;
        case ',':
            keyNext = !levels.empty() && levels.back().object;
            break;
        case '"': {
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            if (keyNext && !levels.empty()) {
                const std::optional<QString> key = jsonStringText(text.mid(i, end - i + 1));
                if (!key)
                    return std::nullopt;
                QSet<QString>& keys = levels.back().keys;
                if (keys.contains(*key))
                    return key;
                keys.insert(*key);
            }
            keyNext = false;
            i = end;
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

SettingsStore& SettingsStore::shared() {
    static SettingsStore store(userFilePath());
    return store;
}

QString SettingsStore::userFilePath() { return AppPaths::configDir() + QStringLiteral("/settings.json"); }

SettingsStore::SettingsStore(QString filePath) : filePath_(std::move(filePath)) {}

QString SettingsStore::filePath() const { return filePath_; }

void SettingsStore::registerDefaults(const std::map<QString, SettingValue>& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults)
        registered_[key] = value;
}

std::optional<SettingValue> SettingsStore::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    const_cast<SettingsStore*>(this)->loadLocked();
    if (auto it = stored_.find(key); it != stored_.end())
        return it->second;
    if (auto it = registered_.find(key); it != registered_.end())
        return it->second;
    return std::nullopt;
}

bool SettingsStore::boolValue(const QString& key) const {
    const auto value = object(key);
    if (!value)
        return false;
    if (const auto b = settingAsBool(*value))
        return *b;
    // A defaults store reads any non-zero number as true.
    if (const auto* i = std::get_if<qint64>(&*value))
        return *i != 0;
    if (const auto* d = std::get_if<double>(&*value))
        return *d != 0;
    return false;
}

QString SettingsStore::stringValue(const QString& key) const {
    const auto value = object(key);
    if (const auto* s = value ? std::get_if<QString>(&*value) : nullptr)
        return *s;
    return {};
}

QStringList SettingsStore::stringList(const QString& key) const {
    const auto value = object(key);
    if (const auto* list = value ? std::get_if<QStringList>(&*value) : nullptr)
        return *list;
    return {};
}

void SettingsStore::set(const QString& key, const SettingValue& value) { setValues({{key, value}}); }

void SettingsStore::putLocked(const std::map<QString, SettingValue>& values) {
    for (const auto& [key, value] : values) {
        stored_[key] = value;
        unusable_.remove(key);
        fellBack_.erase(key);
        touched_.insert(key);
    }
}

void SettingsStore::setValues(const std::map<QString, SettingValue>& values) {
    std::lock_guard lock(mutex_);
    loadLocked();
    putLocked(values);
    saveLocked();
}

void SettingsStore::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    const bool wasUnusable = unusable_.contains(key);
    unusable_.remove(key);
    fellBack_.erase(key);
    if (stored_.erase(key) > 0 || wasUnusable) {
        touched_.insert(key);
        saveLocked();
    }
}

bool SettingsStore::saveReplacingUnreadable(const std::map<QString, SettingValue>& values) {
    std::lock_guard lock(mutex_);
    loadLocked();
    putLocked(values);
    const FileLock fileLock = lockFileLocked();
    if (unreadable_ && !setAsideUnreadableLocked())
        return false;
    unreadable_.reset();
    return saveHoldingFileLockLocked();
}

FileLock SettingsStore::lockFileLocked() const {
    // Beside the file, so it stays one lock across the file's replacements.
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    return FileLock(filePath_ + QStringLiteral(".lock"), true);
}

std::optional<QString> SettingsStore::unreadable() const {
    std::lock_guard lock(mutex_);
    const_cast<SettingsStore*>(this)->loadLocked();
    return unreadable_;
}

QStringList SettingsStore::fellBack() const {
    std::lock_guard lock(mutex_);
    const_cast<SettingsStore*>(this)->loadLocked();
    QStringList labels;
    for (const auto& [key, label] : fellBack_)
        labels.append(label);
    return labels;
}

QString SettingsStore::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void SettingsStore::reloadForTests() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    stored_.clear();
    unusable_ = {};
    fellBack_.clear();
    touched_.clear();
    unreadable_.reset();
    lastError_.clear();
}

void SettingsStore::refresh() {
    std::lock_guard lock(mutex_);
    loadLocked();
    if (!unreadable_)
        takeUntouchedFromFileLocked();
}

void SettingsStore::loadLocked() {
    if (loaded_)
        return;
    loaded_ = true;
    const auto cannotRead = [&](const QString& why) {
        unreadable_ = QStringLiteral("The settings file %1 cannot be read: %2.").arg(curlyQuoted(filePath_), why);
        lastError_ = *unreadable_;
    };
    QString why;
    const std::optional<QByteArray> bytes = readSettingsFile(filePath_, &why);
    if (!bytes)
        return;
    if (!why.isEmpty())
        return cannotRead(why);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return cannotRead(QStringLiteral("it is cut short or not JSON (%1 at byte %2)")
                              .arg(parseError.errorString())
                              .arg(parseError.offset));
    if (const std::optional<QString> key = repeatedJsonKey(*bytes))
        return cannotRead(QStringLiteral("it gives %1 twice").arg(curlyQuoted(*key)));
    const QJsonValue values = document.object().value(QLatin1String("values"));
    if (!document.isObject() || !values.isObject())
        return cannotRead(QStringLiteral("it holds no settings"));
    readValuesLocked(values.toObject());
}

void SettingsStore::readValuesLocked(const QJsonObject& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::optional<SettingValue> value = decode(it.value());
        const std::optional<SettingKey> key = SettingKey::find(it.key());
        if (!key) {
            if (value)
                stored_[it.key()] = *value;
            else
                unusable_.insert(it.key(), it.value());
            continue;
        }
        if (value && ofType(*value, key->type)) {
            stored_[it.key()] = *value;
            continue;
        }
        if (key->guardsRemoval) {
            // A protection read as its default would be dropped without a word.
            stored_.clear();
            unusable_ = {};
            fellBack_.clear();
            unreadable_ = QStringLiteral("The settings file %1 cannot be read: %2 does not hold %3.")
                              .arg(curlyQuoted(filePath_), curlyQuoted(it.key()), SettingKey::typeName(key->type));
            lastError_ = *unreadable_;
            return;
        }
        unusable_.insert(it.key(), it.value());
        fellBack_[it.key()] = QLatin1String(key->label);
    }
}

bool SettingsStore::setAsideUnreadableLocked() {
    // Kept beside the new file under a name of its own, never written over.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString aside = filePath_ + QStringLiteral(".unreadable-") + stamp;
        if (attempt > 0)
            aside += QStringLiteral("-%1").arg(attempt);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        if (QFile::rename(filePath_, aside))
            return true;
        break;
    }
    lastError_ = QStringLiteral("The unreadable settings file %1 cannot be set aside, so it was not replaced.")
                     .arg(curlyQuoted(filePath_));
    return false;
}

void SettingsStore::takeUntouchedFromFileLocked() {
    SettingsStore now(filePath_);
    now.loadLocked();
    if (now.unreadable_)
        return;  // nothing there to keep: the write replaces it, as it did what this store read
    for (auto it = stored_.begin(); it != stored_.end();)
        it = touched_.count(it->first) ? std::next(it) : stored_.erase(it);
    for (auto it = fellBack_.begin(); it != fellBack_.end();)
        it = touched_.count(it->first) ? std::next(it) : fellBack_.erase(it);
    unusable_ = {};
    for (auto it = now.unusable_.begin(); it != now.unusable_.end(); ++it)
        if (!touched_.count(it.key()))
            unusable_.insert(it.key(), it.value());
    for (const auto& [key, value] : now.stored_)
        if (!touched_.count(key))
            stored_[key] = value;
    for (const auto& [key, label] : now.fellBack_)
        if (!touched_.count(key))
            fellBack_[key] = label;
}

bool SettingsStore::saveLocked() {
    if (unreadable_) {
        // Writing now would replace the user's settings with defaults without a word.
        lastError_ = *unreadable_;
        return false;
    }
    // Another process's write between the read of the file and this write would be lost.
    const FileLock fileLock = lockFileLocked();
    return saveHoldingFileLockLocked();
}

bool SettingsStore::saveHoldingFileLockLocked() {
    if (unreadable_) {
        lastError_ = *unreadable_;
        return false;
    }
    takeUntouchedFromFileLocked();
    QJsonObject values = unusable_;  // written back as they were
    for (const auto& [key, value] : stored_)
        values.insert(key, encode(value));
    QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("values"), values}};
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        lastError_ = QStringLiteral("Cannot write the settings file %1: %2").arg(filePath_, file.errorString());
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        lastError_ = QStringLiteral("Cannot write the settings file %1: %2").arg(filePath_, file.errorString());
        return false;
    }
    touched_.clear();
    return true;
}

std::optional<double> settingAsReal(const SettingValue& value) {
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* i = std::get_if<qint64>(&value)) {
        const double d = static_cast<double>(*i);
        // Exactly representable: converting back gives the same integer.
        if (d >= -9.2233720368547758e18 && d < 9.2233720368547758e18 && static_cast<qint64>(d) == *i)
            return d;
        return std::nullopt;
    }
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<qint64> settingAsInteger(const SettingValue& value) {
    if (const auto* i = std::get_if<qint64>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d) || std::trunc(*d) != *d)
            return std::nullopt;
        if (*d < -9.2233720368547758e18 || *d >= 9.2233720368547758e18)
            return std::nullopt;
        return static_cast<qint64>(*d);
    }
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? 1 : 0;
    return std::nullopt;
}

std::optional<bool> settingAsBool(const SettingValue& value) {
    if (const auto* b = std::get_if<bool>(&value))
        return *b;
    if (const auto i = std::holds_alternative<QString>(value) || std::holds_alternative<QStringList>(value)
                           ? std::nullopt
                           : settingAsInteger(value)) {
        if (*i == 0 || *i == 1)
            return *i == 1;
    }
    return std::nullopt;
}

}  // namespace lanternfold
