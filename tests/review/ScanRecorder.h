#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "review/model/ReviewViewModel.h"

namespace lanternfold::test {

// Every scan state a controller announces, as the progress screen would see it.
class ScanRecorder {
public:
    static constexpr int hangBoundMs = 600000;

    explicit ScanRecorder(ReviewViewModel& vm) : vm_(vm) {
        connection_ = QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &vm,
                                       [this] { states.push_back(vm_.scanState()); });
    }
    // The controller outlives a recorder made for one scan: later states reach no dead recorder.
    ~ScanRecorder() { QObject::disconnect(connection_); }
    ScanRecorder(const ScanRecorder&) = delete;
    ScanRecorder& operator=(const ScanRecorder&) = delete;

    // Spins the event loop until done holds; the bound only guards against a hang, and is
    // wide enough for a ThreadSanitizer build on two busy cores.
    bool waitUntil(const std::function<bool(const ScanState&)>& done, int boundMs = hangBoundMs) {
        return QTest::qWaitFor([&] { return done(vm_.scanState()); }, boundMs);
    }
    // Until the last announced state is reviewing or error.
    [[nodiscard]] bool waitForEnd() {
        return QTest::qWaitFor(
            [&] { return !states.empty() && (states.back().isReviewing() || states.back().isError()); }, hangBoundMs);
    }
    std::vector<ScanState> scanningStates() const {
        std::vector<ScanState> result;
        for (const ScanState& state : states)
            if (state.isScanning())
                result.push_back(state);
        return result;
    }

    std::vector<ScanState> states;

private:
    ReviewViewModel& vm_;
    QMetaObject::Connection connection_;
};

// Folders of near-duplicate photos: a sharp original, a blurred copy, a copy re-saved through a
// smaller size, and distinct photos; optionally a broken copy (the original cut short).
struct NearDuplicateFolder {
    QString path;
    QString sharp;
    QString blurred;
    QString resaved;
    QString broken;
};
NearDuplicateFolder writeNearDuplicateFolder(const QString& folder, quint32 seed, int distinct, bool broken,
                                             QSize size = {1200, 900});

// A photo library in folder, made the shared one with the given authorization.
std::shared_ptr<PhotoLibrary> installLibrary(const QString& folder, AuthorizationStatus status);

}  // namespace lanternfold::test
