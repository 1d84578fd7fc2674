// The data-control pasteboard against offers and a selection owner of the test's own, standing
// in for the compositor's side.
#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/platform/wayland/DataControlPasteboard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using namespace tolvi;
namespace T = tolvi::PasteboardTypes;

namespace {

// An offer whose owner answers each receive by writing the bytes it holds, from another thread
// as a real owner would; one without bytes for a type keeps the pipe open and never answers.
class FakeOffer final : public DataControlOffer {
public:
    explicit FakeOffer(QList<std::pair<QByteArray, QByteArray>> contents, QList<QByteArray> silent = {})
        : contents_(std::move(contents)), silent_(std::move(silent))
    {
    }
    ~FakeOffer() override
    {
        for (int fd : held_)
            ::close(fd);
    }

    QList<QByteArray> mimeTypes() const override
    {
        QList<QByteArray> types;
        for (const auto& entry : contents_)
            types.append(entry.first);
        return types + silent_;
    }

    bool receive(const QByteArray& mimeType, int fd) override
    {
        received.append(mimeType);
        const int copy = ::dup(fd);
        if (silent_.contains(mimeType)) {
            held_.append(copy);
            return true;
        }
        QByteArray bytes;
        for (const auto& entry : contents_) {
            if (entry.first == mimeType)
                bytes = entry.second;
        }
        std::thread([copy, bytes, interval = pieceInterval] {
            // All at once, or in pieces of 4 KiB this far apart.
            const qsizetype piece = interval.count() ? 4096 : std::max<qsizetype>(bytes.size(), 1);
            for (qsizetype at = 0; at < bytes.size(); at += piece) {
                if (at)
                    std::this_thread::sleep_for(interval);
                [[maybe_unused]] const ssize_t written =
                    ::write(copy, bytes.constData() + at, size_t(std::min(piece, bytes.size() - at)));
            }
            ::close(copy);
        }).detach();
        return true;
    }

    QList<QByteArray> received;
    std::chrono::milliseconds pieceInterval{0};

private:
    QList<std::pair<QByteArray, QByteArray>> contents_;
    QList<QByteArray> silent_;
    QList<int> held_;
};

// The compositor's side of setting the selection: it announces the new selection right away,
// as sway does before answering the roundtrip.
class FakeOwner final : public DataControlSelectionOwner {
public:
    bool setSelection(const SelectionRepresentations& representations) override
    {
        offered = representations;
        QList<std::pair<QByteArray, QByteArray>> contents;
        for (const auto& [type, bytes] : representations)
            contents.append({type, bytes.bytes()});
        if (board && accept)
            board->selectionChanged(std::make_shared<FakeOffer>(contents), true);
        return accept;
    }
    DataControlPasteboard* board = nullptr;
    bool accept = true;
    SelectionRepresentations offered;
};

using Contents = QList<std::pair<QByteArray, QByteArray>>;

// The selection there when the device starts (none), read before anything else happens.
void start(DataControlPasteboard& board)
{
    board.startingSelection(nullptr);
    QDeadlineTimer deadline(5000);
    while (!board.hasReadFirstSelection() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Announces a new selection as the compositor does, and waits until it has been read.
bool announce(DataControlPasteboard& board, std::shared_ptr<DataControlOffer> offer)
{
    QSignalSpy changed(&board, &Pasteboard::changed);
    board.selectionChanged(std::move(offer), false);
    return changed.wait(10000);
}

} // namespace

// Bytes still being made are offered at once, after the ready ones, and given once made.
TEST(DataControlPasteboardTest, RepresentationStillBeingMadeIsOfferedWithoutWaitingForIt)
{
    QPromise<QByteArray> png;
    png.start();
    PasteboardItem item;
    item.setData(T::jpeg, "jpeg bytes");
    item.setPreparedData(T::png, png.future());
    const SelectionRepresentations offered = DataControlPasteboard::representationsForItems({item});
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.at(0).first, "image/jpeg");
    EXPECT_EQ(offered.at(1).first, "image/png");
    EXPECT_FALSE(offered.at(1).second.isReady());
    png.addResult(QByteArray("png bytes"));
    png.finish();
    EXPECT_EQ(offered.at(1).second.bytes(), QByteArray("png bytes"));
}

TEST(DataControlPasteboardTest, OfferedMimeTypesMapAsOnX11AndTextIsReadThroughThePipe)
{
    DataControlPasteboard board(nullptr);
    auto offer = std::make_shared<FakeOffer>(QList<std::pair<QByteArray, QByteArray>>{
        {"text/plain;charset=utf-8", "caf\xc3\xa9"},
        {"UTF8_STRING", "caf\xc3\xa9"},
        {"TEXT", "caf\xc3\xa9"},
        {"text/html", "<b>caf\xc3\xa9</b>"},
        {"application/rtf", "{\\rtf1 x}"},
        {"image/png", "png-bytes"},
        {"TARGETS", ""},
        {"application/x-thing", "opaque"},
    });
    start(board);
    QSignalSpy noticed(&board, &DataControlPasteboard::changeNoticed);
    const qint64 before = board.changeCount();
    ASSERT_TRUE(announce(board, offer));
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_EQ(noticed.count(), 1);

    EXPECT_EQ(board.types(), QStringList({T::plainText, T::html, T::rtf, T::png, QStringLiteral("application/x-thing")}));
    EXPECT_EQ(board.itemCount(), 1);
    EXPECT_EQ(board.string(T::plainText), QStringLiteral("café"));
    EXPECT_EQ(board.data(T::html), QByteArray("<b>caf\xc3\xa9</b>"));
    EXPECT_EQ(board.data(T::rtf), QByteArray("{\\rtf1 x}"));
    EXPECT_EQ(board.data(T::png), QByteArray("png-bytes"));
    EXPECT_FALSE(board.data(T::jpeg));
    // Each representation of a change is read once, when the change is announced.
    EXPECT_EQ(board.string(T::plainText), QStringLiteral("café"));
    EXPECT_EQ(offer->received.count("UTF8_STRING") + offer->received.count("text/plain;charset=utf-8"), 1);
}

// KWin announces nothing when the clipboard is empty as the device starts: the first selection
// it announces is the first copy, never the clipboard at start.
TEST(DataControlPasteboardTest, TheFirstSelectionAnnouncedAsAChangeIsOne)
{
    DataControlPasteboard board(nullptr);
    const qint64 before = board.changeCount();
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{{"text/plain", "first copy"}})));
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_EQ(board.string(T::plainText), QStringLiteral("first copy"));
}

