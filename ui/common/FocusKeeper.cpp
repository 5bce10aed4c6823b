#include "ui/common/FocusKeeper.h"

#include <QtQuick/private/qquickrepeater_p.h>

#include <QQuickWindow>

namespace {

/// `item` itself when it takes the focus, else the first control inside it.
QQuickItem *firstControl(QQuickItem *item)
{
    if (!item || !item->isVisible()) {
        return nullptr;
    }
    if (item->activeFocusOnTab() && item->isEnabled()) {
        return item;
    }
    QQuickItem *next = item->nextItemInFocusChain(true);
    return next && item->isAncestorOf(next) ? next : nullptr;
}

/// The first control after `item` in the order of the items, which Tab follows.
QQuickItem *controlAfter(QQuickItem *item)
{
    for (QQuickItem *at = item; at && at->parentItem(); at = at->parentItem()) {
        const QList<QQuickItem *> siblings = at->parentItem()->childItems();
        for (qsizetype index = siblings.indexOf(at) + 1; index < siblings.size(); ++index) {
            if (QQuickItem *control = firstControl(siblings[index])) {
                return control;
            }
        }
    }
    return nullptr;
}

/// What has the focus in the window; while another window is the active one, what gets it back when this one is.
QQuickItem *focusOf(const QQuickWindow *window)
{
    if (QQuickItem *active = window->activeFocusItem()) {
        return active;
    }
    QQuickItem *focused = window->contentItem();
    while (QQuickItem *inner = focused->scopedFocusItem()) {
        focused = inner;
    }
    return focused;
}

/// What has the focus, if that is in `item`.
QQuickItem *focusIn(const QQuickItem *item)
{
    QQuickItem *focused = item && item->window() ? focusOf(item->window()) : nullptr;
    return focused && (focused == item || item->isAncestorOf(focused)) ? focused : nullptr;
}

} // namespace

void FocusKeeper::setWatched(QQuickItem *watched)
{
    if (watched == m_watched) {
        return;
    }
    disconnect(m_watching);
    m_watched = watched;
    if (auto *repeater = qobject_cast<QQuickRepeater *>(watched)) {
        m_watching = connect(repeater, &QQuickRepeater::itemRemoved, this, &FocusKeeper::onRowRemoved);
    } else if (watched) {
        m_watching = connect(watched, &QQuickItem::visibleChanged, this, &FocusKeeper::onVisibleChanged);
    }
    Q_EMIT watchedChanged();
}

void FocusKeeper::setSuccessor(QQuickItem *successor)
{
    if (successor != m_successor) {
        m_successor = successor;
        Q_EMIT successorChanged();
    }
}

void FocusKeeper::onVisibleChanged()
{
    // A hidden item keeps the focus, and Tab would go on from where it was.
    if (!m_watched->isVisible()) {
        if (QQuickItem *lost = focusIn(m_watched)) {
            handOverLater(lost, -1);
        }
    }
}

void FocusKeeper::onRowRemoved(int index, QQuickItem *row)
{
    // Told while the row still holds the focus, which it gives up to the window when it leaves.
    if (QQuickItem *lost = focusIn(row)) {
        handOverLater(lost, index);
    }
}

void FocusKeeper::handOverLater(QQuickItem *lost, int row)
{
    const QVariant reason = lost->property("focusReason");
    const auto focusReason = reason.isValid() ? reason.value<Qt::FocusReason>() : Qt::OtherFocusReason;
    QQuickWindow *window = m_watched->window();
    // What takes its place, a new row or the other form of a panel, has its place on the screen only once the
    // window has laid it out, and a scroll view can show it only then.
    disconnect(m_handover);
    m_handover = connect(window, &QQuickWindow::afterAnimating, this, [this, window, row, focusReason] {
        disconnect(m_handover);
        // Unless the user or the screen has put it somewhere meanwhile.
        if (!m_watched || m_watched->window() != window || !isLost(focusOf(window))) {
            return;
        }
        // Given to the window that is not the active one, it is there when the user comes back.
        if (QQuickItem *holder = nextHolder(row)) {
            holder->forceActiveFocus(focusReason);
        }
    });
    window->update();
}

/// Whether the focus is nowhere a user could have put it: on nothing, on what is hidden, or on what holds the list.
bool FocusKeeper::isLost(const QQuickItem *focused) const
{
    return !focused || !focused->isVisible() || focused->isAncestorOf(m_watched);
}

QQuickItem *FocusKeeper::nextHolder(int row) const
{
    if (auto *repeater = qobject_cast<QQuickRepeater *>(m_watched.get()); repeater && row >= 0) {
        // The row in its place, else the last one before it, however many went.
        for (const int index : {row, std::min(row, repeater->count()) - 1}) {
            if (QQuickItem *control = firstControl(repeater->itemAt(index))) {
                return control;
            }
        }
    }
    if (QQuickItem *control = firstControl(m_successor)) {
        return control;
    }
    // Which for a hidden item Qt does not find.
    return controlAfter(m_watched);
}
