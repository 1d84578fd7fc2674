#pragma once

#include "TolviCore/persistence/ClipboardHistoryPersisting.h"
#include "TolviCore/persistence/MappedFile.h"
#include "TolviCore/persistence/PrivateAtomicFileWriter.h"
#include "TolviCore/persistence/SerialQueue.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>

namespace tolvi {

// The history file, "history.json": every clip and board as one JSON document, written
// atomically with owner-only permissions. All file work runs on one background thread; queued
// saves are coalesced (however many states arrive while a write runs, at most one more write
// follows, of the newest state) and their completions are handed to the main-thread executor, in
// call order, never run on the writer thread. A file that decodes in neither the object form nor
// the older bare-array form gets a dated private copy ("history.corrupt-<unix seconds>.json")
// and is never changed by loading. The file is read through a private read-only mapping that
// keeps it as it was opened (see MappedFile::mapKept): its large images stay there until they are
// read or saved again, and a backup copied over the file, an editor saving in place or a truncation
// meanwhile changes none of them. After the load, that mapping is moved onto a private copy of the
// file in its folder (MappedFile::copyAhead), which it reads from then on, so that no writer waits
// on the program again: at once where the copy is a clone, else a minute later unless a save of
// the program has taken the loaded file's name by then (it is then a copy of its own already). A clip whose image can no longer be had all the same (its text is
// no longer the one loaded) is left out of the save (SaveResult::leftOutClips) rather than written
// with other bytes.
//
// Once a queued save has written them, the large images of the history that the program holds in
// memory are kept where it can read them when it needs them, and the save's result names them
// (SaveResult::storedImages): bytes read from the history file already go back to it; bytes as
// they were copied go into a file without a name in the history's folder (keepInUnnamedFile),
// one per image, which nobody else can open and which goes with the last clip that holds it. Where
// no such file can be made, the bytes stay in memory.
//
// The history's folder must belong to the user and be writable by nobody else, or loading and
// saving fail with EACCES.
//
// Loading opens only a regular file of the user's own, never through a symbolic link and without
// waiting (a FIFO under the name would block for ever); anything else fails to load with a system
// error and is neither copied nor changed. A file larger than maximumFileBytes is damaged without
// being read, and no save writes one that large. A damaged file is copied only when no copy beside
// it holds the same bytes, as a file of its own (a clone where the file system makes one), through
// a private temporary file that takes the dated name only once it is complete.
class FileClipboardHistoryPersistence final : public ClipboardHistoryAsyncPersisting {
public:
    using Executor = std::function<void(std::function<void()>)>;

    // The largest history file: twice the store's content budget of 500,000,000 bytes. Image data
    // and kept RTF and HTML (at most 1,000,000 bytes each, counted in the budget), the bulk of any
    // large history, grow by a third as Base64; the rest leaves room for what the budget does not
    // count (ids, dates, keys, indentation) and for escapes in texts.
    static constexpr qint64 maximumFileBytes = 1'000'000'000;

    struct Options {
        // Where completions run. Default: a queued call on the Qt application's thread.
        Executor mainExecutor;
        // Current time in whole seconds since 1970, for the corrupt copy's name.
        std::function<qint64()> unixSecondsNow;
        // Called before each write's rename (tests use it to hold a write open).
        PrivateAtomicFileWriter::BeforeReplace beforeReplace;
        // Called on each load once the file is open and mapped, before it is decoded (tests
        // change the file there).
        std::function<void()> beforeDecoding = {};
        // The size bound of the file, for reading and writing alike.
        qint64 maximumFileBytes = FileClipboardHistoryPersistence::maximumFileBytes;
        // How long after a load the images it leaves in the file are moved onto their private
        // copy (MappedFile::copyAhead), unless a save has made that needless by then (the loaded
        // file has lost its name: see MappedFile::CopyAhead): out of the way of the start-up that
        // loaded them, and late enough for the first copy the user makes to spare the program
        // copying the whole file. None: only when a writer comes (tests use that to meet the
        // writer alone).
        std::optional<std::chrono::milliseconds> copyAheadAfter = std::chrono::seconds(60);
        // How long after a load the private copy is made where it costs next to nothing: a clone
        // sharing the file's blocks (Btrfs, XFS). Not later than copyAheadAfter.
        std::chrono::milliseconds cloneAheadAfter = std::chrono::seconds(2);
        // Where the files that keep copied images are made: the history's folder when empty.
        QString imageFileFolder = {};
    };

