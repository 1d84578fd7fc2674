#include "Tolvi/panels/ReadingOrderTabCycle.h"

#include <QHBoxLayout>
#include <QPushButton>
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

} // namespace
} // namespace tolvi
