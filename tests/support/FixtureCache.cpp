#include "tests/support/FixtureCache.h"

#include <cstdio>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace lanternfold::test {

QString cachedFixture(const QByteArray& key, const QString& folder, const QString& name,
                      const std::function<bool(const QString& path)>& make) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name);
    const QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/fixture-cache");
    const QString suffix = QFileInfo(name).suffix();
    const QString dottedSuffix = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key + '\n' + suffix.toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
    const QString entry = cache + QLatin1Char('/') + hash + dottedSuffix;
    if (!QFileInfo::exists(entry)) {
        QDir().mkpath(cache);
        // Made under a name of its own and renamed into place, so test programs running side
        // by side never copy a half-written entry (the last of two identical makes wins).
        const QString part = cache + QLatin1Char('/') + hash + QStringLiteral(".part-")
                             + QUuid::createUuid().toString(QUuid::Id128) + dottedSuffix;
        if (!make(part)
            || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(entry).constData()) != 0) {
            QFile::remove(part);
            return {};
        }
    }
    QFile::remove(path);
    return QFile::copy(entry, path) ? path : QString();
}

}  // namespace lanternfold::test
