#include "TransparentBitmap.h"

#include <QPainter>
#include <QString>

bool CTransparentBitmap::Load(const QString& resource, double scale) {
    constexpr int kLargest = 3;
    int factor = 1;
    while (factor < kLargest && factor < scale)
        ++factor;
    for (; factor > 1; --factor) {
        QString larger = resource;
        larger.insert(larger.lastIndexOf(u'.'), QStringLiteral("@%1x").arg(factor));
        bitmap_ = QImage(larger);
        if (!bitmap_.isNull())
            break;
    }
    if (factor == 1)
        bitmap_ = QImage(resource);
    bitmap_.setDevicePixelRatio(factor);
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
    // Drawn in its own size: pixel for pixel where the device's scale is the picture's, else
    // smoothly, from the next larger picture, instead of in uneven steps.
    const bool smooth = painter.renderHints().testFlag(QPainter::SmoothPixmapTransform);
    const qreal deviceScale = painter.deviceTransform().m11();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, deviceScale != drawn.devicePixelRatio());
    painter.drawImage(QPointF(x, y), drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
