/*
 * Works out pixel sizes for an image request and resamples decoded images to them. One factor is
 * chosen for both axes, so proportions are kept, and it is then turned into whole pixels of at
 * least 1. The size calculations and the resampling share these two steps. Everything depends on
 * the arguments alone, with no state kept between calls.
 */
#include "platform/library/ImageFit.h"

#include <algorithm>
#include <cmath>

namespace lanternfold::library {

namespace {

// Divides by the source sides, so callers rule out an empty source first. For 4000x3000 into
// 1000x1000, sx is 0.25 and sy 0.333: fit takes 0.25 and gives 1000x750, fill takes 0.333 and
// gives 1333x1000.
double scaleFor(QSize source, QSizeF target, ImageContentMode contentMode) {
    const double sx = target.width() / source.width();
    const double sy = target.height() / source.height();
    return contentMode == ImageContentMode::aspectFill ? std::max(sx, sy) : std::min(sx, sy);
}

QSize scaledBy(QSize source, double scale) {
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

}  // namespace

bool isFullSizeTarget(QSizeF target) {
    // The negated comparisons make a NaN side count as full size too.
    return !(target.width() > 0) || !(target.height() > 0);
}

QSize scaledSize(QSize sourceSize, QSizeF target, ImageContentMode contentMode) {
    if (sourceSize.isEmpty() || isFullSizeTarget(target))
        return sourceSize;
    const double scale = scaleFor(sourceSize, target, contentMode);
    return scale >= 1 ? sourceSize : scaledBy(sourceSize, scale);
}

int decodeSide(QSize sourceSize, QSizeF target, ImageContentMode contentMode) {
    constexpr int unknownFullSide = 1 << 16;
    if (sourceSize.isEmpty())
        return isFullSizeTarget(target) ? unknownFullSide
                                        : std::max(1, int(std::ceil(std::max(target.width(), target.height()))));
    const QSize size = scaledSize(sourceSize, target, contentMode);
    return std::max(size.width(), size.height());
}

QImage fitImage(const QImage& image, QSizeF target, ImageContentMode contentMode, ImageResizeMode resizeMode) {
    if (image.isNull() || resizeMode == ImageResizeMode::none || isFullSizeTarget(target))
        return image;
    const double scale = scaleFor(image.size(), target, contentMode);
    if (resizeMode == ImageResizeMode::fast) {
        if (scale >= 1)
            return image;
        return image.scaled(scaledBy(image.size(), scale), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QImage scaled = image.scaled(scaledBy(image.size(), scale), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (contentMode != ImageContentMode::aspectFill)
        return scaled;
    const QSize crop(std::max(1, int(std::lround(target.width()))), std::max(1, int(std::lround(target.height()))));
    // Keeps the crop inside the scaled image, since QImage::copy pads whatever lies outside it. A
    // 1333x1000 image cropped to 1000x1000 starts at x = 166.
    const QSize cropped(std::min(crop.width(), scaled.width()), std::min(crop.height(), scaled.height()));
    return scaled.copy((scaled.width() - cropped.width()) / 2, (scaled.height() - cropped.height()) / 2,
                       cropped.width(), cropped.height());
}

}  // namespace lanternfold::library
