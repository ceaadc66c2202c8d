#pragma once

#include <cstddef>

namespace lanternfold::faces {

// dlib's frontal face detector in its serialised form, written out at build time
// (detector-bytes/WriteDetectorBytes.cpp).
extern const unsigned char frontalDetectorBytes[];
extern const std::size_t frontalDetectorByteCount;

}  // namespace lanternfold::faces
