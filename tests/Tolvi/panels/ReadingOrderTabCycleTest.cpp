#include "Tolvi/panels/EscapeClosingPanel.h"
#include "Tolvi/panels/ReadingOrderTabCycle.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvi {
namespace {

// Each made after what it stands before: a header row of buttons (one hidden, one disabled) over a
// body of two columns, the left one holding two buttons one over the other.
TEST(ReadingOrderTabCycleTest, ReadsRowsTopDownAndEachColumnBeforeTheNext)
{
    QWidget window;
    auto* header = new QWidget;
    auto* body = new QWidget;
    auto* left = new QWidget;
    new QHBoxLayout(header);
    new QHBoxLayout(body);
    new QVBoxLayout(left);
    const auto before = [](QWidget* row, QWidget* widget) {
        static_cast<QBoxLayout*>(row->layout())->insertWidget(0, widget);
        return widget;
    };
    const auto button = [&before](QWidget* row, const char* name) { return before(row, new QPushButton(name)); };
    QWidget* right = button(body, "right");
    before(body, left);
    QWidget* lower = button(left, "lower");
    QWidget* upper = button(left, "upper");
    button(header, "disabled")->setEnabled(false);
    button(header, "hidden")->hide();
    QWidget* second = button(header, "second");
    QWidget* first = button(header, "first");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(header);
    layout->addWidget(body);
    window.resize(400, 300);
    window.show();

    EXPECT_EQ(ReadingOrderTabCycle::tabStops(&window), (QList<QWidget*>{first, second, upper, lower, right}));
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, lower, true), right);
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, right, true), first); // round again
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, first, false), right);
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, body, true), upper); // from a container inside
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, nullptr, false), right);
}

// A step taken out of reading order on purpose: the results placed after the field come right
// after it, with what they hold; the rest keeps reading order, and Shift+Tab is the reverse.
TEST(ReadingOrderTabCycleTest, AWidgetPlacedAfterAnotherComesRightAfterItWithWhatItHolds)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    auto* field = new QPushButton("field");
    auto* beside = new QPushButton("beside");
    topRow->addWidget(field);
    topRow->addWidget(beside);
    auto* under = new QPushButton("under");
    auto* results = new QWidget;
    auto* inResults = new QPushButton("in results");
    (new QVBoxLayout(results))->addWidget(inResults);
    results->setFocusPolicy(Qt::TabFocus);
    auto* last = new QPushButton("last");
    for (QWidget* widget : {top, static_cast<QWidget*>(under), results, static_cast<QWidget*>(last)})
        layout->addWidget(widget);
    ReadingOrderTabCycle::placeAfter(results, field);
    window.resize(300, 300);
    window.show();

    const QList<QWidget*> stops{field, results, inResults, beside, under, last};
    EXPECT_EQ(ReadingOrderTabCycle::tabStops(&window), stops);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(ReadingOrderTabCycle::following(&window, stops[i], true), stops[(i + 1) % stops.size()]) << i;
        EXPECT_EQ(ReadingOrderTabCycle::following(&window, stops[(i + 1) % stops.size()], false), stops[i]) << i;
    }
}

// Tab and Shift+Tab into a scrolled area from outside it (a window fitted to a small screen) bring
// the control they reach into sight.
TEST(ReadingOrderTabCycleTest, AControlReachedInAScrolledAreaIsScrolledIntoSight)
{
    EscapeClosingPanel panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* outside = new QPushButton("outside");
    layout->addWidget(outside);
    auto* area = new QScrollArea;
    area->setFocusPolicy(Qt::NoFocus);
    area->setFixedHeight(80);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* top = new QPushButton("top");
    column->addWidget(top);
    column->addSpacing(400);
    auto* bottom = new QPushButton("bottom");
    column->addWidget(bottom);
    area->setWidget(content);
    layout->addWidget(area);
    panel.resize(300, 140);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    const auto inSight = [area](QWidget* control) {
        return area->viewport()->rect().contains(QRect(control->mapTo(area->viewport(), QPoint()), control->size()));
    };

    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_Backtab); // round to the last control, at the area's far end
    ASSERT_TRUE(bottom->hasFocus());
    EXPECT_TRUE(inSight(bottom));
    QTest::keyClick(bottom, Qt::Key_Tab);
    ASSERT_TRUE(outside->hasFocus());
    QTest::keyClick(outside, Qt::Key_Tab);
    ASSERT_TRUE(top->hasFocus());
    EXPECT_TRUE(inSight(top));
}

} // namespace
} // namespace tolvi
