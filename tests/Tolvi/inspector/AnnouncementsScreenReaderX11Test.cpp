// What the windows announce, heard by a client listening on the accessibility bus as a screen
// reader does (tests/support/with-accessibility-bus): a screen reader speaks a notification
// element when it appears, and asks for its name only when it gets to the event, so each message
// must appear once as itself, and no empty one ever.
#include "BoardSheetTestSupport.h"

#include "../history/HistoryTestSupport.h"

#include "Tolvi/clipviews/PasteQueueNotice.h"
#include "Tolvi/design/Announcements.h"
#include "Tolvi/design/TolviTheme.h"
#include "Tolvi/platform/pasteboard/InMemoryPasteboard.h"
#include "TolviCore/store/ClipboardStore.h"

#include "AccessibilityEvents.h"
#include "EventTimeout.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvi {
namespace {

// The notifications shown since the mark, once there are `count` of them (or the wait is over).
std::string heard(const test::AccessibilityEvents& events, qsizetype count)
{
    static_cast<void>(QTest::qWaitFor([&] { return events.notificationsShown().size() >= count; }, test::eventTimeoutMs));
    return events.notificationsShown().join(QStringLiteral(" | ")).toStdString();
}

// In an active window, as the windows are when they speak: an announcement element of its own,
// then the board sheet's refusal.
TEST(AnnouncementsWithAScreenReader, EachMessageIsHeardAsItselfEachTimeItIsGivenAndAnEmptyOneNever)
{
    test::AccessibilityEvents events;
    ASSERT_TRUE(events.available()) << "run under tests/support/with-accessibility-bus";
    std::unique_ptr<ClipboardStore> store = test::makeMemoryStore();
    TolviTheme theme;
    QWidget window;
    TolviWindowAppearance::attach(&window, &theme);
    auto* layout = new QVBoxLayout(&window);
    auto* host = new QWidget;
    new QVBoxLayout(host);
    auto* announcement = tolviAccessibilityAnnouncement(host, QStringLiteral("Ready"));
    auto* sheet = new BoardManagementView(*store);
    layout->addWidget(host);
    layout->addWidget(sheet);
    window.resize(620, 600);
    events.mark();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::eventTimeoutMs));

    announcement->setMessage(QStringLiteral("Ready")); // present from the start: not news
    announcement->setMessage(QStringLiteral("Recognizing text…"));
    ASSERT_EQ(heard(events, 1), "Recognizing text…");
    announcement->setMessage(QStringLiteral("Recognizing text…"));
    announcement->setMessage(QString());
    announcement->setMessage(QStringLiteral("Text recognized"));
    ASSERT_EQ(heard(events, 2), "Recognizing text… | Text recognized");
    // Its host hidden and shown again (a notice going and coming back), it says nothing of its own.
    host->hide();
    host->show();
    announcement->setMessage(QStringLiteral("Done"));
    ASSERT_EQ(heard(events, 3), "Recognizing text… | Text recognized | Done");

    // Messages given right after one another (text recognition retried and answered at once)
    // are each heard as themselves, however late the screen reader asks.
    events.mark();
    const QString reading = QStringLiteral("Reading image text…");
    const QString noText = QStringLiteral("No text found in this image");
    for (int retry = 0; retry < 2; ++retry) {
        announcement->setMessage(reading);
        announcement->setMessage(noText);
    }
    EXPECT_EQ(heard(events, 4),
              "Reading image text… | No text found in this image | Reading image text… | No text found in this image");

    // The board sheet's refusal, and the same refusal again.
    events.mark();
    const QString refusal = QStringLiteral("A board with that name already exists.");
    sheet->newNameField()->setText(QStringLiteral("personal"));
    sheet->addButton()->click();
    ASSERT_TRUE(test::eventually([&] { return sheet->error() == refusal; }));
    ASSERT_EQ(heard(events, 1), refusal.toStdString());
    sheet->addButton()->click();
    EXPECT_EQ(heard(events, 2), (refusal + QStringLiteral(" | ") + refusal).toStdString());
}

// The paste queue goes on while its windows are closed and the destination is in front: each
// of its messages is heard then, once, though the notices of two windows give it.
TEST(AnnouncementsWithAScreenReader, ThePasteQueueIsHeardOnceWhileNoWindowOfOursIsInFront)
{
    test::AccessibilityEvents events;
    ASSERT_TRUE(events.available()) << "run under tests/support/with-accessibility-bus";
    using Pid = PasteService::Pid;
    constexpr Pid tolvi = 100;
    constexpr Pid editor = 200;
    std::optional<Pid> front = editor;
    InMemoryPasteboard board;
    PasteService::Environment env;
    env.frontmostPID = [&] { return front; };
    env.isTolvi = [](Pid pid) { return pid == tolvi; };
    env.isRunning = [](Pid) { return true; };
    env.activate = [&](Pid pid) {
        front = pid;
        return true;
    };
    env.isTrusted = [] { return true; };
    env.requestPermission = [] {};
    env.sendPaste = [] {};
    env.schedule = [](double, std::function<void()> work) { QTimer::singleShot(0, std::move(work)); };
    env.destinationHasBlockingDialog = [](Pid) { return false; };
    env.applicationDescription = [](std::optional<Pid>) { return std::optional<QString>(); };
    PasteService service(board, env);
    service.captureTarget();
    front = tolvi;

    TolviTheme theme;
    QWidget historyWindow;
    QWidget compactPanel;
    for (QWidget* window : {&historyWindow, &compactPanel}) {
        TolviWindowAppearance::attach(window, &theme);
        (new QVBoxLayout(window))->addWidget(new PasteQueueNotice(service, [] {}));
        window->resize(500, 200);
    }
    historyWindow.show();
    historyWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&historyWindow, test::eventTimeoutMs));
    // Closed to let the paste through: no window of ours is in front.
    historyWindow.hide();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeWindow(); }, test::eventTimeoutMs));
    events.mark();

    QList<ClipboardItem> items;
    for (const QString& text : {QStringLiteral("first"), QStringLiteral("second")})
        items.append(ClipboardItem(QUuid::createUuid(), text, 0.0, false, {}, std::nullopt,
                                   ClipboardOriginalPayload::create(std::nullopt, "<b>" + text.toUtf8() + "</b>", {})));
    // Each step is heard once, though both notices give it (the first item's preparing may pass
    // too quickly to be shown at all).
    const auto lastHeard = [&] { return events.notificationsShown().value(events.notificationsShown().size() - 1); };
    const QString ready = QStringLiteral("Paste queue ready. 1 of 2 sent, 1 remaining.");
    const QString finished = QStringLiteral("Paste queue finished. 2 items sent.");
    service.pasteItems(items);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastHeard() == ready; }, test::eventTimeoutMs)) << heard(events, 1);
    service.pasteNextQueuedItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastHeard() == finished; }, test::eventTimeoutMs)) << heard(events, 2);
    // Nothing more comes: the other window's notice says none of it again.
    const qsizetype count = events.notificationsShown().size();
    EXPECT_FALSE(QTest::qWaitFor([&] { return events.notificationsShown().size() > count; }, 1000));
    QStringList said = events.notificationsShown();
    said.removeDuplicates();
    EXPECT_EQ(said.size(), events.notificationsShown().size()) << heard(events, count);
}

} // namespace
} // namespace tolvi
