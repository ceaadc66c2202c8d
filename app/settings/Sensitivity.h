#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace lanternfold {

// The three numbers that shape grouping and keeper choice, as the settings sheet edits them.
struct ScanThresholds {
    double timeWindow = 30;          // seconds
    qint64 hashThreshold = 15;       // bits
    double closeCallThreshold = 15;  // percent
    bool operator==(const ScanThresholds&) const = default;
};

// A named preset of the three scan thresholds, or Custom. Only the numbers are ever stored;
// the preset is recognised again from them.
class Sensitivity {
public:
    enum Case { conservative, balanced, aggressive, custom };

    constexpr Sensitivity(Case value = balanced) : case_(value) {}

    // Every case in picker order.
    static QList<Sensitivity> allCases();
    // The preset the three numbers form, compared exactly ("30.0001 s" is Custom).
    static Sensitivity matching(double timeWindow, qint64 hashThreshold, double closeCallThreshold);

    Case value() const { return case_; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString label() const;
    // Caption shown under the preset picker.
    QString summary() const;
    // The preset's numbers; none for Custom.
    std::optional<ScanThresholds> thresholds() const;

    bool operator==(const Sensitivity&) const = default;

private:
    Case case_;
};

}  // namespace lanternfold
