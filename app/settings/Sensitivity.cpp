/*
 * Translates between the named presets and the three scan numbers, in both directions.
 * thresholds() holds the only table of numbers, and matching() searches that same table, so a
 * changed preset is recognised by its new numbers without a second edit. The switches leave custom
 * to the return after them.
 */
#include "app/settings/Sensitivity.h"

namespace lanternfold {

QList<Sensitivity> Sensitivity::allCases() { return {conservative, balanced, aggressive, custom}; }

Sensitivity Sensitivity::matching(double timeWindow, qint64 hashThreshold, double closeCallThreshold) {
    const ScanThresholds values{timeWindow, hashThreshold, closeCallThreshold};
    // Custom has no numbers, and an empty optional never equals a value, so it cannot match here.
    // 30, 15, 15 gives Balanced; 30, 15, 16 equals no preset and ends as Custom.
    for (const Sensitivity& s : allCases())
        if (s.thresholds() == values)
            return s;
    return custom;
}

QString Sensitivity::rawValue() const {
    switch (case_) {
    case conservative: return QStringLiteral("conservative");
    case balanced: return QStringLiteral("balanced");
    case aggressive: return QStringLiteral("aggressive");
    case custom: break;
    }
    return QStringLiteral("custom");
}

QString Sensitivity::label() const {
    switch (case_) {
    case conservative: return QStringLiteral("Conservative");
    case balanced: return QStringLiteral("Balanced");
    case aggressive: return QStringLiteral("Aggressive");
    case custom: break;
    }
    return QStringLiteral("Custom");
}

QString Sensitivity::summary() const {
    switch (case_) {
    case conservative: return QStringLiteral("Only near-identical copies — the fewest matches, safest.");
    case balanced: return QStringLiteral("Everyday duplicates and burst shots. Recommended for most libraries.");
    case aggressive:
        return QStringLiteral("Also groups loosely-similar shots — the most matches, so review carefully.");
    case custom: break;
    }
    return QStringLiteral("Your own thresholds, set with the sliders below.");
}

// No two presets may share all three numbers: matching() returns the first that fits, so the later
// one could never be recognised.
std::optional<ScanThresholds> Sensitivity::thresholds() const {
    switch (case_) {
    case conservative: return ScanThresholds{15, 8, 8};
    case balanced: return ScanThresholds{30, 15, 15};
    case aggressive: return ScanThresholds{60, 20, 25};
    case custom: break;
    }
    return std::nullopt;
}

}  // namespace lanternfold
