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

// In an active window, as the windows are when they speak: an announcement element of its own,
// then the board sheet's refusal.
TEST(AnnouncementsWithAScreenReader, EachChangedMessageIsHeardOnceAndAnEmptyOneNever)
{
    test::AccessibilityEvents heard;
    ASSERT_TRUE(heard.available()) << "run under tests/support/with-accessibility-bus";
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
    heard.mark();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::eventTimeoutMs));
    // A screen reader asks for the element's name when the showing reaches it: messages come
    // seconds apart.
    const auto heardUntil = [&heard](const QString& last) {
        static_cast<void>(QTest::qWaitFor([&] { return heard.notificationsShown().value(heard.notificationsShown().size() - 1) == last; },
                                          test::eventTimeoutMs));
        return heard.notificationsShown().join(QStringLiteral(" | ")).toStdString();
    };

    announcement->setMessage(QStringLiteral("Ready")); // present from the start: not news
    announcement->setMessage(QStringLiteral("Recognizing text…"));
    ASSERT_EQ(heardUntil(QStringLiteral("Recognizing text…")), "Recognizing text…");
    announcement->setMessage(QStringLiteral("Recognizing text…"));
    announcement->setMessage(QString());
    announcement->setMessage(QStringLiteral("Text recognized"));
    ASSERT_EQ(heardUntil(QStringLiteral("Text recognized")), "Recognizing text… | Text recognized");
    // Its host hidden and shown again (a notice going and coming back), it says nothing of its own.
    host->hide();
    host->show();
    announcement->setMessage(QStringLiteral("Done"));
    ASSERT_EQ(heardUntil(QStringLiteral("Done")), "Recognizing text… | Text recognized | Done");

    const QString refusal = QStringLiteral("A board with that name already exists.");
    sheet->newNameField()->setText(QStringLiteral("personal"));
    sheet->addButton()->click();
    ASSERT_TRUE(test::eventually([&] { return sheet->error() == refusal; }));
    EXPECT_EQ(heardUntil(refusal), "Recognizing text… | Text recognized | Done | " + refusal.toStdString());
}

} // namespace
} // namespace tolvi
