/*
 * Opens a local video with FFmpeg and turns the frame near a given time into an upright, scaled
 * QImage. open() fills an Impl in a fixed order: the container, then a video stream with its
 * decoder, then the geometry, which reads the stream that the decoder step chose. frameAt() seeks
 * the container back, feeds packets to the decoder and hands the first frame that is late enough
 * to convert(). Successive frameAt() calls share the read position, decoder, frame, packet and
 * scaler, so each one seeks and flushes before it reads.
 */
#include "platform/imaging/VideoFrameReader.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "platform/files/LocalPath.h"
#include "platform/files/RegularFile.h"

namespace lanternfold::imaging {

namespace {

// FFmpeg demuxer names: "mov,mp4,m4a,3gp,3g2,mj2" is one demuxer, "matroska,webm" another.
constexpr const char* allowedFormats = "mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm";

// Clockwise degrees (0, 90, 180 or 270) that make the stream's frames upright.
int clockwiseRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    // The angle comes back in counterclockwise degrees, or as NaN for a matrix that cannot be
    // inverted, which counts as no rotation.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    // Flipping the sign gives clockwise degrees, and rounding snaps them to a quarter turn. An
    // angle of -90 gives 90; an angle of 90 gives -90, since % keeps the sign, and the next line
    // lifts that to 270.
    int degrees = int(std::lround(-counterClockwise / 90.0)) * 90 % 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace

// Owns the FFmpeg objects of one reader. The pointers start null and the free functions accept
// null, so an Impl given up halfway through opening is released just like a finished one.
struct VideoFrameReader::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int streamIndex = -1;
    int rotation = 0;
    double duration = 0;
    QSize uprightSize;     // display size before rotation (sample aspect applied)

    ~Impl() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    // Valid only after openDecoder() has set streamIndex, which is -1 until then.
    AVStream* stream() const { return format->streams[streamIndex]; }
    double secondsOf(int64_t timestamp) const;
    std::optional<QImage> convert(const AVFrame& source, QSize maxSize);
    // The steps of opening a file: its container, its first video stream's decoder, and the
    // stream's rotation, duration and upright size.
    bool openInput(const QString& absolutePath);
    VideoFrameReader::Error openDecoder();
    void readGeometry();
};

// Counts from the stream's own start, not from timestamp zero: with a time base of 1/90000 and a
// start of 9000, timestamp 99000 is 1.0 second.
double VideoFrameReader::Impl::secondsOf(int64_t timestamp) const {
    const AVStream* s = stream();
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    return double(timestamp - start) * av_q2d(s->time_base);
}

// Scaling comes before rotation, so a quarter turn swaps the sides of the scaler's target. A
// 1920x1080 stream turned by 90 displays as 1080x1920; fitted into 400x400 that is 225x400, so the
// scaler writes 400x225 and the rotation makes it 225x400.
std::optional<QImage> VideoFrameReader::Impl::convert(const AVFrame& source, QSize maxSize) {
    // Fit the upright (rotated) picture into maxSize, never larger than the source.
    const bool quarterTurn = rotation == 90 || rotation == 270;
    const QSize display = quarterTurn ? uprightSize.transposed() : uprightSize;
    QSize fitted = display.scaled(maxSize, Qt::KeepAspectRatio).boundedTo(display);
    // Integer division can bring the short side of a very long picture to 0: 4000x10 fitted into
    // 100x100 gives 100x0, raised here to 100x1.
    fitted = fitted.expandedTo(QSize(1, 1));
    const QSize scaled = quarterTurn ? fitted.transposed() : fitted;
    // Reuses the scaler while sizes and format stay the same and otherwise frees it and makes
    // another, so the result must replace the old pointer.
    scaler = sws_getCachedContext(scaler, source.width, source.height, AVPixelFormat(source.format), scaled.width(),
                                  scaled.height(), AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler)
        return std::nullopt;
    // AV_PIX_FMT_RGB32 is native-endian 0xAARRGGBB, the memory layout of QImage::Format_RGB32.
    QImage image(scaled, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler, source.data, source.linesize, 0, source.height, planes, strides) <= 0)
        return std::nullopt;
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

bool VideoFrameReader::Impl::openInput(const QString& absolutePath) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + LocalPath::encode(absolutePath);
    const int opened = avformat_open_input(&format, url.constData(), nullptr, &options);
    // Opening removes the options it used and leaves the others in the dictionary, which therefore
    // has to be freed on success and failure alike.
    av_dict_free(&options);
    return opened >= 0 && format && avformat_find_stream_info(format, nullptr) >= 0;
}

VideoFrameReader::Error VideoFrameReader::Impl::openDecoder() {
    const AVCodec* codec = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        // Cover art is stored as a video stream flagged as an attached picture; without this test
        // it could be taken for the video track.
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        codec = avcodec_find_decoder(s->codecpar->codec_id);
        if (codec && s->codecpar->width > 0 && s->codecpar->height > 0) {
            streamIndex = int(i);
            break;
        }
    }
    // The index decides, not codec, which may still point to the decoder of a stream passed over
    // for its missing size.
    if (streamIndex < 0)
        return Error::noVideoTrack;
    decoder = avcodec_alloc_context3(codec);
    if (!decoder || avcodec_parameters_to_context(decoder, stream()->codecpar) < 0)
        return Error::noVideoTrack;
    decoder->thread_count = 1;  // callers parallelise across files
    if (avcodec_open2(decoder, codec, nullptr) < 0)
        return Error::noVideoTrack;
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet)
        return Error::cannotOpen;
    return Error::none;
}

