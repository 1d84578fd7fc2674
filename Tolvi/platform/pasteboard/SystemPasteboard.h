#pragma once

#include "Tolvi/platform/pasteboard/OfferedContents.h"
#include "Tolvi/platform/pasteboard/PreparedMimeData.h"
#include "Tolvi/platform/pasteboard/ReturningCopies.h"
#include "Tolvi/platform/pasteboard/SelectionPasteboard.h"

#include <QHash>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QClipboard;

namespace tolvi {

// The desktop's clipboard: the CLIPBOARD selection (never PRIMARY, the select-to-copy buffer).
//
// X11 has no change count, so this keeps its own. Another program's copy is noticed and read
// on a thread of our own, over a connection of our own, as soon as the X server reports the new
// owner: the representations a reader of this interface may ask for are all read then, and only
// then does the change count move (and changed() follow). So no read on the calling thread ever
// waits for another program. The owner has the read budget to answer each request and to send
// each piece of a transfer; one that stopped answering costs that once, on the reading thread,
// and its copy reads as nothing (readIssue() says why). However fast pieces keep arriving, a
// copy is read within a few seconds or given up. A copy replaced before it could be read is never
// offered; the newest one is read instead.
//
// The clipboard keeper's takeover of a copy and another program's refill of the emptied
// clipboard are told apart from new copies (changeOrigin(), see ReturningCopies); a copy owned by
// the program of the active window, as the X server names both when the copy is read, is the
// user's and is neither (unless that program is the keeper). A keeper may
// own the clipboard a moment before it can give every representation: what it refuses at first
// is asked again for a while.
//
// Our own write() counts itself once, synchronously; copies made in our own windows are read
// from our own process. A representation of ours whose bytes are still being made is offered at
// once; another program's request for it is held back, without holding up anything else, and
// answered once the bytes are ready. A write never replaces a copy another program made after the
// write was asked for (the X server's clock and the order of its reports decide), and another
// program's copy reported while a write is under way is taken in once it is over, never dropped.
class SystemPasteboard final : public SelectionPasteboard {
    Q_OBJECT
public:
    // Decides from the type identifiers a copy offers whether anything of it may be read at all
    // (a copy marked secret is not). Called on the reading thread. Empty: every copy is read
    // unless it carries the password-manager hint.
    using ReadPolicy = std::function<bool(const QStringList& typeIdentifiers)>;

    // How long a keeper that has just taken the clipboard over is asked again for what it
    // refused.
    static constexpr std::chrono::milliseconds keeperSettleTime{1000};

    explicit SystemPasteboard(std::chrono::milliseconds readBudget = std::chrono::milliseconds(750),
                              ReadPolicy mayRead = {}, QObject* parent = nullptr);
    ~SystemPasteboard() override;

    qint64 changeCount() override;
    bool holdsOwnWrite() override { return ownChange_ == counter_; }
    std::optional<ReadIssue> readIssue() override;
    ChangeOrigin changeOrigin() override;
    // With the reading thread (XFixes tells it of every new owner); through Qt alone, changes
    // made while none of our windows has the focus may go unseen.
    bool announcesEveryChange() const override { return readsInBackground(); }

    // The QMimeData a write puts on the clipboard (exposed for tests).
    static PreparedMimeData* mimeDataForItems(const QList<PasteboardItem>& items);

    std::chrono::milliseconds readBudget() const { return readBudget_; }
    // The current copy is held by the window manager's own connection: under XWayland, the
    // compositor offering the Wayland side's clipboard to X11 programs.
    bool copyCameFromWindowManager();
    // The window that owns the current copy (0: the clipboard is empty, or nothing was read yet).
    std::uint32_t copyOwner();
    // The window that owns CLIPBOARD now, as the X server says (0: none): ahead of copyOwner()
    // while the newest owner's contents are on their way.
    std::uint32_t ownerNow();
    // True when other programs' copies are watched and read on the reading thread (an X11
    // display); otherwise only Qt's own clipboard is seen.
    bool readsInBackground() const { return watcher_ != nullptr; }
    // What was on the clipboard when watching began has been read: any copy from now on is a
    // change.
    bool hasReadFirstSelection() const { return firstRead_ || !watcher_; }

    // What one owner offered, as read on the reading thread.
    struct Contents : OfferedContents {
        // The owner's window; 0 when the clipboard is empty.
        std::uint32_t owner = 0;
        // One of our own windows owns the clipboard: read it from our own process.
        bool local = false;
        // The window manager owns it (see copyCameFromWindowManager()).
        bool fromWindowManager = false;
        // The desktop's clipboard keeper owns it.
        bool fromKeeper = false;
        // The program of the active window owns it: a copy made in the program in front.
        bool fromActiveWindow = false;
    };

private:
    class Watcher;
    struct Snapshot;

    bool writeItems(const QList<PasteboardItem>& items, WriteKind kind) override;

    std::shared_ptr<Snapshot> snapshot();
    void publish(qint64 key, std::shared_ptr<const Contents> contents);
    // Judges the change just published against the ones before it.
    void judgeReturn();
    std::optional<QByteArray> target(const QString& name) override;
    std::optional<QStringList> targets() override;
    QList<QByteArray> fileUris() override;
    // From the reading thread.
    void ownerChanged(bool local);
    void contentsRead(const std::shared_ptr<const Contents>& contents, bool initial);
    // A change seen through Qt alone (no X11 display).
    void qtClipboardChanged();
    // Whether the X server still names our window as the owner and Qt still offers the data
    // our last write() put there.
    bool selectionHoldsOwnWrite();
    // Whether the X server names one of our own windows as the owner of CLIPBOARD. Qt's own
    // answer can be wrong: it also says yes when the server ignored our claim.
    bool ownsSelection();

    QClipboard* clipboard_ = nullptr;
    std::chrono::milliseconds readBudget_;
    qint64 counter_ = 0;
    // The change our last write() made.
    qint64 ownChange_ = -1;
    std::shared_ptr<Snapshot> snapshot_;
    ReturningCopies returning_;
    bool firstRead_ = false;
    bool writing_ = false;
    // Reports of the reading thread that came while a write was under way.
    std::vector<std::function<void()>> afterWrite_;
    const void* ownMimeData_ = nullptr;
    std::uint32_t clipboardAtom_ = 0;
    std::unique_ptr<Watcher> watcher_;
    class TimestampWatcher;
    std::unique_ptr<TimestampWatcher> timestampWatcher_;
    class HeldRequests;
    std::unique_ptr<HeldRequests> heldRequests_;
};

} // namespace tolvi
