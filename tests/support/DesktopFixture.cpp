#include "tests/support/DesktopFixture.h"

#include "tests/support/Waiting.h"

void DesktopFixture::SetUp()
{
    ProgramFixture::SetUp();
    if (!IsSkipped()) {
        bus.emplace();
        desktop.emplace();
    }
}

void DesktopFixture::scrollTo(const QString &name) const
{
    const QRect window = reader->waitFor(mainWindow, "frame").area;
    VirtualDesktop::movePointer(window.center());
    const auto isInView = [&] {
        const auto element = reader->find(name);
        return element && window.contains(element->area);
    };
    while (!isInView()) {
        const QList<ScreenReader::Element> before = reader->elements();
        VirtualDesktop::xdotool({"click", "--delay", "0", "5"});
        require(waitUntil([&] { return reader->elements() != before; }), "Cannot scroll to " + name);
    }
}

QPoint DesktopFixture::trayIcon() const
{
    QPoint icon;
    require(waitUntil([&] {
                for (const ScreenReader::Element &element : reader->elements()) {
                    if (element.area.topLeft().isNull() && element.area.width() > 16 && element.area.width() < 40) {
                        icon = element.area.center();
                    }
                }
                return !icon.isNull();
            }),
            "The tray shows no icon");
    return icon;
}

bool DesktopFixture::levelBecomes(int level) const
{
    return waitUntil([&] { return client.get("/level").json()["level"] == level; });
}
