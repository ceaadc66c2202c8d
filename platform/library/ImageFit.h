#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold::library {

// Whether a target size asks for the full size (a side that is not positive).
bool isFullSizeTarget(QSizeF target);

// Size of an image of sourceSize scaled to fit inside (aspectFit) or to cover (aspectFill)
// the target, never larger than the source; the source size for a full-size target.
QSize scaledSize(QSize sourceSize, QSizeF target, ImageContentMode contentMode);

// The longer side to decode an original at for a request; fallback when its size is unknown.
int decodeSide(QSize sourceSize, QSizeF target, ImageContentMode contentMode);

// Scales a decoded image for the request: none keeps it; fast scales down only (to the
// content mode's size); exact gives exactly the fitted size, and for aspectFill the
// target size itself, cropped around the centre.
QImage fitImage(const QImage& image, QSizeF target, ImageContentMode contentMode, ImageResizeMode resizeMode);

}  // namespace lanternfold::library
