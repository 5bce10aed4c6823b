#include "tests/support/ScreenReader.h"

#include "tests/support/Waiting.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace {

constexpr auto accessible = "org.a11y.atspi.Accessible";
constexpr auto rootPath = "/org/a11y/atspi/accessible/root";
constexpr auto properties = "org.freedesktop.DBus.Properties";
constexpr uint checkedState = 1U << 4;
constexpr uint enabledState = 1U << 8;
constexpr uint focusableState = 1U << 11;
constexpr uint focusedState = 1U << 12;
constexpr uint modalState = 1U << 16;
constexpr uint selectedState = 1U << 23;
constexpr uint sensitiveState = 1U << 24;
constexpr uint visibleState = 1U << 30;

/// The first value of the answer; invalid when the object has gone meanwhile.
QVariant ask(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
             const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage request = QDBusMessage::createMethodCall(service, path, interface, method);
    request.setArguments(arguments);
    const QDBusMessage answer = bus.call(request, QDBus::Block, 5000);
    return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments().value(0) : QVariant();
}

} // namespace

ScreenReader::ScreenReader(const SessionBus &bus)
    : m_launcher("env", {"GSETTINGS_BACKEND=memory", "/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                         "--a11y=1", "--screen-reader=1"})
{
    qunsetenv("NO_AT_BRIDGE");
    constexpr auto service = "org.a11y.Bus";
    bus.waitForService(service);
    const QString address = ask(bus.connection(), service, "/org/a11y/bus", service, "GetAddress").toString();
    m_connection = QDBusConnection::connectToBus(address, "accessibility");
    require(m_connection->isConnected(), "No accessibility bus: " + m_launcher.output());
}

ScreenReader::~ScreenReader()
{
    QDBusConnection::disconnectFromBus(m_connection->name());
}

QList<ScreenReader::Element> ScreenReader::elements() const
{
    QList<Element> elements;
    collect("org.a11y.atspi.Registry", rootPath, elements);
    return elements;
}

void ScreenReader::collect(const QString &service, const QString &path, QList<Element> &elements) const
{
    const auto get = std::bind_front(ask, *m_connection, service, path);
    // The desktop and the programs themselves are not on the screen.
    if (path != rootPath) {
        const uint states = qdbus_cast<QList<uint>>(get(accessible, "GetState", QVariantList())).value(0);
        if ((states & visibleState) == 0) {
            return;
        }
        const auto property = [&](const char *interface, const char *name) {
            return get(properties, "Get", QVariantList{interface, name}).value<QDBusVariant>().variant();
        };
        const QString name = property(accessible, "Name").toString();
        const QString description = property(accessible, "Description").toString();
        const QStringList interfaces = get(accessible, "GetInterfaces", QVariantList()).toStringList();
        std::optional<std::array<double, 3>> value;
        if (constexpr auto valueInterface = "org.a11y.atspi.Value"; interfaces.contains(valueInterface)) {
            value = {property(valueInterface, "CurrentValue").toDouble(),
                     property(valueInterface, "MinimumValue").toDouble(),
                     property(valueInterface, "MaximumValue").toDouble()};
        }
        const QString role = get(accessible, "GetRoleName", QVariantList()).toString();
        constexpr uint passwordRole = 40;
        elements.append({
            .name = name.isEmpty() ? description : name,
            .isNamed = !name.isEmpty(),
            .description = description,
            .role = role,
            .area = qdbus_cast<QRect>(get("org.a11y.atspi.Component", "GetExtents", QVariantList{0U})),
            .isChecked = (states & checkedState) != 0,
            .isSelected = (states & selectedState) != 0,
            .isEnabled = (states & enabledState) != 0 && (states & sensitiveState) != 0,
            .isFocusable = (states & focusableState) != 0,
            .isFocused = (states & focusedState) != 0,
            .isModal = (states & modalState) != 0,
            .isPassword = role == "text" && get(accessible, "GetRole", QVariantList()).toUInt() == passwordRole,
            .value = value,
            .service = service,
            .path = path,
        });
    }
    const QVariant children = get(accessible, "GetChildren", QVariantList());
    for (const auto &[owner, child] : qdbus_cast<QList<std::pair<QString, QDBusObjectPath>>>(children)) {
        collect(owner, child.path(), elements);
    }
}

std::optional<ScreenReader::Element> ScreenReader::find(const QString &name, const QString &role) const
{
    for (const Element &element : elements()) {
        if (element.name == name && (role.isEmpty() || element.role == role)) {
            return element;
        }
    }
    return std::nullopt;
}

bool ScreenReader::act(const Element &element, const QString &action) const
{
    constexpr auto actions = "org.a11y.atspi.Action";
    const auto get = std::bind_front(ask, *m_connection, element.service, element.path);
    const int count = get(properties, "Get", QVariantList{actions, "NActions"}).value<QDBusVariant>().variant().toInt();
    for (int index = 0; index < count; ++index) {
        if (get(actions, "GetName", QVariantList{index}).toString() == action) {
            return get(actions, "DoAction", QVariantList{index}).toBool();
        }
    }
    return false;
}

bool ScreenReader::setValue(const Element &element, double value) const
{
    const QVariantList arguments{"org.a11y.atspi.Value", "CurrentValue", QVariant::fromValue(QDBusVariant(value))};
    QDBusMessage request = QDBusMessage::createMethodCall(element.service, element.path, properties, "Set");
    request.setArguments(arguments);
    return m_connection->call(request, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

QString ScreenReader::text(const Element &element) const
{
    return ask(*m_connection, element.service, element.path, "org.a11y.atspi.Text", "GetText", {0, -1}).toString();
}

QString ScreenReader::firstLine(const Element &element) const
{
    constexpr uint lineStart = 5;
    return ask(*m_connection, element.service, element.path, "org.a11y.atspi.Text", "GetTextAtOffset", {0, lineStart})
        .toString();
}

std::optional<ScreenReader::TextPiece> ScreenReader::textPiece(const Element &element, const QString &method,
                                                               int offset, uint boundary) const
{
    const QList<QVariant> answer = askText(element, method, {offset, boundary});
    if (answer.size() != 3) {
        return std::nullopt;
    }
    return TextPiece{answer.at(0).toString(), answer.at(1).toInt(), answer.at(2).toInt()};
}

std::optional<std::pair<int, int>> ScreenReader::attributeRun(const Element &element, int offset) const
{
    const QList<QVariant> answer = askText(element, "GetAttributeRun", {offset, false});
    if (answer.size() != 3) {
        return std::nullopt;
    }
    return std::pair{answer.at(1).toInt(), answer.at(2).toInt()};
}

QList<QVariant> ScreenReader::askText(const Element &element, const QString &method,
                                      const QVariantList &arguments) const
{
    QDBusMessage request = QDBusMessage::createMethodCall(element.service, element.path, "org.a11y.atspi.Text", method);
    request.setArguments(arguments);
    const QDBusMessage answer = m_connection->call(request, QDBus::Block, 1000);
    return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments() : QList<QVariant>();
}

QVariant ScreenReader::textProperty(const Element &element, const QString &name) const
{
    return qvariant_cast<QDBusVariant>(ask(*m_connection, element.service, element.path,
                                           "org.freedesktop.DBus.Properties", "Get", {"org.a11y.atspi.Text", name}))
        .variant();
}

ScreenReader::Element ScreenReader::waitFor(const QString &name, const QString &role) const
{
    std::optional<Element> found;
    if (waitUntil([&] { return (found = find(name, role)) && !found->area.isEmpty(); })) {
        return *found;
    }
    QString text = "Cannot find \"" + name + "\" among:";
    for (const Element &element : elements()) {
        QDebug(&text).nospace() << '\n' << element.role << ' ' << element.name.left(60) << ' ' << element.area;
    }
    throw std::runtime_error(text.toStdString());
}

std::optional<ScreenReader::Element> focusedElement(const ScreenReader &reader)
{
    for (const ScreenReader::Element &element : reader.elements()) {
        if (element.isFocused) {
            return element;
        }
    }
    return std::nullopt;
}
