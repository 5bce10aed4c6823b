#pragma once

#include <QImage>
#include <QQuickItem>

/// An item that shows a picture it draws itself, with any scene graph backend. The picture may reach beyond the item.
class ImageItem : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit ImageItem(QQuickItem *parent = nullptr);

protected:
    struct Picture {
        QImage image;
        /// Where the image goes, in the item's coordinates.
        QRectF area;
        /// Whether it is filtered when it is shown larger or smaller than pixel for pixel.
        bool isSmoothed = true;
    };

    /// Called after update(), and when the size or the screen's scale has changed.
    [[nodiscard]] virtual Picture draw() = 0;
    [[nodiscard]] qreal pixelRatio() const;

private:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
};
