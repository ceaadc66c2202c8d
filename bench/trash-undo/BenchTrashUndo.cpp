// bench-trash-undo [--files N]
//
// Moving N small files (10,000 by default) to the Trash through DeletionService, the path the
// application's removal takes, and putting them back from the receipt, the path its undo
// takes, beside a shell loop of one mv process per file and a rename(2) loop in this process
// over the same files in the same run. HOME and XDG_DATA_HOME point at a temporary folder on
// the file system of the files, so every step is one rename per file plus what it does around
// it. Prints the time per file of each step and its ratio to the mv loop; exits 1 when any
// file did not come back with its own bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "engine/scan/PhotoItem.h"
#include "bench/common/BenchArguments.h"
#include "bench/common/BenchHome.h"
#include "review/removal/DeletionService.h"

using namespace lanternfold;

namespace {

constexpr qint64 fileBytes = 1024;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString fileName(int index) {
    return QStringLiteral("photo-%1.jpg").arg(index, 5, 10, QLatin1Char('0'));
}

// Bytes of its own for each file, so a file that came back in another's place shows.
QByteArray contentOf(int index) {
    QByteArray bytes(fileBytes, '\0');
    quint32 state = 2166136261u ^ static_cast<quint32>(index);
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

bool writeFiles(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QLatin1Char('/') + fileName(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(contentOf(i)) != fileBytes)
            return false;
    }
    return true;
}

// Files of folder that are missing or hold other bytes than their own.
int wrongFiles(const QString& folder, int count) {
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QLatin1Char('/') + fileName(i));
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != contentOf(i))
            ++wrong;
    }
    return wrong;
}

int entriesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size();
}

bool check(bool ok, const char* what) {
    if (!ok)
        std::fprintf(stderr, "bench-trash-undo: %s\n", what);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 10000;
    if (!bench::BenchArguments().number("--files", "N", &count, 1).parse(argc, argv))
        return 2;
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/fernwick-bench-trash-XXXXXX"));
    if (!check(root.isValid(), "cannot make a temporary folder"))
        return 2;
    // Before anything asks where the Trash is.
    bench::useHome(root.filePath(QStringLiteral("home")));
    QCoreApplication app(argc, argv);
    const QString photos = root.filePath(QStringLiteral("photos"));
    const QString moved = root.filePath(QStringLiteral("moved"));
    const QString trash = root.filePath(QStringLiteral("home/.local/share/Trash"));
    if (!check(QDir().mkpath(photos) && QDir().mkpath(moved) && writeFiles(photos, count), "cannot write the files"))
        return 2;

    const QUrl folderURL = QUrl::fromLocalFile(photos);
    QList<PhotoItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QUrl url = QUrl::fromLocalFile(photos + QLatin1Char('/') + fileName(i));
        items.append(PhotoItem(fileItemID(url), url, std::nullopt, 0, 0, PhotoItem::MediaKind::still, false,
                               std::nullopt, std::nullopt, fileBytes));
    }

    double start = now();
    const DeletionReceipt receipt = QCoro::waitFor(DeletionService::deleteItems(items, false, folderURL));
    const double trashSeconds = now() - start;
    if (!check(receipt.trashedFiles.size() == count && receipt.failedCount == 0 && entriesIn(photos) == 0,
               "not every file went to the Trash"))
        return 1;

    start = now();
    const QList<TrashedFile> restored = DeletionService::restoreTrashedFiles(receipt.trashedFiles, folderURL);
    const double undoSeconds = now() - start;
    const int wrongAfterUndo = wrongFiles(photos, count);
    const bool trashEmpty = entriesIn(trash + QStringLiteral("/files")) == 0 &&
                            entriesIn(trash + QStringLiteral("/info")) == 0;
    if (!check(restored.size() == count && wrongAfterUndo == 0 && trashEmpty,
               "undo did not bring every file back byte-identical with its .trashinfo gone"))
        return 1;

    // One mv process per file, as a shell script moving the files one by one would.
    QProcess shell;
    shell.setWorkingDirectory(photos);
    start = now();
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), QStringLiteral("for f in *.jpg; do /bin/mv -- \"$f\" \"$1\"/ || exit 1; done"),
                 QStringLiteral("bash"), moved});
    const bool shellDone = shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit &&
                           shell.exitCode() == 0;
    const double mvSeconds = now() - start;
    if (!check(shellDone && entriesIn(moved) == count, "the mv loop did not move every file"))
        return 1;

    // And back with rename(2) alone.
    start = now();
    int renameFailures = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray from = QFile::encodeName(moved + QLatin1Char('/') + fileName(i));
        const QByteArray to = QFile::encodeName(photos + QLatin1Char('/') + fileName(i));
        renameFailures += std::rename(from.constData(), to.constData()) == 0 ? 0 : 1;
    }
    const double renameSeconds = now() - start;
    const int wrongAtEnd = wrongFiles(photos, count);
    if (!check(renameFailures == 0 && wrongAtEnd == 0, "the rename loop did not bring every file back"))
        return 1;

    const auto perFile = [count](double seconds) { return seconds * 1e6 / count; };
    std::printf("%d files of %lld bytes; Trash %s\n", count, static_cast<long long>(fileBytes), qPrintable(trash));
    std::printf("%-46s %9s %12s %9s\n", "step", "total s", "per file us", "vs mv");
    const auto row = [&](const char* name, double seconds) {
        std::printf("%-46s %9.3f %12.1f %9.3f\n", name, seconds, perFile(seconds), seconds / mvSeconds);
    };
    row("trash (DeletionService::deleteItems)", trashSeconds);
    row("undo (DeletionService::restoreTrashedFiles)", undoSeconds);
    row("mv loop (one /bin/mv process per file)", mvSeconds);
    row("rename(2) loop (in this process)", renameSeconds);
    std::printf("trash/mv %.3f, undo/mv %.3f; trash/rename %.1f, undo/rename %.1f\n", trashSeconds / mvSeconds,
                undoSeconds / mvSeconds, trashSeconds / renameSeconds, undoSeconds / renameSeconds);
    std::printf("every file came back byte-identical, the Trash left empty\n");
    return 0;
}
