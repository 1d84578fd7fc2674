#include "Tolvi/platform/pasteboard/BridgedPasteboard.h"

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"

#include <QMetaObject>
#include <QTimer>

namespace tolvi {

BridgedPasteboard::BridgedPasteboard(Sides sides, QObject* parent)
    : Pasteboard(parent), sides_(std::move(sides)), seatSeen_(sides_.seat.changeCount()),
      xwaylandSeen_(sides_.xwayland.changeCount())
{
    connect(&sides_.seat, &Pasteboard::changed, this, &BridgedPasteboard::sideChanged);
    connect(&sides_.xwayland, &Pasteboard::changed, this, &BridgedPasteboard::sideChanged);
}

std::optional<BridgedPasteboard::ContentKey> BridgedPasteboard::contentKey(Pasteboard& board)
{
    if (std::optional<ContentKey> key = ContentKey::of(board))
        return key;
    if (!board.readIssue())
        return std::nullopt;
    return unreadable();
}

bool BridgedPasteboard::carriedOver(const std::optional<ContentKey>& key, const ContentKey& original)
{
    if (!key)
        return false;
    if (*key == original)
        return true;
    // The compositor asks the owner of an unreadable copy in vain too: it offers nothing, or
    // nothing readable, in its place (whichever side speaks first).
    return (original == unreadable() && key->bytes.isEmpty()) || (*key == unreadable() && original.bytes.isEmpty());
}

int BridgedPasteboard::absorb()
{
    int counted = 0;
    // The seat first: of two announcements of one copy seen at once, the seat's is kept.
    if (const qint64 seat = sides_.seat.changeCount(); seat != seatSeen_) {
        seatSeen_ = seat;
        counted += takeSeatCopy() ? 1 : 0;
    }
    if (const qint64 xwayland = sides_.xwayland.changeCount(); xwayland != xwaylandSeen_) {
        xwaylandSeen_ = xwayland;
        counted += takeXWaylandCopy() ? 1 : 0;
    }
    // The X11 side may have caught up with a seat copy that waits for it.
    counted += settleWaitingSeatCopy(false) ? 1 : 0;
    return counted;
}

BridgedPasteboard::SeatCopy BridgedPasteboard::judgeSeatCopy(const std::optional<ContentKey>& key)
{
    if (pendingX11Copy_ && carriedOver(key, *pendingX11Copy_))
        return SeatCopy::carriedOver;
    // An emptied seat is no copy at all; and the compositor carries nothing over while a
    // Wayland window has the focus.
    if ((key && *key == ContentKey{}) || !sides_.xwaylandOwnerNow || !sides_.xwaylandCopyOwner ||
        !sides_.x11WindowHasFocus || !sides_.x11WindowHasFocus())
        return SeatCopy::own;
    const std::uint32_t owner = sides_.xwaylandOwnerNow();
    if (owner != sides_.xwaylandCopyOwner())
        return SeatCopy::undecided;
    if (!owner || (sides_.xwaylandCopyIsCarriedOver && sides_.xwaylandCopyIsCarriedOver()))
        return SeatCopy::own;
    // An X11 program still holds XWayland's clipboard with a copy whose bytes were never read:
    // a copy made on the seat now would have had the compositor take XWayland's clipboard, so
    // this is the X11 copy, carried over (possibly without the types that marked it).
    return contentKey(sides_.xwayland) ? SeatCopy::own : SeatCopy::carriedOver;
}

bool BridgedPasteboard::takeSeatCopy()
{
    // One still waiting is replaced before anything was decided of it: said as a copy of its own.
    if (waitingSeatCopy_) {
        waitingSeatCopy_.reset();
        ++waitGeneration_;
        emit changeNoticed();
    }
    std::optional<ContentKey> key = contentKey(sides_.seat);
    switch (judgeSeatCopy(key)) {
    case SeatCopy::carriedOver:
        // The X11 copy, carried over by the compositor: counted already.
        pendingX11Copy_.reset();
        return false;
    case SeatCopy::undecided: {
        waitingSeatCopy_ = std::move(key);
        const quint64 generation = ++waitGeneration_;
        QTimer::singleShot(waitForX11Side, this, [this, generation] {
            if (generation == waitGeneration_ && settleWaitingSeatCopy(true)) {
                emit changeNoticed();
                emit changed();
            }
        });
        return false;
    }
    case SeatCopy::own:
        break;
    }
    return countSeatCopy(std::move(key));
}

bool BridgedPasteboard::countSeatCopy(std::optional<ContentKey> key)
{
    pendingX11Copy_.reset();
    recentSeatCopy_ = std::move(key);
    recentSeatCopyTime_.start();
    current_ = Side::seat;
    ++counter_;
    return true;
}

bool BridgedPasteboard::settleWaitingSeatCopy(bool giveUp)
{
    if (!waitingSeatCopy_)
        return false;
    const SeatCopy verdict = giveUp ? SeatCopy::own : judgeSeatCopy(*waitingSeatCopy_);
    if (verdict == SeatCopy::undecided)
        return false;
    std::optional<ContentKey> key = std::move(*waitingSeatCopy_);
    waitingSeatCopy_.reset();
    ++waitGeneration_;
    if (verdict == SeatCopy::carriedOver) {
        pendingX11Copy_.reset();
        return false;
    }
    return countSeatCopy(std::move(key));
}

bool BridgedPasteboard::takeXWaylandCopy()
{
    // Whatever the X11 side held before is gone from it now.
    pendingX11Copy_.reset();
    if (sides_.xwaylandCopyIsCarriedOver && sides_.xwaylandCopyIsCarriedOver())
        return false;
    std::optional<ContentKey> key = contentKey(sides_.xwayland);
    if (recentSeatCopy_ && carriedOver(key, *recentSeatCopy_) &&
        std::chrono::milliseconds(recentSeatCopyTime_.elapsed()) <= sides_.moment) {
        // The seat announced this copy first, carried over from X11.
        recentSeatCopy_.reset();
        return false;
    }
    recentSeatCopy_.reset();
    pendingX11Copy_ = std::move(key);
    current_ = Side::xwayland;
    ++counter_;
    return true;
}

void BridgedPasteboard::sideChanged()
{
    const int counted = absorb();
    if (!counted)
        return;
    // Of several copies counted at once only the newest can be read: the others were replaced.
    for (int i = 0; i < counted; ++i)
        emit changeNoticed();
    emit changed();
}

bool BridgedPasteboard::announcesEveryChange() const
{
    return sides_.seat.announcesEveryChange() && sides_.xwayland.announcesEveryChange();
}

qint64 BridgedPasteboard::changeCount()
{
    // A side may have moved before its announcement reached us: counted now, announced soon (the
    // notice is left out, as the caller has seen the change already).
    if (absorb())
        QMetaObject::invokeMethod(this, &Pasteboard::changed, Qt::QueuedConnection);
    return counter_;
}

std::optional<QStringList> BridgedPasteboard::types()
{
    return board(current_).types();
}

int BridgedPasteboard::itemCount()
{
    return board(current_).itemCount();
}

QStringList BridgedPasteboard::itemTypes(int index)
{
    return board(current_).itemTypes(index);
}

std::optional<QByteArray> BridgedPasteboard::itemData(int index, const QString& type)
{
    return board(current_).itemData(index, type);
}

std::optional<QByteArray> BridgedPasteboard::data(const QString& type)
{
    return board(current_).data(type);
}

bool BridgedPasteboard::writeItems(const QList<PasteboardItem>& items, WriteKind kind)
{
    // Anything either side announced before is older than this write.
    absorb();
    settleWaitingSeatCopy(true);
    const bool written = sides_.seat.write(items, kind);
    seatSeen_ = sides_.seat.changeCount();
    pendingX11Copy_.reset();
    recentSeatCopy_.reset();
    current_ = Side::seat;
    ownChange_ = ++counter_;
    return written;
}

std::optional<Pasteboard::ReadIssue> BridgedPasteboard::readIssue()
{
    return board(current_).readIssue();
}

Pasteboard::ChangeOrigin BridgedPasteboard::changeOrigin()
{
    return board(current_).changeOrigin();
}

bool BridgedPasteboard::holdsOwnWrite()
{
    // Our write comes back over XWayland as the compositor's copy, which is never counted: only
    // a copy made since, on either side, moves the count past it.
    absorb();
    return ownChange_ == counter_;
}

} // namespace tolvi
