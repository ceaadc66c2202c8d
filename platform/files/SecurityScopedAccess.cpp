/*
 * Decides once, when a guard is built, whether access is granted, and counts the guard in a shared
 * counter until it is destroyed.
 */
#include "platform/files/SecurityScopedAccess.h"
#include "platform/files/LocalPath.h"

#include <atomic>
#include <mutex>

namespace lanternfold {

namespace {
std::mutex policyMutex;
SecurityScopedAccess::Policy policy;
std::atomic<int> active{0};
}  // namespace

SecurityScopedAccess::SecurityScopedAccess(const QUrl& url) {
    // The policy runs under this lock, so it must not build a guard or set a policy itself: the
    // mutex is not recursive.
    std::lock_guard lock(policyMutex);
    granted_ = url.isLocalFile() && (!policy || policy(LocalPath::fromURL(url)));
    if (granted_)
        ++active;
}

SecurityScopedAccess::~SecurityScopedAccess() {
    if (granted_)
        --active;
}

void SecurityScopedAccess::setPolicyForTests(Policy newPolicy) {
    std::lock_guard lock(policyMutex);
    policy = std::move(newPolicy);
}

int SecurityScopedAccess::activeCountForTests() { return active.load(); }

}  // namespace lanternfold
