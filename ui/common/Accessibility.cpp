// Qt 6.4's Qt Quick bridge tells a screen reader too little about a control, and QML cannot add it: it reports every
// control as usable, forgets the role that QML gives a control, withholds the name of a password field but gives
// its text in clear, offers to focus every label, leaves the screen behind a sheet in view, its Press action does
// nothing for a button, and asked for a word or a sentence of a text it can spin for ever. Our items get an
// accessible interface of their own for that.

#include "ui/common/Accessibility.h"

#include "ui/common/Announcer.h"
#include "ui/common/TextBoundaries.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquicktextinput_p.h>
#include <QtQuickTemplates2/private/qquickabstractbutton_p.h>
#include <QtQuickTemplates2/private/qquickabstractbutton_p_p.h>
#include <QtQuickTemplates2/private/qquickoverlay_p.h>
#include <QtQuickTemplates2/private/qquickpopup_p.h>
#include <QtQuickTemplates2/private/qquickpopupitem_p_p.h>

#include <QQuickWindow>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

void HitBox::setArea(const QRectF &area)
{
    if (area != m_area) {
        m_area = area;
        Q_EMIT areaChanged();
    }
}

bool HitBox::contains(const QPointF &point) const
{
    return point.x() >= m_area.left() && point.x() < m_area.right() && point.y() >= m_area.top()
        && point.y() < m_area.bottom();
}