// Its bytes are read for its fingerprint alone (to know it again without its mark), never offered.
TEST(DataControlPasteboardTest, APasswordManagerCopyOffersNothingOfItself)
{
    DataControlPasteboard board(nullptr);
    auto offer = std::make_shared<FakeOffer>(QList<std::pair<QByteArray, QByteArray>>{
        {"text/plain;charset=utf-8", "hunter2"},
        {"x-kde-passwordManagerHint", "secret"},
        {"text/uri-list", "file:///tmp/a\r\n"},
    });
    start(board);
    ASSERT_TRUE(announce(board, offer));
    // The marker is among the types, so the monitor drops the change from its types alone.
    EXPECT_TRUE(board.types()->contains(T::passwordManagerHint));
    EXPECT_FALSE(board.data(T::plainText));
    EXPECT_FALSE(board.itemData(0, T::fileURL));
}

TEST(DataControlPasteboardTest, AFileListBecomesOneItemPerFile)
{
    DataControlPasteboard board(nullptr);
    start(board);
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{
                                    {"text/uri-list", "# copied\r\nfile:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n"},
                                    {"text/plain", "/tmp/a b.txt\n/tmp/c"}})));
    EXPECT_EQ(board.types(), QStringList({T::fileURL, T::plainText}));
    ASSERT_EQ(board.itemCount(), 2);
    EXPECT_EQ(board.itemTypes(1), QStringList{T::fileURL});
    EXPECT_EQ(board.itemData(0, T::fileURL), QByteArray("file:///tmp/a%20b.txt"));
    EXPECT_EQ(board.itemData(1, T::fileURL), QByteArray("file:///tmp/c"));
}

// An owner that never answers costs the budget on the reading thread, once, and never the
// caller's; one that sends its answer slowly, piece by piece, is read to the end.
TEST(DataControlPasteboardTest, AnOwnerThatNeverAnswersCostsTheBudgetOnceAndASlowOneIsRead)
{
    // A budget that a fake owner's answer fits in even on a busy machine.
    constexpr std::chrono::milliseconds budget{1000};
    DataControlPasteboard board(nullptr, budget);
    start(board);
    auto offer = std::make_shared<FakeOffer>(Contents{{"text/html", "<p>x</p>"}},
                                             QList<QByteArray>{"text/plain;charset=utf-8"});
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(announce(board, offer));
    EXPECT_GE(timer.elapsed(), budget.count() - 50);
    EXPECT_LT(timer.elapsed(), 2 * budget.count() - 100);
    EXPECT_FALSE(board.data(T::plainText));
    EXPECT_EQ(board.readIssue(), Pasteboard::ReadIssue::noAnswer);
    // Nothing more is asked of an owner that stopped answering.
    EXPECT_FALSE(offer->received.contains("text/html"));

    // Six pieces, each well within the budget, together far beyond it.
    auto slow = std::make_shared<FakeOffer>(Contents{{"text/plain", QByteArray(6 * 4096, 'x')}});
    slow->pieceInterval = budget / 3;
    ASSERT_TRUE(announce(board, slow));
    EXPECT_EQ(board.data(T::plainText), QByteArray(6 * 4096, 'x'));
    EXPECT_FALSE(board.readIssue());
}

