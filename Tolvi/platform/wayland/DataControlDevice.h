#pragma once

#include "Tolvi/platform/wayland/DataControlOffer.h"
#include "Tolvi/platform/wayland/SessionKind.h"

#include <functional>
#include <memory>

namespace tolvi {

class WaylandConnection;

// The data-control device of the first seat: receives every new clipboard selection (never the
// primary one) as an offer and sets the selection from sources of ours. Works with either
// data-control protocol, ext_data_control_v1 preferred. Its events arrive in the connection's
// dispatch thread; the selection handler runs there.
class DataControlDevice final : public DataControlSelectionOwner {
public:
    // What a selection handed to the handler is.
    enum class Selection {
        // What was on the clipboard when the device started: no change.
        atStart,
        // A new selection another program set.
        change,
        // The source we set last, announced as the selection.
        ownSource,
    };
    // The selection: its offer (null when the clipboard is empty) and what it is.
    using SelectionHandler = std::function<void(std::shared_ptr<DataControlOffer> offer, Selection selection)>;

    // Null when the compositor offers no data control or no seat. Binds before the connection
    // starts dispatching. The clipboard at start is handed over exactly once, as atStart: the
    // selection the compositor announced before answering a sync request sent right after the
    // device was made, or none (KWin announces nothing for an empty clipboard, wlroots an empty
    // selection). Every selection after that answer is a change.
    static std::unique_ptr<DataControlDevice> create(WaylandConnection& connection, SelectionHandler handler);
    ~DataControlDevice() override;

    DataControlProtocol protocol() const;
    bool setSelection(const SelectionRepresentations& representations) override;

    class Backend;

private:
    explicit DataControlDevice(std::unique_ptr<Backend> backend);
    std::unique_ptr<Backend> backend_;
};

} // namespace tolvi
