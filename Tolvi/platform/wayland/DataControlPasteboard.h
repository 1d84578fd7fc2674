#pragma once

#include "Tolvi/platform/pasteboard/OfferedContents.h"
#include "Tolvi/platform/pasteboard/ReturningCopies.h"
#include "Tolvi/platform/pasteboard/SelectionPasteboard.h"
#include "Tolvi/platform/wayland/DataControlOffer.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace tolvi {

// The clipboard of a Wayland session, seen through data control: the seat's clipboard selection
// (never the primary one). The types are the offer's MIME types mapped as on X11. Each new
// selection is announced (changeNoticed()) as it arrives and read at once, on a thread of our own,
// through the offer into a pipe; only then does the change count move and changed() follow, so
// no caller ever waits for another program. The owner has the read budget to start answering and
// between any two pieces of its answer; one that stopped answering costs that once, on the
// reading thread, and its copy reads as nothing (readIssue() says why). A copy is read within a
// few seconds or given up; one replaced before it was read is never offered. A copy carrying the
// password-manager hint is never read. Our own write counts once, when it is made. The selection
// there when the device started (startingSelection()) is taken as seen, not as a change; every
// selection announced through selectionChanged() is one, the first too. An emptied clipboard
// refilled with the same copy is told apart from a new copy (changeOrigin(), see ReturningCopies).
//
// startingSelection() and selectionChanged() may be called from any thread (the Wayland dispatch
// thread does); everything else is called in this object's thread, where changed() is emitted.
class DataControlPasteboard final : public SelectionPasteboard {
    Q_OBJECT
public:
    explicit DataControlPasteboard(DataControlSelectionOwner* owner,
                                   std::chrono::milliseconds readBudget = std::chrono::milliseconds(750),
                                   QObject* parent = nullptr);
    ~DataControlPasteboard() override;

    // What was on the clipboard when the device started: its offer, null when it was empty.
    void startingSelection(std::shared_ptr<DataControlOffer> offer);
    // A new clipboard selection: its offer, null when the clipboard is empty.
    void selectionChanged(std::shared_ptr<DataControlOffer> offer, bool ownSelection);

    qint64 changeCount() override;
    bool holdsOwnWrite() override;
    std::optional<ReadIssue> readIssue() override;
    ChangeOrigin changeOrigin() override;
    // Every selection event of the seat is announced.
    bool announcesEveryChange() const override { return true; }
    // The selection there when the device started (or a later one) has been read.
    bool hasReadFirstSelection() const { return snapshot_ != nullptr; }

    // The MIME types and bytes a write offers (exposed for tests).
    static SelectionRepresentations representationsForItems(const QList<PasteboardItem>& items);

    std::chrono::milliseconds readBudget() const { return readBudget_; }

private:
    struct Snapshot;
    class Reader;
    bool writeItems(const QList<PasteboardItem>& items, WriteKind kind) override;
    std::optional<QStringList> targets() override;
    std::optional<QByteArray> target(const QString& name) override;
    QList<QByteArray> fileUris() override;
    // From the reading thread: what the selection of this generation offered.
    void contentsRead(quint64 generation, const std::shared_ptr<const OfferedContents>& contents);
    void publish(std::shared_ptr<const OfferedContents> contents, std::optional<SelectionRepresentations> own);

    DataControlSelectionOwner* owner_;
    std::chrono::milliseconds readBudget_;
    std::mutex mutex_;
    // Raised by every selection event and by our own writes; a read of an older one is stale.
    quint64 generation_ = 0;
    // The generation of the selection there at start.
    quint64 startGeneration_ = 0;
    // What our last write offered, while it is still the selection.
    std::optional<SelectionRepresentations> ownContents_;
    std::atomic<qint64> counter_{0};
    // The change our last write() made.
    qint64 ownChange_ = -1;
    std::shared_ptr<Snapshot> snapshot_;
    // The newest contents read from another program.
    std::shared_ptr<const OfferedContents> lastRead_;
    ReturningCopies returning_;
    std::unique_ptr<Reader> reader_;
};

} // namespace tolvi
