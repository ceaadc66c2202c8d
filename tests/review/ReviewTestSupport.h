#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include "engine/scan/PhotoItem.h"
#include "engine/scoring/PhotoQuality.h"
#include "review/types/PhotoGroup.h"

namespace lanternfold::test {

// A file item with the given id (a path under /photos), date and flags.
inline PhotoItem fileItem(const QString& name, std::optional<QDateTime> date = std::nullopt,
                          bool favorite = false, std::optional<qint64> size = std::nullopt, qint64 width = 100,
                          qint64 height = 100, PhotoItem::MediaKind kind = PhotoItem::MediaKind::still) {
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/photos/") + name);
    return PhotoItem(url.toString(), url, date, width, height, kind, favorite, std::nullopt, std::nullopt, size);
}

inline PhotoQuality quality(double total, double sharpness = 0.5, bool undecodable = false) {
    PhotoQuality q;
    q.total = total;
    q.sharpness = sharpness;
    q.isUndecodable = undecodable;
    return q;
}

// A group of n items named prefix0.. with every item kept and the given qualities (all 0.5 by default).
inline PhotoGroup makeGroup(const QString& prefix, int n, std::optional<QDateTime> date = std::nullopt) {
    PhotoGroup group;
    group.id = QUuid::createUuid();
    for (int i = 0; i < n; ++i) {
        group.items.append(fileItem(prefix + QString::number(i) + QStringLiteral(".jpg"), date));
        group.qualities.append(quality(0.5));
        group.scores.append(0.5);
        group.keptIndices.insert(i);
    }
    return group;
}

}  // namespace lanternfold::test
