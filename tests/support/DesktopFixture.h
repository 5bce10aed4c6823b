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

    /// Turns the wheel over the main window, notch by notch.
    void scrollTo(const QString &name) const;
    [[nodiscard]] bool levelBecomes(int level) const;

    std::optional<SessionBus> bus;
    std::optional<VirtualDesktop> desktop;
    std::optional<ScreenReader> reader;
};
