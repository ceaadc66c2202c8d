/*
 * Keeps a preset picker and three threshold sliders in step, in both directions. A clicked segment
 * goes through chooseSensitivity and applyPreset to the sliders; a moved slider goes through
 * sliderChanged, which infers the preset from the current numbers. Both paths use showSensitivity,
 * which updates the stored preset, the segment and the caption and emits the signal on a change.
 * applyingPreset_ holds back the slider path while a preset is being written.
 */
#include "app/settings/GroupingSection.h"

#include <cmath>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/SettingsFormStyle.h"
#include "app/settings/ThresholdSlider.h"

namespace lanternfold {

namespace {

// Drops the fraction toward zero, so 12.9 gives 12. NaN, infinities and magnitudes from 9.2e18 up
// give 0, because casting a double outside the qint64 range, which ends near 9.22e18, is
// undefined.
qint64 truncated(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(value));
}

}  // namespace

GroupingSection::GroupingSection(double timeWindow, double hashThreshold, double closeCallThreshold,
                                 QWidget* parent)
    : QWidget(parent), sensitivity_(Sensitivity::matching(timeWindow, truncated(hashThreshold), closeCallThreshold)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    // Segmented picker: one checkable button per case, exclusive.
    auto* picker = new QVBoxLayout;
    picker->setSpacing(4);
    auto* segmentsRow = new QHBoxLayout;
    segmentsRow->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Sensitivity"), this);
    segmentsRow->addWidget(title);
    segmentsRow->addSpacing(12);
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    for (const Sensitivity& s : Sensitivity::allCases()) {
        auto* button = new QPushButton(s.label(), this);
        button->setObjectName(QStringLiteral("sensitivity.") + s.rawValue());
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setStyleSheet(SettingsFormStyle::segmentStyle());
        // Room for the label beside the style's frame, which otherwise clips the longest one.
        QFont chosen = button->font();
        chosen.setBold(true);  // the chosen segment's label is bold
        button->setMinimumWidth(QFontMetrics(chosen).horizontalAdvance(s.label()) + 28);
        // The case's value is both the group id and the map key: the idClicked handler turns it
        // back into a Case, and showSensitivity finds the button by it.
        segments_->addButton(button, s.value());
        segmentButtons_.insert(s.value(), button);
        segmentsRow->addWidget(button);
    }
    segmentsRow->addStretch(1);
    picker->addLayout(segmentsRow);
    summary_ = SettingsFormStyle::captionLabel(QString(), this);
    summary_->setObjectName(QStringLiteral("sensitivitySummary"));
    picker->addWidget(summary_);
    layout->addLayout(picker);
    // idClicked reports clicks, not setChecked, so showSensitivity can check a segment without
    // coming back here.
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { chooseSensitivity(Sensitivity(Sensitivity::Case(id))); });

    timeWindow_ = new ThresholdSlider(
        QStringLiteral("Time window"), QStringLiteral("Photos taken within this many seconds of each other are compared."),
        5, 120, 5, [](const QString& n) { return n + QStringLiteral(" seconds"); }, timeWindow, this);
    timeWindow_->setObjectName(QStringLiteral("timeWindowSlider"));
    hashThreshold_ = new ThresholdSlider(
        QStringLiteral("Hash similarity threshold"),
        QStringLiteral("How visually close two photos must be to count as duplicates. Lower = stricter (only "
                       "near-identical); higher = looser."),
        5, 30, 1, [](const QString& n) { return n + QStringLiteral(" bits"); }, hashThreshold, this);
    hashThreshold_->setObjectName(QStringLiteral("hashThresholdSlider"));
    closeCall_ = new ThresholdSlider(
        QStringLiteral("Close-call threshold"),
        QStringLiteral("When the top two photos score within this margin, the app uses extra on-device analysis to "
                       "pick the keeper."),
        5, 40, 1, [](const QString& n) { return n + QStringLiteral("%"); }, closeCallThreshold, this);
    closeCall_->setObjectName(QStringLiteral("closeCallSlider"));
    // Connected once all three sliders exist, because sliderChanged reads every one of them.
    for (ThresholdSlider* slider : {timeWindow_, hashThreshold_, closeCall_}) {
        layout->addWidget(slider);
        connect(slider, &ThresholdSlider::valueChanged, this, &GroupingSection::sliderChanged);
    }
    // The stored preset is passed to itself, so this checks the segment and fills the caption
    // without emitting sensitivityChanged.
    showSensitivity(sensitivity_);
}

void GroupingSection::chooseSensitivity(Sensitivity sensitivity) {
    // Compared before showSensitivity overwrites sensitivity_; choosing the preset already shown
    // leaves the sliders alone.
    const bool changed = sensitivity != sensitivity_;
    showSensitivity(sensitivity);
    if (changed)
        applyPreset(sensitivity);
}

void GroupingSection::applyPreset(Sensitivity preset) {
    const auto values = preset.thresholds();
    if (!values)
        return;
    // The sliders' own handlers would infer a passing Custom after each of the three moves;
    // infer once, from the final values, instead.
    applyingPreset_ = true;
    closeCall_->setValue(values->closeCallThreshold);
    hashThreshold_->setValue(double(values->hashThreshold));
    timeWindow_->setValue(values->timeWindow);
    applyingPreset_ = false;
    // Needed because the flag held back the moves above; it also brings the segment and caption in
    // line when applyPreset is called directly.
    sliderChanged();
}

Sensitivity GroupingSection::matchingSensitivity() const {
    return Sensitivity::matching(timeWindow(), truncated(hashThreshold()), closeCallThreshold());
}

double GroupingSection::timeWindow() const { return timeWindow_->value(); }
double GroupingSection::hashThreshold() const { return hashThreshold_->value(); }
double GroupingSection::closeCallThreshold() const { return closeCall_->value(); }

QString GroupingSection::summaryTextForTests() const { return summary_->text(); }

void GroupingSection::sliderChanged() {
    if (!applyingPreset_)
        showSensitivity(matchingSensitivity());
}

// Emits last, so a slot that reads sensitivity() gets the new preset. When chooseSensitivity is
// the caller, the sliders have not moved yet and a slot reading timeWindow() still gets the
// earlier number.
void GroupingSection::showSensitivity(Sensitivity sensitivity) {
    const bool changed = sensitivity != sensitivity_;
    sensitivity_ = sensitivity;
    // The map holds a button for each value in allCases; a value outside it would give a null
    // pointer here. The exclusive group unchecks the previous segment.
    segmentButtons_.value(sensitivity.value())->setChecked(true);
    summary_->setText(sensitivity.summary());
    if (changed)
        Q_EMIT sensitivityChanged(sensitivity);
}

}  // namespace lanternfold
