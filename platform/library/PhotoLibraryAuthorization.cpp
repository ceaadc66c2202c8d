// This application's access to the library: status, the user prompt and the limited selection.
#include <QMutex>
#include <QMutexLocker>

#include "platform/library/LibraryAccessStore.h"
#include "platform/library/PhotoLibraryCore.h"

namespace lanternfold {

using namespace library;

namespace {

// Lets the user decide how much of a library this application may use, and keeps that decision in
// LibraryAccessStore under the library's folder. Status and selection are read from the store on
// each call, not cached here. A request that needs an answer joins the core's queue and the first
// one calls the installed prompter; finishPrompt then records the answer and empties the queue.
// prompterMutex guards the process-wide prompter, and the core's authorizationMutex guards its
// queue and prompting flag.
QMutex prompterMutex;
AuthorizationPrompter installedPrompter;

AuthorizationPrompter currentPrompter() {
    QMutexLocker lock(&prompterMutex);
    return installedPrompter;
}

// Records the user's answer and completes every request that waited for it.
void finishPrompt(const std::shared_ptr<LibraryCore>& core, AuthorizationStatus answer) {
    if (answer != AuthorizationStatus::notDetermined) {
        // Reading the entry first keeps its limited selection, since write stores the entry as a
        // whole.
        LibraryAccessStore::Entry entry = LibraryAccessStore::read(core->folder);
        entry.status = answer;
        LibraryAccessStore::write(core->folder, entry);
    }
    QList<std::function<void(AuthorizationStatus)>> waiting;
    {
        QMutexLocker lock(&core->authorizationMutex);
        // Emptying the queue and clearing the flag under one lock means a new request either joins
        // this batch or starts its own prompt. Completions run after the unlock, so one may
        // request authorization again without deadlock.
        waiting.swap(core->waitingForAnswer);
        core->prompting = false;
    }
    const AuthorizationStatus status = LibraryAccessStore::read(core->folder).status;
    for (const auto& completion : waiting)
        if (completion)
            completion(status);
}

}  // namespace

AuthorizationStatus PhotoLibrary::authorizationStatus() const {
    return LibraryAccessStore::read(d_->core->folder).status;
}

void PhotoLibrary::requestAuthorization(std::function<void(AuthorizationStatus)> completion) {
    const AuthorizationStatus status = authorizationStatus();
    const AuthorizationPrompter prompter = currentPrompter();
    // Without a prompter the request completes at once, even with notDetermined.
    if (status != AuthorizationStatus::notDetermined || !prompter) {
        if (completion)
            completion(status);
        return;
    }
    const std::shared_ptr<LibraryCore> core = d_->core;
    {
        // One prompt at a time: later requests wait for the answer to the first.
        QMutexLocker lock(&core->authorizationMutex);
        // Queued before the check, so the request that starts the prompt is completed with the
        // others.
        core->waitingForAnswer.append(std::move(completion));
        if (core->prompting)
            return;
        core->prompting = true;
    }
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Called with the mutex released, because a prompter may answer before it returns and
    // finishPrompt takes the same mutex.
    prompter([core, answered](AuthorizationStatus answer) {
        if (answered->exchange(true))
            return;  // a prompter answering twice completes the requests only once
        finishPrompt(core, answer);
    });
}

void PhotoLibrary::setAuthorizationPrompter(AuthorizationPrompter prompter) {
    QMutexLocker lock(&prompterMutex);
    installedPrompter = std::move(prompter);
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status) {
    LibraryAccessStore::Entry entry = LibraryAccessStore::read(d_->core->folder);
    entry.status = status;
    LibraryAccessStore::write(d_->core->folder, entry);
}

void PhotoLibrary::setLimitedSelection(const QSet<QString>& localIdentifiers) {
    LibraryAccessStore::Entry entry = LibraryAccessStore::read(d_->core->folder);
    entry.limitedSelection = localIdentifiers;
    LibraryAccessStore::write(d_->core->folder, entry);
}

QSet<QString> PhotoLibrary::limitedSelection() const {
    return d_->core->limitedSelection();
}

}  // namespace lanternfold

namespace lanternfold::library {

AccessFilter LibraryCore::accessFilter() const {
    AccessFilter filter;
    if (fullAccess)
        return filter;
    LibraryAccessStore::Entry entry = LibraryAccessStore::read(folder);
    filter.limited = entry.status == AuthorizationStatus::limited;
    // A stored selection has no effect here unless the status is limited.
    if (filter.limited)
        filter.selection = std::move(entry.limitedSelection);
    return filter;
}

QSet<QString> LibraryCore::limitedSelection() const {
    return LibraryAccessStore::read(folder).limitedSelection;
}

}  // namespace lanternfold::library
