/*
 * Turns native path bytes into text and back without losing any, and builds URLs and readable
 * names on top of that. Decoding walks the bytes by UTF-8 sequence, copies valid stretches whole
 * and puts one lone low surrogate where a byte fits no sequence; encoding looks for those
 * surrogates and puts the bytes back. The round trip holds only because decoding accepts no
 * surrogate written as UTF-8, and because encoding tells a lone low surrogate from the second half
 * of a pair.
 */
#include "platform/files/LocalPath.h"

namespace lanternfold {

namespace {

constexpr char16_t escapeBase = 0xdc00;  // byte b (0x80..0xff) stands as escapeBase + b

bool isEscape(QChar c) { return c.unicode() >= 0xdc80 && c.unicode() <= 0xdcff; }

// Length of the valid UTF-8 sequence at data[i], or 0 when the byte there starts none.
// Overlong forms, surrogates and code points past U+10FFFF are not valid.
int sequenceLength(const unsigned char* data, qsizetype size, qsizetype i) {
    const unsigned char lead = data[i];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // Without the 0x9f limit, ED B2 80 would decode to U+DC80, the escape for the single byte
        // 0x80, and encode back as one byte, not three.
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off by the end of the name is never read past
    // it.
    if (i + length > size || data[i + 1] < low || data[i + 1] > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if (data[i + k] < 0x80 || data[i + k] > 0xbf)
            return 0;
    return length;
}

}  // namespace

QString LocalPath::decode(const QByteArray& native) {
    const auto* data = reinterpret_cast<const unsigned char*>(native.constData());
    const qsizetype size = native.size();
    QString path;
    path.reserve(size);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size;) {
        const int length = sequenceLength(data, size, i);
        if (length > 0) {
            i += length;
            continue;
        }
        // Only the valid run before the bad byte goes through fromUtf8. In "caf\xe9.jpg", e9
        // announces three bytes but '.' cannot continue it, so "caf" is copied, e9 becomes U+DCE9
        // and the next run starts at ".jpg".
        path += QString::fromUtf8(native.constData() + runStart, i - runStart);
        path += QChar(char16_t(escapeBase + data[i]));
        runStart = ++i;
    }
    path += QString::fromUtf8(native.constData() + runStart, size - runStart);
    return path;
}

QByteArray LocalPath::encode(const QString& path) {
    QByteArray native;
    native.reserve(path.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // Low halves of real pairs can fall in the escape range: U+1F480 is D83D DC80, and without
        // this skip its second half would be written as the byte 0x80.
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;  // one character of a supplementary plane
            continue;
        }
        if (!isEscape(c))
            continue;
        native += QStringView(path).mid(runStart, i - runStart).toUtf8();
        native += char(c.unicode() - escapeBase);
        runStart = i + 1;
    }
    native += QStringView(path).mid(runStart).toUtf8();
    return native;
}

QString LocalPath::fromURL(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    // A URL that names a host keeps it, as Qt's //host/path form.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    // The percent-encoded form keeps bytes that are not UTF-8; the decoded one would not.
    return decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl LocalPath::toURL(const QString& path) {
    if (!hasUndecodableBytes(path))
        return QUrl::fromLocalFile(path);
    // The escapes become %XX; '%' itself, and what would end a path, are encoded first.
    QString encoded;
    for (const QChar c : path) {
        if (isEscape(c))
            encoded += QStringLiteral("%%1").arg(c.unicode() - escapeBase, 2, 16, QLatin1Char('0')).toUpper();
        else if (c == QLatin1Char('%'))
            encoded += QStringLiteral("%25");
        else if (c == QLatin1Char('#'))
            encoded += QStringLiteral("%23");
        else if (c == QLatin1Char('?'))
            encoded += QStringLiteral("%3F");
        else
            encoded += c;
    }
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(encoded, QUrl::TolerantMode);
    return url;
}

QString LocalPath::display(const QString& path) {
    if (!hasUndecodableBytes(path))
        return path;
    QString shown = path;
    for (QChar& c : shown)
        if (isEscape(c))
            c = QChar::ReplacementCharacter;
    return shown;
}

// With no slash, lastIndexOf gives -1 and the whole path is shown; a path ending in a slash shows
// as empty.
QString LocalPath::displayName(const QString& path) {
    return display(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// Steps over surrogate pairs as encode does, so a character such as U+1F480 does not count as an
// undecodable byte.
bool LocalPath::hasUndecodableBytes(const QString& path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate())
            ++i;
        else if (isEscape(c))
            return true;
    }
    return false;
}

}  // namespace lanternfold
