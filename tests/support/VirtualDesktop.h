#pragma once

#include "tests/support/SessionBus.h"

#include <QColor>
#include <QRect>

/// An X server with a window manager, which becomes the display of the programs started afterwards.
/// It is reached by an abstract socket, so a private network keeps everybody else out.
class VirtualDesktop
{
public:
    static constexpr QRect screen{0, 0, 1280, 800};
    /// The kill switch on Home, which nothing else on a desktop resembles.
    static constexpr QColor killSwitchRed{200, 57, 50};

    VirtualDesktop();

    /// Runs one or more xdotool commands, and gives what they printed.
    static QString xdotool(const QStringList &commands);
    static void movePointer(QPoint position);
    static void click(QPoint position, Qt::MouseButton button = Qt::LeftButton);
    static void press(const QString &keys) { xdotool({"key", keys}); }

    [[nodiscard]] static bool hasWindow(const QString &title);
    [[nodiscard]] static bool isPointerOverWindow();
    /// Throws when the window with this title does not get the keyboard.
    static void waitForFocus(const QString &title);
    [[nodiscard]] static QString clipboard();
    /// What Ctrl+V then pastes, which can be any text where xdotool types only what the keyboard map has.
    static void setClipboard(const QString &text);
    /// Whether a patch of about this colour is on the screen.
    [[nodiscard]] static bool shows(QColor color);

    /// Ends the X server under its clients, as a logout does.
    void end() { m_server.terminate(); }

private:
    Program m_server;
    std::optional<Program> m_windowManager;
};

/// An xfce4-panel along the top of the screen, with nothing on it but a StatusNotifier tray.
class Tray
{
public:
    explicit Tray(const SessionBus &bus);

private:
    std::optional<Program> m_panel;
};
