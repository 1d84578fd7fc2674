// Panels typed into on the real keyboard while a screen reader listens on the accessibility bus
// (tests/support/with-accessibility-bus): Qt's bridge hands every key press to the bus before the
// panel sees it and delivers it again afterwards.
#include "Tolvi/panels/ApplicationKeyboardCommand.h"
#include "Tolvi/panels/EscapeClosingPanel.h"
#include "Tolvi/panels/PanelKeyboardRouting.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include "AccessibilityEvents.h"
#include "EventTimeout.h"
// Last: Xlib's macros clash with names in Qt's and GoogleTest's headers.
#include "X11TestDisplay.h"

#include <X11/keysym.h>

#include <vector>

namespace tolvi {
namespace {

using test::AccessibilityEvents;
using test::eventTimeoutMs;
using test::X11TestDisplay;

// A history-like panel: a search field over a list of clip rows, its keys routed through the
// history window's key table and then the program's.
class ScreenReaderPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(heard.available()) << "run under tests/support/with-accessibility-bus";
        ASSERT_NE(x.display(), nullptr);
        auto* layout = new QVBoxLayout(&panel);
        search = new QLineEdit;
        list = new QListWidget;
        for (int i = 0; i < 3; ++i) {
            auto* item = new QListWidgetItem(QStringLiteral("clip %1").arg(i), list);
            item->setData(PanelKeyboardRouting::accessibilityIdentifierRole, QStringLiteral("tolvi.row.%1").arg(i));
        }
        list->setCurrentRow(0);
        layout->addWidget(search);
        layout->addWidget(list);
        panel.resize(320, 240);
        panel.setEscapeHandler([this] { acted.append(QStringLiteral("escape")); });
        panel.setKeyDownHandler([this](const QKeyEvent& event) -> EscapeClosingPanel::KeyAction {
            const auto command = PanelKeyboardRouting::historyCommand(event, PanelKeyboardRouting::focus(&panel));
            if (!command)
                return {};
            return [this, name = notificationName(*command)] { acted.append(name); };
        });
        EscapeClosingPanel::setApplicationKeyHandler([this](const QKeyEvent& event, PanelKeyboardRouting::Focus focus) {
            const ApplicationShortcuts chords{QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V),
                                              QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V)};
            const auto command = applicationKeyboardCommand(event.key(), event.modifiers(), focus, chords);
            if (!command)
                return EscapeClosingPanel::KeyAction();
            return EscapeClosingPanel::KeyAction([this, command = int(*command)] {
                acted.append(QStringLiteral("application %1").arg(command));
            });
        });
        panel.makeKeyAndOrderFront();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, eventTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([this] { return x.inputFocus() == Window(panel.winId()); }, eventTimeoutMs));
    }

    void TearDown() override { EscapeClosingPanel::setApplicationKeyHandler({}); }

    AccessibilityEvents heard;
    X11TestDisplay x;
    EscapeClosingPanel panel;
    QLineEdit* search = nullptr;
    QListWidget* list = nullptr;
    QStringList acted;
};

TEST_F(ScreenReaderPanelTest, EveryRoutedKeyActsOnce)
{
    list->setFocus();
    heard.mark();
    struct Press {
        std::vector<KeySym> modifiers;
        KeySym key;
        QString action;
    };
    const QString application = QStringLiteral("application %1");
    const std::vector<Press> presses{
        {{}, XK_Down, QStringLiteral("tolvi.panel.selectNextClip")},
        {{}, XK_Up, QStringLiteral("tolvi.panel.selectPreviousClip")},
        {{}, XK_Return, QStringLiteral("tolvi.panel.pasteSelectedClip")},
        {{}, XK_KP_Enter, QStringLiteral("tolvi.panel.pasteSelectedClip")},
        {{}, XK_space, QStringLiteral("tolvi.panel.toggleClipPreview")},
        {{XK_Control_L}, XK_n, QStringLiteral("tolvi.panel.createSnippet")},
        {{XK_Control_L}, XK_comma, application.arg(int(ApplicationKeyboardCommand::showSettings))},
        {{XK_Control_L, XK_Alt_L}, XK_v, application.arg(int(ApplicationKeyboardCommand::showHistory))},
        {{XK_Super_L, XK_Shift_L}, XK_v, application.arg(int(ApplicationKeyboardCommand::openCompactMode))},
        {{}, XK_Escape, QStringLiteral("escape")},
    };
    QStringList expected;
    for (const Press& press : presses) {
        for (KeySym modifier : press.modifiers)
            x.key(modifier, true);
        x.key(press.key, true);
        x.key(press.key, false);
        for (auto it = press.modifiers.rbegin(); it != press.modifiers.rend(); ++it)
            x.key(*it, false);
        expected.append(press.action);
        ASSERT_TRUE(QTest::qWaitFor([&] { return acted.size() >= expected.size(); }, eventTimeoutMs))
            << "no action for " << press.action.toStdString() << "; acted: " << acted.join(", ").toStdString();
    }
    // A key the list handles itself comes last: the bridge delivers keys in order, so once it has
    // arrived every earlier key has arrived too.
    x.tap(XK_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == 2; }, eventTimeoutMs));
    EXPECT_EQ(acted.join(", ").toStdString(), expected.join(", ").toStdString());
    EXPECT_EQ(list->currentRow(), 2); // the routed arrows never reached the list
    EXPECT_GT(heard.keyPressesHeard(), 0); // the keys went by way of the bus
}

TEST_F(ScreenReaderPanelTest, TypingInTheSearchFieldGoesInOnceAndArrowsStillLeaveIt)
{
    search->setFocus();
    for (KeySym key : {XK_a, XK_b, XK_c})
        x.tap(key);
    x.tap(XK_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !acted.isEmpty(); }, eventTimeoutMs));
    x.tap(XK_d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->text().size() >= 4; }, eventTimeoutMs));
    EXPECT_EQ(search->text(), QStringLiteral("abcd"));
    EXPECT_EQ(acted.join(", ").toStdString(), "tolvi.panel.selectNextClip");
}

} // namespace
} // namespace tolvi
