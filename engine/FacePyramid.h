#pragma once

#include <dlib/array2d.h>
#include <dlib/pixel.h>

#include <QImage>

namespace lanternfold::facepyramid {

// The image's pixels as the detector takes them (8-bit RGB), the first level of its pyramid.
dlib::array2d<dlib::rgb_pixel> pixelsOf(const QImage& image);

// The next level of the face detector's image pyramid (dlib's pyramid_down<6>: 5/6 of each
// side, by its bilinear resize_image), pixel for pixel, worked out in strips of rows side by
// side on the shared pool: the levels follow from each other, so their reduction is the one
// step of the detection that cannot wait for a free thread.
void reduce(const dlib::array2d<dlib::rgb_pixel>& image, dlib::array2d<dlib::rgb_pixel>& reduced);

}  // namespace lanternfold::facepyramid
