// The tray menu on low screens: a work area 576 pixels high (1280×720 at 125 %, 1024×600 with a
// panel) and a 1280×800 monitor at 200 % (640×400).
#include "Tolvi/menu/MenuBarContent.h"
#include "Tolvi/menu/TrayMenuBuilder.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvi;

namespace {

// The menu with six recent clips and some pins, and a paste queue (at its fullest) or none. With
// two pins and no queue (29 rows) the laptop's work area holds the whole menu, no row scrolled
// away; at its fullest (four pins and a queue) the menu may scroll, in one column.
TEST(TrayMenuColumn, StaysOneColumnOnLowScreens)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    for (const int pins : {2, 4}) {
        MenuBarContent content;
        for (int i = 0; i < pins + 6; ++i) {
            ClipboardItem item(QStringLiteral("A copied line of some length, number %1").arg(i));
            item.setPinned(i < pins);
            (i < pins ? content.pinnedItems : content.recentItems) << item;
        }
        content.queuedCount = pins == 4 ? 3 : 0;
        QMenu menu;
        fillTrayMenu(menu, content.entries([](const ClipboardItem& item) { return item.content().textValue(); }),
                     [](const MenuBarEntry&) {});
        keepInOneColumn(menu);
        for (QScreen* screen : screens) {
            SCOPED_TRACE(screen->name().toStdString());
            // Opened where a tray at the top right opens it: at the pointer.
            const QPoint pointer = screen->geometry().topRight() + QPoint(-40, 4);
            QCursor::setPos(pointer);
            menu.popup(pointer);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
            QSet<int> columns;
            bool allInSight = true;
            for (QAction* action : menu.actions()) {
                columns << menu.actionGeometry(action).left();
                allInSight = allInSight && menu.rect().contains(menu.actionGeometry(action));
            }
            EXPECT_EQ(columns.size(), 1);
            EXPECT_LE(menu.height(), screen->availableGeometry().height());
            EXPECT_TRUE(allInSight || pins == 4 || screen != screens.first());
            menu.hide();
        }
    }
}

} // namespace
