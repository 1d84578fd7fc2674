// The screens of a real X server at 200 %, split into two RandR monitors (see CMakeLists.txt):
// "left", 1920×1080 device pixels, the primary one, and "right", 1280×800 beside it (640×400
// logical). Which of them the user works on is read from the window manager (the pointer's
// monitor, where that names no window, is left to the tests of the fake screens), and a window on
// a monitor that goes away comes back onto the other one.
#include "SettingsTestSupport.h"

#include "EventTimeout.h"

#include "Tolvi/platform/screens/ScreenSet.h"
#include "Tolvi/settings/SettingsPanelController.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

// Xlib's macros last.
#include "X11TestDisplay.h"

using namespace tolvi;
using namespace tolvi::test;

namespace {

TEST(WindowScreensX11, WindowsOpenOnTheMonitorOfTheActiveWindowAndLeaveOneThatGoesAway)
{
    ScreenSet& screens = ScreenSet::system();
    ASSERT_EQ(screens.screens().size(), 2);
    ASSERT_EQ(screens.screens().first().name, QStringLiteral("left"));
    const QRect right = screens.screenNamed(QStringLiteral("right")).value_or(ScreenArea()).workArea;
    ASSERT_EQ(right.size(), QSize(640, 400));
    X11TestDisplay x11;

    // A terminal on the right-hand monitor has the focus; the pointer rests on the left one.
    x11.movePointer(300, 300);
    QProcess terminal;
    terminal.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("40x10+2100+200")});
    ASSERT_TRUE(terminal.waitForStarted(eventTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::optional<Window> window = x11.viewableWindow(terminal.processId());
        return window && x11.activeWindow() == *window;
    }, eventTimeoutMs));
    EXPECT_EQ(screens.workScreen().value_or(ScreenArea()).name, QStringLiteral("right"));

    // Settings opens there, whole, on its logical 640×400: as Qt has it once the window manager
    // has mapped it (on the scale and origin of the screen it is on, not the primary one's), and
    // as the server has it. The right-hand monitor unplugged, it comes wholly onto the left one.
    SettingsHarness harness;
    SettingsDependencies dependencies = harness.dependencies();
    dependencies.screens = &screens;
    SettingsPanelController settings(dependencies);
    settings.show();
    QWidget* window = settings.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto liesOn = [&](const QRect& logical, const QRect& device) {
        return QTest::qWaitFor([&] { return logical.contains(window->geometry()); }, eventTimeoutMs)
            && QTest::qWaitFor([&] { return device.contains(x11.geometry(Window(window->winId()))); }, eventTimeoutMs);
    };
    EXPECT_TRUE(liesOn(right, QRect(1920, 0, 1280, 800))) << window->x() << "," << window->y();
    QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")});
    EXPECT_TRUE(liesOn(screens.screens().first().workArea, QRect(0, 0, 1920, 1080))) << window->x() << "," << window->y();
    terminal.kill();
    terminal.waitForFinished(eventTimeoutMs);
}

} // namespace
