#pragma once

#include <QProxyStyle>

class QApplication;

namespace lanternfold {

// The application's one look: Fusion on every desktop, with the application palette, and the
// keyboard focus ring that FocusRing places drawn as a rounded accent outline; dialog buttons
// without icons; Return and Enter on a focused button press it (ButtonKeys).
class AppStyle : public QProxyStyle {
public:
    AppStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // The focus ring's outer line, a dark accent (its inner line is white).
    static QColor focusRingColour();

    // Gives the application this style, the application palette, the focus ring and the button keys.
    static void install(QApplication& application);
};

}  // namespace lanternfold
