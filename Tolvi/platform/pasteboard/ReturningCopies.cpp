#include "Tolvi/platform/pasteboard/ReturningCopies.h"

namespace tolvi {

Pasteboard::ChangeOrigin ReturningCopies::take(const Change& change)
{
    if (change.emptied) {
        if (!emptiedSince_.isValid())
            emptiedSince_.start();
        return Pasteboard::ChangeOrigin::copy;
    }
    const bool justEmptied =
        emptiedSince_.isValid() && std::chrono::milliseconds(emptiedSince_.elapsed()) <= refillMoment_;
    emptiedSince_.invalidate();

    // A copy whose contents were never read (one marked secret) is matched by who brings it back
    // alone: what cannot be compared is taken for the same, never let in as new.
    const bool sameKnown = copy_ && change.key && *copy_ == *change.key;
    const bool unknown = !copy_;
    Pasteboard::ChangeOrigin origin = Pasteboard::ChangeOrigin::copy;
    if (hasCopy_ && change.fromKeeper && (sameKnown || unknown || !change.key))
        origin = Pasteboard::ChangeOrigin::keeperTakeover;
    else if (hasCopy_ && justEmptied && (sameKnown || unknown))
        origin = Pasteboard::ChangeOrigin::refill;

    if (origin == Pasteboard::ChangeOrigin::copy || change.key)
        copy_ = change.key;
    hasCopy_ = true;
    return origin;
}

} // namespace tolvi
