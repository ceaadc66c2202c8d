// Video fixtures made with the ffmpeg command-line tool.
#include "tests/support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "tests/support/FixtureCache.h"

namespace lanternfold::test {

namespace {

// Runs ffmpeg to completion; only a normal exit with code 0 is success. A failure to start and a
// run beyond two minutes both make waitForFinished() return false.
bool runFfmpeg(const QStringList& arguments) {
    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    // -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite an existing
    // output.
    process.setArguments(QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                     QStringLiteral("-y")}
                         + arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// The display-matrix rotation of the first video stream, degrees counter-clockwise in
// 0..359, or -1.
int probedCounterClockwiseRotation(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                   QStringLiteral("-show_entries"), QStringLiteral("stream_side_data=rotation"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return -1;
    bool ok = false;
    const int degrees = QString::fromLatin1(process.readAllStandardOutput()).trimmed().toInt(&ok);
    // Folds a signed angle into range: -90 gives (-90 + 360) % 360 = 270. Output that is not a
    // single integer gives -1.
    return ok ? ((degrees % 360) + 360) % 360 : -1;
}

// The first line of `ffmpeg -version`: what made a cached video.
QByteArray ffmpegVersion() {
    // Runs ffmpeg once per process and keeps the answer; with no output, as when ffmpeg cannot
    // start, the result is a lone newline.
    static const QByteArray version = [] {
        QProcess process;
        process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
        process.waitForFinished(60'000);
        return process.readAllStandardOutput().split('\n').value(0) + '\n';
    }();
    return version;
}

}  // namespace

// Assembles the ffmpeg arguments first, derives the cache key from them, and hands cachedFixture()
// a function that encodes to a given path and returns whether it worked.
QString writeVideo(const QString& folder, const QString& name, const VideoRecipe& options) {
    const QString size = QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height());
    const QString seconds = QString::number(options.seconds);
    // The marker is a red box over the top-left quarter of a grey picture, so its corner shows how
    // the picture was turned. Odd sizes round up: 641 wide gives 321.
    const QString source =
        options.marker ? QStringLiteral("color=c=0x808080:size=%1:duration=%2:rate=30,"
                                     "drawbox=x=0:y=0:w=%3:h=%4:color=0xdc1e1e:t=fill")
                          .arg(size, seconds)
                          .arg((options.size.width() + 1) / 2)
                          .arg((options.size.height() + 1) / 2)
                    : QStringLiteral("testsrc=duration=%1:size=%2:rate=30").arg(seconds, size);
    // At 30 frames a second, -g 15 puts a keyframe at least every half second.
    const QStringList encode{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"), options.codec,
                             QStringLiteral("-g"), QStringLiteral("15")};
    // The rotation goes in a second, stream-copy pass: ffmpeg 5.1 turns the "rotate" tag
    // into the track's display matrix, reading it as degrees counter-clockwise. The
    // matrix written is checked with ffprobe, as other ffmpeg versions read the tag
    // differently.
    const int counterClockwise = (360 - options.rotation) % 360;
    // A clockwise rotation of 90 becomes rotate=270. For 0 the list stays empty, which the
    // function below takes as the sign to encode in one pass.
    const QStringList rotate =
        options.rotation == 0 ? QStringList()
                              : QStringList{QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:v"),
                                            QStringLiteral("rotate=%1").arg(counterClockwise)};
    // The key holds the ffmpeg version and the arguments of both passes, so a change to the recipe
    // or the tool changes it.
    const QByteArray key = ffmpegVersion() + encode.join(QLatin1Char('\n')).toUtf8() + "\nrotate\n"
                           + rotate.join(QLatin1Char('\n')).toUtf8();
    return cachedFixture(key, folder, name, [&](const QString& path) {
        if (rotate.isEmpty())
            return runFfmpeg(encode + QStringList{path});
        // The suffix is repeated at the end because ffmpeg picks the container from it: a.mp4
        // gives a.mp4.unrotated.mp4.
        const QString encoded = path + QStringLiteral(".unrotated.") + QFileInfo(path).suffix();
        const bool rotated = runFfmpeg(encode + QStringList{encoded})
                             && runFfmpeg(QStringList{QStringLiteral("-i"), encoded} + rotate + QStringList{path});
        QFile::remove(encoded);
        // A failed probe yields -1, which matches no angle in 0..359, so it fails the fixture too.
        return rotated && probedCounterClockwiseRotation(path) == counterClockwise;
    });
}

QString writeAudioOnlyMp4(const QString& folder, const QString& name, double seconds) {
    // A sine source is the only input, so the file gets an audio stream and no video.
    const QStringList encode{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=duration=%1").arg(seconds), QStringLiteral("-c:a"), QStringLiteral("aac")};
    return cachedFixture(ffmpegVersion() + encode.join(QLatin1Char('\n')).toUtf8(), folder, name,
                         [&](const QString& path) { return runFfmpeg(encode + QStringList{path}); });
}

}  // namespace lanternfold::test
