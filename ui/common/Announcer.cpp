// Orca speaks a control when the focus comes to it, and not when the focus comes again to the object it is on. When
// the control that has the focus comes to stand for something else where it is (the button that turned the wizard's
// page, the kill switch that became Connect, the slider at another level, the Unpair button of the row that moved
// up), Qt 6.4 tells of a new name or description without the text, which Orca drops, and of a new value that Orca
// speaks as a bare number. So such a change of the focused control is told instead as the focus coming to it, under
// an accessible object of its own: a screen reader then says all of it, as it does for a control that the Tab key
// has brought it to.
//
// A screen reader also remembers what an object can tell from when it first met it: a progress bar that it met while
// hidden, and so without a place on the screen, it takes for one without a size, whose progress it never speaks. So a
// progress bar that appears is a new object once it has its place, when its progress is told.

#include "ui/common/Announcer.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

bool hasFocus(const QQuickItem *item)
{
    return item->window() && item->window()->activeFocusItem() == item;
}

/// Drops the object that a screen reader knows it by, so that it meets it anew.
void renew(QQuickItem *item)
{
    if (QAccessibleInterface *told = QAccessible::queryAccessibleInterface(item)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(told));
    }
}

/// Progress bars that have appeared, and that a screen reader still knows from before.
QList<QPointer<QQuickItem>> &shownBars()
{
    static QList<QPointer<QQuickItem>> bars;
    return bars;
}

/// Once what changed together has changed, as a page that turns changes a name and a description.
void announceLater(QQuickItem *item)
{
    static QList<QPointer<QQuickItem>> pending;
    if (pending.contains(item)) {
        return;
    }
    pending.append(item);
    if (pending.size() > 1) {
        return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [] {
            for (const QPointer<QQuickItem> &item : std::exchange(pending, {})) {
                if (!item || !hasFocus(item) || !QAccessible::isActive()) {
                    continue;
                }
                renew(item);
                QAccessibleEvent focus(item.get(), QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        },
        Qt::QueuedConnection);
}

/// Whoever had the events before us, whom we pass them on to.
QAccessible::UpdateHandler &passedOnTo()
{
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

void tell(QAccessibleEvent *event)
{
    auto *item = qobject_cast<QQuickItem *>(event->object());
    const QAccessibleInterface *told = item ? event->accessibleInterface() : nullptr;
    switch (told ? event->type() : QAccessible::InvalidEvent) {
    case QAccessible::DescriptionChanged:
        // A note that went tells nothing new.
        if (told->text(QAccessible::Description).isEmpty()) {
            break;
        }
        [[fallthrough]];
    case QAccessible::NameChanged:
    case QAccessible::ValueChanged:
        if (hasFocus(item)) {
            announceLater(item);
            return;
        }
        // Its first progress, once it has its place, comes from the new object that the screen reader meets then.
        shownBars().removeAll(nullptr);
        if (shownBars().contains(item) && !told->rect().isEmpty()) {
            shownBars().removeAll(item);
            renew(item);
        }
        break;
    case QAccessible::ObjectShow:
        if (told->role() == QAccessible::ProgressBar && !shownBars().contains(item)) {
            shownBars().append(item);
        }
        // What is in no window shows nowhere. Qt tells of such items as shown while a screen is being made, and
        // again when a screen that goes (the agreement that gives way to the wizard) is taken apart: a screen
        // reader would then speak a notification among them, with nothing left to say of it.
        if (!item->window()) {
            return;
        }
        break;
    default:
        break;
    }
    if (QAccessible::UpdateHandler next = passedOnTo()) {
        next(event);
    } else if (QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        platform->notifyAccessibilityUpdate(event);
    }
}

} // namespace

void Announcer::install()
{
    // Installed twice, it would pass each event on to itself.
    if (const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(tell); before != tell) {
        passedOnTo() = before;
    }
}
