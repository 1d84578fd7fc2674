// The program's windows on a desktop of two screens, one of them small: each opens on the screen
// the user works on, whole, with its top edge and close button on it and its corners clear, and
// stays on a screen when the screens change; the history window keeps the size the user chose.
#include "SettingsTestSupport.h"

#include "Tolvi/compact/CompactClipboardPanelController.h"
#include "Tolvi/design/WindowShape.h"
#include "Tolvi/history/ClipboardHistoryPanel.h"
#include "Tolvi/history/ClipboardPanelController.h"
#include "Tolvi/gallerysupport/GalleryCamera.h"
#include "Tolvi/gallerysupport/GalleryServices.h"
#include "Tolvi/onboarding/AboutPanelController.h"
#include "Tolvi/onboarding/SetupPanelController.h"
#include "Tolvi/onboarding/SetupView.h"
#include "Tolvi/onboarding/WhatsNewPanelController.h"
#include "Tolvi/platform/screens/FakeScreenSet.h"
#include "Tolvi/platform/shell/BundleInfo.h"
#include "Tolvi/platform/shell/DesktopWorkspace.h"
#include "Tolvi/platform/shell/ShortNoticeWindow.h"
#include "Tolvi/settings/SettingsPanelController.h"
#include "Tolvi/settings/SettingsView.h"

#include <QAbstractButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tolvi;
using namespace tolvi::test;

namespace {

const ScreenArea large = FakeScreenSet::screen(QStringLiteral("large"), QRect(0, 0, 1920, 1080));
// 1280×720 at 125 %, with a panel along its top edge.
const ScreenArea laptop{QStringLiteral("laptop"), QRect(1920, 0, 1024, 576), QRect(1920, 24, 1024, 552), 1.25};
// 1280×800 at 200 %.
const ScreenArea tiny = FakeScreenSet::screen(QStringLiteral("tiny"), QRect(1920, 0, 640, 400), 2);

// Typing in a window on the screen.
void workOn(FakeScreenSet& screens, const ScreenArea& screen)
{
    screens.setActiveWindowFrame(QRect(screen.geometry.center(), QSize(200, 100)));
    screens.setPointerPosition(large.geometry.center());
}

class WindowScreens : public ::testing::Test {
protected:
    WindowScreens()
    {
        harness.screens.setScreens({large, laptop});
        theme.accessibility().setReduceMotion(true);
    }

    // The windows that open centred on the screen the user works on, each shown once it is made.
    QList<std::pair<QString, std::function<QWidget*()>>> centredWindows()
    {
        return {
            {QStringLiteral("settings"), [this] { settings.show(); return settings.panel(); }},
            {QStringLiteral("tour"), [this] { tour.show(); return tour.panel(); }},
            {QStringLiteral("what's new"), [this] { whatsNew.show(false); return whatsNew.panel(); }},
            {QStringLiteral("about"), [this] { about.show(); return about.panel(); }},
        };
    }

    // The history window, its size kept between openings.
    std::unique_ptr<ClipboardPanelController> historyWindow()
    {
        ClipboardPanelController::Dependencies dependencies{
            harness.store, FeatureFlags(TolviDistributionChannel::direct, false), services.usage, services.paste};
        dependencies.settings = &services.settings;
        dependencies.thumbnails = &services.thumbnails;
        dependencies.theme = &theme;
        dependencies.screens = &screens;
        dependencies.now = [] { return 800'000'000.0; };
        return std::make_unique<ClipboardPanelController>(std::move(dependencies));
    }

    SettingsHarness harness;
    gallery::GalleryServices services;
    FakeScreenSet& screens = harness.screens;
    TolviTheme theme;
    InMemoryBundleInfo bundle;
    FakeDesktopWorkspace desktop;
    SettingsPanelController settings{harness.dependencies()};
    SetupPanelController tour{{harness.permissions, *harness.preferences, &theme, {}, false, QStringLiteral("clip"),
                               {}, {}, {}, &screens}};
    WhatsNewPanelController whatsNew{{*harness.preferences, bundle, desktop, &theme, &screens}};
    AboutPanelController about{{bundle, desktop, &theme, {}, &screens}};
};

// The user drags the window's edge: the window system reports the new size.
void dragToSize(QWidget* window, const QSize& size)
{
    window->windowHandle()->resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }));
}

