/*
 * Keeps a real-valued setting apart from the whole-step slider that displays it. Slider moves and
 * setValue both store the value, refresh the label and slider through showValue, then emit
 * valueChanged, so listeners already read the new value. The constructor also calls showValue but
 * emits nothing.
 */
#include "app/settings/ThresholdSlider.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/settings/SettingsFormStyle.h"

namespace lanternfold {

ThresholdSlider::ThresholdSlider(const QString& title, const QString& helpText, int minimum, int maximum, int step,
                                 ValueText valueText, double value, QWidget* parent)
    : QWidget(parent), step_(step), valueText_(std::move(valueText)), value_(value) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* row = new QHBoxLayout;
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    row->addWidget(titleLabel);
    row->addStretch(1);
    valueLabel_ = SettingsFormStyle::valueLabel(QString(), this);
    valueLabel_->setObjectName(QStringLiteral("valueText"));
    row->addWidget(valueLabel_);
    layout->addLayout(row);

    // The slider counts steps, so it can only stop on multiples of step.
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("slider"));
    // Integer division turns the limits into step counts, so step must not be zero: 10 to 120 by 5
    // becomes positions 2 to 24. This comes before the connect because a minimum above 0 moves the
    // new slider off 0, and the handler would overwrite the initial value.
    slider_->setRange(minimum / step, maximum / step);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setAccessibleName(title);
    layout->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const double chosen = double(position) * step_;
        if (chosen == value_)
            return;
        value_ = chosen;
        showValue();
        Q_EMIT valueChanged(value_);
    });

    layout->addWidget(SettingsFormStyle::captionLabel(helpText, this));
    showValue();
}

void ThresholdSlider::setValue(double value) {
    if (value == value_)
        return;
    value_ = value;
    showValue();
    Q_EMIT valueChanged(value_);
}

QString ThresholdSlider::valueText() const {
    // A value beyond a 64-bit integer (or not finite) has no whole-number form.
    if (!std::isfinite(value_) || std::fabs(value_) >= 9.2e18)
        return valueText_(QStringLiteral("—"));
    // The guard above keeps the truncated value within qint64, where the cast is defined.
    return valueText_(QString::number(static_cast<qint64>(std::trunc(value_))));
}

void ThresholdSlider::showValue() {
    valueLabel_->setText(valueText());
    // Show the nearest step; only moving the slider replaces an off-step value.
    if (!std::isfinite(value_))
        return;
    // With a step of 5, 30.5 gives 6.1 and so position 6. Clamping while still a double keeps huge
    // values within int range.
    const double position = qBound(double(slider_->minimum()), std::round(value_ / step_), double(slider_->maximum()));
    // Unblocked, this move would reach the constructor's handler, which would replace 30.5 with 30
    // and emit valueChanged again.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(int(position));
}

}  // namespace lanternfold
