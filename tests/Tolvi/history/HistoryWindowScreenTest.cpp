// The history window on a desktop of two screens: it opens on the screen the user works on,
// fitted to it, keeps the size the user chose for larger screens, and moves onto a remaining
// screen when its own goes away.
#include "Tolvi/history/ClipboardPanelController.h"
#include "Tolvi/clipviews/ThumbnailCache.h"
#include "Tolvi/platform/screens/FakeScreenSet.h"

#include "HistoryTestSupport.h"

#include "Tolvi/platform/shell/Clock.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tolvi;
using namespace tolvi::test;

namespace {

const ScreenArea large = FakeScreenSet::screen(QStringLiteral("large"), QRect(0, 0, 1920, 1080));
const ScreenArea laptop = FakeScreenSet::screen(QStringLiteral("laptop"), QRect(1920, 0, 1280, 800));
// A 1280×800 monitor at twice the scale.
const ScreenArea low = FakeScreenSet::screen(QStringLiteral("low"), QRect(1920, 0, 640, 400), 2);

class HistoryWindowScreens : public ::testing::Test {
protected:
    HistoryWindowScreens()
    {
        dependencies.screens = &screens;
        controller = std::make_unique<ClipboardPanelController>(dependencies);
    }

    QRect openedFrame()
    {
        controller->show(false);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
        return controller->panel()->geometry();
    }

    std::unique_ptr<ClipboardStore> store = makeMemoryStore();
    InMemoryKeyValueSettings settings;
    FakeClock clock;
    UsageMetricsStore usage{settings, clock};
    RecordingPaste paste;
    ThumbnailCache thumbnails;
    FakeScreenSet screens{{large, laptop}};
    ClipboardPanelController::Dependencies dependencies{
        *store, FeatureFlags(TolviDistributionChannel::direct, false), usage, paste.service, nullptr, nullptr, {}, {},
        nullptr, &settings, &thumbnails, QStringLiteral("tolvi"), {}, [] { return 800'000'000.0; }};
    std::unique_ptr<ClipboardPanelController> controller;
};

TEST_F(HistoryWindowScreens, OpensOnTheScreenOfTheActiveWindowAndLeavesOneThatGoesAway)
{
    // Typing on the laptop, the pointer left on the large screen.
    screens.setActiveWindowFrame(QRect(2100, 100, 600, 400));
    screens.setPointerPosition(QPoint(300, 300));
    QRect frame = openedFrame();
    EXPECT_TRUE(laptop.workArea.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.topLeft(), ClipboardPanelController::origin(laptop.workArea, frame.size()));
    controller->orderOut();

    // No active window the desktop names: the pointer's screen; a pointer off every screen: the primary.
    screens.setActiveWindowFrame(std::nullopt);
    screens.setPointerPosition(QPoint(-500, -500));
    EXPECT_TRUE(large.workArea.contains(openedFrame()));
    controller->orderOut();
    screens.setPointerPosition(QPoint(2500, 700));
    ASSERT_TRUE(laptop.workArea.contains(openedFrame()));

    // The laptop's screen is unplugged: the window moves onto the other one, as if opened there.
    screens.setScreens({large});
    frame = controller->panel()->geometry();
    EXPECT_TRUE(large.workArea.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.topLeft(), ClipboardPanelController::origin(large.workArea, frame.size()));
}

TEST_F(HistoryWindowScreens, FittingToASmallerScreenKeepsTheSizeTheUserChose)
{
    screens.setPointerPosition(QPoint(300, 300));
    openedFrame();
    controller->panel()->resize(980, 900);  // as the user drags the edge
    controller->orderOut();

    screens.setPointerPosition(QPoint(2500, 300));
    const QRect onLaptop = openedFrame();
    EXPECT_EQ(onLaptop.size(), QSize(980, 776));
    // Fitted with room above as below, not touching the top edge.
    EXPECT_GE(onLaptop.top(), laptop.workArea.top() + 12);
    controller->orderOut();
    EXPECT_EQ(settings.string(QStringLiteral("tolvi.windowFrame.TolviConsoleHistoryPanel")), QStringLiteral("980 900"));

    screens.setPointerPosition(QPoint(300, 300));
    EXPECT_EQ(openedFrame().size(), QSize(980, 900));
    controller->orderOut();

    // A screen lower than the window's least height: the top edge, with the header, stays on it.
    screens.setScreens({large, low});
    screens.setPointerPosition(QPoint(2000, 100));
    const QRect onLow = openedFrame();
    EXPECT_EQ(onLow.size(), QSize(616, ClipboardPanelController::minimumSize.height()));
    EXPECT_EQ(onLow.top(), low.workArea.top());
    EXPECT_GE(onLow.left(), low.workArea.left());
}

} // namespace
