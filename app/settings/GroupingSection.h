#pragma once

#include <QMap>
#include <QWidget>

#include "app/settings/Sensitivity.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;

namespace lanternfold {

class ThresholdSlider;

// The "Grouping & Scoring" content of the settings sheet: a segmented preset picker with its
// caption and the time-window, hash-threshold and close-call sliders. Choosing a preset moves
// the sliders to its numbers; moving a slider shows the preset the three numbers form, or
// Custom. Choosing Custom changes no number.
class GroupingSection : public QWidget {
    Q_OBJECT

public:
    // Opens on the preset the three numbers form.
    GroupingSection(double timeWindow, double hashThreshold, double closeCallThreshold, QWidget* parent = nullptr);

    Sensitivity sensitivity() const { return sensitivity_; }
    // What choosing a segment does: shows the preset and, unless it is Custom, applies it.
    void chooseSensitivity(Sensitivity sensitivity);
    // Sets the close-call, hash and time-window values (in that order) to the preset's.
    void applyPreset(Sensitivity preset);
    // The preset the sliders' current values form (the hash value truncated toward zero).
    Sensitivity matchingSensitivity() const;

    double timeWindow() const;
    double hashThreshold() const;
    double closeCallThreshold() const;

    ThresholdSlider* timeWindowSlider() const { return timeWindow_; }
    ThresholdSlider* hashThresholdSlider() const { return hashThreshold_; }
    ThresholdSlider* closeCallSlider() const { return closeCall_; }
    QString summaryTextForTests() const;

Q_SIGNALS:
    void sensitivityChanged(Sensitivity sensitivity);

private:
    void sliderChanged();
    void showSensitivity(Sensitivity sensitivity);

    Sensitivity sensitivity_;
    bool applyingPreset_ = false;
    QButtonGroup* segments_;
    QMap<int, QAbstractButton*> segmentButtons_;
    QLabel* summary_;
    ThresholdSlider* timeWindow_;
    ThresholdSlider* hashThreshold_;
    ThresholdSlider* closeCall_;
};

}  // namespace lanternfold
