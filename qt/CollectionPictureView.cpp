#include "CollectionPictureView.h"

#include <QEvent>
#include <QMetaObject>
#include <QPainter>
#include <utility>

CCollectionPictureView::CCollectionPictureView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("collectionPicture"));
    setAccessibleName(QStringLiteral("Picture of the collection"));
    // As wide as the window, as high as its font asks.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CCollectionPictureView::SetPictureSource(std::function<CollectionPicture()> source) {
    due_ = std::move(source);
    update();
}

void CCollectionPictureView::Resolve() const {
    if (due_) {
        picture_ = due_();
        due_ = nullptr;
        worked_ = true;
    }
}

const CollectionPicture& CCollectionPictureView::Picture() const {
    Resolve();
    return picture_;
}

PictureFont CCollectionPictureView::Font() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.averageCharWidth(), metrics.height(), [metrics](std::string_view text) {
                return metrics.horizontalAdvance(
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            }};
}

PictureDrawing CCollectionPictureView::Drawing() const {
    return LayOutPicture(Picture(), Font(), width());
}

QColor CCollectionPictureView::Colour(PictureInk ink) const {
    if (ink == PictureInk::Text)
        return palette().color(QPalette::WindowText);
    if (ink == PictureInk::Axis)
        return palette().color(QPalette::Mid);
    return QColor::fromRgb(PictureColour(ink));
}

QSize CCollectionPictureView::sizeHint() const {
    return minimumSizeHint();
}

QSize CCollectionPictureView::minimumSizeHint() const {
    const PictureFont font = Font();
    return {PictureMinWidth(font), PictureHeight(font)};
}

void CCollectionPictureView::paintEvent(QPaintEvent*) {
    if (queued_) {
        // Painted again before the call below came (a grab, a second paint): worked out now.
        Resolve();
    } else if (due_) {
        // Posted now, so it runs once this paint of the window is on the screen.
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                queued_ = false;
                if (due_) {
                    Resolve();
                    update();
                }
            },
            Qt::QueuedConnection);
    }
    // Until then the picture shown before, or only the background when there was none.
    if (!worked_)
        return;
    const PictureDrawing drawing = LayOutPicture(picture_, Font(), width());
    QPainter painter(this);
    for (const PictureShape& shape : drawing.shapes)
        painter.fillRect(
            QRect(shape.box.left, shape.box.top, shape.box.Width(), shape.box.Height()),
            Colour(shape.ink));
    painter.setPen(Colour(PictureInk::Text));
    for (const PictureText& text : drawing.texts) {
        const Qt::Alignment align = text.align == PictureAlign::Left     ? Qt::AlignLeft
                                    : text.align == PictureAlign::Centre ? Qt::AlignHCenter
                                                                         : Qt::AlignRight;
        painter.drawText(
            QRect(text.box.left, text.box.top, text.box.Width(), text.box.Height()),
            static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip),
            QString::fromStdString(text.text));
    }
}

void CCollectionPictureView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry(); // the layout asks for the height of the new font
}
