#pragma once

#include <QByteArray>
#include <QString>

namespace lanternfold::test {

// A chain of folders, each named name, levels deep under top (which must exist), made and
// removed one level at a time through descriptors, so it can go past what a path can name
// (PATH_MAX). Removed again on destruction, whatever its folders hold.
class DeepFolderChain {
public:
    DeepFolderChain(const QString& top, int levels, const QByteArray& name = "d");
    ~DeepFolderChain();
    DeepFolderChain(const DeepFolderChain&) = delete;
    DeepFolderChain& operator=(const DeepFolderChain&) = delete;

    bool made() const { return made_; }
    // Writes bytes into a new file named fileName in the folder at level (1 the first below top).
    bool writeFile(int level, const QByteArray& fileName, const QByteArray& bytes) const;
    // The path of level's folder (1 the first below top), longer than PATH_MAX when deep.
    QByteArray path(int level) const;

private:
    QString top_;
    int levels_;
    QByteArray name_;
    bool made_ = false;
};

}  // namespace lanternfold::test
