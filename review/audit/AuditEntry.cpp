/*
 * Turns audit entries into JSON objects and back. Reading is strict: a required key that is
 * missing, of the wrong type or malformed gives no entry at all, and AuditLogger then treats the
 * whole log as unreadable, so what toJson() writes must stay readable by fromJson(). Optional
 * texts may be absent, and a bad pendingRun is passed over. Timestamps use one fixed text form in
 * both directions.
 */
#include "review/audit/AuditEntry.h"

#include <QJsonValue>
#include <QTimeZone>

namespace lanternfold {

namespace {

// Strictly the stored form, yyyy-MM-ddTHH:mm:ssZ, read as UTC: through local time a stamp
// in a daylight-saving gap would not exist and one in a repeated hour would be ambiguous.
std::optional<QDateTime> parseTimestamp(const QString& text) {
    // Ten characters of date, T, eight of time and Z make 20, which keeps the fixed slices below
    // in place. A day such as 2025-02-30 has the right shape and is refused by isValid().
    if (text.size() != 20 || text.at(10) != QLatin1Char('T') || !text.endsWith(QLatin1Char('Z')))
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

// Takes only whole numbers that fit: 1.5 and 1e300 differ from what toInteger() gives and are
// refused. The integer is returned rather than the double, which cannot hold every whole number
// above 2^53.
std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const qint64 integer = value.toInteger();
    if (static_cast<double>(integer) != number)
        return std::nullopt;
    return integer;
}

// Absent and null read as empty; any other non-text is a decoding failure.
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>* out) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isString())
        return false;
    *out = value.toString();
    return true;
}

}  // namespace

// Converts to UTC first, so 15:05:09 at +01:00 gives 14:05:09Z; fractions of a second are dropped.
QString AuditEntry::formatTimestamp(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QJsonObject AuditEntry::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("timestamp"), formatTimestamp(timestamp));
    object.insert(QStringLiteral("photoID"), photoID);
    if (filename)
        object.insert(QStringLiteral("filename"), *filename);
    object.insert(QStringLiteral("estimatedBytes"), estimatedBytes);
    object.insert(QStringLiteral("groupSize"), groupSize);
    if (reason)
        object.insert(QStringLiteral("reason"), *reason);
    object.insert(QStringLiteral("restored"), restored);
    if (pendingRun)
        object.insert(QStringLiteral("pendingRun"), pendingRun->toString(QUuid::WithoutBraces).toUpper());
    return object;
}

std::optional<AuditEntry> AuditEntry::fromJson(const QJsonObject& object) {
    AuditEntry entry;
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
    const QJsonValue photoID = object.value(QStringLiteral("photoID"));
    const QJsonValue restored = object.value(QStringLiteral("restored"));
    if (!id.isString() || !timestamp.isString() || !photoID.isString() || !restored.isBool())
        return std::nullopt;
    // Malformed text comes back as a null id, not as an error, hence the isNull() test below.
    entry.id = QUuid::fromString(id.toString());
    const auto time = parseTimestamp(timestamp.toString());
    const auto bytes = integerValue(object.value(QStringLiteral("estimatedBytes")));
    const auto groupSize = integerValue(object.value(QStringLiteral("groupSize")));
    if (entry.id.isNull() || !time || !bytes || !groupSize)
        return std::nullopt;
    if (!optionalText(object, QStringLiteral("filename"), &entry.filename) ||
        !optionalText(object, QStringLiteral("reason"), &entry.reason))
        return std::nullopt;
    entry.timestamp = *time;
    entry.photoID = photoID.toString();
    entry.estimatedBytes = *bytes;
    entry.groupSize = *groupSize;
    entry.restored = restored.toBool();
    // A malformed run does not refuse the entry; it loads as not pending.
    if (const QJsonValue run = object.value(QStringLiteral("pendingRun")); run.isString())
        if (const QUuid uuid = QUuid::fromString(run.toString()); !uuid.isNull())
            entry.pendingRun = uuid;
    return entry;
}

}  // namespace lanternfold
