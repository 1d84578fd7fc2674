#pragma once

#include "Tolvi/platform/pasteboard/Pasteboard.h"
#include "Tolvi/platform/pasteboard/PasteboardContentKey.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tolvi {

// The clipboard of a Wayland session, seen from both of its sides: the seat's selection through
// data control (copies made in Wayland programs, and whatever the compositor carries over from
// X11), and XWayland's CLIPBOARD (copies made in X11 programs, which the compositor carries to
// the seat only while an X11 window has the focus, so possibly much later or never). Every copy
// is counted once, whichever side announces it first:
// - the X11 clipboard held by the compositor itself is the seat's copy carried over, never a
//   copy of its own (our own writes come back that way too);
// - a seat copy with the same bytes as the X11 copy still newest there is that copy, carried
//   over (whenever the compositor does it);
// - a seat copy that arrives while an X11 window has the focus (the compositor carries copies
//   only then) and the X11 program whose copy was never read (marked secret) still holds
//   XWayland's clipboard is that copy, carried over: a copy made on the seat then would have the
//   compositor take XWayland's clipboard. Until the X11 side has announced the X11 owner of the
//   moment, such a seat copy waits for it (at most waitForX11Side);
// - an X11 copy with the same bytes as a seat copy counted a moment before is that copy,
//   announced by the seat first.
// Reading answers from the side of the newest counted copy; writing goes to the seat, from where
// the compositor offers it to X11 programs.
//
// Both sides' announcements arrive here together with the new copy (changeNoticed() right
// before changed()): an announcement that turns out to be a carried-over copy says nothing.
class BridgedPasteboard final : public Pasteboard {
    Q_OBJECT
public:
    struct Sides {
        Pasteboard& seat;
        Pasteboard& xwayland;
        // XWayland's current copy is held by the compositor (carried over from the seat).
        std::function<bool()> xwaylandCopyIsCarriedOver;
        // How long after a seat copy the same bytes on the X11 side are taken for it.
        std::chrono::milliseconds moment = std::chrono::milliseconds(1000);
        // The window that owns XWayland's CLIPBOARD now, as the X server says, and the one that
        // owned the X11 side's newest copy read (0: none); whether an X11 window has the keyboard
        // focus. Without them, seat copies are told from X11 copies by their bytes alone.
        std::function<std::uint32_t()> xwaylandOwnerNow = {};
        std::function<std::uint32_t()> xwaylandCopyOwner = {};
        std::function<bool()> x11WindowHasFocus = {};
    };

    // The longest a seat copy waits for the X11 side to announce the X11 owner of the moment;
    // then it is taken as a copy of its own.
    static constexpr std::chrono::milliseconds waitForX11Side{1000};

    explicit BridgedPasteboard(Sides sides, QObject* parent = nullptr);

    qint64 changeCount() override;
    std::optional<QStringList> types() override;
    int itemCount() override;
    QStringList itemTypes(int index) override;
    std::optional<QByteArray> itemData(int index, const QString& type) override;
    std::optional<QByteArray> data(const QString& type) override;
    bool holdsOwnWrite() override;
    std::optional<ReadIssue> readIssue() override;
    ChangeOrigin changeOrigin() override;
    // When both sides announce every change.
    bool announcesEveryChange() const override;

    enum class Side { seat, xwayland };
    // The side the current contents are read from.
    Side currentSide() const { return current_; }

    // What tells two announcements of one copy apart from two copies (an emptied clipboard too).
    // A copy that could not be read is told by what it offers and why it could not be read: the
    // compositor's carrying over of an unreadable copy is just as unreadable.
    using ContentKey = PasteboardContentKey;
    static std::optional<ContentKey> contentKey(Pasteboard& board);
    // The key of every copy that could not be read.
    static ContentKey unreadable() { return {QStringLiteral("unreadable"), {}}; }
    // Whether a copy with this key on one side is the other side's original, carried over.
    static bool carriedOver(const std::optional<ContentKey>& key, const ContentKey& original);

private:
    bool writeItems(const QList<PasteboardItem>& items, WriteKind kind) override;
    Pasteboard& board(Side side) { return side == Side::seat ? sides_.seat : sides_.xwayland; }
    // Takes in what either side announced since the last look; how many copies were counted.
    int absorb();
    bool takeSeatCopy();
    bool takeXWaylandCopy();
    // What the seat copy with this key is, once the X11 side is known to be up to date.
    enum class SeatCopy { own, carriedOver, undecided };
    SeatCopy judgeSeatCopy(const std::optional<ContentKey>& key);
    bool countSeatCopy(std::optional<ContentKey> key);
    // Decides a seat copy that waited for the X11 side; true when it was counted.
    bool settleWaitingSeatCopy(bool giveUp);
    void sideChanged();

    Sides sides_;
    qint64 counter_ = 0;
    // The count our newest write() was given.
    qint64 ownChange_ = -1;
    qint64 seatSeen_ = 0;
    qint64 xwaylandSeen_ = 0;
    Side current_ = Side::seat;
    // The newest X11 copy counted, while it may still come back over the seat.
    std::optional<ContentKey> pendingX11Copy_;
    // The newest seat copy counted, and when.
    std::optional<ContentKey> recentSeatCopy_;
    QElapsedTimer recentSeatCopyTime_;
    // A seat copy waiting for the X11 side to catch up: its key, and which wait it is.
    std::optional<std::optional<ContentKey>> waitingSeatCopy_;
    quint64 waitGeneration_ = 0;
};

} // namespace tolvi
