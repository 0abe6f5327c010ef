#pragma once
// A picture that draws itself with one colour left out, so what lies beneath shows through.

#include <QImage>
#include <QRgb>

class QPainter;
class QString;

class CTransparentBitmap {
  public:
    CTransparentBitmap() = default;
    virtual ~CTransparentBitmap() = default;

    // The picture for a device of `scale` device pixels per pixel: of `resource` and its larger
    // sizes beside it ("name@2x.png", "name@3x.png"), the smallest that is not smaller than
    // needed. Width and Height stay in pixels of the picture's own size.
    bool Load(const QString& resource, double scale = 1.0);
    void Attach(QImage picture) { bitmap_ = std::move(picture); }
    bool IsNull() const { return bitmap_.isNull(); }
    int Width() const { return qRound(bitmap_.deviceIndependentSize().width()); }
    int Height() const { return qRound(bitmap_.deviceIndependentSize().height()); }
    // How many device pixels each of its pixels takes: 1, 2 or 3.
    double Factor() const { return bitmap_.devicePixelRatio(); }
    const QImage& Image() const { return bitmap_; }

    // Draws the whole picture with its top-left corner at (x, y); wherever the picture has
    // `transparent`, the painter's device keeps its own pixels.
    virtual void DrawTransparent(QPainter& painter, int x, int y, QRgb transparent) const;

  private:
    QImage bitmap_;
};
