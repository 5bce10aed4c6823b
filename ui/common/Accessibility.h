#pragma once

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

/// What of a control takes the pointer, as its `containmentMask`; it may reach beyond the control, and a screen reader
/// is told this box as the control's place.
class HitBox : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// In the control's coordinates.
    Q_PROPERTY(QRectF area READ area WRITE setArea NOTIFY areaChanged FINAL)

public:
    using QObject::QObject;

    [[nodiscard]] QRectF area() const { return m_area; }
    void setArea(const QRectF &area);

    Q_INVOKABLE [[nodiscard]] bool contains(const QPointF &point) const;

Q_SIGNALS:
    void areaChanged();

private:
    QRectF m_area;
};
