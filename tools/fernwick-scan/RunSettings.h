#pragma once

#include <memory>

#include <QString>
#include <QTemporaryDir>

namespace lanternfold {

// The settings of one run of the driver read from a private copy of the user's settings file.
// A value the user has stored wins over the volatile defaults the other options register, so
// an option that must hold whatever is stored (--hold) changes the copy instead; the user's
// file is never written, but for the review album's id (see keepReviewAlbum).
class RunSettings {
public:
    // Points the process's settings store at the copy, made in a new private temporary folder.
    // Must run before anything reads a setting; none, with *error set, when it cannot be made.
    static std::unique_ptr<RunSettings> makePrivateCopy(QString* error);

    // The user's settings file the copy was made from.
    QString userFilePath() const { return userFile_; }

    // Stores in the user's settings the review album's id when the run created that album,
    // as the application would, so a later staging finds the same album.
    void keepReviewAlbum() const;

private:
    RunSettings() = default;

    QTemporaryDir dir_;
    QString userFile_;
    QString albumAtStart_;
};

}  // namespace lanternfold
