#pragma once

#include "Tolvi/platform/pasteboard/CopyFingerprint.h"
#include "Tolvi/platform/pasteboard/Pasteboard.h"

#include <QElapsedTimer>

#include <chrono>
#include <optional>

namespace tolvi {

// Tells a copy that comes back after its program quit from a new copy. Desktops that keep the
// clipboard alive have a keeper (the owner of CLIPBOARD_MANAGER on X11) take the clipboard over,
// with the same contents, from a program that quits; other programs refill the emptied clipboard
// with what it held. Either is the copy that was there, held by another program: never a new
// one, whatever was decided about it (recorded, or passed over).
//
// A change is taken for the copy that was there only when its contents are known to be that
// copy's (they share a representation's fingerprint; a copy marked secret has one too): what
// cannot be compared is never taken for the same, except a keeper's claim, which only ever keeps
// the copy that was there unless its contents are known to differ. The same contents as the
// first copy after the clipboard emptied come from a program that refills it, or from the user
// copying them again: ones that come as fast as a refill are taken for one, later ones are told
// apart (sameAfterEmptied) for the watcher to judge by what it decided about the copy before.
//
// Where the clipboard says which program made a change (X11 names its owner), a change made by
// the program of the active window is the user's copy in the program in front: never a refill,
// and never a keeper's takeover unless that program is the keeper itself (the window manager
// keeps the clipboard on some desktops), whatever its contents and however soon it came.
class ReturningCopies {
public:
    // What one change of the clipboard was.
    struct Change {
        // The owner went away: nothing is offered.
        bool emptied = false;
        // The new owner is the desktop's clipboard keeper.
        bool fromKeeper = false;
        // Nothing when its contents could not be read.
        std::optional<CopyFingerprint> fingerprint;
        // The new owner is the program of the active window (false where owners are not known).
        bool madeInFront = false;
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
    void forget()
    {
        hasCopy_ = false;
        copy_.reset();
        emptiedSince_.invalidate();
    }

private:
    std::chrono::milliseconds refillMoment_;
    // The newest copy (not an emptied clipboard), and its fingerprint when it was known.
    bool hasCopy_ = false;
    std::optional<CopyFingerprint> copy_;
    // Valid while the clipboard is empty, and for the first copy after: since when.
    QElapsedTimer emptiedSince_;
};

} // namespace tolvi
