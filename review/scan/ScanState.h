/*
 * Holds the current screen and its data in one variant, so data of one screen cannot linger after
 * a switch to another. The static functions each build a complete state; the tests and pointer
 * accessors read it back without throwing when another case is active.
 */
#pragma once

#include <optional>
#include <variant>

#include <QMetaType>
#include <QString>

#include "review/types/ScanPhase.h"

namespace lanternfold {

// Which screen the window shows, with the payload of that screen. No equality: consumers
// look at the case.
struct ScanState {
    struct Idle {};
    struct Scanning {
        double progress = 0;  // 0..1
        QString message;
        ScanPhase phase = ScanPhase::preparing;
        std::optional<double> etaSeconds;  // seconds left; empty while there is no estimate
    };
    struct Reviewing {};
    struct Done {
        qint64 keptCount = 0;
        qint64 deletedCount = 0;
        qint64 freedBytes = 0;
    };
    struct Error {
        QString message;
    };
    using Value = std::variant<Idle, Scanning, Reviewing, Done, Error>;

    // Idle comes first, and a new case needs its name at the same position in caseName, which
    // looks it up by index.
    Value value = Idle{};

    static ScanState idle() { return {Idle{}}; }
    static ScanState scanning(double progress, QString message, ScanPhase phase, std::optional<double> eta) {
        return {Scanning{progress, std::move(message), phase, eta}};
    }
    static ScanState reviewing() { return {Reviewing{}}; }
    static ScanState done(qint64 kept, qint64 deleted, qint64 freedBytes) { return {Done{kept, deleted, freedBytes}}; }
    static ScanState error(QString message) { return {Error{std::move(message)}}; }

    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool isScanning() const { return std::holds_alternative<Scanning>(value); }
    bool isReviewing() const { return std::holds_alternative<Reviewing>(value); }
    bool isDone() const { return std::holds_alternative<Done>(value); }
    bool isError() const { return std::holds_alternative<Error>(value); }
    // Null in the other cases; the pointer leads into value, so it must not be used after the
    // state is destroyed or switches case.
    const Scanning* scanningInfo() const { return std::get_if<Scanning>(&value); }
    const Done* doneInfo() const { return std::get_if<Done>(&value); }
    const Error* errorInfo() const { return std::get_if<Error>(&value); }

    // "idle", "scanning", "reviewing", "done" or "error".
    QString caseName() const;
};

}  // namespace lanternfold

// Lets a QVariant carry the state; the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(lanternfold::ScanState)
