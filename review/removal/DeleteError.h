#pragma once

#include <stdexcept>

#include <QString>

namespace lanternfold {

// The deletion service's own failures; what() is the user-facing description. Errors the
// photo library reports are passed on as plain std::runtime_error with its message.
class DeleteError : public std::runtime_error {
public:
    enum class Kind { trashFailed, accessDenied, albumCreateFailed, noAssetsToOperateOn };

    // "Could not move NAME to Trash: REASON".
    static DeleteError trashFailed(const QString& filePath, const QString& reason);
    static DeleteError accessDenied();
    static DeleteError albumCreateFailed();
    static DeleteError noAssetsToOperateOn();

    Kind kind() const { return kind_; }
    QString description() const { return QString::fromStdString(what()); }
    QString filePathForTests() const { return filePath_; }  // trashFailed only

private:
    DeleteError(Kind kind, const QString& description, QString filePath = {});

    Kind kind_;
    QString filePath_;
};

}  // namespace lanternfold
