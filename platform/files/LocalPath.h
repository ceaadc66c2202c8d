#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace lanternfold {

// Local file paths as text that keeps every byte of the name. Linux names are bytes, and Qt
// decodes them as UTF-8, replacing what does not decode (an old camera's "caf\xe9.jpg"), so
// such a file could never be opened again under the decoded name. Here each byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80) instead, which no
// valid name decodes to, and encode() gives the bytes back. File URLs carry the same bytes
// percent-encoded. Paths of valid UTF-8 are exactly what Qt makes of them.
class LocalPath {
public:
    LocalPath() = delete;

    static QString decode(const QByteArray& native);
    static QByteArray encode(const QString& path);
    // The path of a local file URL (empty for any other URL), and the URL of a path; both
    // keep the bytes.
    static QString fromURL(const QUrl& url);
    static QUrl toURL(const QString& path);
    static QUrl toURL(const QByteArray& native) { return toURL(decode(native)); }
    // The path as a person reads it: bytes that do not decode show as U+FFFD.
    static QString display(const QString& path);
    // The last component, for display.
    static QString displayName(const QString& path);
    // Whether some byte of the path does not decode.
    static bool hasUndecodableBytes(const QString& path);
};

}  // namespace lanternfold
