#pragma once
// The picture of the collection above the clients list, drawn here with QPainter from the
// application layer's layout, in the widget's font: the month bars of the last two years with
// the peers' 150-day line, and the records by their credits.

#include "CollectionPicture.h"

#include <QWidget>

class CCollectionPictureView : public QWidget {
    Q_OBJECT
  public:
    explicit CCollectionPictureView(QWidget* parent);

    void SetPicture(const CollectionPicture& picture);
    const CollectionPicture& Picture() const { return picture_; }
    // The layout at the widget's width, in its font.
    PictureDrawing Drawing() const;
    // What the widget takes from its palette for the boxes of `ink`.
    QColor Colour(PictureInk ink) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    PictureFont Font() const;

    CollectionPicture picture_;
};
