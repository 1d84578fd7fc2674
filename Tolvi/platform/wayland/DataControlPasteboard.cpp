#include "Tolvi/platform/wayland/DataControlPasteboard.h"

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/platform/pasteboard/SelectionTargetView.h"
#include "Tolvi/platform/pasteboard/SystemPasteboard.h"

#include <QDeadlineTimer>
#include <QMimeData>

#include <cerrno>
#include <condition_variable>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tolvi {

// Reads each new selection on a thread of its own. A newer selection (or the pasteboard going
// away) ends the read under way at once: what it would give belongs to a copy already gone.
class DataControlPasteboard::Reader {
public:
    Reader(DataControlPasteboard* board, std::chrono::milliseconds budget)
        : board_(board), budget_(budget), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Reader()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        signal();
        thread_.join();
        ::close(wake_);
    }

    void read(quint64 generation, std::shared_ptr<DataControlOffer> offer)
    {
        {
            std::lock_guard lock(mutex_);
            job_ = Job{generation, std::move(offer)};
        }
        signal();
    }

private:
    struct Job {
        quint64 generation = 0;
        std::shared_ptr<DataControlOffer> offer;
    };

    void signal()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        ready_.notify_all();
    }

    // A newer selection waits, or the pasteboard is going away.
    bool superseded()
    {
        std::lock_guard lock(mutex_);
        return stopping_ || job_.has_value();
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || job_.has_value(); });
                if (stopping_)
                    return;
                job = std::move(*job_);
                job_.reset();
            }
            std::shared_ptr<const OfferedContents> contents = readOffer(job.offer);
            // The offer goes here, never in a thread that outlives the pasteboard.
            job.offer.reset();
            if (!contents || superseded())
                continue;
            QMetaObject::invokeMethod(
                board_,
                [board = board_, generation = job.generation, contents] { board->contentsRead(generation, contents); },
                Qt::QueuedConnection);
        }
    }

    // Nothing when a newer selection came meanwhile.
    std::shared_ptr<const OfferedContents> readOffer(const std::shared_ptr<DataControlOffer>& offer)
    {
        auto contents = std::make_shared<OfferedContents>();
        contents->targets = QStringList();
        if (!offer)
            return contents;
        for (const QByteArray& type : offer->mimeTypes()) {
            const QString name = QString::fromUtf8(type);
            if (!contents->targets->contains(name))
                contents->targets->append(name);
        }
        const QDeadlineTimer whole(OfferedContents::wholeReadTime);
        const auto readTarget = [&](const QString& name, qint64 limit) -> OfferedContents::Answer {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return {std::nullopt, ReadIssue::refused};
            const bool asked = offer->receive(name.toUtf8(), fds[1]);
            ::close(fds[1]);
            if (!asked) {
                ::close(fds[0]);
                return {std::nullopt, ReadIssue::refused};
            }
            const OfferedContents::Answer answer = readPipe(fds[0], whole, limit);
            ::close(fds[0]);
            return answer;
        };
        if (!contents->read(readTarget, {}))
            return nullptr;
        return contents;
    }

    // Reads the pipe to its end. The owner has the budget to start writing and between any two
    // pieces; the whole read ends with `whole`.
    OfferedContents::Answer readPipe(int fd, const QDeadlineTimer& whole, qint64 limit)
    {
        QByteArray bytes;
        char buffer[65536];
        QDeadlineTimer piece(budget_);
        for (;;) {
            const qint64 remaining = std::min(piece.remainingTime(), whole.remainingTime());
            if (remaining == 0)
                return {std::nullopt, bytes.isEmpty() ? ReadIssue::noAnswer : ReadIssue::abandoned};
            pollfd descriptors[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int ready = ::poll(descriptors, 2, int(std::min<qint64>(remaining, 1000)));
            if (ready < 0 && errno != EINTR)
                return {std::nullopt, ReadIssue::refused};
            if (ready <= 0)
                continue;
            if (descriptors[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t drained = ::read(wake_, &count, sizeof count);
                if (superseded())
                    return {};
            }
            if (!(descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (count < 0)
                return {std::nullopt, ReadIssue::refused};
            // An owner that writes nothing for a type it offered gives nothing.
            if (count == 0)
                return bytes.isEmpty() ? OfferedContents::Answer{std::nullopt, ReadIssue::refused}
                                       : OfferedContents::Answer{std::move(bytes), std::nullopt};
            if (bytes.size() + count > limit)
                return {std::nullopt, ReadIssue::tooLarge};
            bytes.append(buffer, count);
            piece = QDeadlineTimer(budget_);
        }
    }

    DataControlPasteboard* board_;
    std::chrono::milliseconds budget_;
    int wake_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool stopping_ = false;
    std::optional<Job> job_;
    std::thread thread_;
};

struct DataControlPasteboard::Snapshot {
    qint64 key = 0;
    std::shared_ptr<const OfferedContents> contents;
    std::optional<SelectionRepresentations> own;
    ChangeOrigin origin = ChangeOrigin::copy;
    bool urisLoaded = false;
    QList<QByteArray> fileUris;
};

DataControlPasteboard::DataControlPasteboard(DataControlSelectionOwner* owner, std::chrono::milliseconds readBudget,
                                             QObject* parent)
    : SelectionPasteboard(parent), owner_(owner), readBudget_(readBudget),
      reader_(std::make_unique<Reader>(this, readBudget))
{
}

DataControlPasteboard::~DataControlPasteboard()
{
    // No read reports to a pasteboard that is gone.
    reader_.reset();
}

void DataControlPasteboard::startingSelection(std::shared_ptr<DataControlOffer> offer)
{
    quint64 generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = startGeneration_ = ++generation_;
    }
    reader_->read(generation, std::move(offer));
}

void DataControlPasteboard::selectionChanged(std::shared_ptr<DataControlOffer> offer, bool ownSelection)
{
    quint64 generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Our own write counted itself when it was made; its announcement is no new change.
        if (ownSelection && ownContents_)
            return;
        ownContents_.reset();
        generation = ++generation_;
    }
    emit changeNoticed();
    // An emptied clipboard counts at once, whatever becomes of its read: the refill that follows
    // within moments overtakes it.
    if (!offer)
        QMetaObject::invokeMethod(
            this, [this] { returning_.take({true, false, CopyFingerprint{}}); }, Qt::QueuedConnection);
    reader_->read(generation, std::move(offer));
}

void DataControlPasteboard::contentsRead(quint64 generation, const std::shared_ptr<const OfferedContents>& contents)
{
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_)
            return;
        first = generation == startGeneration_;
    }
    lastRead_ = contents;
    if (!first)
        ++counter_;
    publish(contents, std::nullopt);
    snapshot_->origin =
        returning_.take({contents->targets && contents->targets->isEmpty(), false, contents->fingerprint});
    if (!first)
        emit changed();
}

