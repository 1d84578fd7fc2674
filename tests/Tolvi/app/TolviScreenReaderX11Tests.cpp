// The real program driven from the keyboard while a screen reader listens on the accessibility bus
// (tests/support/with-accessibility-bus), as a screen-reader user has it: Qt's bridge hands every
// key press to the bus and delivers it again, and each key must act once.
#include <gtest/gtest.h>

#include <QString>

#include "AccessibilityEvents.h"
#include "TolviBesidePeer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

using namespace tolvi::test;

namespace {

// The program with three clips copied while the peer is in front, the screen reader's stand-in
// listening.
class TolviWithAScreenReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(heard.available()) << "run under tests/support/with-accessibility-bus";
        ASSERT_NE(x.display(), nullptr);
        ASSERT_NO_FATAL_FAILURE(startWithPeerAndClips(x, app, peer, {"oldest clip", "middle clip", "newest clip"}));
    }

    // Opens a window with its hot key and waits until its search field has the focus.
    void open(std::initializer_list<KeySym> modifiers, const char* window)
    {
        x.chord(modifiers, XK_v);
        ASSERT_TRUE(pollUntil([&] { return x.hasInputFocus(app.process.processId(), window); })) << app.output().constData();
        ASSERT_TRUE(pollUntil([&] { return heard.lastTook().startsWith(QLatin1String("text: Search")); })) << heard.focusTrail();
    }

    // Presses the key until `state` ("focused", "selected") reaches an element `arrived` takes.
    void pressUntil(KeySym key, const char* state, const std::function<bool(const QString&)>& arrived)
    {
        for (int step = 0; step < 12 && !arrived(heard.lastTook(state)); ++step) {
            const QString from = heard.lastTook(state);
            x.tap(key);
            ASSERT_TRUE(pollUntil([&] { return heard.lastTook(state) != from; })) << heard.focusTrail();
        }
        ASSERT_TRUE(arrived(heard.lastTook(state))) << heard.lastTook(state).toStdString();
    }

    // Presses Tab, with Shift when `backwards`, and waits for the focus to move.
    void tab(bool backwards = false)
    {
        const qsizetype before = heard.took(QStringLiteral("focused")).size();
        if (backwards)
            x.key(XK_Shift_L, true);
        x.tap(XK_Tab);
        if (backwards)
            x.key(XK_Shift_L, false);
        ASSERT_TRUE(pollUntil([&] { return heard.took(QStringLiteral("focused")).size() > before; })) << heard.focusTrail();
    }

    // The containers a reader names on the way to the last focus taken.
    QStringList lastFocusAncestors() const
    {
        QStringList ancestors;
        for (const AccessibilityEvent& e : heard.sinceMark()) {
            if (e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1)
                ancestors = e.ancestors;
        }
        return ancestors;
    }

    // The peer shows exactly `text`, and nothing more arrives (a second paste would follow at once).
    void expectPastedOnce(const QString& text)
    {
        EXPECT_TRUE(peer.waitForText([&](const QString& shown) { return shown == text; }))
            << "peer has: " << peer.lastText().toStdString() << "\n" << app.output().constData();
        EXPECT_FALSE(peer.waitForText([&](const QString& shown) { return shown != text; }, 2000))
            << "peer has: " << peer.lastText().toStdString();
    }

    AccessibilityEvents heard;
    X11TestDisplay x;
    RunningApp app;
    PeerProcess peer;
};

} // namespace

// The history window opens on its search field with the newest clip selected; Tab goes to the
// list; one Down selects the middle clip and one Return pastes it where we came from.
TEST_F(TolviWithAScreenReader, OneDownInTheHistoryListMovesOneRowAndOneReturnPastesOnce)
{
    heard.mark();
    ASSERT_NO_FATAL_FAILURE(open({XK_Control_L, XK_Alt_L}, "Tolvi"));
    ASSERT_NO_FATAL_FAILURE(pressUntil(XK_Tab, "focused", [](const QString& focus) {
        return focus.startsWith(QLatin1String("list item: ")) || focus == QLatin1String("list: Clipboard history");
    }));
    ASSERT_TRUE(pollUntil([&] { return heard.focusTrail().find("list item: newest clip") != std::string::npos; }))
        << heard.focusTrail();
    heard.mark();
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook().startsWith(QLatin1String("list item: middle clip")); }))
        << heard.focusTrail();
    x.tap(XK_Return);
    expectPastedOnce(QStringLiteral("middle clip"));
    EXPECT_GT(heard.keyPressesHeard(), 0); // the keys went by way of the bus
}

