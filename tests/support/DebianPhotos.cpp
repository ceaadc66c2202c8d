/*
 * Gathers test photographs from installed system packages and decodes them to one pixel format.
 * One walk over the resource files serves both the full list and the lookup of a single name: its
 * callers differ only in the filter that decides what is decoded and in the callback that takes
 * each picture and says whether to go on. Packages that are absent are passed over, not reported
 * as errors.
 */
#include "tests/support/DebianPhotos.h"

#include <algorithm>
#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTemporaryDir>

#include "platform/imaging/ImageDecoder.h"

namespace lanternfold::test {

namespace {

const char* const kResources = "/usr/share/gcompris-qt/rcc/";
// The activities whose pictures are photographs (the others are mostly drawings).
const char* const kPhotoActivities[] = {"erase", "explore_world_animals", "explore_farm_animals", "explore_monuments"};

QImage decoded(const QString& path) {
    const std::optional<QImage> image = imaging::thumbnailOfImageFile(path, 4096);
    // A failed decode becomes a null image, whose width of 0 fails the size check in the walk
    // below.
    return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
}

}  // namespace

QString graceHopperPath() { return QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"); }

QImage graceHopper() { return decoded(graceHopperPath()); }

namespace {

// Calls found(name, pixels) for every photograph of gcompris-qt-data, in a fixed order, each
// name once, until it returns false. wanted(name), when given, says which ones to decode.
void forEachGcomprisPhoto(const std::function<bool(const QString&)>& wanted,
                          const std::function<bool(const QString&, const QImage&)>& found) {
    QTemporaryDir scratch;
    QStringList seen;
    for (const char* activity : kPhotoActivities) {
        const QString file = QString::fromLatin1(kResources) + QLatin1String(activity) + QStringLiteral(".rcc");
        // For "erase" this is /usr/share/gcompris-qt/rcc/erase.rcc; once registered, its contents
        // appear under the ":/" paths walked below.
        if (!QFileInfo::exists(file) || !QResource::registerResource(file))
            continue;
        QStringList paths;
        QDirIterator it(QStringLiteral(":/gcompris/src/activities/") + QLatin1String(activity),
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QStringLiteral(".webp")))
                paths.append(path);
        }
        // QDirIterator promises no order, and the photographs must come in the same one on each
        // run.
        std::sort(paths.begin(), paths.end());
        bool more = true;
        for (const QString& path : std::as_const(paths)) {
            const QString name = QFileInfo(path).completeBaseName();
            // The name is tested before the copy and the decode, so a lookup of one name decodes
            // no picture of another.
            if (seen.contains(name) || (wanted && !wanted(name)))
                continue;  // the same animal in two activities, or not asked for
            // The decoder reads files only: the picture goes through a scratch copy.
            const QString copy = QDir(scratch.path()).filePath(name + QStringLiteral(".webp"));
            if (!QFile::copy(path, copy))
                continue;
            const QImage pixels = decoded(copy);
            if (pixels.width() >= 400 && pixels.height() >= 300) {
                seen.append(name);
                if (!found(name, pixels)) {
                    // A return here would leave the resource file registered, so the flag carries
                    // the stop past the unregistering.
                    more = false;
                    break;
                }
            }
        }
        QResource::unregisterResource(file);
        if (!more)
            return;
    }
}

}  // namespace

QList<DebianPhoto> debianPhotos() {
    QList<DebianPhoto> photos;
    if (const QImage portrait = graceHopper(); !portrait.isNull())
        photos.append({QStringLiteral("grace_hopper"), portrait});
    // The empty filter counts as false in the walk's test, so no name is turned away by it.
    forEachGcomprisPhoto({}, [&](const QString& name, const QImage& pixels) {
        photos.append({name, pixels});
        return true;
    });
    return photos;
}

QImage debianPhoto(const QString& name) {
    if (name == QLatin1String("grace_hopper"))
        return graceHopper();
    QImage photo;
    forEachGcomprisPhoto([&](const QString& candidate) { return candidate == name; },
                         [&](const QString&, const QImage& pixels) {
                             photo = pixels;
                             // The first match ends the walk; with no match photo stays null.
                             return false;
                         });
    return photo;
}

}  // namespace lanternfold::test
