#include "Tolvi/platform/pasteboard/SystemPasteboard.h"

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/platform/pasteboard/SelectionTargetView.h"
#include "Tolvi/platform/pasteboard/X11SelectionReader.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace tolvi {

namespace {

const QString uriListTarget = QStringLiteral("text/uri-list");

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

// A window on Qt's connection, never mapped and named nothing (so our process shows no window for
// it), whose property changes Qt notices (and takes the time from), and a look at every new owner
// of CLIPBOARD that Qt's connection reports. Events come in the order the
// server made them: a new owner reported after the answer to a probe took the clipboard after the
// probe was sent.
class SystemPasteboard::TimestampWatcher final : public QAbstractNativeEventFilter {
public:
    explicit TimestampWatcher(std::uint32_t clipboardAtom) : clipboardAtom_(clipboardAtom)
    {
        xcb_connection_t* qt = qtConnection();
        const xcb_setup_t* setup = xcb_get_setup(qt);
        window_ = xcb_generate_id(qt);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(qt, XCB_COPY_FROM_PARENT, window_, xcb_setup_roots_iterator(setup).data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        ownBase_ = setup->resource_id_base;
        ownMask_ = setup->resource_id_mask;
        const QByteArray name("TOLVI_TIMESTAMP");
        if (xcb_intern_atom_reply_t* atom =
                xcb_intern_atom_reply(qt, xcb_intern_atom(qt, 0, quint16(name.size()), name.constData()), nullptr)) {
            probeAtom_ = atom->atom;
            std::free(atom);
        }
        // Qt watches the clipboard's owner on its own; asked here for this window too, so that
        // every new owner is certainly reported.
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(qt, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            selectionNotify_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
            xcb_xfixes_select_selection_input(qt, window(), clipboardAtom_,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TimestampWatcher() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (xcb_connection_t* qt = qtConnection()) {
            xcb_destroy_window(qt, window_);
            xcb_flush(qt);
        }
    }

    std::uint32_t window() const { return window_; }

    // Asks the server for its time now: appending nothing to a property makes it answer with a
    // PropertyNotify that carries it, and Qt takes its time from that.
    void probe()
    {
        probeSeen_ = false;
        claimedSinceProbe_ = false;
        if (!probeAtom_)
            return;
        xcb_connection_t* qt = qtConnection();
        // Known by the request it answers: the answer to an earlier probe may still be on its way.
        probeSequence_ =
            xcb_change_property(qt, XCB_PROP_MODE_APPEND, window(), probeAtom_, XCB_ATOM_STRING, 8, 0, nullptr).sequence;
        xcb_flush(qt);
    }
    // Waits (a moment at most) until Qt has taken in the answer to the last probe.
    bool awaitProbe()
    {
        QDeadlineTimer deadline(250);
        while (!probeSeen_ && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        return probeSeen_;
    }
    // Another program took the clipboard after the last probe was answered.
    bool claimedSinceProbe() const { return claimedSinceProbe_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == window() && notify->atom == probeAtom_ &&
                notify->sequence == std::uint16_t(probeSequence_))
                probeSeen_ = true;
        } else if (selectionNotify_ && type == selectionNotify_) {
            const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            const bool ours = (notify->owner & ~ownMask_) == ownBase_;
            if (probeSeen_ && notify->selection == clipboardAtom_ && notify->owner && !ours)
                claimedSinceProbe_ = true;
        }
        return false;
    }

private:
    std::uint32_t window_ = 0;
    std::uint32_t clipboardAtom_;
    std::uint32_t probeAtom_ = 0;
    std::uint32_t ownBase_ = 0;
    std::uint32_t ownMask_ = 0;
    int selectionNotify_ = 0;
    unsigned int probeSequence_ = 0;
    bool probeSeen_ = false;
    bool claimedSinceProbe_ = false;
};

// Holds back other programs' requests for a representation of our own write whose bytes are still
// being made, and hands each to Qt again once they are ready. Qt answers a request on the main
// thread as it arrives, from the MIME data; asked for bytes not made yet, it would wait there. A
// request sent to Qt's own clipboard window by us reaches Qt as if it came from the requestor
// (the server gives an event sent to no particular mask to the window's maker).
class SystemPasteboard::HeldRequests final : public QAbstractNativeEventFilter {
public:
    HeldRequests(xcb_connection_t* connection, std::uint32_t clipboard)
        : connection_(connection), clipboard_(clipboard), multiple_(atom("MULTIPLE"))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~HeldRequests() override
    {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->removeNativeEventFilter(this);
            // Qt answers them itself now, once their bytes are made.
            release();
        }
    }

    // What our newest write offers.
    void offer(const PreparedMimeData& mime)
    {
        pending_.clear();
        for (const auto& [format, made] : mime.prepared()) {
            const std::uint32_t target = atom(format.toLatin1());
            if (made.isFinished() || !target)
                continue;
            Pending& entry =
                pending_.emplace_back(Pending{target, made, std::make_unique<QFutureWatcher<QByteArray>>()});
            QObject::connect(entry.watcher.get(), &QFutureWatcherBase::finished, [this] { madeOne(); });
            entry.watcher->setFuture(made);
        }
        // Requests held for an earlier write: Qt answers them from this one, or refuses them.
        release();
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (request->selection != clipboard_ || !waitsFor(request->target))
            return false;
        held_.push_back(*request);
        return true;
    }

private:
    // Bytes still being made, under the target that names them.
    struct Pending {
        std::uint32_t target = 0;
        QFuture<QByteArray> made;
        std::unique_ptr<QFutureWatcher<QByteArray>> watcher;
    };

    bool waitsFor(std::uint32_t target) const
    {
        for (const Pending& entry : pending_) {
            // MULTIPLE may ask for it among others: the whole request waits.
            if ((entry.target == target || target == multiple_) && !entry.made.isFinished())
                return true;
        }
        return false;
    }

    // Bytes are made: the requests held for them go to Qt, and the bytes are held here no longer
    // (the MIME data keeps them while it is on the clipboard).
    void madeOne()
    {
        release();
        std::erase_if(pending_, [](Pending& entry) {
            if (!entry.made.isFinished())
                return false;
            // Called from a watcher's own signal: it goes once that has returned.
            entry.watcher->disconnect();
            entry.watcher.release()->deleteLater();
            return true;
        });
    }

    void release()
    {
        for (const xcb_selection_request_event_t& request : held_) {
            char event[32] = {};
            static_assert(sizeof(request) <= sizeof(event));
            std::memcpy(event, &request, sizeof(request));
            xcb_send_event(connection_, 0, request.owner, XCB_EVENT_MASK_NO_EVENT, event);
        }
        if (!held_.empty())
            xcb_flush(connection_);
        held_.clear();
    }

    std::uint32_t atom(const QByteArray& name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, quint16(name.size()), name.constData()), nullptr);
        const std::uint32_t result = reply ? reply->atom : 0;
        std::free(reply);
        return result;
    }

