/*
 * Opens the popover and checks its rows, values and size against the state and the gateway.
 * Requests from client and stranger change the counters, clicks change the access level, and the
 * tests then read the window, the state or the gateway's answer. Values are polled, since the
 * window may follow a request a little later.
 */
#include "tests/ui/ScreenFixture.h"

#include <QAccessible>

using PopoverTest = ScreenFixture;

TEST_F(PopoverTest, ShowsTheRowsThatTheStateCallsFor)
{
    // Filters a fixed list, so the result tells which rows are there, not their order on the
    // screen.
    const auto rows = [&] {
        QStringList present{"Address", "Clients", "Open Dashboard", "Open Web Chat", "KILL SWITCH", "Quit"};
        present.removeIf([&](const QString &name) { return !has(name); });
        return present.join(u", ");
    };
    // A value is named by its label.
    const auto holds = [&](const QString &label, const QString &value) {
        return waitUntil([&] { return find(label).property("text") == value; });
    };
    openPopover();
    EXPECT_EQ(rows(), "Address, Open Dashboard, Open Web Chat, KILL SWITCH, Quit");
    EXPECT_TRUE(holds("Address", "127.0.0.1:" + QString::number(client.port)));
    EXPECT_TRUE(holds("Requests", "0 (0 blocked)"));
    EXPECT_TRUE(shows("Ollama offline"));

    client.get("/v1/sessions");
    stranger.get("/v1/sessions");
    EXPECT_TRUE(holds("Requests", "2 (1 blocked)"));
    EXPECT_TRUE(shows("1 client · Level 1"));
    EXPECT_EQ(rows(), "Address, Clients, Open Dashboard, Open Web Chat, KILL SWITCH, Quit");
    screenshot("popover");
    const int fullHeight = window->height();

    click("KILL SWITCH");
    EXPECT_EQ(client.get("/v1/sessions").error(), "Gateway is OFF");
    EXPECT_EQ(rows(), "Address, Clients, Open Dashboard, Open Web Chat, Quit");

    // Leaving level 0 first brings KILL SWITCH back, so that it can be seen to outlast the
    // gateway.
    click("2 — READ");
    stopGateway();
    EXPECT_TRUE(shows("Server offline"));
    EXPECT_EQ(rows(), "Open Dashboard, KILL SWITCH, Quit");
    screenshot("popover-offline");
    EXPECT_EQ(window->width(), 260);
    // The window must shrink with its rows and not keep its full height.
    EXPECT_LT(window->height(), fullHeight - 80);
}

TEST_F(PopoverTest, SetsEveryLevelButFullAccess)
{
    openPopover();
    // Set first, so that the refused click on 5 has a known level to leave alone.
    click("4 — EXEC");
    EXPECT_EQ(state.accessLevel(), AccessLevel::execute);
    click("5 — FULL");
    EXPECT_EQ(state.accessLevel(), AccessLevel::execute);
    // Dimmed, and heard so.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&find("5 — FULL"))->state().disabled);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&find("4 — EXEC"))->state().disabled);

    press(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}
