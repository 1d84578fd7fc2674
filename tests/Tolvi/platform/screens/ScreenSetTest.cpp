// Which screen the user works on, decided the same way over any set of screens.
#include "Tolvi/platform/screens/FakeScreenSet.h"

#include <gtest/gtest.h>

using namespace tolvi;

namespace {

TEST(ScreenSet, TheWorkScreenHoldsTheActiveWindowElseThePointerElseIsThePrimary)
{
    FakeScreenSet screens({FakeScreenSet::screen(QStringLiteral("primary"), QRect(0, 0, 1920, 1080)),
                           FakeScreenSet::screen(QStringLiteral("beside"), QRect(1920, 0, 1280, 800))});
    const auto workScreen = [&] { return screens.workScreen().value_or(ScreenArea()).name; };
    screens.setPointerPosition(QPoint(100, 100));

    // A window across both screens belongs to the one holding its centre.
    screens.setActiveWindowFrame(QRect(1700, 100, 500, 300));
    EXPECT_EQ(workScreen(), QStringLiteral("beside"));
    // With its centre on neither, to the one holding most of it.
    screens.setActiveWindowFrame(QRect(1500, 900, 700, 400));
    EXPECT_EQ(workScreen(), QStringLiteral("primary"));
    // Off every screen, or none named: the pointer's; a pointer off every screen: the primary.
    screens.setActiveWindowFrame(QRect(5000, 5000, 300, 200));
    screens.setPointerPosition(QPoint(2500, 400));
    EXPECT_EQ(workScreen(), QStringLiteral("beside"));
    screens.setActiveWindowFrame(std::nullopt);
    EXPECT_EQ(workScreen(), QStringLiteral("beside"));
    screens.setPointerPosition(QPoint(2500, 900));
    EXPECT_EQ(workScreen(), QStringLiteral("primary"));

    screens.setScreens({});
    EXPECT_FALSE(screens.workScreen().has_value());
}

} // namespace