    xcb_connection_t* connection_;
    std::uint32_t clipboard_;
    std::uint32_t multiple_;
    std::vector<Pending> pending_;
    std::vector<xcb_selection_request_event_t> held_;
};

// Watches CLIPBOARD on a thread of its own and reads every new owner's contents there.
class SystemPasteboard::Watcher {
public:
    Watcher(SystemPasteboard* board, std::chrono::milliseconds budget, ReadPolicy mayRead)
        : board_(board), budget_(budget), mayRead_(std::move(mayRead)), reader_(std::make_unique<X11SelectionReader>())
    {
        xcb_connection_t* qt = qtConnection();
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!qt || wake_ < 0 || !reader_->isValid() || !reader_->watchesChanges()) {
            reader_.reset();
            return;
        }
        // Every window Qt creates carries the resource base of Qt's own connection.
        const xcb_setup_t* setup = xcb_get_setup(qt);
        ownBase_ = setup->resource_id_base;
        ownMask_ = setup->resource_id_mask;
        reader_->setInterruptDescriptor(wake_);
        reader_->setAbandonReadsOnChange(true);
        thread_ = std::thread([this] { run(); });
    }

    ~Watcher()
    {
        stopping_ = true;
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof(one));
        }
        if (thread_.joinable())
            thread_.join();
        reader_.reset();
        if (wake_ >= 0)
            ::close(wake_);
    }

    bool isValid() const { return reader_ != nullptr; }