// Whether the widget lies wholly inside the window.
bool wholeIn(const QWidget* window, const QWidget* widget)
{
    return widget && window->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

TEST_F(WindowScreens, OpenOnTheScreenOfTheActiveWindowWholeWithClearCorners)
{
    for (const ScreenArea& small : {laptop, tiny}) {
        screens.setScreens({large, small});
        for (const auto& [name, show] : centredWindows()) {
            SCOPED_TRACE((small.name + QLatin1Char(' ') + name).toStdString());
            workOn(screens, small);
            QWidget* window = show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            EXPECT_TRUE(small.workArea.contains(window->geometry())) << window->y() << " " << window->height();
            const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
            EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [window](const QAbstractButton* button) {
                return button->toolTip() == QLatin1String("Close") && wholeIn(window, button);
            }));
            const auto* clip = window->findChild<WindowCornerClip*>();
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(gallery::alphaOutsideRoundedCorners(window->grab().toImage(), clip->cornerRadius()), 0);
            window->hide();

            // At its own size where the screen has room, centred.
            workOn(screens, large);
            EXPECT_EQ(show()->geometry().center(), large.workArea.center());
            window->hide();
        }
    }
    // On the laptop the tour is lower than its steps; its buttons stay in sight.
    screens.setScreens({large, laptop});
    workOn(screens, laptop);
    tour.show();
    EXPECT_LT(tour.panel()->height(), SetupView::viewSize.height());
    EXPECT_TRUE(wholeIn(tour.panel(), tour.view()->defaultButton()));
}

TEST_F(WindowScreens, FollowTheirScreenAndMoveOffOneThatGoesAway)
{
    workOn(screens, laptop);
    settings.show();
    QWidget* window = settings.panel();

    // A panel appears along the bottom of the laptop's screen.
    ScreenArea lower = laptop;
    lower.workArea.setBottom(laptop.workArea.bottom() - 80);
    screens.setScreens({large, lower});
    EXPECT_TRUE(lower.workArea.contains(window->geometry())) << window->height();

    // The laptop's screen is unplugged: the window moves wholly onto the remaining one.
    screens.setScreens({large});
    EXPECT_TRUE(large.workArea.contains(window->geometry()));
    EXPECT_EQ(window->size(), SettingsView::fixedSize);
}

TEST_F(WindowScreens, TheCompactPanelAndTheNoticeStayInsideTheirScreen)
{
    screens.setScreens({large, tiny});
    CompactClipboardPanelController::Dependencies dependencies{harness.store, FeatureFlags(TolviDistributionChannel::direct, false), services.usage,
                                                                services.paste};
    dependencies.theme = &theme;
    dependencies.screens = &screens;
    for (int i = 0; i < 12; ++i)
        harness.store.record(QStringLiteral("clip %1").arg(i), 1000.0 + i);
    // The pointer at the top of the tiny screen.
    dependencies.pointerPosition = [] { return tiny.geometry.topLeft() + QPoint(300, 10); };
    CompactClipboardPanelController compact(std::move(dependencies));
    compact.show();
    EXPECT_TRUE(tiny.workArea.contains(compact.panel()->geometry())) << compact.panel()->y() << " "
                                                                      << compact.panel()->height();

    // The paste notice goes to the screen the user types on.
    workOn(screens, tiny);
    ShortNoticeWindow notice;
    notice.setScreens(&screens);
    notice.present(QStringLiteral("Press Ctrl+V to paste."));
    EXPECT_TRUE(tiny.workArea.contains(notice.geometry()));
}

