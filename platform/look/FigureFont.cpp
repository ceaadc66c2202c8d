#include "platform/look/FigureFont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

namespace lanternfold {

namespace {

// Sans fonts with tabular digits, in order of preference (DejaVu Sans ships with the
// application's packages); the monospace family is the last resort.
const QStringList& figureFamilies() {
    static const QStringList families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"),
                                         QStringLiteral("Liberation Sans"), QStringLiteral("monospace")};
    return families;
}

}  // namespace

bool hasTabularDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (qAbs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01)
            return false;
    return true;
}

QFont withTabularDigits(QFont font) {
    // Keyed by the family the font resolves to; GUI thread only, like every font.
    static QHash<QString, QString> replacement;
    const QString family = QFontInfo(font).family();
    auto found = replacement.constFind(family);
    if (found == replacement.constEnd()) {
        QString chosen = family;
        if (!hasTabularDigits(font)) {
            for (const QString& candidate : figureFamilies()) {
                QFont trial = font;
                trial.setFamilies({candidate});
                if (hasTabularDigits(trial)) {
                    chosen = candidate;
                    break;
                }
            }
        }
        found = replacement.insert(family, chosen);
    }
    if (*found != family)
        font.setFamilies({*found});
    return font;
}

}  // namespace lanternfold
