#include "TransparentBitmap.h"

#include <QPainter>
#include <QString>

bool CTransparentBitmap::Load(const QString& resource) {
    bitmap_ = QImage(resource);
    return !bitmap_.isNull();
}

void CTransparentBitmap::DrawTransparent(QPainter& painter, int x, int y, QRgb transparent) const {
    if (bitmap_.isNull())
        return;
    // Every pixel of the transparent colour becomes fully transparent; the rest is drawn as is.
    QImage drawn = bitmap_.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparent & RGB_MASK;
    for (int row = 0; row < drawn.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(row));
        for (int column = 0; column < drawn.width(); ++column) {
            if ((line[column] & RGB_MASK) == key)
                line[column] = qRgba(0, 0, 0, 0);
        }
    }
    painter.drawImage(x, y, drawn);
}
