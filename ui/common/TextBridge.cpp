#include "ui/common/TextBridge.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <optional>

namespace {

using Kind = TextBoundaries::Kind;

/// Where Qt's bridge keeps every accessible object, as /org/a11y/atspi/accessible/ID.
const QString objectsPath = QStringLiteral("/org/a11y/atspi/accessible");

/// AT-SPI's boundary kinds, in its order.
std::optional<Kind> boundaryKind(uint type)
{
    constexpr std::array kinds{Kind::Character,   Kind::WordStart, Kind::WordEnd, Kind::SentenceStart,
                               Kind::SentenceEnd, Kind::LineStart, Kind::LineEnd};
    return type < kinds.size() ? std::optional(kinds.at(type)) : std::nullopt;
}

/// And its granularities, each piece of which runs from its start to the next.
std::optional<Kind> granularityKind(uint granularity)
{
    constexpr std::array kinds{Kind::Character, Kind::WordStart, Kind::SentenceStart, Kind::LineStart, Kind::Paragraph};
    return granularity < kinds.size() ? std::optional(kinds.at(granularity)) : std::nullopt;
}

QSpiAccessibleBridge *platformBridge()
{
    const QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? dynamic_cast<QSpiAccessibleBridge *>(integration->accessibility()) : nullptr;
}

const AccessibleTextSource *sourceAt(const QString &path)
{
    if (!path.startsWith(objectsPath + u'/')) {
        return nullptr;
    }
    bool isNumber = false;
    const QAccessible::Id id = path.sliced(objectsPath.size() + 1).toUInt(&isNumber);
    QAccessibleInterface *object = isNumber ? QAccessible::accessibleInterface(id) : nullptr;
    return object && object->isValid() && object->textInterface() ? dynamic_cast<const AccessibleTextSource *>(object)
                                                                  : nullptr;
}

/// Stands where Qt's bridge answers for every accessible object, answers what it asks of our texts, and hands it all
/// the rest.
class TextAnswers : public QDBusVirtualObject
{
public:
    explicit TextAnswers(QDBusVirtualObject *qt)
        : QDBusVirtualObject(qt)
        , m_qt(qt)
    {
    }

    QString introspect(const QString &path) const override { return m_qt ? m_qt->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == u"org.a11y.atspi.Text") {
            if (const AccessibleTextSource *source = sourceAt(message.path());
                source && answer(*source, message, connection)) {
                return true;
            }
        }
        return m_qt && m_qt->handleMessage(message, connection);
    }

private:
    static bool answer(const AccessibleTextSource &source, const QDBusMessage &message,
                       const QDBusConnection &connection)
    {
        const QString method = message.member();
        const QVariantList arguments = message.arguments();
        const int offset = arguments.value(0).toInt();
        if (method == u"GetCharacterAtOffset" && arguments.size() == 1) {
            connection.send(message.createReply(int(source.accessibleText().characterAt(offset))));
            return true;
        }
        using Which = TextBoundaries::Which;
        std::optional<Which> which;
        if (method == u"GetTextAtOffset" || method == u"GetStringAtOffset") {
            which = Which::At;
        } else if (method == u"GetTextBeforeOffset") {
            which = Which::Before;
        } else if (method == u"GetTextAfterOffset") {
            which = Which::After;
        }
        if (!which || arguments.size() != 2) {
            return false;
        }
        const uint type = arguments.at(1).toUInt();
        const std::optional<Kind> kind = method == u"GetStringAtOffset" ? granularityKind(type) : boundaryKind(type);
        if (!kind) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QString("No such kind: %1").arg(type)));
            return true;
        }
        const AccessibleText text = source.accessibleText();
        const TextBoundaries::Span span = TextBoundaries(text, *kind).piece(*which, offset);
        connection.send(message.createReply(QVariantList{text.mid(span.start, span.end), span.start, span.end}));
        return true;
    }

    QPointer<QDBusVirtualObject> m_qt;
};

/// Once Qt's bridge has put its own there, on the turn after it began to listen.
void standInFront()
{
    QSpiAccessibleBridge *bridge = platformBridge();
    if (!bridge) {
        return;
    }
    QDBusConnection connection = bridge->dBusConnection();
    auto *qt = qobject_cast<QDBusVirtualObject *>(connection.objectRegisteredAt(objectsPath));
    if (!qt || dynamic_cast<TextAnswers *>(qt)) {
        return;
    }
    connection.unregisterObject(objectsPath);
    auto *answers = new TextAnswers(qt);
    if (!connection.registerVirtualObject(objectsPath, answers, QDBusConnection::SubPath)) {
        delete answers;
        connection.registerVirtualObject(objectsPath, qt, QDBusConnection::SubPath);
    }
}

class Listening : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active) {
            QTimer::singleShot(0, qApp, standInFront);
        }
    }
};

} // namespace

void TextBridge::install()
{
    static Listening listening;
    QAccessible::installActivationObserver(&listening);
}
