// fernwick-library recently-deleted: list, recover, purge.
#include "tools/fernwick-library/Commands.h"

namespace lanternfold::cli {

int runRecentlyDeleted(const Invocation& invocation) {
    // A copy, because the invocation is const and takeFirst removes the option. What remains for
    // --recover is the list of identifiers.
    QStringList arguments = invocation.arguments;
    enum class Action { list, recover, purge } action = Action::list;
    if (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--recover")) {
            if (arguments.isEmpty())
                return usageError(QStringLiteral("--recover needs at least one asset identifier."));
            action = Action::recover;
        } else if (option == QLatin1String("--purge")) {
            // The purge takes no identifiers, so "--purge ID" is refused rather than run on
            // everything while looking like a request for one asset.
            if (!arguments.isEmpty())
                return usageError(QStringLiteral("--purge takes no arguments."));
            action = Action::purge;
        } else {
            return usageError(QStringLiteral("Unknown recently-deleted option %1.").arg(option));
        }
    }
    const auto library = openLibrary(invocation, false);
    if (!library)
        return exitFailure;
    QString error;
    switch (action) {
    case Action::recover:
        if (!library->recoverAssets(arguments, &error)) {
            printError(error);
            return exitFailure;
        }
        printOut(QStringLiteral("Recovered %1 asset(s)\n").arg(arguments.size()));
        return exitOk;
    case Action::purge: {
        // With true everything in Recently Deleted goes, with false only what is past its 30 days.
        // Failure is told by the error text, not by the returned count.
        const int purged = library->purgeRecentlyDeleted(true, &error);
        if (!error.isEmpty()) {
            printError(error);
            return exitFailure;
        }
        printOut(QStringLiteral("Removed %1 asset(s) for good\n").arg(purged));
        return exitOk;
    }
    case Action::list:
        break;
    }
    // What has been in Recently Deleted for 30 days is gone before the list is shown.
    const int purged = library->purgeRecentlyDeleted(false, &error);
    // This goes to stderr, so stdout carries only the list.
    if (error.isEmpty() && purged > 0)
        printError(QStringLiteral("Removed %1 asset(s) for good after 30 days in Recently Deleted.").arg(purged));
    // The list is read only if the purge succeeded; the one check below then covers a failure of
    // either call.
    const QList<LibraryAsset> deleted = error.isEmpty() ? library->recentlyDeleted(&error) : QList<LibraryAsset>();
    if (!error.isEmpty()) {
        printError(error);
        return exitFailure;
    }
    // An empty Recently Deleted prints nothing and still counts as success.
    for (const LibraryAsset& asset : deleted) {
        const QString name = asset.resources.isEmpty() ? QString() : asset.resources.first().originalFilename;
        printOut(QStringLiteral("%1  %2\n").arg(asset.localIdentifier, -44).arg(name));
    }
    return exitOk;
}

}  // namespace lanternfold::cli
