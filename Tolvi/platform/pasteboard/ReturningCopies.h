#pragma once

#include "Tolvi/platform/pasteboard/Pasteboard.h"
#include "Tolvi/platform/pasteboard/PasteboardContentKey.h"

#include <QElapsedTimer>

#include <chrono>
#include <optional>

namespace tolvi {

// Tells a copy that comes back after its program quit from a new copy. Desktops that keep the
// clipboard alive have a keeper (the owner of CLIPBOARD_MANAGER on X11) take the clipboard over,
// with the same contents, from a program that quits; other programs refill the emptied clipboard
// with what it held. Either is the copy that was there, held by another program: never a new
// one, whatever was decided about it (recorded, or passed over). The same contents copied again
// by the user, in any program, are a new copy.
class ReturningCopies {
public:
    // What one change of the clipboard was.
    struct Change {
        // The owner went away: nothing is offered.
        bool emptied = false;
        // The new owner is the desktop's clipboard keeper.
        bool fromKeeper = false;
        // Nothing when its contents could not be read (or were not, being marked secret).
        std::optional<PasteboardContentKey> key;
    };

    // A refill comes this soon after the clipboard emptied (programs that refill do it within
    // milliseconds).
    explicit ReturningCopies(std::chrono::milliseconds refillMoment = std::chrono::milliseconds(1000))
        : refillMoment_(refillMoment)
    {
    }

    // Takes in the next change (the first one is what was there when watching began).
    Pasteboard::ChangeOrigin take(const Change& change);
    // A write of ours replaced the contents: nothing before it comes back.
    void forget() { hasCopy_ = false; }

private:
    std::chrono::milliseconds refillMoment_;
    // The newest copy (not an emptied clipboard), and its key when it was known.
    bool hasCopy_ = false;
    std::optional<PasteboardContentKey> copy_;
    // Valid while the clipboard is empty: since when.
    QElapsedTimer emptiedSince_;
};

} // namespace tolvi