// Where the user types; else under the pointer; a pointer off every screen: the primary screen.
TEST_F(WindowScreens, TheHistoryWindowOpensOnTheScreenOfTheActiveWindowAndLeavesOneThatGoesAway)
{
    const std::unique_ptr<ClipboardPanelController> history = historyWindow();
    const auto opened = [&history] {
        history->show(false);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(history->panel()));
        return history->panel()->geometry();
    };
    workOn(screens, laptop);
    QRect frame = opened();
    EXPECT_TRUE(laptop.workArea.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.topLeft(), ClipboardPanelController::origin(laptop.workArea, frame.size()));
    history->orderOut();
    screens.setActiveWindowFrame(std::nullopt);
    screens.setPointerPosition(QPoint(-500, -500));
    EXPECT_TRUE(large.workArea.contains(opened()));
    history->orderOut();
    screens.setPointerPosition(laptop.geometry.center());
    ASSERT_TRUE(laptop.workArea.contains(opened()));

    // The laptop's screen is unplugged: the window moves onto the other one, as if opened there.
    screens.setScreens({large});
    frame = history->panel()->geometry();
    EXPECT_TRUE(large.workArea.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.topLeft(), ClipboardPanelController::origin(large.workArea, frame.size()));
}

TEST_F(WindowScreens, TheHistoryWindowFittedToASmallerScreenKeepsTheSizeTheUserChose)
{
    const std::unique_ptr<ClipboardPanelController> history = historyWindow();
    const auto opened = [&history](FakeScreenSet& screens, const ScreenArea& screen) {
        workOn(screens, screen);
        history->show(false);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(history->panel()));
        const QRect frame = history->panel()->geometry();
        history->orderOut();
        return frame;
    };
    workOn(screens, large);
    history->show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history->panel()));
    dragToSize(history->panel(), QSize(980, 900));
    history->orderOut();
    const QRect onLaptop = opened(screens, laptop);
    EXPECT_TRUE(laptop.workArea.contains(onLaptop));
    EXPECT_EQ(onLaptop.width(), 980);
    // Fitted with room above as below, not touching the top edge.
    EXPECT_GE(onLaptop.top(), laptop.workArea.top() + 12);
    EXPECT_EQ(services.settings.string(QStringLiteral("tolvi.windowFrame.TolviConsoleHistoryPanel")), QStringLiteral("980 900"));
    EXPECT_EQ(opened(screens, large).size(), QSize(980, 900));

    // A screen lower than the window's least height: the top edge, with the header, stays on it.
    screens.setScreens({large, tiny});
    const QRect onTiny = opened(screens, tiny);
    EXPECT_EQ(onTiny.size(), QSize(616, ClipboardPanelController::minimumSize.height()));
    EXPECT_EQ(onTiny.top(), tiny.workArea.top());
    EXPECT_GE(onTiny.left(), tiny.workArea.left());
    // At its least height the window still holds all of its content, the footer too.
    const QRect content(history->view()->mapTo(history->panel(), QPoint()), history->view()->size());
    EXPECT_TRUE(history->panel()->rect().contains(content)) << content.bottom();
}

// Shown while no screen is there (all of them unplugged a moment), the history window keeps the
// size the user chose, and is placed as if opened once a screen is back.
TEST_F(WindowScreens, TheHistoryWindowShownWithoutAScreenIsPlacedWhenOneComesBack)
{
    const std::unique_ptr<ClipboardPanelController> history = historyWindow();
    workOn(screens, large);
    history->show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history->panel()));
    dragToSize(history->panel(), QSize(980, 900));
    history->orderOut();
    screens.setScreens({});
    history->show(false);
    EXPECT_EQ(history->panel()->size(), QSize(980, 900));
    screens.setScreens({large});
    const QRect frame = history->panel()->geometry();
    EXPECT_EQ(frame.size(), QSize(980, 900));
    EXPECT_EQ(frame.topLeft(), ClipboardPanelController::origin(large.workArea, frame.size()));
}

} // namespace
