#include "ui/common/ImageItem.h"

#include <QQuickWindow>
#include <QSGImageNode>

ImageItem::ImageItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

qreal ImageItem::pixelRatio() const
{
    return window()->effectiveDevicePixelRatio();
}

QSGNode *ImageItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData * /*data*/)
{
    const Picture picture = size().isEmpty() ? Picture() : draw();
    if (picture.image.isNull() || picture.area.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    auto *node = oldNode ? static_cast<QSGImageNode *>(oldNode) : window()->createImageNode();
    node->setTexture(window()->createTextureFromImage(picture.image, QQuickWindow::TextureHasAlphaChannel));
    node->setOwnsTexture(true);
    node->setSourceRect(picture.image.rect());
    node->setRect(picture.area);
    // A picture drawn pixel for pixel needs no filtering, which the software scene graph would pay for at every
    // repaint.
    const QSizeF pixels = mapRectToScene(picture.area).size() * pixelRatio();
    const bool isPixelForPixel =
        std::abs(pixels.width() - picture.image.width()) < 1 && std::abs(pixels.height() - picture.image.height()) < 1;
    node->setFiltering(smooth() && picture.isSmoothed && !isPixelForPixel ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

void ImageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

void ImageItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged) {
        update();
    }
}
