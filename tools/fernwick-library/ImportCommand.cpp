// fernwick-library import: files, or folders recursively in name order. --burst gives the
// files one burst identifier, as the camera would have recorded it; --burst-pick marks the
// burst shots imported as picked by the user, which keeps them in the library's default views
// (only a burst's representative and its picks are shown there).
#include <algorithm>
#include <optional>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "tools/fernwick-library/Commands.h"

namespace lanternfold::cli {

namespace {

// The regular, visible files below folder, in a stable order of their paths.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // Hidden files and anything inside hidden folders are not part of a photo folder.
        const QStringList parts = relative.split(QLatin1Char('/'));
        if (std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part.startsWith(QLatin1Char('.')); }))
            continue;
        files.append(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The import's options and paths from its arguments; none, or what is wrong with them.
std::optional<QString> parseImportArguments(QStringList arguments, PhotoLibrary::ImportOptions* options,
                                            QStringList* paths) {
    bool optionsDone = false;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (optionsDone || !argument.startsWith(QLatin1String("--"))) {
            paths->append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsDone = true;
        } else if (argument == QLatin1String("--favorite")) {
            options->favorite = true;
        } else if (argument == QLatin1String("--hidden")) {
            options->hidden = true;
        } else if (argument == QLatin1String("--cloud")) {
            options->cloudOnly = true;
        } else if (argument == QLatin1String("--album")) {
            if (arguments.isEmpty() || arguments.first().isEmpty())
                return QStringLiteral("--album needs a name.");
            options->albumTitle = arguments.takeFirst();
        } else if (argument == QLatin1String("--burst")) {
            // An empty identifier would mean "no burst" to the scan: refuse it here.
            if (arguments.isEmpty() || arguments.first().trimmed().isEmpty())
                return QStringLiteral("--burst needs an identifier.");
            options->burstIdentifier = arguments.takeFirst();
        } else if (argument == QLatin1String("--burst-pick")) {
            options->burstUserPick = true;
        } else {
            return QStringLiteral("Unknown import option %1.").arg(argument);
        }
    }
    return std::nullopt;
}

}  // namespace

int runImport(const Invocation& invocation) {
    PhotoLibrary::ImportOptions options;
    QStringList paths;
    if (const std::optional<QString> problem = parseImportArguments(invocation.arguments, &options, &paths))
        return usageError(*problem);
    if (paths.isEmpty())
        return usageError(QStringLiteral("import needs at least one file or folder."));

    const auto library = openLibrary(invocation, true);
    if (!library)
        return exitFailure;

    int imported = 0;
    int failed = 0;
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        const QStringList files = info.isDir() ? filesBelow(path) : QStringList{path};
        for (const QString& file : files) {
            const PhotoLibrary::ImportResult result = library->importFile(file, options);
            if (result.asset) {
                ++imported;
                printOut(QStringLiteral("Imported %1 as %2\n").arg(file, result.asset->localIdentifier));
                // A pick is a shot of a burst; a file outside every burst is imported as it is.
                if (options.burstUserPick && !result.asset->burstIdentifier)
                    printError(QStringLiteral("%1 belongs to no burst, so it is not marked as a pick.").arg(file));
            } else {
                ++failed;
                printError(QStringLiteral("skipped: %1").arg(result.error));
            }
        }
    }
    printOut(QStringLiteral("%1 imported, %2 skipped\n").arg(imported).arg(failed));
    return imported == 0 && failed > 0 ? exitFailure : exitOk;
}

}  // namespace lanternfold::cli
