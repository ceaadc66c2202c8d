// The difference hash of SimilarityGrouper: 9 x 8 pixels of 8-bit linear grey.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include <QColorSpace>

#include "engine/grouping/SimilarityGrouper.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "engine/scoring/PhotoScorer.h"
#include "engine/scoring/ScoringImageCache.h"
#include "platform/imaging/ImageFilters.h"

namespace lanternfold {

namespace {

constexpr int kColumns = 9;
constexpr int kRows = 8;

// sRGB-encoded sample (0..1) to linear light.
double linearFromEncoded(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Linear values of every 8-bit or 16-bit encoded sample, built once.
const std::vector<float>& linearTable(int levels) {
    auto build = [](int count) {
        std::vector<float> table(count);
        for (int i = 0; i < count; ++i)
            table[i] = float(linearFromEncoded(double(i) / (count - 1)));
        return table;
    };
    static const std::vector<float> table8 = build(256);
    static const std::vector<float> table16 = build(65536);
    return levels == 256 ? table8 : table16;
}

// Linear luminance of one row, composited over black (an empty bitmap) by its alpha.
template <typename Sample>
void linearRow(const Sample* pixels, int width, const std::vector<float>& table, double maxAlpha,
               std::vector<double>& out) {
    for (int x = 0; x < width; ++x) {
        const Sample* p = pixels + 4 * x;
        const double luminance = 0.2126729 * table[p[0]] + 0.7151522 * table[p[1]] + 0.0721750 * table[p[2]];
        out[x] = luminance * (p[3] / maxAlpha);
    }
}

}  // namespace

// The drawing into linear grey is done by hand: the image is taken as sRGB (converted to it
// first when it carries another colour space), each pixel is decoded to linear light and
// reduced to Rec. 709 luminance, and the 9 x 8 grid is an area average of that linear light,
// the resampling that best keeps the coarse structure the hash compares.
std::optional<quint64> SimilarityGrouper::differenceHash(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    QImage source = image;
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb))
        source = source.convertedToColorSpace(QColorSpace::SRgb);
    const bool wide = source.depth() > 32 || source.format() == QImage::Format_Grayscale16;
    source = source.convertToFormat(wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    if (source.isNull())
        return std::nullopt;

    const int width = source.width();
    const int height = source.height();
    // Box (area) filter: each source pixel counts by the length it overlaps a target pixel.
    const auto columnTaps = ImageFilters::areaTaps(width, kColumns);
    const auto rowTaps = ImageFilters::areaTaps(height, kRows);
    const std::vector<float>& table = linearTable(wide ? 65536 : 256);
    std::array<std::array<double, kColumns>, kRows> grid{};
    std::vector<double> row(width);
    for (int y = 0; y < height; ++y) {
        if (wide)
            linearRow(reinterpret_cast<const quint16*>(source.constScanLine(y)), width, table, 65535.0, row);
        else
            linearRow(source.constScanLine(y), width, table, 255.0, row);
        std::array<double, kColumns> reduced{};
        for (int x = 0; x < width; ++x) {
            for (const ImageFilters::AreaTap& tap : columnTaps[x])
                reduced[tap.target] += tap.weight * row[x];
        }
        for (const ImageFilters::AreaTap& tap : rowTaps[y]) {
            for (int c = 0; c < kColumns; ++c)
                grid[tap.target][c] += tap.weight * reduced[c];
        }
    }

    quint64 hash = 0;
    for (int r = 0; r < kRows; ++r) {
        std::array<int, kColumns> grey{};
        for (int c = 0; c < kColumns; ++c)
            grey[c] = std::clamp(int(std::lround(grid[r][c] * 255.0)), 0, 255);
        for (int c = 0; c < kColumns - 1; ++c) {
            if (grey[c + 1] < grey[c])
                hash |= quint64(1) << (8 * r + c);
        }
    }
    return hash;
}

int SimilarityGrouper::distance(quint64 a, quint64 b) { return std::popcount(a ^ b); }

std::optional<SimilarityGrouper::Signature> SimilarityGrouper::signatureOf(const QImage& image) {
    const std::optional<quint64> hash = differenceHash(image);
    if (!hash)
        return std::nullopt;
    return Signature{*hash, VisualDetail::of(image), std::nullopt};
}

std::optional<SimilarityGrouper::Signature> SimilarityGrouper::signItem(const PhotoItem& item,
                                                                       ScoringImageCache* cache) {
    // Large enough for the detail's 64 x 64 after the aspect is dropped; a JPEG still decodes
    // at an eighth of its size, as for the 9 x 8 request.
    const QSizeF size(128, 128);
    const QUrl* url = item.fileURL();
    if (!url || item.mediaKind == PhotoItem::MediaKind::video) {
        const std::optional<QImage> image = PhotoLibraryManager::loadThumbnailNow(item, size);
        return image ? signatureOf(*image) : std::nullopt;
    }
    std::optional<imaging::KeptDecode> kept;
    std::optional<imaging::ImageProperties> header;
    const std::optional<QImage> image =
        PhotoLibraryManager::imageFileSigningThumbnail(*url, size, PhotoScorer::photoTarget, PhotoScorer::photoJpegScale,
                                                       cache ? &kept : nullptr, item.headerPending ? &header : nullptr);
    if (!image)
        return std::nullopt;
    std::optional<Signature> signature = signatureOf(*image);
    if (signature && item.headerPending)
        signature->headed = item.withFileHeader(header);
    if (signature && kept)
        cache->offer(signature->headed ? *signature->headed : item, signature->hash, std::move(*kept),
                     signature->detail ? std::make_shared<const VisualDetail>(*signature->detail) : nullptr);
    return signature;
}

std::optional<quint64> SimilarityGrouper::hashItem(const PhotoItem& item) {
    const std::optional<QImage> image = PhotoLibraryManager::loadThumbnailNow(item, QSizeF(kColumns, kRows));
    if (!image)
        return std::nullopt;
    return differenceHash(*image);
}

}  // namespace lanternfold
