#include "ScriptedClipboardOwner.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace tolvi::test {
namespace {

using Clock = std::chrono::steady_clock;
using Role = ScriptedClipboardOwner::Script::Role;

// An xcb reply or event, freed when it goes.
template <typename T> std::unique_ptr<T, void (*)(void*)> owned(T* reply) { return {reply, std::free}; }
using Event = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;

} // namespace

class ScriptedClipboardOwner::Client {
public:
    Client(Script script, ScriptedClipboardOwner& counters) : script_(std::move(script)), counters_(counters) {}
    ~Client()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        xcb_disconnect(c_);
    }

    // Takes its selection (a refiller: watches the clipboard) and serves it on a thread of its own.
    bool start()
    {
        if (xcb_connection_has_error(c_))
            return false;
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root, 0,
                          0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        if (script_.role == Role::refiller) {
            owned(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
            ownerChange_ = xcb_get_extension_data(c_, &xcb_xfixes_id)->first_event + XCB_XFIXES_SELECTION_NOTIFY;
            xcb_xfixes_select_selection_input(c_, window_, clipboard_,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        } else if (!claim(script_.role == Role::owner ? clipboard_ : atom("CLIPBOARD_MANAGER"))) {
            return false;
        }
        xcb_flush(c_);
        thread_ = std::thread([this] {
            while (!stopping_) {
                while (const Event event = owned(xcb_poll_for_event(c_)))
                    handle(*event);
                awaitEvents();
            }
        });
        return true;
    }

private:
    void awaitEvents()
    {
        xcb_flush(c_);
        pollfd descriptor{xcb_get_file_descriptor(c_), POLLIN, 0};
        ::poll(&descriptor, 1, 20);
    }

    // The first event of this type that `wanted` takes, within two seconds; others meanwhile are passed over.
    Event awaitEvent(std::uint8_t type, const std::function<bool(const xcb_generic_event_t&)>& wanted)
    {
        for (const auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end && !stopping_; awaitEvents()) {
            while (Event event = owned(xcb_poll_for_event(c_))) {
                if ((event->response_type & 0x7f) == type && wanted(*event))
                    return event;
            }
        }
        return {nullptr, std::free};
    }

    xcb_atom_t atom(const QByteArray& name)
    {
        const auto reply =
            owned(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(name.size()), name.constData()), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void put(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format, std::size_t count, const void* data)
    {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, property, type, std::uint8_t(format), std::uint32_t(count),
                            data);
    }

    bool claim(xcb_atom_t selection)
    {
        xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);
        const auto owner = owned(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
        return owner && owner->owner == window_;
    }

    void takeOver(const QList<Representation>& contents)
    {
        script_.contents = contents;
        tookOver_ = Clock::now();
        claim(clipboard_);
        ++counters_.takeovers_;
    }

    // One target of CLIPBOARD, read as any reader reads it (no INCR).
    std::optional<QByteArray> convert(xcb_atom_t target)
    {
        const xcb_atom_t property = atom("SCRIPTED_DATA");
        xcb_convert_selection(c_, window_, clipboard_, target, property, XCB_CURRENT_TIME);
        const Event event = awaitEvent(XCB_SELECTION_NOTIFY, [target](const xcb_generic_event_t& e) {
            return reinterpret_cast<const xcb_selection_notify_event_t&>(e).target == target;
        });
        if (!event || reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_ATOM_NONE)
            return std::nullopt;
        const auto reply = owned(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr));
        if (!reply)
            return std::nullopt;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // Every target the owner of CLIPBOARD gives.
    QList<Representation> readClipboard()
    {
        QList<Representation> read;
        const QByteArray targets = convert(atom("TARGETS")).value_or(QByteArray());
        for (qsizetype i = 0; i + 4 <= targets.size(); i += 4) {
            xcb_atom_t target = 0;
            std::memcpy(&target, targets.constData() + i, 4);
            const auto name = owned(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, target), nullptr));
            const QByteArray targetName =
                name ? QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                     : QByteArray();
            const std::optional<QByteArray> bytes =
                QList<QByteArray>{"", "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"}.contains(targetName)
                    ? std::nullopt
                    : convert(target);
            if (bytes)
                read.append({targetName, *bytes});
        }
        return read;
    }

    void serve(const xcb_selection_request_event_t& request)
    {
        const xcb_atom_t property = request.property ? request.property : request.target;
        const bool refusing = script_.refusedFor.count() == 0 || (tookOver_ && Clock::now() < *tookOver_ + script_.refusedFor);
        const QByteArray* bytes = nullptr;
        for (const Representation& representation : script_.contents) {
            if (request.selection == clipboard_ && atom(representation.target) == request.target
                && !(refusing && script_.refused.contains(representation.target)))
                bytes = &representation.bytes;
        }
        xcb_atom_t answer = property;
        if (request.selection != clipboard_ && request.target == atom("SAVE_TARGETS")) {
            // A program that quits hands its clipboard over: read while it still owns it.
            takeOver(readClipboard());
        } else if (request.selection == clipboard_ && request.target == atom("TARGETS")) {
            std::vector<xcb_atom_t> targets{request.target};
            for (const Representation& representation : script_.contents)
                targets.push_back(atom(representation.target));
            put(request.requestor, property, XCB_ATOM_ATOM, 32, targets.size(), targets.data());
        } else if (bytes && script_.pieceBytes <= 0) {
            // Sent as the type asked for: text is only taken in that type.
            put(request.requestor, property, request.target, 8, bytes->size(), bytes->constData());
        } else if (bytes) {
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            const std::uint32_t size = std::uint32_t(bytes->size());
            xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
            put(request.requestor, property, atom("INCR"), 32, 1, &size);
        } else {
            answer = XCB_ATOM_NONE;
        }
        const xcb_selection_notify_event_t notify{XCB_SELECTION_NOTIFY, 0, 0, request.time, request.requestor,
                                                  request.selection, request.target, answer};
        char event[32] = {}; // the size of every event sent
        std::memcpy(event, &notify, sizeof notify);
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        if (bytes && script_.pieceBytes > 0)
            sendInPieces(request.requestor, property, request.target, *bytes);
    }

    // Each piece once the reader has taken the one before, after the interval; an empty one ends it.
    void sendInPieces(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const QByteArray& bytes)
    {
        const auto taken = [&](const xcb_generic_event_t& e) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return notify.window == requestor && notify.atom == property && notify.state == XCB_PROPERTY_DELETE;
        };
        for (int pieces = 0; pieces != script_.piecesBeforeStall && awaitEvent(XCB_PROPERTY_NOTIFY, taken); ++pieces) {
            if (pieces > 0)
                std::this_thread::sleep_for(script_.pieceInterval);
            const QByteArray piece = bytes.mid(qsizetype(pieces) * script_.pieceBytes, script_.pieceBytes);
            put(requestor, property, type, 8, piece.size(), piece.constData());
            if (piece.isEmpty())
                return;
        }
    }

    void handle(const xcb_generic_event_t& event)
    {
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            serve(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        } else if (ownerChange_ && type == ownerChange_) {
            const xcb_window_t owner = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event).owner;
            if (owner == XCB_WINDOW_NONE && !lastCopy_.isEmpty()) {
                takeOver(lastCopy_);
            } else if (owner != window_) {
                lastCopy_ = readClipboard();
                ++counters_.copiesRead_;
            }
        }
    }

    Script script_;
    ScriptedClipboardOwner& counters_;
    xcb_connection_t* c_ = xcb_connect(nullptr, nullptr);
    xcb_window_t window_ = xcb_generate_id(c_);
    xcb_atom_t clipboard_ = atom("CLIPBOARD");
    std::uint8_t ownerChange_ = 0;
    std::optional<Clock::time_point> tookOver_;
    QList<Representation> lastCopy_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

ScriptedClipboardOwner::ScriptedClipboardOwner(Script script)
    : client_(std::make_unique<Client>(std::move(script), *this)), ready_(client_->start())
{
}

ScriptedClipboardOwner::~ScriptedClipboardOwner() = default;

} // namespace tolvi::test
