#pragma once

#include <functional>

#include <QString>
#include <QUrl>

namespace lanternfold {

// Access to a file or folder the user chose, held for the guard's lifetime. Linux grants it
// always; tests install a policy that refuses some paths, to show what callers do then.
class SecurityScopedAccess {
public:
    explicit SecurityScopedAccess(const QUrl& url);
    ~SecurityScopedAccess();
    SecurityScopedAccess(const SecurityScopedAccess&) = delete;
    SecurityScopedAccess& operator=(const SecurityScopedAccess&) = delete;

    bool granted() const { return granted_; }

    // Decides for each local path whether access is granted; empty restores "always".
    using Policy = std::function<bool(const QString& localPath)>;
    static void setPolicyForTests(Policy policy);
    // Number of guards currently holding access (for tests of release).
    static int activeCountForTests();

private:
    bool granted_ = false;
};

}  // namespace lanternfold
