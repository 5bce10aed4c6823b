#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

/// Keeps a keyboard user's place when the control that has the focus goes away, which would otherwise leave nothing
/// focused and send the next Tab back to the start of the window. When `watched` is hidden while the focus is in it,
/// or, for the Repeater of a list, when the row that holds the focus is removed, the focus goes to the row that takes
/// its place, else to the row before it, else to `successor`, else to the next control after it.
/// It arrives as it came to the control that went, so that a focus the keyboard brought stays visible; in a window that
/// is not the active one, it is where Tab goes on from once the user is back.
class FocusKeeper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// An item that may be hidden, or a Repeater whose rows may be removed.
    Q_PROPERTY(QQuickItem *watched READ watched WRITE setWatched NOTIFY watchedChanged FINAL)
    /// A control, or an item whose first control takes the focus.
    Q_PROPERTY(QQuickItem *successor READ successor WRITE setSuccessor NOTIFY successorChanged FINAL)

public:
    using QObject::QObject;

    [[nodiscard]] QQuickItem *watched() const { return m_watched; }
    void setWatched(QQuickItem *watched);
    [[nodiscard]] QQuickItem *successor() const { return m_successor; }
    void setSuccessor(QQuickItem *successor);

Q_SIGNALS:
    void watchedChanged();
    void successorChanged();

private:
    void onVisibleChanged();
    void onRowRemoved(int index, QQuickItem *row);
    /// Once the window has laid out what the change brought; `row` is the index of a removed row, else -1.
    void handOverLater(QQuickItem *lost, int row);
    [[nodiscard]] bool isLost(const QQuickItem *focused) const;
    [[nodiscard]] QQuickItem *nextHolder(int row) const;

    QPointer<QQuickItem> m_watched;
    QPointer<QQuickItem> m_successor;
    QMetaObject::Connection m_watching;
    QMetaObject::Connection m_handover;
};
