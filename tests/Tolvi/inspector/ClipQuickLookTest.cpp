// What the full-size preview derives from a clip: its link, its recognised text, its tabs,
// the word count and the details rows, and which clip it shows after the history changed.
#include "Tolvi/inspector/ClipQuickLook.h"

#include "tests/Tolvi/history/HistoryTestSupport.h"

#include "TolviCore/model/ClipboardOriginalPayload.h"

#include <QUuid>

#include "TolviCore/text/UriComponents.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

using namespace tolvi::test;

ClipboardItem textClip(const QString& text)
{
    return ClipboardItem(QUuid::createUuid(), text, 800'000'000.0);
}

ClipboardItem imageClip(std::optional<QString> recognizedText, QByteArray data = QByteArray("not decoded here"))
{
    return ClipboardItem(QUuid::createUuid(),
                         ClipboardContent::image(ClipboardImage(std::move(data), QStringLiteral("public.png"), 640, 480,
                                                                std::move(recognizedText))),
                         800'000'000.0);
}

QString valueOf(const QList<ClipQuickLook::DetailRow>& rows, const QString& title)
{
    for (const ClipQuickLook::DetailRow& row : rows) {
        if (row.title == title)
            return row.value;
    }
    return QStringLiteral("<absent>");
}

TEST(ClipQuickLookTest, OnlyHttpAndHttpsAddressesAreLinks)
{
    // Capitals in the scheme, blanks before and a line break after.
    const auto link = ClipQuickLook::linkURL(textClip(QStringLiteral("   HTTPS://Example.com/Path?q=1\n")));
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->absoluteString, QStringLiteral("HTTPS://Example.com/Path?q=1"));
    // The host as written, not lower-cased.
    EXPECT_EQ(link->host, QStringLiteral("Example.com"));
    EXPECT_TRUE(link->url().isValid());
    EXPECT_EQ(link->url().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(ClipQuickLook::linkURL(textClip(QStringLiteral("http://localhost:8080"))).has_value());

    for (const char* text : {"mailto:ada@example.org", "ftp://files.example.org/report.pdf", "plain words here",
                             "ada@example.org", "https://example.com/a b", "see https://example.com", ""}) {
        EXPECT_FALSE(ClipQuickLook::linkURL(textClip(QString::fromUtf8(text))).has_value()) << text;
    }
    EXPECT_FALSE(ClipQuickLook::linkURL(imageClip(QStringLiteral("https://example.com"))).has_value());

    // No host: the details show the address itself.
    const ClipboardItem hostless = textClip(QStringLiteral("http:relative/path"));
    ASSERT_TRUE(ClipQuickLook::linkURL(hostless).has_value());
    EXPECT_FALSE(ClipQuickLook::linkURL(hostless)->host.has_value());
    EXPECT_EQ(valueOf(ClipQuickLook::detailRows(hostless), QStringLiteral("Link Host")),
              QStringLiteral("http:relative/path"));
}

