// The tray menu on low screens: a work area 576 pixels high (1280×720 at 125 %, 1024×600 with a
// panel) and a 1280×800 monitor at 200 % (640×400).
#include "Tolvi/menu/MenuBarContent.h"
#include "Tolvi/menu/TrayMenuBuilder.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvi;

namespace {

// The menu with six recent clips and some pins, and a paste queue or none.
QList<MenuBarEntry> menuWith(int pins, bool pasteQueue)
{
    MenuBarContent content;
    for (int i = 0; i < pins + 6; ++i) {
        ClipboardItem item(QStringLiteral("A copied line of some length, number %1").arg(i));
        item.setPinned(i < pins);
        (i < pins ? content.pinnedItems : content.recentItems) << item;
    }
    content.queuedCount = pasteQueue ? 3 : 0;
    return content.entries([](const ClipboardItem& item) { return item.content().textValue(); });
}

TEST(TrayMenuColumn, StaysOneColumnOnLowScreens)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    // Two pins and no queue (29 rows): the laptop's work area holds the whole menu, no row
    // scrolled away. At its fullest (four pins and a queue) the menu may scroll, in one column.
    for (const bool fullest : {false, true}) {
        QMenu menu;
        fillTrayMenu(menu, menuWith(fullest ? 4 : 2, fullest), [](const MenuBarEntry&) {});
        keepInOneColumn(menu);
        for (QScreen* screen : screens) {
            SCOPED_TRACE(screen->name().toStdString());
            // Opened where a tray at the top right opens it: at the pointer.
            const QPoint pointer = screen->geometry().topRight() + QPoint(-40, 4);
            QCursor::setPos(pointer);
            menu.popup(pointer);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
            QList<int> columns;
            bool allInSight = true;
            for (QAction* action : menu.actions()) {
                const QRect row = menu.actionGeometry(action);
                if (!columns.contains(row.left()))
                    columns << row.left();
                allInSight = allInSight && menu.rect().contains(row);
            }
            EXPECT_EQ(columns.size(), 1);
            EXPECT_LE(menu.height(), screen->availableGeometry().height());
            if (!fullest && screen == screens.first())
                EXPECT_TRUE(allInSight);
            menu.hide();
        }
    }
}

} // namespace
