// Qt 6.4's Qt Quick bridge tells a screen reader too little about a control, and QML cannot add it: it reports every
// control as usable, forgets the role that QML gives a control, withholds the name of a password field but gives
// its text in clear, offers to focus every label, leaves the screen behind a sheet in view, its Press action does
// nothing for a button, asked for a word or a sentence of a text it can spin for ever, and it counts a text in UTF-16
// units where a screen reader counts characters. Our items get an accessible interface of their own for that.

#include "ui/common/Accessibility.h"

#include "ui/common/Announcer.h"
#include "ui/common/TextBridge.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquicktextedit_p.h>
#include <QtQuick/private/qquicktextinput_p.h>
#include <QtQuick/private/qquicktextinput_p_p.h>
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

class ItemInterface : public QAccessibleQuickItem, public AccessibleTextSource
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

    // The Text interface, in characters as AT-SPI counts them where Qt counts UTF-16 units, over the text as it stands
    // (Qt's boundaries loop for ever on some texts, and at the end of any).
    AccessibleText accessibleText() const override
    {
        return AccessibleText(QAccessibleQuickItem::text(0, QAccessibleQuickItem::characterCount()),
                              wrappedLineStarts());
    }

    int characterCount() const override { return accessibleText().length(); }

    QString text(int startOffset, int endOffset) const override { return accessibleText().mid(startOffset, endOffset); }

    int cursorPosition() const override { return accessibleText().offsetOf(QAccessibleQuickItem::cursorPosition()); }

    void setCursorPosition(int position) override
    {
        QAccessibleQuickItem::setCursorPosition(int(accessibleText().positionOf(position)));
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        QAccessibleQuickItem::selection(selectionIndex, startOffset, endOffset);
        const AccessibleText text = accessibleText();
        *startOffset = text.offsetOf(*startOffset);
        *endOffset = text.offsetOf(*endOffset);
    }

    // Qt's text selects nothing when asked; ours have one selection at most.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0 && item()->metaObject()->indexOfMethod("select(int,int)") >= 0) {
            const AccessibleText text = accessibleText();
            QMetaObject::invokeMethod(item(), "select", Q_ARG(int, int(text.positionOf(startOffset))),
                                      Q_ARG(int, int(text.positionOf(endOffset))));
        }
    }
    void addSelection(int startOffset, int endOffset) override
    {
        if (selectionCount() == 0) {
            setSelection(0, startOffset, endOffset);
        }
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0 && item()->metaObject()->indexOfMethod("deselect()") >= 0) {
            QMetaObject::invokeMethod(item(), "deselect");
        }
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return answer(TextBoundaries::Which::At, offset, type, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return answer(TextBoundaries::Which::Before, offset, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return answer(TextBoundaries::Which::After, offset, type, start, end);
    }

    /// Our texts are plain: one run of the same attributes throughout. Qt's empty run at every offset makes a screen
    /// reader drop the line it splits by them, so that a field would be heard without its value.
    QString attributes(int /*offset*/, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

    /// On the screen, from where the caret stands before it to where it stands after it.
    QRect characterRect(int offset) const override
    {
        const AccessibleText text = accessibleText();
        if (offset < 0 || offset >= text.length()) {
            return {};
        }
        const std::optional<QRectF> before = caretRect(text.positionOf(offset));
        const std::optional<QRectF> after = caretRect(text.positionOf(offset + 1));
        if (!before || !item()->window()) {
            return {};
        }
        // The last character of a line reaches no further than its caret.
        const QRectF area = after && qFuzzyCompare(after->top(), before->top())
                              ? QRectF(before->topLeft(), QPointF(after->left(), before->bottom())).normalized()
                              : *before;
        const QRectF inScene = item()->mapRectToScene(area);
        return {item()->window()->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize()};
    }

    /// The character under a point on the screen, or -1.
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPointF local = item()->mapFromGlobal(point);
        if (!item()->contains(local) || !caretRect(0)) {
            return -1;
        }
        // Where the text would put the caret, and from there the character whose caret stands at or before the point
        // and whose next one stands beyond it, on the line of the point.
        int position = 0;
        if (auto *input = qobject_cast<QQuickTextInput *>(item())) {
            position = QQuickTextInputPrivate::get(input)->positionAt(local, QTextLine::CursorOnCharacter);
        } else if (auto *edit = qobject_cast<QQuickTextEdit *>(item())) {
            position = edit->positionAt(local.x(), local.y());
        }
        const AccessibleText text = accessibleText();
        const auto caretAt = [&](qsizetype at) { return caretRect(at).value_or(QRectF()); };
        const auto isOnTheLine = [&](qsizetype at) {
            const QRectF caret = caretAt(at);
            return caret.top() <= local.y() && local.y() < caret.bottom();
        };
        qsizetype at = std::clamp<qsizetype>(position, 0, text.text().size());
        while (at < text.text().size() && isOnTheLine(at + 1) && caretAt(at + 1).left() <= local.x()) {
            ++at;
        }
        while (at > 0 && caretAt(at).left() > local.x() && isOnTheLine(at - 1)) {
            --at;
        }
        return text.offsetOf(at);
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

    /// What the screen shows of a secret: a mask character for each of its UTF-16 units, as Qt draws it.
    [[nodiscard]] QString mask() const
    {
        if (item()->property("echoMode").toInt() == QQuickTextInput::NoEcho) {
            return {};
        }
        const QString character = item()->property("passwordCharacter").toString();
        return QString(item()->property("length").toInt(), character.isEmpty() ? QChar(u'•') : character.front());
    }

    /// The piece of this kind, as Qt names the kinds: each of its pieces from a boundary to the next.
    QString answer(TextBoundaries::Which which, int offset, QAccessible::TextBoundaryType type, int *start,
                   int *end) const
    {
        TextBoundaries::Kind kind = TextBoundaries::Kind::Whole;
        switch (type) {
        case QAccessible::CharBoundary:
            kind = TextBoundaries::Kind::Character;
            break;
        case QAccessible::WordBoundary:
            kind = TextBoundaries::Kind::WordStart;
            break;
        case QAccessible::SentenceBoundary:
            kind = TextBoundaries::Kind::SentenceStart;
            break;
        case QAccessible::ParagraphBoundary:
            kind = TextBoundaries::Kind::Paragraph;
            break;
        case QAccessible::LineBoundary:
            kind = TextBoundaries::Kind::LineStart;
            break;
        case QAccessible::NoBoundary:
            break;
        }
        const AccessibleText text = accessibleText();
        const TextBoundaries::Span span = TextBoundaries(text, kind).piece(which, offset);
        *start = span.start;
        *end = span.end;
        return text.mid(span.start, span.end);
    }

    /// Where the caret stands before a UTF-16 position of an edited text, in the item's coordinates.
    [[nodiscard]] std::optional<QRectF> caretRect(qsizetype position) const
    {
        if (auto *input = qobject_cast<QQuickTextInput *>(item())) {
            return input->positionToRectangle(int(position));
        }
        if (auto *edit = qobject_cast<QQuickTextEdit *>(item())) {
            return edit->positionToRectangle(int(position));
        }
        return std::nullopt;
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
    TextBridge::install();
}

} // namespace

// Before any window is shown, wherever the controls are used.
Q_CONSTRUCTOR_FUNCTION(installItemInterfaces)