// In the compact panel's search field one Down selects the middle clip, and one Return opens its
// actions (running none of them), the first one selected; Down goes one action at a time to Paste.
TEST_F(TolviWithAScreenReader, OneReturnInTheCompactPanelTakesOneStep)
{
    x.movePointer(300, 250);
    ASSERT_NO_FATAL_FAILURE(open({XK_Super_L, XK_Shift_L}, "Tolvi Compact"));
    heard.mark();
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook("selected") == QLatin1String("list item: middle clip"); }))
        << heard.lastTook("selected").toStdString();
    heard.mark();
    x.tap(XK_Return);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook("selected").startsWith(QLatin1String("list item: ")); }));
    const QString firstAction = heard.lastTook("selected");
    EXPECT_FALSE(peer.waitForText([](const QString& shown) { return !shown.isEmpty(); }, 2000))
        << "an action ran: peer has " << peer.lastText().toStdString();
    EXPECT_EQ(heard.lastTook("selected"), firstAction);
    ASSERT_NO_FATAL_FAILURE(
        pressUntil(XK_Down, "selected", [](const QString& action) { return action == QLatin1String("list item: Paste"); }));
    x.tap(XK_Return);
    expectPastedOnce(QStringLiteral("middle clip"));
}


// Type a word of the clip, Tab, Return: Tab from the search field goes straight to the clips, where
// the clip found is heard, and Shift+Tab goes back to the field.
TEST_F(TolviWithAScreenReader, SearchTabReturnPastesTheClipFound)
{
    ASSERT_NO_FATAL_FAILURE(open({XK_Control_L, XK_Alt_L}, "Tolvi"));
    for (KeySym key : {XK_m, XK_i, XK_d})
        x.tap(key);
    heard.mark();
    ASSERT_NO_FATAL_FAILURE(tab());
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: middle clip"); })) << heard.focusTrail();
    ASSERT_NO_FATAL_FAILURE(tab(true));
    EXPECT_EQ(heard.lastTook(), QStringLiteral("text: Search clipboard history"));
    heard.mark();
    ASSERT_NO_FATAL_FAILURE(tab());
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: middle clip"); })) << heard.focusTrail();
    x.tap(XK_Return);
    expectPastedOnce(QStringLiteral("middle clip"));
}

// Entering the list tells its selected row, inside no container a reader names on the way. A move
// tells what changed, once: the selection and the focus of the new row, not the inspector's tools
// made anew.
TEST_F(TolviWithAScreenReader, TheListTellsItsSelectedRowOnEntryAndEachMoveOnce)
{
    ASSERT_NO_FATAL_FAILURE(open({XK_Control_L, XK_Alt_L}, "Tolvi"));
    heard.mark();
    ASSERT_NO_FATAL_FAILURE(pressUntil(XK_Tab, "focused", [](const QString& focus) {
        return focus.startsWith(QLatin1String("list item: ")) || focus == QLatin1String("list: Clipboard history");
    }));
    EXPECT_FALSE(lastFocusAncestors().contains(QStringLiteral("layered pane"))) << lastFocusAncestors().join(", ").toStdString();
    EXPECT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: newest clip"); })) << heard.focusTrail();

    heard.mark();
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: middle clip"); })) << heard.focusTrail();
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: oldest clip"); })) << heard.focusTrail();
    // What the first move told: everything the program said before the second move's first word.
    QStringList told;
    for (const AccessibilityEvent& e : heard.sinceMark()) {
        if (e.name == QLatin1String("oldest clip"))
            break;
        if (e.type != QLatin1String("key"))
            told.append(QStringLiteral("%1 %2 %3: %4").arg(e.type).arg(e.detail1).arg(e.role, e.name));
    }
    EXPECT_EQ(told.join("\n").toStdString(), QStringList({QStringLiteral("object:state-changed:selected 1 list item: middle clip"),
                                                           QStringLiteral("object:state-changed:selected 0 list item: newest clip"),
                                                           QStringLiteral("object:state-changed:focused 0 list item: newest clip"),
                                                           QStringLiteral("object:state-changed:focused 1 list item: middle clip")})
                                                  .join("\n")
                                                  .toStdString());

    // Closed and opened again at once, the window gives the focus back to the list, and its row is
    // told again.
    heard.mark();
    x.tap(XK_Escape);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("text: "); })) << heard.focusTrail(); // the peer's
    heard.mark();
    x.chord({XK_Control_L, XK_Alt_L}, XK_v);
    EXPECT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: oldest clip"); })) << heard.focusTrail();

}

