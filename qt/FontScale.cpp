#include "FontScale.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

// The average character width as Windows measures its dialog base unit: over the 52 letters.
double AverageCharWidth(const QFont& font) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(kLetters) / kLetters.size();
}

} // namespace

int FontScale::Width(int referencePixels) const {
    return static_cast<int>(std::lround(referencePixels * x));
}

int FontScale::Height(int referencePixels) const {
    return static_cast<int>(std::lround(referencePixels * y));
}

FontScale ScaleFromReference(const QFont& font) {
    QFont reference = font;
    reference.setPointSizeF(kReferencePoints);
    const double referenceWidth = AverageCharWidth(reference);
    const double referenceHeight = QFontMetricsF(reference).height();
    if (referenceWidth <= 0 || referenceHeight <= 0)
        return {};
    // Never below the reference: the window was drawn for it, and smaller would cut nothing
    // but make it harder to read.
    return {std::max(1.0, AverageCharWidth(font) / referenceWidth),
            std::max(1.0, QFontMetricsF(font).height() / referenceHeight)};
}
