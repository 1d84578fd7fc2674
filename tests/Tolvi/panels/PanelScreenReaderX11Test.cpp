// A history-like panel typed into on the real keyboard while a screen reader listens on the
// accessibility bus (tests/support/with-accessibility-bus): Qt's bridge hands every key press to
// the bus before the panel sees it and delivers it again afterwards. Each key acts once.
#include "Tolvi/panels/ApplicationKeyboardCommand.h"

#include <gtest/gtest.h>

#include <QTest>

#include "AccessibilityEvents.h"
#include "EventTimeout.h"
#include "HistoryLikePanel.h"
// Last: Xlib's macros clash with names in Qt's and GoogleTest's headers.
#include "X11TestDisplay.h"

#include <X11/keysym.h>

#include <vector>

namespace tolvi {
namespace {

using test::eventTimeoutMs;

TEST(PanelWithAScreenReader, EveryRoutedKeyActsOnceAndTypingGoesInOnce)
{
    test::AccessibilityEvents heard;
    ASSERT_TRUE(heard.available()) << "run under tests/support/with-accessibility-bus";
    test::X11TestDisplay x;
    ASSERT_NE(x.display(), nullptr);
    QStringList acted;
    test::HistoryLikePanel panel([&acted](PanelKeyboardCommand command) { acted.append(notificationName(command)); });
    panel.resize(320, 240);
    // Then the program's own keys, as the running program routes them.
    EscapeClosingPanel::setApplicationKeyHandler([&acted](const QKeyEvent& event, PanelKeyboardRouting::Focus focus) {
        const ApplicationShortcuts chords{QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V),
                                          QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V)};
        const auto command = applicationKeyboardCommand(event.key(), event.modifiers(), focus, chords);
        return command ? EscapeClosingPanel::KeyAction([&acted, c = int(*command)] { acted.append(QString::number(c)); })
                       : EscapeClosingPanel::KeyAction();
    });
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, eventTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.inputFocus() == Window(panel.winId()); }, eventTimeoutMs));
    heard.mark();

    // Typed into the search field, letters go in once; an arrow still leaves it for the list.
    panel.search->setFocus();
    for (KeySym key : {XK_a, XK_b, XK_c, XK_Down, XK_d})
        x.tap(key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.search->text().size() >= 4; }, eventTimeoutMs));
    EXPECT_EQ(panel.search->text(), QStringLiteral("abcd"));
    EXPECT_EQ(acted.join(", ").toStdString(), "tolvi.panel.selectNextClip");

    panel.list->setFocus();
    acted.clear();
    const auto application = [](ApplicationKeyboardCommand command) { return QString::number(int(command)); };
    const std::vector<std::tuple<std::vector<KeySym>, KeySym, QString>> presses{
        {{}, XK_Down, QStringLiteral("tolvi.panel.selectNextClip")},
        {{}, XK_Up, QStringLiteral("tolvi.panel.selectPreviousClip")},
        {{}, XK_Return, QStringLiteral("tolvi.panel.pasteSelectedClip")},
        {{}, XK_KP_Enter, QStringLiteral("tolvi.panel.pasteSelectedClip")},
        {{}, XK_space, QStringLiteral("tolvi.panel.toggleClipPreview")},
        {{XK_Control_L}, XK_n, QStringLiteral("tolvi.panel.createSnippet")},
        {{XK_Control_L}, XK_comma, application(ApplicationKeyboardCommand::showSettings)},
        {{XK_Control_L, XK_Alt_L}, XK_v, application(ApplicationKeyboardCommand::showHistory)},
        {{XK_Super_L, XK_Shift_L}, XK_v, application(ApplicationKeyboardCommand::openCompactMode)},
        {{}, XK_Escape, QStringLiteral("tolvi.panel.historyEscape")},
    };
    QStringList expected;
    for (const auto& [modifiers, key, action] : presses) {
        for (KeySym modifier : modifiers)
            x.key(modifier, true);
        x.tap(key);
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
            x.key(*modifier, false);
        expected.append(action);
        ASSERT_TRUE(QTest::qWaitFor([&] { return acted.size() >= expected.size(); }, eventTimeoutMs))
            << "no action for " << action.toStdString() << "; acted: " << acted.join(", ").toStdString();
    }
    // A key the list handles itself comes last: the bridge delivers keys in order, so once it has
    // arrived every earlier key has arrived too.
    x.tap(XK_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.list->currentRow() == 2; }, eventTimeoutMs));
    EXPECT_EQ(acted.join(", ").toStdString(), expected.join(", ").toStdString());
    EXPECT_GT(heard.keyPressesHeard(), 0); // the keys went by way of the bus
    EscapeClosingPanel::setApplicationKeyHandler({});
}

} // namespace
} // namespace tolvi
