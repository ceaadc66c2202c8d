#include "platform/imaging/RawDecoder.h"

#include <exception>
#include <memory>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/FileSignature.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/files/LocalPath.h"
#include "platform/files/RegularFile.h"

namespace lanternfold::imaging::detail {

namespace {

// LibRaw's default callbacks print to stderr.
void quietDataError(void*, const char*, int) {}
void quietMemoryError(void*, const char*, const char*) {}

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// Opens the file with LibRaw, set up for a half-size decode under our memory limit.
// Returns false when LibRaw does not take the file as RAW.
bool openRaw(LibRaw& raw, const QString& path) {
    // Only a regular file of a RAW format's signature is handed over: LibRaw opens by name
    // and would block on a FIFO, and it guesses at files of other formats.
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    const bool rawSignature = hasRawSignature(fd);
    ::close(fd);
    if (!rawSignature)
        return false;
    raw.set_dataerror_handler(quietDataError, nullptr);
    raw.set_memerror_handler(quietMemoryError, nullptr);
    libraw_output_params_t& params = raw.imgdata.params;
    params.half_size = 1;
    params.use_camera_wb = 1;
    params.output_bps = 8;
    params.output_color = 1;  // sRGB
    params.max_raw_memory_mb = 1024;
    return raw.open_file(LocalPath::encode(path).constData()) == LIBRAW_SUCCESS;
}

QSize storedSize(const LibRaw& raw) {
    return QSize(raw.imgdata.sizes.width, raw.imgdata.sizes.height);
}

}  // namespace

bool hasRawExtension(const QString& path) {
    static const QStringList extensions{QStringLiteral("raw"), QStringLiteral("cr2"), QStringLiteral("cr3"),
                                        QStringLiteral("nef"), QStringLiteral("arw"), QStringLiteral("dng"),
                                        QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

RawResult inspectRawFile(const QString& path) {
    RawResult result;
    try {
        auto raw = std::make_unique<LibRaw>();  // large object: keep it off the stack
        if (!openRaw(*raw, path))
            return result;
        result.accepted = true;
        result.storedSize = storedSize(*raw);
    } catch (const std::exception&) {
    }
    return result;
}

RawResult decodeRawFile(const QString& path, int maxPixelSize) {
    RawResult result;
    try {
        auto raw = std::make_unique<LibRaw>();
        if (!openRaw(*raw, path))
            return result;
        result.accepted = true;
        result.storedSize = storedSize(*raw);
        const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
        if (sizes.width == 0 || sizes.height == 0)
            return result;
        refuseOverPixelCap(sizes.raw_width, sizes.raw_height);
        // The sensor's 16-bit samples, the half-size image of four 16-bit channels, LibRaw's
        // 8-bit copy of it and ours.
        const qint64 halfPixels = qint64(sizes.width / 2 + 1) * qint64(sizes.height / 2 + 1);
        const DecodeBudget::Admission admitted =
            DecodeBudget::admit(qint64(sizes.raw_width) * qint64(sizes.raw_height) * 2 + halfPixels * (8 + 3 + 4));
        if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
            return result;
        int status = LIBRAW_SUCCESS;
        // The memory image already has LibRaw's flip (the file's orientation) applied.
        const std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> processed(
            raw->dcraw_make_mem_image(&status));
        if (!processed || status != LIBRAW_SUCCESS || processed->type != LIBRAW_IMAGE_BITMAP
            || processed->colors != 3 || processed->bits != 8)
            return result;
        const QImage view(processed->data, processed->width, processed->height, processed->width * 3,
                          QImage::Format_RGB888);
        QImage upright = view.convertToFormat(QImage::Format_RGB32);  // deep copy
        const int longer = std::max(upright.width(), upright.height());
        if (longer > maxPixelSize) {
            const double scale = double(maxPixelSize) / longer;
            const QSize fitted(std::max(1, int(upright.width() * scale + 0.5)),
                               std::max(1, int(upright.height() * scale + 0.5)));
            upright = upright.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (!upright.isNull())
            result.image = std::move(upright);
    } catch (const RefusedDecode& refused) {
        noteDecodeRefusal(path, QString::fromStdString(refused.what()));
    } catch (const std::exception&) {
        result.image.reset();
    }
    return result;
}

}  // namespace lanternfold::imaging::detail