void VideoFrameReader::Impl::readGeometry() {
    const AVStream* s = stream();
    rotation = clockwiseRotation(s);
    // The container's duration is in AV_TIME_BASE units, the stream's in its own time base. If
    // neither is known, duration stays 0.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        duration = double(format->duration) / AV_TIME_BASE;
    else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        duration = double(s->duration) * av_q2d(s->time_base);
    int width = s->codecpar->width;
    const AVRational aspect = s->sample_aspect_ratio.num > 0 ? s->sample_aspect_ratio : s->codecpar->sample_aspect_ratio;
    // Pixels that are not square stretch the width only: 1440x1080 with a sample aspect of 4:3
    // becomes 1920x1080.
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        width = std::max(1, int(std::lround(width * av_q2d(aspect))));
    uprightSize = QSize(width, s->codecpar->height);
}

VideoFrameReader::VideoFrameReader(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
VideoFrameReader::~VideoFrameReader() = default;

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const QString& path, Error* error) {
    static std::once_flag quiet;
    // The log level is global to FFmpeg in this process, so setting it once is enough.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const auto fail = [error](Error reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<VideoFrameReader>();
    };
    if (error)
        *error = Error::none;
    try {
        // Only a regular file, named by its absolute path behind the "file:" protocol, so
        // no part of the name ("concat:", "http:", "subfile,,") can choose another protocol.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const int fd = detail::openRegularFile(absolute);
        if (fd < 0)
            return fail(Error::cannotOpen);
        ::close(fd);
        auto impl = std::make_unique<Impl>();
        if (!impl->openInput(absolute))
            return fail(Error::cannotOpen);
        if (const Error problem = impl->openDecoder(); problem != Error::none)
            return fail(problem);
        impl->readGeometry();
        // The constructor is private, which rules out make_unique.
        return std::unique_ptr<VideoFrameReader>(new VideoFrameReader(std::move(impl)));
    } catch (const std::exception&) {
        return fail(Error::cannotOpen);
    }
}

double VideoFrameReader::durationSeconds() const {
    return d_->duration;
}

QSize VideoFrameReader::displaySize() const {
    return (d_->rotation == 90 || d_->rotation == 270) ? d_->uprightSize.transposed() : d_->uprightSize;
}

// Decodes forward from the seek point to the first frame at or after seconds minus the tolerance.
// For 10 s, a tolerance of 0.5 and key frames at 8 s and 12 s, it starts at 8 s and returns the
// first frame from 9.5 s on. A time too far past the last frame gives an empty result.
std::optional<QImage> VideoFrameReader::frameAt(double seconds, QSize maxSize, double toleranceSeconds) {
    // NaN and infinity must stop here, as converting them to int64_t below would be undefined.
    if (!std::isfinite(seconds) || !std::isfinite(toleranceSeconds) || maxSize.width() <= 0 || maxSize.height() <= 0)
        return std::nullopt;
    try {
        Impl& d = *d_;
        const AVStream* stream = d.stream();
        const double target = std::max(0.0, seconds);
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const int64_t timestamp = start + int64_t(target / av_q2d(stream->time_base));
        if (av_seek_frame(d.format, d.streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(d.format, d.streamIndex, start, AVSEEK_FLAG_BACKWARD);
        // Drops frames held from the previous position and ends the draining state that an earlier
        // call may have left, in which the decoder accepts no more packets.
        avcodec_flush_buffers(d.decoder);

        bool draining = false;
        while (true) {
            if (!draining) {
                const int read = av_read_frame(d.format, d.packet);
                if (read < 0) {
                    draining = true;
                    d.decoder->skip_frame = AVDISCARD_DEFAULT;
                    // The null packet makes the decoder give out the frames it still holds for
                    // reordering. A read error is treated like the end of the file.
                    avcodec_send_packet(d.decoder, nullptr);
                } else {
                    const bool ours = d.packet->stream_index == d.streamIndex;
                    // A frame shown before the wanted one that no other frame refers to
                    // is not decoded at all (the decoder runs on this thread, packet by packet).
                    const bool early = ours && d.packet->pts != AV_NOPTS_VALUE &&
                                       d.secondsOf(d.packet->pts) < target - toleranceSeconds;
                    d.decoder->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                    const int sent = ours ? avcodec_send_packet(d.decoder, d.packet) : 0;
                    av_packet_unref(d.packet);
                    if (sent < 0 && sent != AVERROR(EAGAIN))
                        continue;  // a damaged packet: go on with the next one
                }
            }
            while (true) {
                const int received = avcodec_receive_frame(d.decoder, d.frame);
                // While draining, EAGAIN falls through to the failure below, since no further
                // packet will come and waiting for one would loop forever.
                if (received == AVERROR(EAGAIN) && !draining)
                    break;
                if (received < 0)  // end of stream or a decoder failure
                    return std::nullopt;
                const int64_t pts = d.frame->best_effort_timestamp;
                // A frame without a timestamp cannot be compared with the target, so it is
                // accepted.
                if (pts == AV_NOPTS_VALUE || d.secondsOf(pts) >= target - toleranceSeconds) {
                    std::optional<QImage> image = d.convert(*d.frame, maxSize);
                    av_frame_unref(d.frame);
                    return image;
                }
                av_frame_unref(d.frame);
            }
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace lanternfold::imaging
