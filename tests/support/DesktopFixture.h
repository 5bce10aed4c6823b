#pragma once

#include "tests/support/ProgramFixture.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/SessionBus.h"
#include "tests/support/VirtualDesktop.h"

/// The real program on a real desktop with a session bus of its own, seen as assistive technology sees it once the
/// test has started `reader`.
class DesktopFixture : public ProgramFixture
{
protected:
    static constexpr auto mainWindow = "VYR Base";
    static constexpr auto button = "push button";

    void SetUp() override;

    /// Waits for it.
    ScreenReader::Element find(const QString &name, const QString &role = {}) const
    {
        return reader->waitFor(name, role);
    }
    /// Turns the wheel over the main window, notch by notch.
    void scrollTo(const QString &name) const;
    /// Where the tray shows the program's icon. The panel does not expose the icon itself, only the tray that has
    /// grown to hold it.
    [[nodiscard]] QPoint trayIcon() const;
    [[nodiscard]] bool levelBecomes(int level) const;

    std::optional<SessionBus> bus;
    std::optional<VirtualDesktop> desktop;
    std::optional<ScreenReader> reader;
};
