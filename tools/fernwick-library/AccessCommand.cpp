// fernwick-library access: this user's access of the application to the library.
#include "platform/library/LibraryAccessStore.h"
#include "tools/fernwick-library/Commands.h"

namespace lanternfold::cli {

int runAccess(const Invocation& invocation) {
    if (invocation.arguments.size() > 1)
        return usageError(QStringLiteral("access takes at most one status."));
    // Stays empty when no argument is given, and the command then only prints the current status.
    std::optional<AuthorizationStatus> status;
    if (!invocation.arguments.isEmpty()) {
        status = LibraryAccessStore::statusFromName(invocation.arguments.first());
        // A wrong name is refused here, before the library is opened or its setting touched.
        if (!status)
            return usageError(QStringLiteral("Unknown access status %1.").arg(invocation.arguments.first()));
    }
    const auto library = openLibrary(invocation, false);
    if (!library)
        return exitFailure;
    if (status)
        library->setAuthorizationStatus(*status);
    // The status is read back from the library instead of echoing the argument, so both forms
    // print what it reports.
    printOut(LibraryAccessStore::statusName(library->authorizationStatus()) + QLatin1Char('\n'));
    return exitOk;
}

}  // namespace lanternfold::cli
