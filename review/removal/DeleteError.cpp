/*
 * Pairs each kind of deletion failure with its sentence, through factories that are the only users
 * of the private constructor.
 */
#include "review/removal/DeleteError.h"
#include "platform/files/LocalPath.h"

namespace lanternfold {

// The text is stored as UTF-8 and description() reads it back the same way, so file names with
// accents survive the trip through what().
DeleteError::DeleteError(Kind kind, const QString& description, QString filePath)
    : std::runtime_error(description.toStdString()), kind_(kind), filePath_(std::move(filePath)) {}

// The sentence shows only the display name, while filePath_ keeps the whole path.
DeleteError DeleteError::trashFailed(const QString& filePath, const QString& reason) {
    return DeleteError(Kind::trashFailed,
                       QStringLiteral("Could not move ") + LocalPath::displayName(filePath) +
                           QStringLiteral(" to Trash: ") + reason,
                       filePath);
}

DeleteError DeleteError::accessDenied() {
    return DeleteError(Kind::accessDenied, QStringLiteral("Photo library access was denied."));
}

DeleteError DeleteError::albumCreateFailed() {
    return DeleteError(Kind::albumCreateFailed, QStringLiteral("Could not create the review album in your library."));
}

DeleteError DeleteError::noAssetsToOperateOn() {
    return DeleteError(Kind::noAssetsToOperateOn, QStringLiteral("No photo assets to operate on."));
}

}  // namespace lanternfold
