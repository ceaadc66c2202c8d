#pragma once

#include <cstddef>

struct jpeg_decompress_struct;

namespace lanternfold::imaging::detail {

// The 1/8-scale decode of a baseline 8-bit Huffman JPEG (one scan of every component, YCbCr
// or grey), from the state libjpeg's jpeg_read_header left: the same pixels libjpeg's own
// 1/8 decode gives, into out (width x height pixels of output_components bytes, rows packed),
// where width and height are the image's divided by 8, rounded down.
//
// At 1/8 libjpeg still parses every AC symbol of every block one by one, which is most of its
// decode time. Here each symbol and its value bits are skipped with one table lookup, AC
// values are kept only where libjpeg's reduced inverse DCT uses them (components decoded at
// 2 x 2 per block, such as the chroma of 4:2:0), and the intervals between restart markers
// are decoded side by side on the shared pool.
//
// Returns false, having written nothing that matters, for any other layout and for any data
// libjpeg would not decode silently (a bad code, data running short or past a marker, a wrong
// or missing restart marker, no marker before the file ends): the caller then decodes with
// libjpeg, so damaged files give its warnings and failures exactly.
bool decodeAtAnEighth(const jpeg_decompress_struct& header, unsigned char* out, int width, int height);

}  // namespace lanternfold::imaging::detail
