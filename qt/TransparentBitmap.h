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

    bool Load(const QString& resource);
    void Attach(QImage picture) { bitmap_ = std::move(picture); }
    bool IsNull() const { return bitmap_.isNull(); }
    int Width() const { return bitmap_.width(); }
    int Height() const { return bitmap_.height(); }

    // Draws the whole picture with its top-left corner at (x, y); wherever the picture has
    // `transparent`, the painter's device keeps its own pixels.
    virtual void DrawTransparent(QPainter& painter, int x, int y, QRgb transparent) const;

  private:
    QImage bitmap_;
};
