#include "Tolvi/panels/ReadingOrderTabCycle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvi {
namespace {

// Made in an order unlike the one shown: a row of buttons laid out after a two-column body whose
// left column holds two fields, one over the other.
TEST(ReadingOrderTabCycleTest, ReadsRowsTopDownAndEachColumnBeforeTheNext)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* body = new QWidget;
    auto* bodyLayout = new QHBoxLayout(body);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    auto* lower = new QLineEdit;
    auto* upper = new QLineEdit;
    leftLayout->addWidget(upper);
    leftLayout->addWidget(lower);
    auto* right = new QPushButton(QStringLiteral("right"));
    bodyLayout->addWidget(left);
    bodyLayout->addWidget(right);
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    auto* second = new QPushButton(QStringLiteral("second"));
    auto* first = new QPushButton(QStringLiteral("first"));
    auto* hidden = new QPushButton(QStringLiteral("hidden"));
    auto* disabled = new QPushButton(QStringLiteral("disabled"));
    headerLayout->addWidget(first);
    headerLayout->addWidget(second);
    headerLayout->addWidget(hidden);
    headerLayout->addWidget(disabled);
    hidden->hide();
    disabled->setEnabled(false);
    layout->addWidget(header);
    layout->addWidget(body);
    window.resize(400, 300);
    window.show();

    const QList<QWidget*> expected{first, second, upper, lower, right};
    EXPECT_EQ(ReadingOrderTabCycle::tabStops(&window), expected);
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, lower, true), right);
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, right, true), first); // round again
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, first, false), right);
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, body, true), upper); // from a container inside
    EXPECT_EQ(ReadingOrderTabCycle::following(&window, nullptr, false), right);
}

} // namespace
} // namespace tolvi
