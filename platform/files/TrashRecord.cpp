#include "platform/files/TrashRecord.h"

#include <QList>

namespace lanternfold {

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

}  // namespace

QByteArray TrashRecord::text(const QByteArray& topdir) const {
    QByteArray path = originalPath;
    if (!topdir.isEmpty()) {
        const QByteArray prefix = topdir.endsWith('/') ? topdir : topdir + '/';
        if (path.startsWith(prefix))
            path = path.mid(prefix.size());
    }
    return "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate=" +
           deletionDate.toString(dateFormat).toLatin1() + '\n';
}

std::optional<TrashRecord> TrashRecord::parse(const QByteArray& text, const QByteArray& relativeBase) {
    bool inGroup = false;
    std::optional<QByteArray> path;
    std::optional<QDateTime> date;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        if (line.startsWith("Path=") && !path) {
            const QByteArray value = QByteArray::fromPercentEncoding(line.mid(5));
            if (value.isEmpty())
                return std::nullopt;
            path = value.startsWith('/') ? value
                   : relativeBase.endsWith('/') ? relativeBase + value  // the Trash at the top of /
                                                : relativeBase + '/' + value;
        } else if (line.startsWith("DeletionDate=") && !date) {
            const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(line.mid(13)), dateFormat);
            if (parsed.isValid())
                date = parsed;
        }
    }
    if (!path || !date)
        return std::nullopt;
    return TrashRecord{*path, *date};
}

}  // namespace lanternfold
