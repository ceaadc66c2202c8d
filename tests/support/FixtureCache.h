#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

// Fixture files whose bytes follow from a recipe alone (videos made by a command-line tool)
// are made once per build into fixture-cache/ beside the test program, keyed by the recipe,
// and copied from there.
namespace lanternfold::test {

// Writes folder/name: copies the cached file for key, or calls make with a path of the same
// suffix, caches what it wrote and copies that. make returns false when it could not write
// the file. The key must name everything the bytes depend on. Returns the absolute path
// written, or an empty string.
QString cachedFixture(const QByteArray& key, const QString& folder, const QString& name,
                      const std::function<bool(const QString& path)>& make);

}  // namespace lanternfold::test
