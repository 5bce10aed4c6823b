#include "ui/common/Announcer.h"
#include "core/Legal.h"
#include "tests/ui/ScreenFixture.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <QAccessible>

namespace {

/// An event as it reached the platform's bridge, with what the object said of itself then.
struct Told {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QPointer<QObject> object;
    QString name;
    QString description;
    /// Of a state change: whether it is the dimmed state that changed.
    bool isEnabledChange = false;
    /// Of a show: whether the item was in a window.
    bool isInWindow = false;
};

QList<Told> &told()
{
    static QList<Told> events;
    return events;
}

/// Stands where the platform's bridge would be, after the announcer.
void record(QAccessibleEvent *event)
{
    Told heard{event->type(), event->object()};
    if (const QAccessibleInterface *accessible = event->accessibleInterface()) {
        heard.name = accessible->text(QAccessible::Name);
        heard.description = accessible->text(QAccessible::Description);
    }
    if (event->type() == QAccessible::StateChanged) {
        heard.isEnabledChange = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().disabled;
    }
    const auto *item = qobject_cast<const QQuickItem *>(event->object());
    heard.isInWindow = item && item->window();
    told().append(heard);
}

/// The program in this process with a screen reader listening, and what it tells the screen reader.
class AnnouncerTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        // The announcer, installed after this, hands each event on to it.
        QAccessible::installUpdateHandler(record);
        Announcer::install();
    }

    [[nodiscard]] static qsizetype count(QAccessible::Event type, const QObject &object)
    {
        return std::ranges::count_if(told(), [&](const Told &event) {
            return event.type == type && event.object == &object
                && (type != QAccessible::StateChanged || event.isEnabledChange);
        });
    }

    void focusOn(QQuickItem &item) const
    {
        item.forceActiveFocus(Qt::TabFocusReason);
        require(window->activeFocusItem() == &item, "The focus does not come to it");
    }

    /// Dims it and brings it back, and gives how many state changes that told.
    [[nodiscard]] static qsizetype enabledChangesOfOneToggle(QQuickItem &item)
    {
        const qsizetype before = count(QAccessible::StateChanged, item);
        item.setEnabled(false);
        item.setEnabled(true);
        QCoreApplication::processEvents();
        return count(QAccessible::StateChanged, item) - before;
    }
};

} // namespace

TEST_F(AnnouncerTest, PassesEveryEventOnToTheHandlerInstalledBeforeIt)
{
    // Installed again, it does not pass the events on to itself.
    Announcer::install();
    openDashboard();
    QQuickItem &label = find("Gateway: OK");
    told().clear();
    QAccessibleEvent event(&label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    EXPECT_EQ(count(QAccessible::NameChanged, label), 1);
}

TEST_F(AnnouncerTest, RenewalsLeaveNoStateChangeBehind)
{
    openDashboard();
    QQuickItem &slider = find("Access level");
    const qsizetype unrenewed = enabledChangesOfOneToggle(slider);
    EXPECT_GE(unrenewed, 1);

    // Each step is told as the focus coming to the slider anew, under an object of its own.
    focusOn(slider);
    constexpr int steps = 30;
    for (int step = 0; step < steps; ++step) {
        const qsizetype focused = count(QAccessible::Focus, slider);
        press(step % 2 == 0 ? Qt::Key_Right : Qt::Key_Left);
        ASSERT_TRUE(waitUntil([&] { return count(QAccessible::Focus, slider) > focused; })) << step;
    }
    EXPECT_EQ(enabledChangesOfOneToggle(slider), unrenewed);
}

TEST_F(AnnouncerTest, APageTurnIsToldOnceWhenAllOfItHasChanged)
{
    AppConfig::defaults().apply(PreferenceKey::eulaAccepted, true);
    AppConfig::defaults().apply(PreferenceKey::eulaVersion, Legal::currentEULAVersion);
    launch();
    QQuickItem &next = find("Get Started");
    focusOn(next);
    told().clear();

    // Its name and its description change together.
    press(Qt::Key_Space);
    ASSERT_TRUE(shows("Local Inference"));
    ASSERT_TRUE(waitUntil([&] { return count(QAccessible::Focus, next) > 0; }));
    QStringList focused;
    for (const Told &event : told()) {
        if (event.type == QAccessible::Focus) {
            focused.append(event.name + ": " + event.description);
        }
    }
    EXPECT_EQ(focused, QStringList{"Continue: Local Inference"});
}

TEST_F(AnnouncerTest, TheAgreementThatGoesIsNotToldAsShown)
{
    launch();
    press(Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return find("Accept").isEnabled(); }));
    told().clear();
    click("Accept");
    ASSERT_TRUE(shows("Get Started"));
    QCoreApplication::processEvents();
    const qsizetype outOfWindow = std::ranges::count_if(
        told(), [](const Told &event) { return event.type == QAccessible::ObjectShow && !event.isInWindow; });
    EXPECT_EQ(outOfWindow, 0);
}