TEST(DataControlPasteboardTest, AnEmptiedClipboardIsAChangeWithNoTypes)
{
    DataControlPasteboard board(nullptr);
    start(board);
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{{"text/plain", "x"}})));
    const qint64 before = board.changeCount();
    ASSERT_TRUE(announce(board, nullptr));
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_EQ(board.types(), QStringList());
    EXPECT_EQ(board.itemCount(), 0);
    EXPECT_FALSE(board.data(T::plainText));

    // Refilled at once with the same copy: no new copy.
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{{"text/plain", "x"}})));
    EXPECT_EQ(board.changeOrigin(), Pasteboard::ChangeOrigin::refill);

    // Refilled before the emptied clipboard was even looked at: the same.
    board.selectionChanged(nullptr, false);
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{{"text/plain", "x"}})));
    EXPECT_EQ(board.changeOrigin(), Pasteboard::ChangeOrigin::refill);
}

TEST(DataControlPasteboardTest, OurOwnWriteCountsOnceAndIsReadBackWithoutTheCompositor)
{
    FakeOwner owner;
    DataControlPasteboard board(&owner);
    owner.board = &board;
    QSignalSpy changed(&board, &DataControlPasteboard::changed);
    const qint64 before = board.changeCount();

    PasteboardItem item;
    item.setString(T::plainText, QStringLiteral("pasted"));
    item.setData(T::html, "<i>pasted</i>");
    ASSERT_TRUE(board.write({item}, Pasteboard::WriteKind::paste));
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_EQ(changed.count(), 0);
    // Wayland programs find text under its charset-qualified type, X11 programs under UTF8_STRING.
    QList<QByteArray> offeredTypes;
    for (const auto& representation : owner.offered)
        offeredTypes.append(representation.first);
    EXPECT_TRUE(offeredTypes.contains("text/plain;charset=utf-8"));
    EXPECT_TRUE(offeredTypes.contains("UTF8_STRING"));
    EXPECT_TRUE(offeredTypes.contains("text/html"));
    EXPECT_EQ(board.string(T::plainText), QStringLiteral("pasted"));
    EXPECT_EQ(board.data(T::html), QByteArray("<i>pasted</i>"));
    EXPECT_TRUE(board.holdsOwnWrite());
    // The compositor's announcement of our own source changes neither.
    board.selectionChanged(std::make_shared<FakeOffer>(QList<std::pair<QByteArray, QByteArray>>{{"text/plain", "pasted"}}),
                           true);
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_TRUE(board.holdsOwnWrite());

    // Another program's copy afterwards is a change again, and not ours.
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{{"text/plain", "theirs"}})));
    EXPECT_EQ(board.changeCount(), before + 2);
    EXPECT_EQ(board.string(T::plainText), QStringLiteral("theirs"));
    EXPECT_FALSE(board.holdsOwnWrite());
}

TEST(DataControlPasteboardTest, ARefusedWriteIsAFailure)
{
    FakeOwner owner;
    owner.accept = false;
    DataControlPasteboard board(&owner);
    start(board);
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{{"text/plain", "theirs"}})));
    PasteboardItem item;
    item.setString(T::plainText, QStringLiteral("x"));
    EXPECT_FALSE(board.write({item}, Pasteboard::WriteKind::copy));
    // Ours, but no copy of ours: nothing of it is on the clipboard.
    EXPECT_TRUE(board.holdsOwnWrite());
    EXPECT_FALSE(board.holdsOwnCopy());
    // What stayed there is still the copy that comes back when its program quits.
    ASSERT_TRUE(announce(board, nullptr));
    ASSERT_TRUE(announce(board, std::make_shared<FakeOffer>(Contents{{"text/plain", "theirs"}})));
    EXPECT_EQ(board.changeOrigin(), Pasteboard::ChangeOrigin::refill);
    DataControlPasteboard unconnected(nullptr);
    EXPECT_FALSE(unconnected.write({item}, Pasteboard::WriteKind::copy));
    EXPECT_FALSE(unconnected.holdsOwnCopy());
}
