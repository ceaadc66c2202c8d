/*
 * Gives one run its own copy of the user's settings.json by pointing XDG_CONFIG_HOME at a
 * temporary folder just long enough for the process's store to fix its path. The user's path is
 * taken first, while the variable still leads to it, and is kept for the one value that may be
 * written back at the end. The temporary folder belongs to the object, so the object must live as
 * long as the run uses its settings.
 */
#include "tools/fernwick-scan/RunSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/settings/AppSettings.h"
#include "review/removal/DeletionService.h"

namespace lanternfold {

std::unique_ptr<RunSettings> RunSettings::makePrivateCopy(QString* error) {
    std::unique_ptr<RunSettings> settings(new RunSettings);
    if (!settings->dir_.isValid()) {
        *error = QStringLiteral("cannot make a private settings folder: %1").arg(settings->dir_.errorString());
        return nullptr;
    }
    settings->userFile_ = SettingsStore::userFilePath();
    const QString copyDir = settings->dir_.filePath(QStringLiteral("fernwick"));
    const QString copy = copyDir + QStringLiteral("/settings.json");
    // Having no settings file yet is not a failure: the folder is still made, and the store finds
    // no file in it.
    if (!QDir().mkpath(copyDir) ||
        (QFileInfo::exists(settings->userFile_) && !QFile::copy(settings->userFile_, copy))) {
        *error = QStringLiteral("cannot copy the settings file %1").arg(settings->userFile_);
        return nullptr;
    }
    // The store takes its path from XDG_CONFIG_HOME once, when first used; everything else
    // (the library access setting among them) goes on reading the user's own folder.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings->dir_.path()));
    const QString storePath = appDefaults().filePath();
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
    // Had the store been used earlier, its path would still be the user's own file, and the
    // caller's next set() would change that file.
    if (QFileInfo(storePath).absoluteFilePath() != QFileInfo(copy).absoluteFilePath()) {
        *error = QStringLiteral("the settings were read before the private copy was made");
        return nullptr;
    }
    settings->albumAtStart_ = appDefaults().stringValue(DeletionService::reviewAlbumKey);
    return settings;
}

void RunSettings::keepReviewAlbum() const {
    const QString album = appDefaults().stringValue(DeletionService::reviewAlbumKey);
    // An empty id means there is no album to remember, and an unchanged one means the user's file
    // already holds it.
    if (album.isEmpty() || album == albumAtStart_)
        return;
    SettingsStore(userFile_).set(DeletionService::reviewAlbumKey, album);
}

}  // namespace lanternfold
