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

struct Shown {
    QList<int> columns;  // the left edges of the rows
    QRect frame;
    bool rowsAllInside = true;
};

Shown popUp(QMenu& menu, QScreen* screen)
{
    // Where a tray at the top right opens it: at the pointer.
    const QPoint pointer = screen->geometry().topLeft() + QPoint(screen->geometry().width() - 40, 4);
    QCursor::setPos(pointer);
    menu.popup(pointer);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
    Shown shown;
    shown.frame = menu.geometry();
    for (QAction* action : menu.actions()) {
        const QRect row = menu.actionGeometry(action);
        if (!shown.columns.contains(row.left()))
            shown.columns << row.left();
        shown.rowsAllInside = shown.rowsAllInside && menu.rect().contains(row);
    }
    menu.hide();
    return shown;
}

} // namespace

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
            const Shown shown = popUp(menu, screen);
            EXPECT_EQ(shown.columns.size(), 1) << screen->name().toStdString();
            EXPECT_LE(shown.frame.height(), screen->availableGeometry().height()) << screen->name().toStdString();
        }
        if (!fullest)
            EXPECT_TRUE(popUp(menu, screens.at(0)).rowsAllInside);
    }
}
