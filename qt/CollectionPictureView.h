#pragma once
// The picture of the collection above the clients list, drawn here with QPainter from the
// application layer's layout, in the widget's font: the month bars of the last two years with
// the peers' 150-day line, and the records by their credits.

#include "CollectionPicture.h"

#include <QWidget>
#include <functional>

class CCollectionPictureView : public QWidget {
    Q_OBJECT
  public:
    explicit CCollectionPictureView(QWidget* parent);

    // The picture `source` works out, shown from the next paint of the window on: the rows
    // beside it are painted first, and the picture follows at once after, since on a large
    // collection working it out takes a walk over every record.
    void SetPictureSource(std::function<CollectionPicture()> source);
    // The picture as shown or about to be; worked out now if it is still due.
    const CollectionPicture& Picture() const;
    // Whether a new picture is still to be worked out (and shown).
    bool PictureDue() const { return static_cast<bool>(due_); }
    // The layout of Picture() at the widget's width, in its font.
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
    // Works the picture out if it is due.
    void Resolve() const;

    mutable CollectionPicture picture_;
    mutable std::function<CollectionPicture()> due_; // set while the picture is to be worked out
    mutable bool worked_ = false; // a picture has been worked out, to show while the next is due
    bool queued_ = false;         // a call to work it out is on its way
};