void DataControlPasteboard::publish(std::shared_ptr<const OfferedContents> contents,
                                    std::optional<SelectionRepresentations> own)
{
    auto snap = std::make_shared<Snapshot>();
    snap->key = counter_.load();
    snap->contents = std::move(contents);
    snap->own = std::move(own);
    snapshot_ = std::move(snap);
}

qint64 DataControlPasteboard::changeCount()
{
    return counter_.load();
}

bool DataControlPasteboard::holdsOwnWrite()
{
    return ownChange_ == counter_.load();
}

std::optional<Pasteboard::ReadIssue> DataControlPasteboard::readIssue()
{
    if (!snapshot_ || !snapshot_->contents)
        return std::nullopt;
    return snapshot_->contents->issue;
}

Pasteboard::ChangeOrigin DataControlPasteboard::changeOrigin()
{
    return snapshot_ ? snapshot_->origin : ChangeOrigin::copy;
}

std::optional<QStringList> DataControlPasteboard::targets()
{
    if (!snapshot_)
        return QStringList();
    if (snapshot_->own) {
        QStringList names;
        for (const auto& representation : *snapshot_->own) {
            const QString name = QString::fromUtf8(representation.first);
            if (!names.contains(name))
                names.append(name);
        }
        return names;
    }
    return snapshot_->contents ? snapshot_->contents->targets : QStringList();
}

std::optional<QByteArray> DataControlPasteboard::target(const QString& name)
{
    if (!snapshot_)
        return std::nullopt;
    if (snapshot_->own) {
        for (const auto& representation : *snapshot_->own) {
            if (representation.first == name.toUtf8())
                return representation.second.bytes();
        }
        return std::nullopt;
    }
    return snapshot_->contents ? snapshot_->contents->target(name) : std::nullopt;
}

QList<QByteArray> DataControlPasteboard::fileUris()
{
    if (!snapshot_)
        return {};
    const std::shared_ptr<Snapshot> snap = snapshot_;
    if (!snap->urisLoaded) {
        snap->urisLoaded = true;
        snap->fileUris = SelectionTargetView::offeredFileUris([this](const QString& name) { return target(name); });
    }
    return snap->fileUris;
}

SelectionRepresentations DataControlPasteboard::representationsForItems(const QList<PasteboardItem>& items)
{
    const std::unique_ptr<PreparedMimeData> mime(SystemPasteboard::mimeDataForItems(items));
    SelectionRepresentations representations;
    for (const QString& format : mime->formats()) {
        RepresentationBytes bytes;
        for (const auto& [name, made] : mime->prepared()) {
            if (name == format)
                bytes = RepresentationBytes(made);
        }
        if (!bytes.made())
            bytes = mime->data(format);
        representations.append({format.toUtf8(), bytes});
        // Wayland programs ask for text by its charset-qualified type, X11 programs (through
        // XWayland) by the old target names.
        if (format == QLatin1String("text/plain")) {
            for (const char* alias : {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "STRING"})
                representations.append({QByteArray(alias), bytes});
        }
    }
    return representations;
}

bool DataControlPasteboard::writeItems(const QList<PasteboardItem>& items, WriteKind)
{
    const SelectionRepresentations representations = representationsForItems(items);
    {
        std::lock_guard lock(mutex_);
        // Marked before the source is set: its announcement may arrive while setSelection waits.
        // A read of an earlier selection still under way is older than this write.
        ownContents_ = representations;
        ++generation_;
    }
    ownChange_ = ++counter_;
    publish(nullptr, representations);
    const bool owned = owner_ && owner_->setSelection(representations);
    // What was there before comes back no more once ours replaced it; a refused write replaced nothing.
    if (owned)
        returning_.forget();
    if (!owned) {
        {
            std::lock_guard lock(mutex_);
            ownContents_.reset();
        }
        publish(lastRead_, std::nullopt);
    }
    return owned;
}

} // namespace tolvi
