// Monitors of different scales, as Plasma sets them on X11 (QT_SCREEN_SCALE_FACTORS): "small",
// 1440×900 at 100 %, the primary one, and "big", 2560×1600 at 200 % beside it (see
// CMakeLists.txt). The big one unplugged with the windows on it, Qt takes them to the small one
// at the size they had in device pixels; they come back to the size they had in logical pixels,
// and the history window keeps that size for the next start.
#include "ScaledWindows.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tolvi;
using namespace tolvi::test;

namespace {

// Read once, as Qt starts.
[[maybe_unused]] const bool monitorScales = qputenv("QT_SCREEN_SCALE_FACTORS", "small=1;big=2");

// The big monitor, plugged in (again): where the pointer is.
ScreenArea plugInBig(ScreenSet& screens)
{
    if (!screens.screenNamed(QStringLiteral("big")))
        QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("big"),
                                                     QStringLiteral("2560/677x1600/423+1440+0"), QStringLiteral("none")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return screens.screenNamed(QStringLiteral("big")).has_value(); }, eventTimeoutMs));
    const ScreenArea big = screens.screenNamed(QStringLiteral("big")).value_or(ScreenArea());
    QCursor::setPos(big.geometry.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return big.geometry.contains(QCursor::pos()); }, eventTimeoutMs));
    return big;
}

void unplugBig()
{
    QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("big")});
}

TEST(WindowScreenUnpluggedX11, TheWindowsKeepTheirLogicalSizeOnTheScreenLeft)
{
    ScaledWindows windows;
    ASSERT_EQ(plugInBig(windows.screens).scale, 2);

    QWidget* history = windows.showHistory();
    ASSERT_TRUE(ScaledWindows::settlesAt(history, ClipboardPanelController::initialSize))
        << history->width() << "x" << history->height() << " " << history->windowHandle()->width() << "x"
        << history->windowHandle()->height() << " device " << ScaledWindows::deviceSize(history).width() << "x"
        << ScaledWindows::deviceSize(history).height() << " scale " << history->devicePixelRatioF() << " at "
        << history->x() << "," << history->y();
    ASSERT_EQ(history->devicePixelRatioF(), 2);
    unplugBig();
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->devicePixelRatioF() == 1; }, eventTimeoutMs));
    EXPECT_TRUE(ScaledWindows::settlesAt(history, ClipboardPanelController::initialSize))
        << history->width() << "x" << history->height();
    EXPECT_TRUE(ScaledWindows::showsWhatItDraws(history));
    windows.historyWindow->orderOut();
    EXPECT_EQ(windows.services.settings.string(ScaledWindows::savedSizeKey), QStringLiteral("860 640"));
}

TEST(WindowScreenUnpluggedX11, TheCompactPanelKeepsItsWidthOnTheScreenLeft)
{
    ScaledWindows windows;
    ASSERT_EQ(plugInBig(windows.screens).scale, 2);

    QWidget* compact = windows.showCompact();
    const QSize size = compact->size();
    ASSERT_EQ(size.width(), CompactClipboardPanelController::idealWidth);
    ASSERT_EQ(compact->devicePixelRatioF(), 2);
    unplugBig();
    ASSERT_TRUE(QTest::qWaitFor([&] { return compact->devicePixelRatioF() == 1; }, eventTimeoutMs));
    EXPECT_TRUE(ScaledWindows::settlesAt(compact, size)) << compact->width();
    EXPECT_TRUE(ScaledWindows::showsWhatItDraws(compact));
    windows.compactPanel->orderOut();
    EXPECT_TRUE(ScaledWindows::settlesAt(windows.showCompact(), size)) << compact->width();
}

} // namespace