namespace {

/// Gives nextCheckState(), which a click runs before it is reported, to the Press action.
struct CheckableButton : QQuickAbstractButton {
    using QQuickAbstractButton::nextCheckState;
};

class ItemInterface : public QAccessibleQuickItem
{
public:
    explicit ItemInterface(QQuickItem *item)
        : QAccessibleQuickItem(item)
    {
        m_enabledChange = QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            if (QAccessible::isActive()) {
                QAccessible::State changed;
                changed.disabled = true;
                QAccessibleStateChangeEvent event(item, changed);
                QAccessible::updateAccessibility(&event);
            }
        });
    }
    // The item outlives its interface whenever a screen reader is to meet it anew: the change is told once, by the
    // interface that stands for it now.
    ~ItemInterface() override { QObject::disconnect(m_enabledChange); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (isPasswordField()) {
            state.passwordEdit = true;
        }
        switch (role()) {
        case QAccessible::StaticText:
            // Only what Tab reaches can take the focus; a label offered as focusable is a stop that leads nowhere.
            state.focusable = item()->activeFocusOnTab();
            break;
        case QAccessible::EditableText:
            if (item()->property("readOnly").toBool()) {
                state.readOnly = true;
                state.editable = false;
            }
            break;
        case QAccessible::RadioButton:
            state.checkable = true;
            break;
        case QAccessible::PageTab:
            state.selectable = true;
            break;
        default:
            break;
        }
        if (const QQuickPopup *popup = this->popup(); popup && popup->isModal()) {
            state.modal = true;
        }
        // Nothing but the sheet can be used while it shows, so nothing else is said to be there.
        if (isBehindModalPopup()) {
            state.invisible = true;
        }
        return state;
    }

    QAccessible::Role role() const override
    {
        // A button's role is Qt's own choice once a screen reader listens, whatever QML said; ours say it again here.
        if (const QVariant declared = item()->property("accessibleRole"); declared.isValid()) {
            return static_cast<QAccessible::Role>(declared.toInt());
        }
        const QAccessible::Role role = QAccessibleQuickItem::role();
        if (role != QAccessible::Client && role != QAccessible::Pane && role != QAccessible::NoRole) {
            return role;
        }
        // What QML said is lost once a screen reader listens, so the role follows from what the control has.
        if (isScrollView()) {
            return QAccessible::Pane;
        }
        if (isValueControl()) {
            return QAccessible::Slider;
        }
        return role;
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name) {
            if (const QQuickPopup *popup = this->popup()) {
                return popup->property("title").toString();
            }
            // Qt keeps the name of a password field to itself; ours carry it in `name` too.
            if (isPasswordField()) {
                return item()->property("name").toString();
            }
            // A scroll bar takes the name of what it scrolls.
            if (role() == QAccessible::ScrollBar && QAccessibleQuickItem::text(type).isEmpty()) {
                for (QAccessibleInterface *ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
                    if (const QString name = ancestor->text(QAccessible::Name); !name.isEmpty()) {
                        return name;
                    }
                }
            }
        }
        // Every call of the text interface reads this: a secret is told as the screen shows it.
        if (type == QAccessible::Value && isPasswordField()) {
            return mask();
        }
        // The value's text: what the description says, since AT-SPI has no place for it.
        if (type == QAccessible::Value && isValueControl()) {
            return QAccessibleQuickItem::text(QAccessible::Description);
        }
        return QAccessibleQuickItem::text(type);
    }

    /// Where it takes the pointer, which for a small symbol is more than what is drawn.
    QRect rect() const override
    {
        const QRect drawn = QAccessibleQuickItem::rect();
        const auto *box = qobject_cast<const HitBox *>(item()->containmentMask());
        if (!box || drawn.isEmpty() || box->area().isEmpty()) {
            return drawn;
        }
        const QRectF area = item()->mapRectToScene(box->area());
        return {item()->window()->mapToGlobal(area.topLeft().toPoint()), area.size().toSize()};
    }

    /// Qt names an action twice when QML handles it too, and a screen reader would then run it twice.
    QStringList actionNames() const override
    {
        // Which also makes a screen reader's Press of a button that cannot be used answer failure.
        if (!item()->isEnabled()) {
            return {};
        }
        QStringList names = QAccessibleQuickItem::actionNames();
        // Qt gives a tab nothing to select it with.
        if (role() == QAccessible::PageTab) {
            names.prepend(pressAction());
        }
        names.removeDuplicates();
        return names;
    }

    void doAction(const QString &action) override
    {
        auto *button = qobject_cast<QQuickAbstractButton *>(item());
        if (button && (action == pressAction() || action == toggleAction())) {
            // As a click does; a button that cannot be used does nothing.
            if (button->isEnabled()) {
                (button->*&CheckableButton::nextCheckState)();
                QQuickAbstractButtonPrivate::get(button)->trigger();
            }
            return;
        }
        // Qt would move a scroll bar by its step, which is none.
        if (role() == QAccessible::ScrollBar && (action == increaseAction() || action == decreaseAction())) {
            QMetaObject::invokeMethod(item(), action == increaseAction() ? "increase" : "decrease");
            return;
        }
        QAccessibleQuickItem::doAction(action);
    }

    QVariant currentValue() const override
    {
        if (role() == QAccessible::ScrollBar) {
            const double room = 1 - item()->property("size").toDouble();
            return room > 0 ? qRound(100 * item()->property("position").toDouble() / room) : 0;
        }
        return QAccessibleQuickItem::currentValue();
    }

    void setCurrentValue(const QVariant &value) override
    {
        switch (role()) {
        case QAccessible::ProgressBar:
            return;
        case QAccessible::ScrollBar: {
            const double room = 1 - item()->property("size").toDouble();
            item()->setProperty("position", std::clamp(value.toDouble(), 0.0, 100.0) / 100 * std::max(room, 0.0));
            return;
        }
        default:
            break;
        }
        // One that picks its value in steps of its own goes there as its keys take it, which may be to ask first.
        const QMetaProperty property = item()->metaObject()->property(item()->metaObject()->indexOfProperty("value"));
        if (isValueControl() && !property.isWritable()) {
            const int by = qRound(value.toDouble() - currentValue().toDouble());
            if (by != 0) {
                QMetaObject::invokeMethod(item(), "step", Q_ARG(int, by));
            }
            return;
        }
        QAccessibleQuickItem::setCurrentValue(value);
    }

    QVariant minimumValue() const override
    {
        return role() == QAccessible::ScrollBar ? QVariant(0) : valueControlProperty("from");
    }
    QVariant maximumValue() const override
    {
        return role() == QAccessible::ScrollBar ? QVariant(100) : valueControlProperty("to");
    }
    QVariant minimumStepSize() const override
    {
        const QVariant step = valueControlProperty("stepSize");
        return step.isValid() ? step : QVariant(1);
    }

    // Qt's boundaries loop for ever on some texts, and at the end of any: a screen reader asks for them at each key.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return answer(type, start, end, [offset](const TextBoundaries &pieces) { return pieces.at(offset); });
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return answer(type, start, end, [offset](const TextBoundaries &pieces) { return pieces.before(offset); });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return answer(type, start, end, [offset](const TextBoundaries &pieces) { return pieces.after(offset); });
    }

    /// Our texts are plain: one run of the same attributes throughout. Qt's empty run at every offset makes a screen
    /// reader drop the line it splits by them, so that a field would be heard without its value.
    QString attributes(int /*offset*/, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

protected:
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt gives a progress bar no value.
        if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar) {
            return static_cast<QAccessibleValueInterface *>(this);
        }
        return QAccessibleQuickItem::interface_cast(type);
    }

