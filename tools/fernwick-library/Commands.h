#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold::cli {

// Exit codes of the command.
inline constexpr int exitOk = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// Arguments of one subcommand, after the global options.
struct Invocation {
    QString libraryFolder;  // resolved: --library, FERNWICK_LIBRARY or the default location
    QString command;
    QStringList arguments;
};

// Prints the usage text (with a leading complaint when given) to stderr; returns exitUsage.
int usageError(const QString& complaint);
void printError(const QString& message);
void printOut(const QString& text);

// Opens the library of the invocation for the command's own use (full access); prints the
// error and returns null when it cannot.
std::shared_ptr<PhotoLibrary> openLibrary(const Invocation& invocation, bool create);

int runImport(const Invocation& invocation);
int runList(const Invocation& invocation);
int runAlbums(const Invocation& invocation);
int runRecentlyDeleted(const Invocation& invocation);
int runAccess(const Invocation& invocation);

}  // namespace lanternfold::cli
