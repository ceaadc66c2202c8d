// FaceHogKernels.cpp built again for processors with AVX2 (see engine/CMakeLists.txt).
#if defined(__AVX2__)
#define FERNWICK_HOG_AVX2
#include "engine/faces/FaceHogKernels.cpp"
#else
#include "engine/faces/FaceHogKernels.h"

const lanternfold::hog::Kernels* lanternfold::hog::avx2Kernels() {
    return nullptr;
}
#endif