private:
    bool isOwn(std::uint32_t owner) const { return owner && (owner & ~ownMask_) == ownBase_; }

    void run()
    {
        bool initial = true;
        for (;;) {
            if (!initial && !reader_->waitForChange())
                return;
            // Reads the newest owner until a read is not overtaken by yet another copy.
            for (;;) {
                if (stopping_)
                    return;
                reader_->markUnchanged();
                const std::uint32_t owner = reader_->owner();
                const bool local = isOwn(owner);
                // The clipboard emptied and was taken again before we looked: the emptied
                // clipboard is a change of its own, before the new owner's.
                if (reader_->takeEmptied() && owner && !initial) {
                    auto emptied = std::make_shared<Contents>();
                    emptied->targets = QStringList();
                    QMetaObject::invokeMethod(
                        board_, [board = board_] { board->ownerChanged(false); }, Qt::QueuedConnection);
                    QMetaObject::invokeMethod(
                        board_, [board = board_, emptied] { board->contentsRead(emptied, false); },
                        Qt::QueuedConnection);
                }
                if (!initial) {
                    QMetaObject::invokeMethod(
                        board_, [board = board_, local] { board->ownerChanged(local); }, Qt::QueuedConnection);
                }
                std::shared_ptr<const Contents> contents = read(owner, local);
                if (stopping_)
                    return;
                // An emptied clipboard takes no reading: it is a change of its own even when a
                // program refills it at once (the next look finds that one).
                if (!contents || (owner && reader_->changedSinceMark())) {
                    // Overtaken by another copy: that one was made after we started looking,
                    // so it is a copy of its own even when what it replaced was there before.
                    initial = false;
                    continue;
                }
                QMetaObject::invokeMethod(
                    board_, [board = board_, contents, initial] { board->contentsRead(contents, initial); },
                    Qt::QueuedConnection);
                break;
            }
            initial = false;
        }
    }

    // Nothing when another copy took the clipboard meanwhile.
    std::shared_ptr<const Contents> read(std::uint32_t owner, bool local)
    {
        using Failure = X11SelectionReader::Failure;
        auto contents = std::make_shared<Contents>();
        contents->owner = owner;
        if (!owner) {
            contents->targets = QStringList();
            return contents;
        }
        // Asked as soon as the owner is known, on this thread's own connection: the user copies in
        // the program in front, and may switch away only afterwards.
        contents->fromActiveWindow = reader_->belongsToActiveWindow(owner);
        if (local) {
            contents->local = true;
            return contents;
        }
        contents->fromWindowManager = reader_->belongsToWindowManager(owner);
        contents->fromKeeper = reader_->belongsToClipboardKeeper(owner);
        const X11SelectionReader::Deadlines deadlines{budget_, QDeadlineTimer(OfferedContents::wholeReadTime)};
        const QDeadlineTimer keeperSettled(contents->fromKeeper ? keeperSettleTime : std::chrono::milliseconds(0));
        const std::optional<QList<QByteArray>> names = reader_->targets(deadlines);
        if (reader_->changedSinceMark())
            return nullptr;
        if (!names) {
            contents->issue = issueOf(reader_->failure());
            return contents;
        }
        QStringList targets;
        for (const QByteArray& name : *names)
            targets.append(QString::fromLatin1(name));
        contents->targets = targets;

        const auto readTarget = [&](const QString& name, qint64 limit) -> OfferedContents::Answer {
            for (;;) {
                std::optional<QByteArray> bytes = reader_->read(name.toLatin1(), deadlines, limit);
                if (reader_->changedSinceMark())
                    return {};
                // A keeper that has just taken over may not have it yet: asked again shortly.
                const bool notYet = bytes ? bytes->isEmpty() : reader_->failure() == Failure::refused;
                if (notYet && !keeperSettled.hasExpired()) {
                    if (!reader_->pause(QDeadlineTimer(25)))
                        return {};
                    continue;
                }
                if (bytes)
                    return {std::move(bytes), std::nullopt};
                return {std::nullopt, issueOf(reader_->failure())};
            }
        };
        if (!contents->read(readTarget, mayRead_))
            return nullptr;
        return contents;
    }

    static std::optional<ReadIssue> issueOf(X11SelectionReader::Failure failure)
    {
        using Failure = X11SelectionReader::Failure;
        switch (failure) {
        case Failure::refused:
        case Failure::malformed:
            return ReadIssue::refused;
        case Failure::noAnswer:
            return ReadIssue::noAnswer;
        case Failure::abandoned:
            return ReadIssue::abandoned;
        case Failure::tooLarge:
            return ReadIssue::tooLarge;
        case Failure::none:
        case Failure::interrupted:
            break;
        }
        return std::nullopt;
    }

    SystemPasteboard* board_;
    std::chrono::milliseconds budget_;
    ReadPolicy mayRead_;
    std::unique_ptr<X11SelectionReader> reader_;
    std::uint32_t ownBase_ = 0;
    std::uint32_t ownMask_ = 0;
    int wake_ = -1;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

