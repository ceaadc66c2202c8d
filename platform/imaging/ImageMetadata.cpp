#include "platform/imaging/ImageMetadata.h"
#include "platform/imaging/Exiv2Access.h"

#include <cstring>
#include <exception>

#include <QFile>

#include <exiv2/exiv2.hpp>

#include "platform/imaging/ImageDecoder.h"
#include "platform/files/LocalPath.h"
#include "platform/imaging/RawDecoder.h"
#include "platform/imaging/VipsFile.h"

namespace lanternfold::imaging {

namespace {

// Exiv2 is not thread-safe on every path (its BMFF and XMP parsers share state).
quint32 readBigEndian(const Exiv2::byte* at, bool bigEndian, int size) {
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint32(at[bigEndian ? i : size - 1 - i]) << (8 * (size - 1 - i));
    return value;
}

// BurstUUID (tag 0x000b) of an Apple maker note: "Apple iOS\0", a version, the byte
// order, then an IFD whose offsets count from the start of the note. Exiv2 0.27 has no
// decoder for this maker note and hands it over as raw bytes.
std::optional<QString> appleBurstIdentifier(const Exiv2::DataBuf& note) {
    const Exiv2::byte* data = note.pData_;
    const long size = note.size_;
    if (size < 16 || std::memcmp(data, "Apple iOS\0", 10) != 0)
        return std::nullopt;
    const bool bigEndian = data[12] == 'M' && data[13] == 'M';
    if (!bigEndian && !(data[12] == 'I' && data[13] == 'I'))
        return std::nullopt;
    const quint32 count = readBigEndian(data + 14, bigEndian, 2);
    for (quint32 i = 0; i < count; ++i) {
        const long entry = 16 + long(i) * 12;
        if (entry + 12 > size)
            break;
        const quint32 tag = readBigEndian(data + entry, bigEndian, 2);
        const quint32 type = readBigEndian(data + entry + 2, bigEndian, 2);
        const quint32 length = readBigEndian(data + entry + 4, bigEndian, 4);
        if (tag != 0x000b || type != 2 || length == 0)
            continue;
        const long offset = length <= 4 ? entry + 8 : long(readBigEndian(data + entry + 8, bigEndian, 4));
        if (offset < 0 || offset > size || long(length) > size - offset)
            return std::nullopt;
        QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + offset), qsizetype(length));
        text.truncate(text.indexOf(QChar(0)) >= 0 ? text.indexOf(QChar(0)) : text.size());
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

// The EXIF of the file at path, or of its bytes when they are given (the same parse).
void readExif(const QString& path, const QByteArray* wholeFile, ImageProperties& properties) {
    const auto lock = lockExiv2();
    try {
        const Exiv2::Image::AutoPtr image =
            wholeFile ? Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(wholeFile->constData()),
                                                  long(wholeFile->size()))
                  : Exiv2::ImageFactory::open(LocalPath::encode(path).toStdString());
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto date = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (date != exif.end() && date->typeId() == Exiv2::asciiString)
            properties.exifDateTimeOriginal = QString::fromStdString(date->toString()).trimmed();
        const auto note = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
        if (note != exif.end() && note->size() > 0) {
            Exiv2::DataBuf bytes(note->size());
            note->copy(bytes.pData_, Exiv2::bigEndian);
            properties.burstIdentifier = appleBurstIdentifier(bytes);
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
}

}  // namespace

std::optional<ImageProperties> readImageProperties(const QString& path) {
    initialiseImageLibraries();
    ImageProperties properties;
    const bool rawName = detail::hasRawExtension(path);
    const detail::RawResult raw = rawName ? detail::inspectRawFile(path) : detail::RawResult{};
    if (raw.accepted) {
        properties.pixelWidth = raw.storedSize.width();
        properties.pixelHeight = raw.storedSize.height();
    } else {
        // Same rule as the decoder: a RAW-named file is never read through the TIFF loader.
        const std::optional<detail::VipsFile> file = detail::VipsFile::open(path, !rawName);
        if (!file)
            return std::nullopt;
        properties.pixelWidth = file->width();
        properties.pixelHeight = file->height();
    }
    readExif(path, nullptr, properties);
    return properties;
}

namespace detail {

ImageProperties propertiesOfOpenFile(const VipsFile& file, const QString& path) {
    ImageProperties properties;
    properties.pixelWidth = file.width();
    properties.pixelHeight = file.height();
    readExif(path, file.wholeFile(), properties);
    return properties;
}

}  // namespace detail

}  // namespace lanternfold::imaging
