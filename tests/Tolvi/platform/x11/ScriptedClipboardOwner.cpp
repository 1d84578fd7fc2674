#include "ScriptedClipboardOwner.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QElapsedTimer>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tolvi::test {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

using Clock = std::chrono::steady_clock;

} // namespace

class ScriptedClipboardOwner::Client {
public:
    Client()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr);
        thread_ = std::thread([this] { loop(); });
    }
    ~Client()
    {
        stopping_ = true;
        wake();
        if (thread_.joinable())
            thread_.join();
        xcb_disconnect(connection_);
        ::close(wake_);
    }

    bool post(std::function<bool(Client&)> task)
    {
        if (!thread_.joinable())
            return false;
        std::packaged_task<bool()> job([this, task = std::move(task)] { return task(*this); });
        std::future<bool> done = job.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake();
        return done.get();
    }

    bool own(const QList<Representation>& representations, const Behaviour& behaviour)
    {
        data_ = representations;
        behaviour_ = behaviour;
        return claim(atom("CLIPBOARD"));
    }
    bool keep(const QList<QByteArray>& late, std::chrono::milliseconds lateFor)
    {
        late_ = late;
        lateFor_ = lateFor;
        return claim(atom("CLIPBOARD_MANAGER"));
    }
    bool refill()
    {
        refilling_ = true;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
        xfixesEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        xcb_xfixes_select_selection_input(connection_, window_, atom("CLIPBOARD"),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection_);
        return true;
    }

    std::atomic<int> takeovers{0};
    std::atomic<int> copiesRead{0};

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        QByteArray bytes;
        qsizetype sent = 0;
        int pieces = 0;
        bool waitingForDelete = true;
        Clock::time_point due;
    };

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    bool claim(xcb_atom_t selection)
    {
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr));
        return owner && owner->owner == window_;
    }

    // Reads one target of CLIPBOARD from its owner, as any reader would (no INCR).
    std::optional<QByteArray> convert(xcb_atom_t target)
    {
        const xcb_atom_t property = atom("KEEPER_DATA");
        xcb_convert_selection(connection_, window_, atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end) {
            Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
            if (!event) {
                pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&descriptor, 1, 20);
                continue;
            }
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            if (notify->target != target)
                continue;
            if (notify->property == XCB_ATOM_NONE)
                return std::nullopt;
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
                nullptr));
            if (!reply)
                return std::nullopt;
            return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                              xcb_get_property_value_length(reply.get()));
        }
        return std::nullopt;
    }

    // Every target the current owner of CLIPBOARD gives.
    QList<Representation> readClipboard()
    {
        QList<Representation> read;
        const std::optional<QByteArray> list = convert(atom("TARGETS"));
        if (!list)
            return read;
        for (qsizetype i = 0; i + 4 <= list->size(); i += 4) {
            xcb_atom_t target = 0;
            std::memcpy(&target, list->constData() + i, 4);
            Reply<xcb_get_atom_name_reply_t> name(
                xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, target), nullptr));
            if (!name)
                continue;
            const QByteArray targetName(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
            if (targetName == "TARGETS" || targetName == "MULTIPLE" || targetName == "TIMESTAMP" ||
                targetName == "SAVE_TARGETS")
                continue;
            if (const std::optional<QByteArray> bytes = convert(target))
                read.append({targetName, *bytes});
        }
        return read;
    }

    void takeOver(const QList<Representation>& contents)
    {
        data_ = contents;
        behaviour_ = {};
        tookOver_.start();
        claim(atom("CLIPBOARD"));
        ++takeovers;
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t event{};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request.time;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }

    void serve(const xcb_selection_request_event_t& request)
    {
        const xcb_atom_t property = request.property ? request.property : request.target;
        if (request.selection == atom("CLIPBOARD_MANAGER")) {
            // A program that quits hands its clipboard over: read it while it still owns it.
            if (request.target == atom("SAVE_TARGETS")) {
                takeOver(readClipboard());
                notify(request, property);
            } else {
                notify(request, XCB_ATOM_NONE);
            }
            return;
        }
        if (request.target == atom("TARGETS")) {
            QList<xcb_atom_t> targets{atom("TARGETS")};
            for (const Representation& representation : data_)
                targets.append(atom(representation.target.constData()));
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(targets.size()), targets.constData());
            notify(request, property);
            return;
        }
        const Representation* found = nullptr;
        for (const Representation& representation : data_) {
            if (atom(representation.target.constData()) == request.target)
                found = &representation;
        }
        const bool late = tookOver_.isValid() && tookOver_.elapsed() < lateFor_.count() &&
                          found && late_.contains(found->target);
        if (!found || late || behaviour_.refused.contains(found->target)) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        // Text goes as the type asked for, everything else as bytes of its own target.
        if (behaviour_.pieceBytes <= 0) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                std::uint32_t(found->bytes.size()), found->bytes.constData());
            notify(request, property);
            return;
        }
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
        const std::uint32_t size = std::uint32_t(found->bytes.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atom("INCR"), 32, 1, &size);
        notify(request, property);
        transfers_.push_back({request.requestor, property, request.target, found->bytes, 0, 0, true, {}});
    }

    void propertyDeleted(const xcb_property_notify_event_t& event)
    {
        for (Transfer& transfer : transfers_) {
            if (transfer.requestor == event.window && transfer.property == event.atom && transfer.waitingForDelete) {
                transfer.waitingForDelete = false;
                transfer.due = Clock::now() + (transfer.pieces ? behaviour_.pieceInterval : std::chrono::milliseconds(0));
            }
        }
    }

    // Sends the pieces that are due; the time until the next one, or -1.
    int sendDuePieces()
    {
        int wait = -1;
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            Transfer& transfer = *it;
            const bool stalled = behaviour_.piecesBeforeStall >= 0 && transfer.pieces >= behaviour_.piecesBeforeStall;
            if (transfer.waitingForDelete || stalled) {
                ++it;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer.due - Clock::now());
            if (left.count() > 0) {
                wait = wait < 0 ? int(left.count()) : std::min(wait, int(left.count()));
                ++it;
                continue;
            }
            const qsizetype length = std::min<qsizetype>(behaviour_.pieceBytes, transfer.bytes.size() - transfer.sent);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                                transfer.type, 8, std::uint32_t(length), transfer.bytes.constData() + transfer.sent);
            transfer.sent += length;
            ++transfer.pieces;
            transfer.waitingForDelete = true;
            // The empty piece that ends the transfer has been sent.
            it = length == 0 ? transfers_.erase(it) : it + 1;
        }
        return wait;
    }

    void handle(const xcb_generic_event_t& event)
    {
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            serve(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.state == XCB_PROPERTY_DELETE)
                propertyDeleted(notify);
        } else if (refilling_ && type == xfixesEvent_) {
            const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
            if (notify.owner == XCB_WINDOW_NONE && !copy_.isEmpty())
                takeOver(copy_);
            else if (notify.owner != window_) {
                copy_ = readClipboard();
                ++copiesRead;
            }
        }
    }

    void loop()
    {
        while (!stopping_) {
            std::deque<std::packaged_task<bool()>> jobs;
            {
                std::lock_guard lock(mutex_);
                jobs.swap(jobs_);
            }
            for (auto& job : jobs)
                job();
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)})
                handle(*event);
            const int wait = sendDuePieces();
            xcb_flush(connection_);
            pollfd descriptors[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
            ::poll(descriptors, 2, wait < 0 ? 100 : wait);
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    int wake_ = -1;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::packaged_task<bool()>> jobs_;
    QList<Representation> data_;
    Behaviour behaviour_;
    QList<QByteArray> late_;
    std::chrono::milliseconds lateFor_{0};
    QElapsedTimer tookOver_;
    bool refilling_ = false;
    std::uint8_t xfixesEvent_ = 0;
    QList<Representation> copy_;
    std::vector<Transfer> transfers_;
};

ScriptedClipboardOwner::ScriptedClipboardOwner() : client_(std::make_unique<Client>()) {}

ScriptedClipboardOwner::~ScriptedClipboardOwner() = default;

bool ScriptedClipboardOwner::run(const std::function<bool(Client&)>& task)
{
    return client_->post(task);
}

bool ScriptedClipboardOwner::own(const QList<Representation>& representations, const Behaviour& behaviour)
{
    return run([&](Client& client) { return client.own(representations, behaviour); });
}

bool ScriptedClipboardOwner::keep(const QList<QByteArray>& late, std::chrono::milliseconds lateFor)
{
    return run([&](Client& client) { return client.keep(late, lateFor); });
}

bool ScriptedClipboardOwner::refill()
{
    return run([](Client& client) { return client.refill(); });
}

int ScriptedClipboardOwner::takeovers() const
{
    return client_->takeovers;
}

int ScriptedClipboardOwner::copiesRead() const
{
    return client_->copiesRead;
}

} // namespace tolvi::test
