/*
 * Turns an image into dlib's RGB pixel array and shrinks such an array to about 5/6 of each side,
 * one pyramid level per call. The array from pixelsOf is the first input of reduce, and each
 * reduced array can be the input of the next call, so levels are made in order. Within a call,
 * reduce sizes the output, then hands bands of its rows to tasks running resizeRows. The tasks
 * share the input read-only and write separate rows, so they need no lock.
 */
#include "engine/FacePyramid.h"

#include <algorithm>
#include <cmath>

#include <dlib/image_transforms/interpolation.h>
#include <dlib/simd.h>

#include "platform/TaskGroup.h"

namespace lanternfold::facepyramid {

namespace {

// dlib's resize_image of an RGB image to an RGB image with bilinear interpolation
// (image_transforms/interpolation.h, dlib 19.24), statement for statement, for the output rows
// [first, last): each row's position is the same running sum as in dlib's loop over all rows.
void resizeRows(const dlib::array2d<dlib::rgb_pixel>& in_img, dlib::array2d<dlib::rgb_pixel>& out_img, long first,
                long last) {
    using dlib::int32;
    using dlib::simd4f;
    using dlib::simd4i;
    using T = dlib::rgb_pixel;
    // Maps the last output column onto the last input column: 12 columns to 10 gives 11 / 9 =
    // 1.222. The max avoids dividing by zero for a single output column.
    const double x_scale = (in_img.nc() - 1) / (double)std::max<long>((out_img.nc() - 1), 1);
    const double y_scale = (in_img.nr() - 1) / (double)std::max<long>((out_img.nr() - 1), 1);
    double y = -y_scale;
    // Starts at row 0 even for a later band: first * y_scale could round differently from the
    // repeated additions and change a pixel.
    for (long r = 0; r < last; ++r) {
        y += y_scale;
        if (r < first)
            continue;
        const long top = static_cast<long>(std::floor(y));
        const long bottom = std::min(top + 1, in_img.nr() - 1);
        const double tb_frac = y - top;
        // One step of four columns before the start, because the loop adds before it uses the
        // position.
        double x = -4 * x_scale;

        const simd4f _tb_frac = tb_frac;
        const simd4f _inv_tb_frac = 1 - tb_frac;
        const simd4f _x_scale = 4 * x_scale;
        simd4f _x(x, x + x_scale, x + 2 * x_scale, x + 3 * x_scale);
        long c = 0;
        for (;; c += 4) {
            _x += _x_scale;
            simd4i left = simd4i(_x);
            simd4f lr_frac = _x - left;
            simd4f _inv_lr_frac = 1 - lr_frac;
            simd4i right = left + 1;

            simd4f tlf = _inv_tb_frac * _inv_lr_frac;
            simd4f trf = _inv_tb_frac * lr_frac;
            simd4f blf = _tb_frac * _inv_lr_frac;
            simd4f brf = _tb_frac * lr_frac;

            int32 fleft[4];
            int32 fright[4];
            left.store(fleft);
            right.store(fright);

            // Leaves c at the first column not yet written, for the scalar loop. With 12 columns
            // to 10, columns 0 to 7 go by fours; the next four would reach past the input, so 8
            // and 9 remain.
            if (fright[3] >= in_img.nc())
                break;
            const auto channel = [&](unsigned char T::*member) {
                const simd4f tl(in_img[top][fleft[0]].*member, in_img[top][fleft[1]].*member,
                                in_img[top][fleft[2]].*member, in_img[top][fleft[3]].*member);
                const simd4f tr(in_img[top][fright[0]].*member, in_img[top][fright[1]].*member,
                                in_img[top][fright[2]].*member, in_img[top][fright[3]].*member);
                const simd4f bl(in_img[bottom][fleft[0]].*member, in_img[bottom][fleft[1]].*member,
                                in_img[bottom][fleft[2]].*member, in_img[bottom][fleft[3]].*member);
                const simd4f br(in_img[bottom][fright[0]].*member, in_img[bottom][fright[1]].*member,
                                in_img[bottom][fright[2]].*member, in_img[bottom][fright[3]].*member);
                const simd4i out = simd4i(tlf * tl + trf * tr + blf * bl + brf * br);
                int32 fout[4];
                out.store(fout);
                for (int i = 0; i < 4; ++i)
                    out_img[r][c + i].*member = static_cast<unsigned char>(fout[i]);
            };
            channel(&T::red);
            channel(&T::green);
            channel(&T::blue);
        }
        // One column before c, again because the loop adds first.
        x = -x_scale + c * x_scale;
        for (; c < out_img.nc(); ++c) {
            x += x_scale;
            const long left = static_cast<long>(std::floor(x));
            // On the last input column the right neighbour is the pixel itself, which keeps the
            // read inside the row.
            const long right = std::min(left + 1, in_img.nc() - 1);
            const double lr_frac = x - left;

            const T tl = in_img[top][left];
            const T tr = in_img[top][right];
            const T bl = in_img[bottom][left];
            const T br = in_img[bottom][right];

            T temp;
            dlib::assign_pixel(temp, 0);
            dlib::vector_to_pixel(
                temp, (1 - tb_frac) * ((1 - lr_frac) * dlib::pixel_to_vector<double>(tl) +
                                       lr_frac * dlib::pixel_to_vector<double>(tr)) +
                          tb_frac * ((1 - lr_frac) * dlib::pixel_to_vector<double>(bl) +
                                     lr_frac * dlib::pixel_to_vector<double>(br)));
            dlib::assign_pixel(out_img[r][c], temp);
        }
    }
}

}  // namespace

dlib::array2d<dlib::rgb_pixel> pixelsOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    dlib::array2d<dlib::rgb_pixel> pixels(rgb.height(), rgb.width());
    for (int y = 0; y < rgb.height(); ++y) {
        // Fetched per row because QImage pads rows to four bytes: 5 pixels take 15 bytes of 16.
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            pixels[y][x] = dlib::rgb_pixel(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    return pixels;
}

void reduce(const dlib::array2d<dlib::rgb_pixel>& image, dlib::array2d<dlib::rgb_pixel>& reduced) {
    // pyramid_down<6>'s size: (N - 1) / N of each side, rounded.
    constexpr long N = 6;
    // The division is integral and drops the fraction before 0.5 is added: 7 rows give 35 / 6 = 5.
    // image and reduced must be different arrays, since this resizes the output before the input
    // is read.
    reduced.set_size(long(((N - 1) * image.nr()) / N + 0.5), long(((N - 1) * image.nc()) / N + 0.5));
    if (reduced.size() == 0 || image.size() == 0)
        return;
    const long rows = reduced.nr();
    // 100 rows make 2 strips, fewer than 96 stay whole, and 192 or more make 4.
    const long strips = std::clamp<long>(rows / 48, 1, 4);
    TaskGroup group;
    // Each strip ends where the next begins, so no row is skipped or written twice. strip is
    // captured by value because it changes while tasks are pending.
    for (long strip = 0; strip < strips; ++strip)
        group.add([&, strip] { resizeRows(image, reduced, rows * strip / strips, rows * (strip + 1) / strips); });
    // The tasks refer to this call's locals and arguments, so they must finish before it returns.
    group.wait();
}

}  // namespace lanternfold::facepyramid
