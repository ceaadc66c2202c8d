#pragma once

#include <QFuture>
#include <QString>

namespace lanternfold {

// Removes the legacy "Keys" folder from the application's data folder. Never fails: every
// error is ignored and the next launch tries again. Nothing outside that folder is touched:
// links are removed, never followed, and only regular files with a single link are zeroed
// before removal.
void wipeLegacyKeysFolder();
// The same for a folder named name inside parentFolder (tests point it at fixtures).
void wipeLegacyKeysFolder(const QString& parentFolder, const QString& name = QStringLiteral("Keys"));
// Runs wipeLegacyKeysFolder() on a worker thread.
QFuture<void> wipeLegacyKeysFolderInBackground();

}  // namespace lanternfold