// An address is checked in place (its query and fragment read, not copied): the answer is the
// one the strict parse and QUrl give for the whole address.
TEST(ClipQuickLookTest, TheLinkCheckAnswersAsTheWholeAddressWould)
{
    auto wholeCheck = [](const QString& text) {
        const QString trimmed = text.trimmed();
        const std::optional<UriComponents> components = UriComponents::parse(trimmed);
        if (!components || !components->scheme)
            return false;
        const QString scheme = components->scheme->toLower();
        return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && QUrl(trimmed, QUrl::StrictMode).isValid();
    };
    const QStringList addresses = {
        QStringLiteral("https://example.com/?q=a%20b"), QStringLiteral("https://example.com/?q=%zz"),
        QStringLiteral("https://example.com/?q=a b"), QStringLiteral("https://example.com/#frag?x/y:z@"),
        QStringLiteral("https://example.com/?#"), QStringLiteral("http://[::1]:8080/?x=1"),
        QStringLiteral("http://[v1.fe]/q?x"), QStringLiteral("http://user:pass@host:99/p?q#f"),
        QStringLiteral("https://example.com:/?q"), QStringLiteral("https://exa_mple.com/?q=1"),
        QStringLiteral("https://-example-.com/?a"), QStringLiteral("https://example..com/?q"),
        QStringLiteral("https://example.com:65536/?q"), QStringLiteral("https://example.com:99999999999/"),
        QStringLiteral("https://999.1.1.1/?q"), QStringLiteral("https://example.com/%E2%82%AC?x=%E2%82"),
        QStringLiteral("https://ex%41mple.com/?q"), QStringLiteral("https://example.com/?q={}"),
        QStringLiteral("https://example.com/?q=[x]"), QStringLiteral("HTTPs://EXAMPLE.com?Q=1"),
        QStringLiteral("https:?query"), QStringLiteral("https:#frag"), QStringLiteral("https://?q"),
        QStringLiteral("https://#f"), QString::fromUtf8("https://example.com/p?q=\u00e9"),
        QStringLiteral("http://example.com/a?b?c#d#e"), QStringLiteral("https://ex ample.com/?q"),
        QStringLiteral("https://example.com/?q=%"), QStringLiteral("https://[::1/?q"),
        QStringLiteral("https://user@/?q"), QStringLiteral("https://example.com/?q=") + QString(300'000, QLatin1Char('a')),
        QStringLiteral("https://example.com/") + QString(300'000, QLatin1Char('b')) + QStringLiteral("#end"),
    };
    for (const QString& address : addresses) {
        const std::optional<ClipQuickLook::Link> link = ClipQuickLook::linkURL(textClip(address));
        EXPECT_EQ(link.has_value(), wholeCheck(address)) << address.left(60).toStdString();
        if (link) {
            EXPECT_EQ(link->absoluteString, address.trimmed());
        }
    }
}

TEST(ClipQuickLookTest, RecognisedTextIsTrimmedAndBlankTextOffersNoOCRTab)
{
    using Tab = QuickLookTab;
    EXPECT_EQ(ClipQuickLook::ocrText(imageClip(QStringLiteral("  Hello  "))), QStringLiteral("Hello"));
    EXPECT_EQ(ClipQuickLook::ocrText(imageClip(QStringLiteral("\n line one\n line two \t"))),
              QStringLiteral("line one\n line two"));
    EXPECT_FALSE(ClipQuickLook::ocrText(imageClip(QStringLiteral("   \n\t"))).has_value());
    EXPECT_FALSE(ClipQuickLook::ocrText(imageClip(QString())).has_value());
    EXPECT_FALSE(ClipQuickLook::ocrText(imageClip(std::nullopt)).has_value());
    EXPECT_FALSE(ClipQuickLook::ocrText(textClip(QStringLiteral("text clips have none"))).has_value());

    EXPECT_EQ(ClipQuickLook::availableTabs(imageClip(QStringLiteral("  Hello  "))),
              (QList<Tab>{Tab::preview, Tab::ocr, Tab::details}));
    EXPECT_EQ(ClipQuickLook::availableTabs(imageClip(QStringLiteral("   "))), (QList<Tab>{Tab::preview, Tab::details}));
    EXPECT_EQ(ClipQuickLook::availableTabs(textClip(QStringLiteral("x"))), (QList<Tab>{Tab::preview, Tab::details}));
    EXPECT_EQ(ClipQuickLook::normalizedTab(Tab::ocr, {Tab::preview, Tab::details}), Tab::preview);
    EXPECT_EQ(ClipQuickLook::normalizedTab(Tab::details, {Tab::preview, Tab::details}), Tab::details);

    // The OCR row counts the trimmed text; blank text reads as none.
    EXPECT_EQ(valueOf(ClipQuickLook::detailRows(imageClip(QStringLiteral("  Hello  "))), QStringLiteral("OCR")),
              QStringLiteral("5 characters"));
    EXPECT_EQ(valueOf(ClipQuickLook::detailRows(imageClip(QStringLiteral("   "))), QStringLiteral("OCR")),
              QStringLiteral("No recognized text"));
}

TEST(ClipQuickLookTest, WordsAreRunsBetweenBlanksAndLineBreaks)
{
    EXPECT_EQ(ClipQuickLook::wordCount(u"one  two\n\nthree"), 3);
    EXPECT_EQ(ClipQuickLook::wordCount(u"\t  \t "), 0);
    EXPECT_EQ(ClipQuickLook::wordCount(u""), 0);
    EXPECT_EQ(ClipQuickLook::wordCount(u"  leading and trailing  "), 3);
    EXPECT_EQ(ClipQuickLook::wordCount(u"crlf\r\nline\u2028separated\u0085next\u00a0nbsp"), 5);
    // Punctuation is part of a word; a combining accent stays in its word.
    EXPECT_EQ(ClipQuickLook::wordCount(u"e\u0301te\u0301, well-known; ok"), 3);
    EXPECT_EQ(ClipQuickLook::wordCount(u"東京 ✈️ café"), 3);
}

TEST(ClipQuickLookTest, DetailRowsFollowTheContent)
{
    const QString text = QStringLiteral("e\u0301\r\nsecond line");
    ClipboardItem item = textClip(text);
    QList<ClipQuickLook::DetailRow> rows = ClipQuickLook::detailRows(item);
    QStringList titles;
    for (const auto& row : rows)
        titles.append(row.title);
    EXPECT_EQ(titles, (QStringList{"Kind", "Created", "Source", "Characters", "Words", "Pinned", "Boards"}));
    // Characters are what a reader counts: the accented letter and CR LF count once each.
    EXPECT_EQ(valueOf(rows, QStringLiteral("Characters")), QStringLiteral("13"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Source")), QStringLiteral("Unknown"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Boards")), QStringLiteral("None"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Pinned")), QStringLiteral("No"));

    item.setPinned(true);
    item.setPinboardIDs({QUuid::createUuid(), QUuid::createUuid()});
    item.setSourceApp(ClipboardSourceApp(QStringLiteral("Text Editor")));
    rows = ClipQuickLook::detailRows(item);
    EXPECT_EQ(valueOf(rows, QStringLiteral("Boards")), QStringLiteral("2"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Pinned")), QStringLiteral("Yes"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Source")), QStringLiteral("Text Editor"));

    // An image too large for the raster limits still shows its byte count.
    const ClipboardItem image = imageClip(std::nullopt, QByteArray(2'500'000, 'x'));
    rows = ClipQuickLook::detailRows(image);
    EXPECT_EQ(valueOf(rows, QStringLiteral("Dimensions")), QStringLiteral("640 x 480"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Size")), QStringLiteral("2.5 MB"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Characters")), QStringLiteral("<absent>"));

    // File references with text content show the text rows under their own kind.
    const ClipboardItem files(QUuid::createUuid(), QStringLiteral("/home/ada/a.txt"), 800'000'000.0, false, {},
                              std::nullopt,
                              ClipboardOriginalPayload::create(std::nullopt, std::nullopt, {"file:///home/ada/a.txt"}));
    rows = ClipQuickLook::detailRows(files);
    EXPECT_EQ(valueOf(rows, QStringLiteral("Kind")), QStringLiteral("File Reference"));
    EXPECT_EQ(valueOf(rows, QStringLiteral("Words")), QStringLiteral("1"));
}

TEST(ClipQuickLookTest, MultiLineAndCodeTextsAreMonospaced)
{
    EXPECT_FALSE(ClipQuickLook::usesMonospacedFont(QStringLiteral("A single sentence.")));
    EXPECT_TRUE(ClipQuickLook::usesMonospacedFont(QStringLiteral("two\nlines")));
    EXPECT_TRUE(ClipQuickLook::usesMonospacedFont(QStringLiteral("const x = 1")));
}

TEST(ClipQuickLookTest, TheShownClipIsFollowedByIdThenByARecordedCopy)
{
    const std::unique_ptr<ClipboardStore> store = makeMemoryStore();
    ASSERT_TRUE(store->record(QStringLiteral("other"), 1));
    ASSERT_TRUE(store->record(QStringLiteral("shown text"), 2));
    const ClipboardItem shown = *store->item(store->itemAt(0).id());

    // Edited in place: the same id, the new text.
    ASSERT_TRUE(store->updateText(QStringLiteral("shown text, edited"), shown));
    std::optional<ClipboardItem> current = ClipQuickLook::currentClip(*store, shown);
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->id(), shown.id());
    EXPECT_EQ(current->content().textValue(), QStringLiteral("shown text, edited"));

    // Copied again: recorded anew under another id, still the clip shown.
    ASSERT_TRUE(store->record(QStringLiteral("shown text, edited"), 3));
    current = ClipQuickLook::currentClip(*store, *current);
    ASSERT_TRUE(current.has_value());
    EXPECT_NE(current->id(), shown.id());
    EXPECT_EQ(current->createdAt(), 3);

    store->remove(*current);
    EXPECT_FALSE(ClipQuickLook::currentClip(*store, *current).has_value());
}

} // namespace
} // namespace tolvi
