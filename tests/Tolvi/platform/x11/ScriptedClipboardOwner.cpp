#include "ScriptedClipboardOwner.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QElapsedTimer>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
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
    Client(Script script, ScriptedClipboardOwner& counters) : script_(std::move(script)), counters_(counters)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        clipboard_ = atom("CLIPBOARD");
    }
    ~Client() { xcb_disconnect(connection_); }

    bool start()
    {
        if (xcb_connection_has_error(connection_))
            return false;
        if (script_.role == Script::Role::owner)
            return claim(clipboard_);
        if (script_.role == Script::Role::keeper)
            return claim(atom("CLIPBOARD_MANAGER"));
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr);
        xfixesEvent_ = xcb_get_extension_data(connection_, &xcb_xfixes_id)->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        xcb_xfixes_select_selection_input(connection_, window_, clipboard_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection_);
        return true;
    }

    void run(const std::atomic<bool>& stopping)
    {
        while (!stopping) {
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)})
                handle(*event);
            const int wait = sendDuePieces();
            xcb_flush(connection_);
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&descriptor, 1, wait < 0 || wait > 50 ? 50 : wait);
        }
    }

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
        const xcb_atom_t property = atom("SCRIPTED_DATA");
        xcb_convert_selection(connection_, window_, clipboard_, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end) {
            Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
            if (!event) {
                pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&descriptor, 1, 20);
                continue;
            }
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY || notify->target != target)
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
        const QByteArray list = convert(atom("TARGETS")).value_or(QByteArray());
        for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
            xcb_atom_t target = 0;
            std::memcpy(&target, list.constData() + i, 4);
            Reply<xcb_get_atom_name_reply_t> name(
                xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, target), nullptr));
            const QByteArray targetName =
                name ? QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                     : QByteArray();
            if (targetName.isEmpty() || targetName == "TARGETS" || targetName == "MULTIPLE" ||
                targetName == "TIMESTAMP" || targetName == "SAVE_TARGETS")
                continue;
            if (const std::optional<QByteArray> bytes = convert(target))
                read.append({targetName, *bytes});
        }
        return read;
    }

    void takeOver(const QList<Representation>& contents)
    {
        script_.contents = contents;
        tookOver_.start();
        claim(clipboard_);
        ++counters_.takeovers_;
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
        if (request.selection != clipboard_) {
            // A program that quits hands its clipboard over: read while it still owns it.
            const bool save = request.target == atom("SAVE_TARGETS");
            if (save)
                takeOver(readClipboard());
            notify(request, save ? property : XCB_ATOM_NONE);
            return;
        }
        if (request.target == atom("TARGETS")) {
            QList<xcb_atom_t> targets{atom("TARGETS")};
            for (const Representation& representation : script_.contents)
                targets.append(atom(representation.target.constData()));
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(targets.size()), targets.constData());
            notify(request, property);
            return;
        }
        const auto found = std::find_if(script_.contents.cbegin(), script_.contents.cend(), [&](const auto& r) {
            return atom(r.target.constData()) == request.target;
        });
        const bool refusing = script_.refusedFor.count() == 0 || (tookOver_.isValid() && tookOver_.elapsed() < script_.refusedFor.count());
        if (found == script_.contents.cend() || (refusing && script_.refused.contains(found->target))) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        // Sent as the type asked for: text is only taken in that type.
        if (script_.pieceBytes <= 0) {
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
        transfers_.push_back({request.requestor, property, request.target, found->bytes});
    }

    // Sends the pieces that are due; the time until the next one, or -1.
    int sendDuePieces()
    {
        int wait = -1;
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            const bool stalled = script_.piecesBeforeStall >= 0 && it->pieces >= script_.piecesBeforeStall;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->due - Clock::now()).count();
            if (it->waitingForDelete || stalled || left > 0) {
                if (!it->waitingForDelete && !stalled)
                    wait = wait < 0 ? int(left) : std::min(wait, int(left));
                ++it;
                continue;
            }
            const qsizetype length = std::min<qsizetype>(script_.pieceBytes, it->bytes.size() - it->sent);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                std::uint32_t(length), it->bytes.constData() + it->sent);
            it->sent += length;
            ++it->pieces;
            it->waitingForDelete = true;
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
            // The reader took the last piece: the next is due after the interval.
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            for (Transfer& transfer : transfers_) {
                if (notify.state == XCB_PROPERTY_DELETE && transfer.requestor == notify.window &&
                    transfer.property == notify.atom && transfer.waitingForDelete) {
                    transfer.waitingForDelete = false;
                    transfer.due = Clock::now() + (transfer.pieces ? script_.pieceInterval : std::chrono::milliseconds(0));
                }
            }
        } else if (xfixesEvent_ && type == xfixesEvent_) {
            const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
            if (notify.owner == XCB_WINDOW_NONE && !copy_.isEmpty()) {
                takeOver(copy_);
            } else if (notify.owner != window_) {
                copy_ = readClipboard();
                ++counters_.copiesRead_;
            }
        }
    }

    Script script_;
    ScriptedClipboardOwner& counters_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    std::uint8_t xfixesEvent_ = 0;
    QElapsedTimer tookOver_;
    QList<Representation> copy_;
    std::vector<Transfer> transfers_;
};

ScriptedClipboardOwner::ScriptedClipboardOwner(Script script)
    : client_(std::make_unique<Client>(std::move(script), *this))
{
    ready_ = client_->start();
    if (ready_)
        thread_ = std::thread([this] { client_->run(stopping_); });
}

ScriptedClipboardOwner::~ScriptedClipboardOwner()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace tolvi::test