struct SystemPasteboard::Snapshot {
    qint64 key = 0;
    std::shared_ptr<const Contents> contents;
    ChangeOrigin origin = ChangeOrigin::copy;
    // Of a local snapshot: what was read from our own process.
    bool localTargetsLoaded = false;
    std::optional<QStringList> localTargets;
    QHash<QString, std::optional<QByteArray>> localCache;
    bool urisLoaded = false;
    QList<QByteArray> fileUris;
};

SystemPasteboard::SystemPasteboard(std::chrono::milliseconds readBudget, ReadPolicy mayRead, QObject* parent)
    : SelectionPasteboard(parent), clipboard_(QGuiApplication::clipboard()), readBudget_(readBudget)
{
    if (xcb_connection_t* qt = qtConnection(); qt && QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QByteArray name("CLIPBOARD");
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(qt, xcb_intern_atom(qt, 0, quint16(name.size()), name.constData()), nullptr);
        if (reply) {
            clipboardAtom_ = reply->atom;
            std::free(reply);
            watcher_ = std::make_unique<Watcher>(this, readBudget_, std::move(mayRead));
            if (!watcher_->isValid())
                watcher_.reset();
            heldRequests_ = std::make_unique<HeldRequests>(qt, clipboardAtom_);
        }
    }
    if (!watcher_) {
        connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                qtClipboardChanged();
        });
    }
}

SystemPasteboard::~SystemPasteboard()
{
    // Stops the reading thread before anything it could report to is gone.
    watcher_.reset();
    heldRequests_.reset();
}

void SystemPasteboard::publish(qint64 key, std::shared_ptr<const Contents> contents)
{
    auto snap = std::make_shared<Snapshot>();
    snap->key = key;
    snap->contents = std::move(contents);
    snapshot_ = std::move(snap);
}

bool SystemPasteboard::selectionHoldsOwnWrite()
{
    // Asking Qt for the data of a clipboard it does not own would wait for the owner: ask the
    // server first.
    return ownMimeData_ && ownsSelection() && clipboard_->mimeData(QClipboard::Clipboard) == ownMimeData_;
}

void SystemPasteboard::ownerChanged(bool local)
{
    // Told once a write under way is over, when it is known whose the clipboard is.
    if (writing_) {
        afterWrite_.push_back([this, local] { ownerChanged(local); });
        return;
    }
    // Our own write counts itself and is announced by nobody.
    if (local && selectionHoldsOwnWrite())
        return;
    emit changeNoticed();
}

void SystemPasteboard::judgeReturn()
{
    const Contents& contents = *snapshot_->contents;
    // Read contents came with their fingerprint; our own window's are read here.
    snapshot_->origin = returning_.take({!contents.local && !contents.owner, contents.fromKeeper,
                                         contents.local ? CopyFingerprint::of(*this) : contents.fingerprint,
                                         contents.fromActiveWindow});
}

