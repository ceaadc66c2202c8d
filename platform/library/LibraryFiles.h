#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace lanternfold::library {

// Hex SHA-256 of a file's content; empty with *error when it cannot be read.
QString sha256OfFile(const QString& path, QString* error);

// Copies source to a new file target, which must not exist yet (never overwrites), and
// returns the hex SHA-256 of what was copied. On failure nothing is left at target.
std::optional<QString> copyToNewFile(const QString& source, const QString& target, QString* error);

// Renames from to to unless something already exists at to.
bool renameWithoutReplacing(const QString& from, const QString& to, QString* error);

// The file's birth time where the file system records one.
std::optional<QDateTime> fileBirthTime(const QString& path);

}  // namespace lanternfold::library
