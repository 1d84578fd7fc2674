#include "Tolvi/platform/pasteboard/ReturningCopies.h"

namespace tolvi {

Pasteboard::ChangeOrigin ReturningCopies::take(const Change& change)
{
    using Origin = Pasteboard::ChangeOrigin;
    if (change.emptied) {
        if (!emptiedSince_.isValid())
            emptiedSince_.start();
        return Origin::copy;
    }
    const bool afterEmptied = emptiedSince_.isValid();
    const bool soonAfterEmptied =
        afterEmptied && std::chrono::milliseconds(emptiedSince_.elapsed()) <= refillMoment_;
    emptiedSince_.invalidate();

    const bool knownSame = copy_ && change.fingerprint && copy_->sharesAnyWith(*change.fingerprint);
    const bool knownDifferent = copy_ && change.fingerprint && !knownSame;
    Origin origin = Origin::copy;
    if (hasCopy_ && change.fromKeeper && !knownDifferent)
        origin = Origin::keeperTakeover;
    else if (hasCopy_ && afterEmptied && knownSame && !change.madeInFront)
        origin = soonAfterEmptied ? Origin::refill : Origin::sameAfterEmptied;

    if (origin == Origin::copy || !copy_)
        copy_ = change.fingerprint;
    else if (change.fingerprint)
        copy_->merge(*change.fingerprint);
    hasCopy_ = true;
    return origin;
}

} // namespace tolvi
