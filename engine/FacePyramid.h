#pragma once

#include <dlib/array2d.h>
#include <dlib/pixel.h>

namespace lanternfold::facepyramid {

// The next level of the face detector's image pyramid (dlib's pyramid_down<6>: 5/6 of each
// side, by its bilinear resize_image), pixel for pixel, worked out in strips of rows side by
// side on the shared pool: the levels follow from each other, so their reduction is the one
// step of the detection that cannot wait for a free thread.
void reduce(const dlib::array2d<dlib::rgb_pixel>& image, dlib::array2d<dlib::rgb_pixel>& reduced);

}  // namespace lanternfold::facepyramid