// Copy from the inspector moves the copied clip to the top of the list while the keyboard stays on
// the button: no focus is told anywhere else.
TEST_F(TolviWithAScreenReader, CopyFromTheInspectorLeavesTheFocusOnTheButton)
{
    ASSERT_NO_FATAL_FAILURE(open({XK_Control_L, XK_Alt_L}, "Tolvi"));
    ASSERT_NO_FATAL_FAILURE(pressUntil(XK_Tab, "focused", [](const QString& focus) {
        return focus.startsWith(QLatin1String("list item: ")) || focus == QLatin1String("list: Clipboard history");
    }));
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook("selected") == QLatin1String("list item: middle clip"); }));
    ASSERT_NO_FATAL_FAILURE(
        pressUntil(XK_Tab, "focused", [](const QString& focus) { return focus == QLatin1String("push button: Copy"); }));
    heard.mark();
    x.tap(XK_space);
    ASSERT_TRUE(pollUntil([&] { return app.output().count("Tolvi recorded clipboard item") == 4; })) << app.output().constData();
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook("selected") == QLatin1String("list item: middle clip"); }))
        << heard.took(QStringLiteral("selected")).join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(tab(true));
    EXPECT_EQ(heard.focusTrail(), "focus went to: push button: Paste As");
}

// Up and Down in the search field move the selection while the keyboard stays in the field: each
// clip that takes it is said once, named as its row is; a move that changes nothing and a query
// typed say nothing. In the list the row's focus says it, and nothing else does.
TEST_F(TolviWithAScreenReader, MovesFromTheSearchFieldAreSaidOnceAndInTheListOnlyByTheRow)
{
    ASSERT_NO_FATAL_FAILURE(open({XK_Control_L, XK_Alt_L}, "Tolvi"));
    heard.mark();
    for (KeySym key : {XK_e, XK_Down, XK_Down, XK_Down})
        x.tap(key);
    ASSERT_TRUE(pollUntil([&] { return heard.notificationsShown().size() >= 2; }))
        << heard.notificationsShown().join(" | ").toStdString();
    // "ew" leaves the newest clip alone, selected; the full list again keeps it selected.
    for (KeySym key : {XK_w, XK_BackSpace})
        x.tap(key);
    ASSERT_NO_FATAL_FAILURE(tab());
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: newest clip"); })) << heard.focusTrail();
    EXPECT_EQ(heard.notificationsShown(), QStringList({QStringLiteral("middle clip"), QStringLiteral("oldest clip")}))
        << heard.notificationsShown().join(" | ").toStdString();

    heard.mark();
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook() == QLatin1String("list item: middle clip"); })) << heard.focusTrail();
    // Back in the field: everything the move said came before.
    ASSERT_NO_FATAL_FAILURE(tab(true));
    EXPECT_EQ(heard.took(QStringLiteral("focused")).count(QStringLiteral("list item: middle clip")), 1) << heard.focusTrail();
    EXPECT_EQ(heard.notificationsShown(), QStringList()) << heard.notificationsShown().join(" | ").toStdString();
}

// The compact panel's search field moves the selection the same way: each clip that takes it is
// said once, and no row takes the focus from the field.
TEST_F(TolviWithAScreenReader, MovesFromTheCompactSearchFieldAreSaidWithoutTakingTheFocus)
{
    x.movePointer(300, 250);
    ASSERT_NO_FATAL_FAILURE(open({XK_Super_L, XK_Shift_L}, "Tolvi Compact"));
    heard.mark();
    x.tap(XK_Down);
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return heard.lastTook("selected") == QLatin1String("list item: oldest clip"); }))
        << heard.took(QStringLiteral("selected")).join(" | ").toStdString();
    EXPECT_EQ(heard.notificationsShown(), QStringList({QStringLiteral("middle clip"), QStringLiteral("oldest clip")}))
        << heard.notificationsShown().join(" | ").toStdString();
    EXPECT_EQ(heard.took(QStringLiteral("focused"), QStringLiteral("list item")), QStringList()) << heard.focusTrail();
}
