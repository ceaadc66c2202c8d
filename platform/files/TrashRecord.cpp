/*
 * Writes a trash record as text and reads it back. Both directions share the date format and the
 * run key, and parse undoes text only when relativeBase names the folder that text was given as
 * topdir.
 */
#include "platform/files/TrashRecord.h"

#include <QList>

namespace lanternfold {

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
constexpr char runKey[] = "X-Fernwick-Run=";

}  // namespace

QByteArray TrashRecord::text(const QByteArray& topdir) const {
    QByteArray path = originalPath;
    if (!topdir.isEmpty()) {
        // The closing slash keeps a sibling out: with topdir /mnt/usb, /mnt/usb/a b.jpg is written
        // as a%20b.jpg, while /mnt/usb2/x stays absolute.
        const QByteArray prefix = topdir.endsWith('/') ? topdir : topdir + '/';
        if (path.startsWith(prefix))
            path = path.mid(prefix.size());
    }
    QByteArray text = "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate=" +
                      deletionDate.toString(dateFormat).toLatin1() + '\n';
    if (!run.isEmpty())
        text += runKey + run.toPercentEncoding() + '\n';
    return text;
}

std::optional<TrashRecord> TrashRecord::parse(const QByteArray& text, const QByteArray& relativeBase) {
    bool inGroup = false;
    std::optional<QByteArray> path;
    std::optional<QDateTime> date;
    QByteArray run;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Keys count only inside this group; any other heading ends it.
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        // The first Path wins, and an empty one rejects the whole record.
        if (line.startsWith("Path=") && !path) {
            const QByteArray value = QByteArray::fromPercentEncoding(line.mid(5));
            if (value.isEmpty())
                return std::nullopt;
            path = value.startsWith('/') ? value
                   : relativeBase.endsWith('/') ? relativeBase + value  // the Trash at the top of /
                                                : relativeBase + '/' + value;
        } else if (line.startsWith("DeletionDate=") && !date) {
            const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(line.mid(13)), dateFormat);
            // An unreadable date is passed over, so a later DeletionDate line may still supply it.
            if (parsed.isValid())
                date = parsed;
        } else if (line.startsWith(runKey) && run.isEmpty()) {
            // sizeof counts the terminating zero, hence the 1 taken off: 15 characters are
            // skipped.
            run = QByteArray::fromPercentEncoding(line.mid(qsizetype(sizeof runKey - 1)));
        }
    }
    if (!path || !date)
        return std::nullopt;
    return TrashRecord{*path, *date, run};
}

}  // namespace lanternfold
