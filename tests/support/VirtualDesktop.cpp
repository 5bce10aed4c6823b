#include "tests/support/VirtualDesktop.h"

#include "platform/Files.h"
#include "tests/support/Waiting.h"

#include <QDBusInterface>
#include <QDir>

#include <unistd.h>

#include <span>

namespace {

/// Servers with the same number would compile their keymaps into the same file.
QString displayNumber()
{
    return QString::number(::getpid());
}

} // namespace

VirtualDesktop::VirtualDesktop()
    : m_server("Xvfb", {':' + displayNumber(), "-displayfd", "1", "-nolisten", "unix", "-noreset", "-fbdir",
                        QDir::homePath(), "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height())})
{
    require(waitUntil([this] { return m_server.output().split(u'\n').contains(displayNumber()); }),
            "No X server: " + m_server.output());
    qputenv("DISPLAY", ':' + displayNumber().toUtf8());
    qunsetenv("QT_QPA_PLATFORM");

    m_windowManager.emplace("openbox", QStringList{"--sm-disable", "--startup", "echo managing"});
    require(m_windowManager->waitForOutput("managing"), "No window manager: " + m_windowManager->output());
}

QString VirtualDesktop::xdotool(const QStringList &commands)
{
    Program tool("xdotool", commands);
    return tool.waitForExit() == 0 ? tool.output().trimmed() : QString();
}

void VirtualDesktop::movePointer(QPoint position)
{
    xdotool({"mousemove", QString::number(position.x()), QString::number(position.y())});
}

void VirtualDesktop::click(QPoint position, Qt::MouseButton button)
{
    movePointer(position);
    xdotool({"click", "--delay", "0", button == Qt::RightButton ? "3" : "1"});
}

bool VirtualDesktop::hasWindow(const QString &title)
{
    // The search also fails when any window goes away under it, so only a silent failure means that there is none.
    std::optional<Program> search;
    std::ignore = waitUntil([&] {
        search.emplace("xdotool", QStringList{"search", "--onlyvisible", "--name", '^' + title + '$'});
        return search->waitForExit() == 0 || search->output().isEmpty();
    });
    return !search->output().isEmpty();
}

bool VirtualDesktop::isPointerOverWindow()
{
    const QString root = xdotool({"search", "--maxdepth", "0", "--name", ""});
    return xdotool({"getmouselocation"}).section("window:", 1) != root;
}

void VirtualDesktop::waitForFocus(const QString &title)
{
    require(waitUntil([&] { return xdotool({"getwindowfocus", "getwindowname"}) == title; }),
            "The keyboard is not with " + title);
}

QString VirtualDesktop::clipboard()
{
    Program tool("xclip", {"-out", "-selection", "clipboard"});
    return tool.waitForExit() == 0 ? tool.output() : QString();
}

void VirtualDesktop::setClipboard(const QString &text)
{
    // xclip stays to hand the text out, away from the pipe that would keep this waiting for it.
    Program tool("sh", {"-c", "xclip -in -selection clipboard >/dev/null 2>&1"}, text.toUtf8());
    require(tool.waitForExit() == 0 && waitUntil([&] { return clipboard() == text; }), "Nothing to paste");
}

bool VirtualDesktop::shows(QColor color)
{
    constexpr qsizetype pixelCount = qsizetype(screen.width()) * screen.height();
    constexpr qsizetype byteCount = pixelCount * sizeof(QRgb);
    // The server's own frame buffer: a header, then the pixels.
    QFile file(QDir::home().filePath("Xvfb_screen0"));
    const uchar *bytes = file.open(QIODevice::ReadOnly) ? file.map(file.size() - byteCount, byteCount) : nullptr;
    require(bytes != nullptr, "No frame buffer: " + file.errorString());

    const auto isNear = [wanted = color.rgb()](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(wanted)) + std::abs(qGreen(pixel) - qGreen(wanted))
                 + std::abs(qBlue(pixel) - qBlue(wanted))
             < 40;
    };
    return std::ranges::count_if(std::span(reinterpret_cast<const QRgb *>(bytes), pixelCount), isNear) > 1000;
}

Tray::Tray(const SessionBus &bus)
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/xfce4/xfconf/xfce-perchannel-xml";
    QDir().mkpath(folder);
    constexpr auto layout = R"(<?xml version="1.0" encoding="UTF-8"?>
        <channel name="xfce4-panel" version="1.0">
          <property name="configver" type="int" value="2"/>
          <property name="panels" type="array">
            <value type="int" value="1"/>
            <property name="panel-1" type="empty">
              <property name="position" type="string" value="p=6;x=0;y=0"/>
              <property name="position-locked" type="bool" value="true"/>
              <property name="length" type="uint" value="100"/>
              <property name="size" type="uint" value="30"/>
              <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
            </property>
          </property>
          <property name="plugins" type="empty"><property name="plugin-1" type="string" value="systray"/></property>
        </channel>)";
    std::ignore = Files::writeAtomically(folder + "/xfce4-panel.xml", layout, Files::Access::Default);
    m_panel.emplace("xfce4-panel", QStringList{"--sm-client-disable", "--disable-wm-check"});

    constexpr auto watcher = "org.kde.StatusNotifierWatcher";
    bus.waitForService(watcher);
    const auto hasHost = [&] {
        const QDBusInterface status(watcher, "/StatusNotifierWatcher", watcher, bus.connection());
        return status.property("IsStatusNotifierHostRegistered").toBool();
    };
    require(waitUntil(hasHost), "No tray: " + m_panel->output());
}
