// What the windows announce, heard by a client listening on the accessibility bus as a screen
// reader does (tests/support/with-accessibility-bus): a screen reader speaks a notification
// element when it appears, so each message must appear once, and no empty one ever.
#include "BoardSheetTestSupport.h"

#include "../history/HistoryTestSupport.h"

#include "Tolvi/design/Announcements.h"
#include "Tolvi/design/TolviTheme.h"
#include "TolviCore/store/ClipboardStore.h"

#include "AccessibilityEvents.h"
#include "EventTimeout.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvi {
namespace {

using test::AccessibilityEvents;
using test::eventTimeoutMs;

// Shows the window active, as the windows are when they speak.
void showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, eventTimeoutMs));
}

// Waits until the last notification heard is `last`; everything heard since the mark. A screen
// reader asks for the element's name when the showing reaches it: messages come seconds apart.
QStringList heardUntil(const AccessibilityEvents& heard, const QString& last)
{
    QTest::qWaitFor([&] { return heard.notificationsShown().value(heard.notificationsShown().size() - 1) == last; },
                    eventTimeoutMs);
    return heard.notificationsShown();
}

std::string dump(const AccessibilityEvents& heard)
{
    std::string all;
    for (const auto& e : heard.sinceMark())
        all += (e.type + " " + QString::number(e.detail1) + " " + e.role + ": " + e.name + "\n").toStdString();
    return all;
}

TEST(AnnouncementsWithAScreenReader, EachChangedMessageIsHeardOnceAndAnEmptyOneNever)
{
    AccessibilityEvents heard;
    ASSERT_TRUE(heard.available()) << "run under tests/support/with-accessibility-bus";
    heard.mark();
    QWidget window;
    window.resize(200, 120);
    auto* host = new QWidget(&window);
    new QVBoxLayout(host);
    auto* announcement = tolviAccessibilityAnnouncement(host, QStringLiteral("Ready"));
    ASSERT_NO_FATAL_FAILURE(showActive(window));

    announcement->setMessage(QStringLiteral("Ready")); // present from the start: not news
    announcement->setMessage(QStringLiteral("Recognizing text…"));
    heardUntil(heard, QStringLiteral("Recognizing text…"));
    announcement->setMessage(QStringLiteral("Recognizing text…"));
    announcement->setMessage(QString());
    announcement->setMessage(QStringLiteral("Text recognized"));
    heardUntil(heard, QStringLiteral("Text recognized"));
    // Its host hidden and shown again (a notice going and coming back), it says nothing of its own.
    host->hide();
    host->show();
    announcement->setMessage(QStringLiteral("Done"));
    EXPECT_EQ(heardUntil(heard, QStringLiteral("Done")).join(" | ").toStdString(), "Recognizing text… | Text recognized | Done") << dump(heard);
}

TEST(AnnouncementsWithAScreenReader, TheBoardSheetsRefusalIsHeard)
{
    AccessibilityEvents heard;
    ASSERT_TRUE(heard.available()) << "run under tests/support/with-accessibility-bus";
    std::unique_ptr<ClipboardStore> store = test::makeMemoryStore();
    TolviTheme theme;
    QWidget panel;
    TolviWindowAppearance::attach(&panel, &theme);
    BoardManagementView sheet(*store, &panel);
    panel.resize(620, 520);
    sheet.resize(620, 520);
    sheet.show();
    heard.mark();
    ASSERT_NO_FATAL_FAILURE(showActive(panel));

    const QString refusal = QStringLiteral("A board with that name already exists.");
    sheet.newNameField()->setText(QStringLiteral("personal"));
    sheet.addButton()->click();
    ASSERT_TRUE(test::eventually([&] { return sheet.error() == refusal; }));
    EXPECT_EQ(heardUntil(heard, refusal), QStringList{refusal});
}

} // namespace
} // namespace tolvi