void SystemPasteboard::contentsRead(const std::shared_ptr<const Contents>& contents, bool initial)
{
    firstRead_ = true;
    // Another program's copy read while a write of ours is under way is never dropped: it is
    // taken in once the write is over, whichever of the two is newer.
    if (writing_) {
        afterWrite_.push_back([this, contents, initial] { contentsRead(contents, initial); });
        return;
    }
    if (initial) {
        // What was there before we looked; a write of ours since then is newer.
        if (counter_ == 0) {
            publish(counter_, contents);
            judgeReturn();
        }
        return;
    }
    if (contents->local) {
        // Ours no longer: the next owner's contents are on their way. Ours still: the notice of
        // our own write (already counted), or a copy made in one of our windows.
        if (!ownsSelection() || selectionHoldsOwnWrite())
            return;
    } else if (selectionHoldsOwnWrite()) {
        // A copy read in full that a write of ours replaced right after: counted as the copy it
        // was, then our write again as the newest change.
        ++counter_;
        publish(counter_, contents);
        judgeReturn();
        emit changed();
        ownChange_ = ++counter_;
        auto own = std::make_shared<Contents>();
        own->local = true;
        publish(counter_, std::move(own));
        returning_.forget();
        return;
    } else {
        ownMimeData_ = nullptr;
    }
    ++counter_;
    publish(counter_, contents);
    judgeReturn();
    emit changed();
}

void SystemPasteboard::qtClipboardChanged()
{
    if (writing_)
        return;
    if (ownMimeData_ && clipboard_->mimeData(QClipboard::Clipboard) == ownMimeData_)
        return;
    ownMimeData_ = nullptr;
    emit changeNoticed();
    auto contents = std::make_shared<Contents>();
    contents->local = true;
    ++counter_;
    publish(counter_, std::move(contents));
    emit changed();
}

qint64 SystemPasteboard::changeCount()
{
    return counter_;
}

bool SystemPasteboard::copyCameFromWindowManager()
{
    return snapshot()->contents->fromWindowManager;
}

std::uint32_t SystemPasteboard::copyOwner()
{
    return snapshot()->contents->owner;
}

std::optional<Pasteboard::ReadIssue> SystemPasteboard::readIssue()
{
    return snapshot()->contents->issue;
}

Pasteboard::ChangeOrigin SystemPasteboard::changeOrigin()
{
    return snapshot()->origin;
}

std::shared_ptr<SystemPasteboard::Snapshot> SystemPasteboard::snapshot()
{
    if (!snapshot_ || snapshot_->key != counter_) {
        // Nothing read yet (the first owner's contents are on their way), or without a display
        // of our own: what Qt holds.
        auto contents = std::make_shared<Contents>();
        contents->local = !watcher_;
        publish(counter_, std::move(contents));
    }
    return snapshot_;
}

std::optional<QStringList> SystemPasteboard::targets()
{
    const std::shared_ptr<Snapshot> snap = snapshot();
    if (!snap->contents->local)
        return snap->contents->targets;
    if (!snap->localTargetsLoaded) {
        snap->localTargetsLoaded = true;
        const QMimeData* mime = (watcher_ && !ownsSelection()) ? nullptr : clipboard_->mimeData(QClipboard::Clipboard);
        if (mime)
            snap->localTargets = mime->formats();
        else if (!watcher_)
            snap->localTargets = QStringList();
    }
    return snap->localTargets;
}

std::optional<QByteArray> SystemPasteboard::target(const QString& name)
{
    const std::shared_ptr<Snapshot> snap = snapshot();
    if (!snap->contents->local)
        return snap->contents->target(name);
    const std::optional<QStringList> listed = targets();
    if (!listed || !listed->contains(name))
        return std::nullopt;
    const auto cached = snap->localCache.constFind(name);
    if (cached != snap->localCache.constEnd())
        return cached.value();
    std::optional<QByteArray> result;
    // Our own data, unless another program took the clipboard meanwhile.
    if (!watcher_ || ownsSelection()) {
        if (const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard); mime && mime->hasFormat(name))
            result = mime->data(name);
    }
    snap->localCache.insert(name, result);
    return result;
}

QList<QByteArray> SystemPasteboard::fileUris()
{
    const std::shared_ptr<Snapshot> snap = snapshot();
    if (!snap->urisLoaded) {
        snap->urisLoaded = true;
        const std::optional<QStringList> listed = targets();
        // A copy marked secret is dropped from its types alone: read nothing of it.
        if (!listed || listed->contains(PasteboardTypes::passwordManagerHint))
            return snap->fileUris;
        snap->fileUris = SelectionTargetView::offeredFileUris([this](const QString& name) { return target(name); });
    }
    return snap->fileUris;
}