    explicit FileClipboardHistoryPersistence(QString filePath);
    FileClipboardHistoryPersistence(QString filePath, Options options);
    // Writes what is pending and waits for it; completions are still handed to the executor.
    ~FileClipboardHistoryPersistence() override;

    // ~/.local/share/Tolvi/history.json (the generic data folder). Without a data folder, a
    // per-user private folder: $XDG_RUNTIME_DIR/Tolvi, else /tmp/Tolvi-<uid>. Touches no file.
    static QString defaultFilePath();
    // The same for a given data folder; an empty one selects the per-user private fallback.
    static QString defaultFilePath(const QString& dataFolder);
    // The executor that posts to the Qt application's main thread.
    static Executor qtMainThreadExecutor();

    const QString& filePath() const { return filePath_; }

    ClipboardHistoryState load() override;
    void save(const ClipboardHistoryState& state) override;
    void enqueueSave(const ClipboardHistoryState& state, SaveCompletion completion) override;
    // Writes what is pending; when the most recent write failed, writes its state again (the
    // newest state this persistence was given), and throws only when that write fails too.
    void flush() override;
    // Set by load() when the program that last used the history could not write its last changes
    // (a disk full when it quit, say): a queued write that failed leaves a mark beside the file
    // ("history.unsaved-changes", empty, so that even a full disk has room for it), which the next
    // successful write takes away.
    std::optional<QString> unsavedBeforeLoad() const override { return unsavedBeforeLoad_; }

    static constexpr char unsavedMarkName[] = "history.unsaved-changes";

private:
    void runWorker();
    // Writes the pending state, if any; whether there was one.
    bool drainPending();
    void retryUnsaved();
    // The clips left out because their images could no longer be had.
    QList<LeftOutClip> saveFile(const ClipboardHistoryState& state);
    // The mark of changes that could not be written: left after a failed write, taken away after
    // a successful one.
    void markUnsaved(bool unsaved);
    // The saved images whose bytes the program may read from storage from now on.
    QList<StoredImage> storedImagesOf(const ClipboardHistoryState& state);
    ClipboardHistoryState loadFile();
    QByteArray corruptCopyPath() const;
    void backupCorruptHistory(int historyFd);
    void copyAhead(const std::shared_ptr<const MappedFile>& mapping);
    void runCopyAheadTimer();
    void queueCopyAhead(std::weak_ptr<const MappedFile> mapping, MappedFile::CopyAhead kind);
    // After a save: the loaded files it has taken the last name of are kept as they are.
    void keepReplacedFiles();

    QString filePath_;
    Options options_;
    std::optional<PersistenceError> lastWriteError_; // touched on the queue only
    // The newest state handed over whose write failed, until a later write succeeds; on the
    // queue only.
    std::optional<ClipboardHistoryState> unsavedState_;
    bool markedUnsaved_ = false;                 // on the queue only
    std::optional<QString> unsavedBeforeLoad_;   // set by load()
    // The files made for images so far, by the images' bytesIdentity(), while both are held: a
    // later save names the same file again until the store has taken it on. On the queue only.
    struct ImageFile {
        std::weak_ptr<const void> bytes;
        std::weak_ptr<const StoredImageBytes> storage;
    };
    QHash<const void*, ImageFile> imageFiles_;
    bool imageFilesRefused_ = false; // the folder's file system makes no unnamed files

    // The copies ahead whose time has not come, in the order they were asked for; the thread
    // that hands them to the queue once it has, started with the first.
    struct PendingCopy {
        std::chrono::steady_clock::time_point due;
        std::weak_ptr<const MappedFile> mapping;
        MappedFile::CopyAhead kind;
    };
    std::mutex copyAheadLock_;
    std::condition_variable copyAheadWake_;
    std::deque<PendingCopy> pendingCopies_;
    std::atomic<bool> closing_{false};
    std::thread copyAheadTimer_;

    std::mutex pendingLock_;
    std::optional<ClipboardHistoryState> pendingState_;
    QList<SaveCompletion> pendingCompletions_;
    bool workerScheduled_ = false;

    // Declared last: its destructor runs the remaining tasks while everything above still exists.
    SerialQueue writeQueue_;
};

} // namespace tolvi
