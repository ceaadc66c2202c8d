// fernwick-library: the photo library's own tool — import, list, albums, Recently Deleted
// and this user's access setting.
#include <cstdio>

#include <QCoreApplication>

#include "tools/fernwick-library/Commands.h"

namespace lanternfold::cli {

namespace {

// Written by hand, apart from the parsers: a changed option or command has to be changed here too.
const char* const usageText =
    "Usage: fernwick-library [--library DIR] COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  import [--favorite] [--album NAME] [--hidden] [--cloud] [--burst ID] [--burst-pick] PATH...\n"
    "                      copy files, or folders recursively, into the library;\n"
    "                      --burst makes them shots of burst ID, --burst-pick marks\n"
    "                      burst shots as picked, so the library shows each of them\n"
    "  list [--json]       the assets in creation-date order\n"
    "  albums [--json]     the smart albums holding images, then the user albums\n"
    "  recently-deleted [--recover ID...|--purge]\n"
    "                      list, recover or remove the deleted assets\n"
    "  access [STATUS]     print or set this user's access: notDetermined, restricted,\n"
    "                      denied, authorized or limited\n"
    "\n"
    "The library is DIR, else $FERNWICK_LIBRARY, else \"Fernwick Library\" in Pictures.\n";

}  // namespace

// With an empty complaint only the usage text is printed. Returning the exit code lets a caller
// refuse its input in a single return statement.
int usageError(const QString& complaint) {
    if (!complaint.isEmpty())
        std::fprintf(stderr, "fernwick-library: %s\n\n", qPrintable(complaint));
    std::fputs(usageText, stderr);
    return exitUsage;
}

// Adds the program's name and the newline itself, so messages are passed without either.
void printError(const QString& message) {
    std::fprintf(stderr, "fernwick-library: %s\n", message.toUtf8().constData());
}

// Prints the text exactly as given, so callers supply their own newlines.
void printOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

// The reason for a failure is printed here, so callers just return exitFailure on null. Full
// access is set before the library is handed out, so no command works on it without that.
std::shared_ptr<PhotoLibrary> openLibrary(const Invocation& invocation, bool create) {
    LibraryError error;
    auto library = PhotoLibrary::open(invocation.libraryFolder, create, &error);
    if (!library) {
        printError(error.message);
        return nullptr;
    }
    library->setFullAccess(true);
    return library;
}

}  // namespace lanternfold::cli

int main(int argc, char** argv) {
    using namespace lanternfold::cli;
    QCoreApplication app(argc, argv);
    // Drops the program's own name.
    QStringList arguments = app.arguments().mid(1);

    Invocation invocation;
    // Global options come before the command.
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        // The loop stops at the first argument without leading dashes, so in "--library DIR list
        // --json" the last option is left for the list command.
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--library")) {
            if (arguments.isEmpty() || arguments.first().isEmpty())
                return usageError(QStringLiteral("--library needs a folder."));
            invocation.libraryFolder = arguments.takeFirst();
        } else if (option.startsWith(QLatin1String("--library="))) {
            // "--library=" has 10 characters, so "--library=/photos" leaves "/photos".
            invocation.libraryFolder = option.mid(10);
            if (invocation.libraryFolder.isEmpty())
                return usageError(QStringLiteral("--library needs a folder."));
        } else if (option == QLatin1String("--help")) {
            // The exitUsage that usageError returns is dropped here, because asking for help is no
            // error and ends with 0.
            usageError(QString());
            return exitOk;
        } else {
            return usageError(QStringLiteral("Unknown option %1.").arg(option));
        }
    }
    if (arguments.isEmpty())
        return usageError(QStringLiteral("No command given."));
    invocation.command = arguments.takeFirst();
    invocation.arguments = arguments;
    // A given folder becomes the default location first, and the default is then read back. That
    // way the invocation holds a folder from the same source with or without --library, and code
    // that asks PhotoLibrary for its default gets the same one.
    if (!invocation.libraryFolder.isEmpty())
        lanternfold::PhotoLibrary::setDefaultLocation(invocation.libraryFolder);
    invocation.libraryFolder = lanternfold::PhotoLibrary::defaultLocation();

    if (invocation.command == QLatin1String("import"))
        return runImport(invocation);
    if (invocation.command == QLatin1String("list"))
        return runList(invocation);
    if (invocation.command == QLatin1String("albums"))
        return runAlbums(invocation);
    if (invocation.command == QLatin1String("recently-deleted"))
        return runRecentlyDeleted(invocation);
    if (invocation.command == QLatin1String("access"))
        return runAccess(invocation);
    return usageError(QStringLiteral("Unknown command %1.").arg(invocation.command));
}
