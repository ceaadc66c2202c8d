/*
 * Builds a dictionary of an image's pixel size and a few camera tags. readImageExifProperties
 * first asks readImageProperties whether the file is acceptable and takes the size from its
 * answer, then readTags opens the file again through Exiv2 and adds the nested dictionaries.
 * tagValue turns a tag into a QVariant according to its stored type. A failure in the Exiv2 stage
 * costs only the tags, while a refused file gives no dictionary at all.
 */
#include "platform/imaging/ImageExifProperties.h"
#include "platform/imaging/Exiv2Access.h"

#include <exception>

#include <QFile>
#include <QVariantList>

#include <exiv2/exiv2.hpp>

#include "platform/imaging/ImageMetadata.h"
#include "platform/files/LocalPath.h"

namespace lanternfold::imaging {

namespace {

// One tag as the dictionary holds it, or an invalid QVariant when its type is not one we read.
QVariant tagValue(const Exiv2::Exifdatum& datum, bool alwaysList) {
    const Exiv2::TypeId type = datum.typeId();
    const long count = datum.count();
    switch (type) {
    case Exiv2::asciiString:
    case Exiv2::string: {
        QString text = QString::fromStdString(datum.toString());
        // Text can be stored with NUL padding; left in, it would make the value compare unequal to
        // the same name without padding.
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: {
        if (count < 1)
            return {};
        const Exiv2::Rational value = datum.toRational(0);
        if (value.second == 0)
            return {};  // 0/0 and x/0 are no number
        // 28/10 becomes 2.8. Only the first rational is read, even when the tag holds several.
        return double(value.first) / double(value.second);
    }
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong: {
        if (count < 1 && !alwaysList)
            return {};
        if (count == 1 && !alwaysList)
            return qint64(datum.toLong(0));
        // Reached with two or more values, or with any count when alwaysList is set: one value of
        // 200 then gives a list holding 200, and no value gives an empty list, which is still a
        // valid QVariant and so is stored.
        QVariantList values;
        for (long i = 0; i < count; ++i)
            values.append(qint64(datum.toLong(i)));
        return values;
    }
    default:
        return {};
    }
}

// Reads the tags into "{TIFF}" and "{Exif}"; a dictionary appears when its IFD has a tag we read.
void readTags(const QString& path, QVariantMap& properties) {
    // Held until the function returns, across opening, parsing and reading the tags.
    // readImageProperties takes the same lock for its own EXIF read and has released it before
    // this call.
    const auto lock = lockExiv2();
    struct Tag {
        const char* key;
        const QString& name;
        bool tiff;
        bool alwaysList;
    };
    const Tag tags[] = {
        {"Exif.Image.Make", exifkeys::make, true, false},
        {"Exif.Image.Model", exifkeys::model, true, false},
        {"Exif.Photo.LensModel", exifkeys::lensModel, false, false},
        {"Exif.Photo.FNumber", exifkeys::fNumber, false, false},
        {"Exif.Photo.ExposureTime", exifkeys::exposureTime, false, false},
        {"Exif.Photo.ISOSpeedRatings", exifkeys::isoSpeedRatings, false, true},
        {"Exif.Photo.FocalLength", exifkeys::focalLength, false, false},
    };
    try {
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(LocalPath::encode(path).toStdString());
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        QVariantMap tiff;
        QVariantMap photo;
        bool anyTiff = false;
        bool anyPhoto = false;
        for (const Exiv2::Exifdatum& datum : exif) {
            const std::string group = datum.groupName();
            // Any entry of the group counts, not only those in tags, so a file whose Image group
            // holds just an orientation gets an empty "{TIFF}" dictionary.
            anyTiff = anyTiff || group == "Image";
            anyPhoto = anyPhoto || group == "Photo";
        }
        for (const Tag& tag : tags) {
            const auto found = exif.findKey(Exiv2::ExifKey(tag.key));
            if (found == exif.end())
                continue;
            const QVariant value = tagValue(*found, tag.alwaysList);
            if (value.isValid())
                (tag.tiff ? tiff : photo).insert(tag.name, value);
        }
        // Inserted only once all tags are read, so an exception on the way leaves both
        // dictionaries out and keeps the pixel size already in properties.
        if (anyTiff)
            properties.insert(exifkeys::tiffDictionary, tiff);
        if (anyPhoto)
            properties.insert(exifkeys::exifDictionary, photo);
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    } catch (...) {
    }
}

}  // namespace

std::optional<QVariantMap> readImageExifProperties(const QString& path) {
    // The allowed loaders decide first whether this is an image at all.
    const std::optional<ImageProperties> header = readImageProperties(path);
    if (!header)
        return std::nullopt;
    QVariantMap properties;
    if (header->pixelWidth > 0 && header->pixelHeight > 0) {
        properties.insert(exifkeys::pixelWidth, header->pixelWidth);
        properties.insert(exifkeys::pixelHeight, header->pixelHeight);
    }
    readTags(path, properties);
    return properties;
}

}  // namespace lanternfold::imaging
