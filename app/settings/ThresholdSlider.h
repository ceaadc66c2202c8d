#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QSlider;

namespace lanternfold {

// One threshold of the settings sheet: a title with the value text, a stepped slider and a
// help text. The value is a real number that need not lie on a step: a stored 30.5 is kept
// (and shown as "30 seconds") until the user moves the slider.
class ThresholdSlider : public QWidget {
    Q_OBJECT

public:
    // Makes the value text ("30 seconds") from the value's whole number, truncated toward zero.
    using ValueText = std::function<QString(const QString& number)>;

    ThresholdSlider(const QString& title, const QString& helpText, int minimum, int maximum, int step,
                    ValueText valueText, double value, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Sets the value (from a preset); valueChanged follows only when it differs.
    void setValue(double value);

    QSlider* slider() const { return slider_; }
    QString valueText() const;

Q_SIGNALS:
    void valueChanged(double value);

private:
    void showValue();

    int step_;
    ValueText valueText_;
    double value_;
    QSlider* slider_;
    QLabel* valueLabel_;
};

}  // namespace lanternfold
