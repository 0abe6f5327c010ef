#pragma once
// Sizes that the program gives in pixels at the reference font, the font's own family at 9
// points, scaled to the font in use the way dialog units are on Windows: by the average width of
// a character and by the height of a line.

#include <QFont>

struct FontScale {
    double x = 1.0;
    double y = 1.0;

    int Width(int referencePixels) const;
    int Height(int referencePixels) const;
};

inline constexpr double kReferencePoints = 9.0;

FontScale ScaleFromReference(const QFont& font);