private:
    [[nodiscard]] bool isPasswordField() const
    {
        const QVariant echoMode = item()->property("echoMode");
        return echoMode.isValid() && echoMode.toInt() != 0;
    }

    /// What the screen shows of a secret: a mask character for each of its characters.
    [[nodiscard]] QString mask() const
    {
        if (item()->property("echoMode").toInt() == QQuickTextInput::NoEcho) {
            return {};
        }
        const QString character = item()->property("passwordCharacter").toString();
        return QString(item()->property("length").toInt(), character.isEmpty() ? QChar(u'•') : character.front());
    }

    /// The text as the Text interface tells it, which for a secret is the mask, cut into pieces of this kind.
    template<typename Piece>
    QString answer(QAccessible::TextBoundaryType type, int *start, int *end, Piece piece) const
    {
        const TextBoundaries pieces(QAccessibleQuickItem::text(0, characterCount()), type,
                                    type == QAccessible::LineBoundary ? wrappedLineStarts() : QList<int>());
        const TextBoundaries::Span span = piece(pieces);
        *start = span.start;
        *end = span.end;
        return pieces.textOf(span);
    }

    /// Where the lines of a text that is laid out in wrapped lines begin.
    [[nodiscard]] QList<int> wrappedLineStarts() const
    {
        QList<int> starts;
        const QTextDocument *document = textDocument();
        for (QTextBlock block = document ? document->begin() : QTextBlock(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            for (int line = 0; layout && line < layout->lineCount(); ++line) {
                starts.append(block.position() + layout->lineAt(line).textStart());
            }
        }
        return starts;
    }

    /// Whether a modal popup shows over it.
    [[nodiscard]] bool isBehindModalPopup() const
    {
        const QQuickWindow *window = item()->window();
        if (!window) {
            return false;
        }
        // The overlay, where popups live, is made with the first of them: asking for it here would make it.
        for (const QQuickItem *layer : window->contentItem()->childItems()) {
            if (!qobject_cast<const QQuickOverlay *>(layer)) {
                continue;
            }
            for (QQuickItem *popupItem : layer->childItems()) {
                const QQuickPopup *popup = popupOf(popupItem);
                if (popup && popup->isVisible() && popup->isModal() && popupItem != item()
                    && !popupItem->isAncestorOf(item())) {
                    return true;
                }
            }
        }
        return false;
    }

    [[nodiscard]] bool isScrollView() const
    {
        const auto *flickable = item()->property("flickable").value<QQuickItem *>();
        return flickable && flickable->inherits("QQuickFlickable");
    }

    /// A value between `from` and `to`, as a slider of Qt's own has.
    [[nodiscard]] bool isValueControl() const
    {
        return item()->property("value").isValid() && item()->property("from").isValid()
            && item()->property("to").isValid();
    }

    [[nodiscard]] QVariant valueControlProperty(const char *name) const
    {
        return isValueControl() ? item()->property(name) : QVariant();
    }

    [[nodiscard]] const QQuickPopup *popup() const { return popupOf(item()); }

    [[nodiscard]] static const QQuickPopup *popupOf(QQuickItem *item)
    {
        if (!item->inherits("QQuickPopupItem")) {
            return nullptr;
        }
        return static_cast<QQuickPopupItemPrivate *>(QQuickItemPrivate::get(item))->popup;
    }

    QMetaObject::Connection m_enabledChange;
};

/// Asked for every class of an object from the most derived on, so it answers before Qt Quick's, which does only for
/// QQuickItem itself.
QAccessibleInterface *itemInterface(const QString & /*className*/, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // Like Qt Quick's: an item that is ignored has no interface.
    if (!item || !QQuickItemPrivate::get(item)->isAccessible) {
        return nullptr;
    }
    return new ItemInterface(item);
}

void installItemInterfaces()
{
    QAccessible::installFactory(itemInterface);
    Announcer::install();
}

} // namespace

// Before any window is shown, wherever the controls are used.
Q_CONSTRUCTOR_FUNCTION(installItemInterfaces)