PreparedMimeData* SystemPasteboard::mimeDataForItems(const QList<PasteboardItem>& items)
{
    auto* mime = new PreparedMimeData;
    QList<QByteArray> uris;
    QList<QByteArray> texts;
    for (const PasteboardItem& item : items) {
        if (std::optional<QByteArray> uri = item.data(PasteboardTypes::fileURL))
            uris.append(*uri);
    }
    if (!uris.isEmpty()) {
        // File references: the URI list of RFC 2483, the copied-files list file managers read,
        // and the paths as text.
        for (const PasteboardItem& item : items) {
            if (std::optional<QByteArray> text = item.data(PasteboardTypes::plainText))
                texts.append(*text);
        }
        mime->setData(uriListTarget, uris.join("\r\n") + "\r\n");
        mime->setData(PasteboardTypes::gnomeCopiedFilesTarget, "copy\n" + uris.join('\n'));
        if (!texts.isEmpty())
            mime->setData(QStringLiteral("text/plain"), texts.join('\n'));
        return mime;
    }
    for (const PasteboardItem& item : items) {
        for (const QString& type : item.types()) {
            const QString mimeType = PasteboardTypes::mimeTypeForTypeIdentifier(type);
            if (mime->hasFormat(mimeType))
                continue;
            const RepresentationBytes bytes = *item.representation(type);
            if (bytes.made())
                mime->setPreparedData(mimeType, *bytes.made());
            else
                mime->setData(mimeType, bytes.bytes());
        }
    }
    return mime;
}

std::uint32_t SystemPasteboard::ownerNow()
{
    xcb_connection_t* qt = qtConnection();
    if (!qt || !clipboardAtom_)
        return 0;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(qt, xcb_get_selection_owner(qt, clipboardAtom_), nullptr);
    const std::uint32_t owner = reply ? reply->owner : 0;
    std::free(reply);
    return owner;
}

bool SystemPasteboard::ownsSelection()
{
    if (!watcher_)
        return clipboard_->ownsClipboard();
    const std::uint32_t owner = ownerNow();
    if (!owner)
        return false;
    // Every window Qt creates carries the resource base of Qt's own connection.
    const xcb_setup_t* setup = xcb_get_setup(qtConnection());
    return (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool SystemPasteboard::writeItems(const QList<PasteboardItem>& items, WriteKind)
{
    writing_ = true;
    // The moment this write was asked for, on the server's clock: a copy another program makes
    // from then on is newer than the write, and the write never replaces it.
    if (watcher_) {
        if (!timestampWatcher_)
            timestampWatcher_ = std::make_unique<TimestampWatcher>(clipboardAtom_);
        timestampWatcher_->probe();
    }
    // One call replaces the whole contents: there is never a moment with the old contents gone
    // and the new ones not yet offered.
    PreparedMimeData* mime = mimeDataForItems(items);
    if (heldRequests_)
        heldRequests_->offer(*mime);
    clipboard_->setMimeData(mime, QClipboard::Clipboard);
    bool owned = ownsSelection();
    if (!owned && watcher_ && timestampWatcher_->awaitProbe() && !timestampWatcher_->claimedSinceProbe()) {
        // The server ignored the claim: Qt's idea of the time was older than the claim of the
        // owner there before this write was asked for. Claimed again with the time Qt has just
        // learnt, unless another program took the clipboard since (its copy stays, and is read as
        // any copy). Only a claim the server accepted is a success.
        mime = mimeDataForItems(items);
        if (heldRequests_)
            heldRequests_->offer(*mime);
        clipboard_->setMimeData(mime, QClipboard::Clipboard);
        owned = ownsSelection();
    }
    writing_ = false;
    // One write, one change.
    ownChange_ = ++counter_;
    auto contents = std::make_shared<Contents>();
    contents->local = owned;
    publish(counter_, std::move(contents));
    // What was there before comes back no more once ours replaced it; a refused write replaced nothing.
    if (owned)
        returning_.forget();
    ownMimeData_ = owned ? clipboard_->mimeData(QClipboard::Clipboard) : nullptr;
    // What the reading thread reported meanwhile, in order, once the caller has the write's result.
    if (!afterWrite_.empty()) {
        QMetaObject::invokeMethod(
            this,
            [this, reports = std::exchange(afterWrite_, {})] {
                for (const std::function<void()>& report : reports)
                    report();
            },
            Qt::QueuedConnection);
    }
    return owned;
}

} // namespace tolvi
