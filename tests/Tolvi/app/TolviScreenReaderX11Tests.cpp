// The real program driven from the keyboard while a screen reader listens on the accessibility bus
// (tests/support/with-accessibility-bus), as a screen-reader user has it: Qt's bridge hands every
// key press to the bus and delivers it again, and each key must act once.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "AccessibilityEvents.h"
#include "TolviBesidePeer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <optional>
#include <string>

using tolvi::test::AccessibilityEvent;
using tolvi::test::AccessibilityEvents;
using tolvi::test::eventTimeoutMs;
using tolvi::test::PeerProcess;
using tolvi::test::pollUntil;
using tolvi::test::RunningApp;
using tolvi::test::startWithPeerAndClips;
using tolvi::test::X11TestDisplay;

namespace {

// A second paste would follow the first at once: a short look suffices.
constexpr int secondPasteMs = 2000;

// The element that last took the focus (or the selection) since the mark, as the screen reader was
// told: its role and name.
QString lastOf(const AccessibilityEvents& heard, const char* state = "focused")
{
    const QString type = QStringLiteral("object:state-changed:") + QLatin1String(state);
    const QList<AccessibilityEvent> events =
        heard.sinceMark([&](const AccessibilityEvent& e) { return e.type == type && e.detail1 == 1; });
    return events.isEmpty() ? QString() : events.last().role + QLatin1String(": ") + events.last().name;
}

QString lastFocus(const AccessibilityEvents& heard) { return lastOf(heard); }

// Waits until the screen reader was told that this element took the focus ("list item: Paste").
bool focusReached(const AccessibilityEvents& heard, const QString& element)
{
    return pollUntil([&] { return lastFocus(heard).startsWith(element); });
}

// What took the focus since the mark, as the screen reader was told: for failure messages.
std::string focusTrail(const AccessibilityEvents& heard)
{
    QStringList trail;
    for (const AccessibilityEvent& e : heard.sinceMark()) {
        if (e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1)
            trail.append(e.role + QLatin1String(": ") + e.name);
    }
    return "focus went to: " + trail.join(QStringLiteral(" | ")).toStdString();
}

// The peer shows exactly `text`, and nothing more arrives.
void expectPastedOnce(PeerProcess& peer, RunningApp& app, const QString& text)
{
    EXPECT_TRUE(peer.waitForText([&](const QString& shown) { return shown == text; }, eventTimeoutMs))
        << "peer has: " << peer.lastText().toStdString() << "\n" << app.output().constData();
    EXPECT_FALSE(peer.waitForText([&](const QString& shown) { return shown != text; }, secondPasteMs))
        << "peer has: " << peer.lastText().toStdString();
}

// The program with three clips copied while the peer is in front, the screen reader's stand-in
// listening.
class TolviWithAScreenReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(heard.available()) << "run under tests/support/with-accessibility-bus";
        ASSERT_NE(x.display(), nullptr);
        ASSERT_NO_FATAL_FAILURE(startWithPeerAndClips(x, app, peer, {"oldest clip", "middle clip", "newest clip"}));
        pid = app.process.processId();
    }

    AccessibilityEvents heard;
    X11TestDisplay x;
    RunningApp app;
    PeerProcess peer;
    qint64 pid = 0;
};

} // namespace

TEST_F(TolviWithAScreenReader, OneDownInTheHistoryListMovesOneRowAndOneReturnPastesOnce)
{

    // The history window opens on its search field with the newest clip selected; Tab goes to the
    // list, one Down selects the middle clip and one Return pastes it where we came from.
    heard.mark();
    x.chord({XK_Control_L, XK_Alt_L}, XK_v);
    ASSERT_TRUE(pollUntil([&] { return x.hasInputFocus(pid, "Tolvi"); })) << app.output().constData();
    // Tab goes round the window in reading order, from the field past its filters to the list.
    ASSERT_TRUE(focusReached(heard, QStringLiteral("text: Search"))) << focusTrail(heard);
    const auto inTheList = [&] {
        return lastFocus(heard).startsWith(QLatin1String("list item: "))
            || lastFocus(heard) == QLatin1String("list: Clipboard history");
    };
    for (int stop = 0; stop < 12 && !inTheList(); ++stop) {
        const QString from = lastFocus(heard);
        x.tap(XK_Tab);
        ASSERT_TRUE(pollUntil([&] { return lastFocus(heard) != from; })) << focusTrail(heard);
    }
    ASSERT_TRUE(pollUntil([&] { return focusTrail(heard).find("list item: newest clip") != std::string::npos; }))
        << focusTrail(heard);
    heard.mark();
    x.tap(XK_Down);
    ASSERT_TRUE(focusReached(heard, QStringLiteral("list item: middle clip"))) << focusTrail(heard);
    x.tap(XK_Return);
    expectPastedOnce(peer, app, QStringLiteral("middle clip"));
    EXPECT_GT(heard.keyPressesHeard(), 0); // the keys went by way of the bus
}

TEST_F(TolviWithAScreenReader, OneReturnInTheCompactPanelTakesOneStep)
{

    // In the search field one Down selects the middle clip, and one Return opens its actions
    // (running none of them), the first one focused.
    x.movePointer(300, 250);
    x.chord({XK_Super_L, XK_Shift_L}, XK_v);
    ASSERT_TRUE(pollUntil([&] { return x.hasInputFocus(pid, "Tolvi Compact"); })) << app.output().constData();
    ASSERT_TRUE(focusReached(heard, QStringLiteral("text: Search"))) << focusTrail(heard);
    heard.mark();
    x.tap(XK_Down);
    ASSERT_TRUE(pollUntil([&] { return lastOf(heard, "selected") == QLatin1String("list item: middle clip"); }))
        << lastOf(heard, "selected").toStdString();
    heard.mark();
    x.tap(XK_Return);
    const auto selectedAction = [&] { return lastOf(heard, "selected"); };
    ASSERT_TRUE(pollUntil([&] { return selectedAction().startsWith(QLatin1String("list item: ")); })) << focusTrail(heard);
    const QString firstAction = selectedAction();
    EXPECT_FALSE(peer.waitForText([](const QString& shown) { return !shown.isEmpty(); }, secondPasteMs))
        << "an action ran: peer has " << peer.lastText().toStdString();
    EXPECT_EQ(selectedAction(), firstAction);
    // Down one action at a time to Paste, and Return runs it.
    for (int step = 0; step < 8 && selectedAction() != QLatin1String("list item: Paste"); ++step) {
        const QString from = selectedAction();
        x.tap(XK_Down);
        ASSERT_TRUE(pollUntil([&] { return selectedAction() != from; })) << from.toStdString();
    }
    ASSERT_EQ(selectedAction(), QStringLiteral("list item: Paste"));
    x.tap(XK_Return);
    expectPastedOnce(peer, app, QStringLiteral("middle clip"));
}
