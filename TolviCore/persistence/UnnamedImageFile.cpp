#include "TolviCore/persistence/UnnamedImageFile.h"

#include "TolviCore/persistence/Base64.h"
#include "TolviCore/persistence/MappedFile.h"
#include "TolviCore/persistence/OutputSink.h"
#include "TolviCore/persistence/PersistenceError.h"
#include "TolviCore/persistence/SerialQueue.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace tolvi {

namespace {

// The bytes are encoded, written and hashed this much at a time: a multiple of three, so that each
// piece's Base64 stands on its own; and the text is read and handed on a piece's Base64 at a time.
constexpr std::size_t pieceBytes = 3 * 64 * 1024;
constexpr std::size_t textPieceBytes = Base64::encodedLength(pieceBytes);
// The text is handed on in pieces of a megabyte, which a writer passes on as they are.
constexpr std::size_t handedBytes = 4 * textPieceBytes;

// A hash of the text taken a piece at a time, as writeBase64 hands it on.
class PieceHash {
public:
    void add(std::string_view piece) { value_ = qHashBits(piece.data(), piece.size(), value_); }
    std::size_t value() const { return value_; }

    static std::size_t of(std::string_view text)
    {
        PieceHash hash;
        for (std::size_t at = 0; at < text.size(); at += textPieceBytes)
            hash.add(text.substr(at, textPieceBytes));
        return hash.value();
    }

private:
    std::size_t value_ = 0x6a09e667f3bcc908u;
};

// The file holds the bytes' Base64 text, as the history file does: a save copies it as it is,
// and only a reader of the bytes decodes them.
class UnnamedFileBytes final : public StoredImageBytes {
public:
    UnnamedFileBytes(MappedFile file, std::size_t hash) : file_(std::move(file)), hash_(hash) {}

    ~UnnamedFileBytes() override
    {
        // Unmapping the last of the file gives its blocks back to the file system, which may wait
        // for its journal: not on the thread that let go of the image (the main thread, often).
        static SerialQueue* const releaser = new SerialQueue("tolvi-imagefile");
        releaser->async([file = std::make_shared<MappedFile>(std::move(file_))] {});
    }

    std::optional<QByteArray> decode() const override
    {
        if (!intact())
            return std::nullopt;
        const std::string_view text = textView();
        file_.populate(text.data(), text.data() + text.size());
        std::optional<QByteArray> bytes =
            verified() || asPut(PieceHash::of(text)) ? Base64::decode(text) : std::nullopt;
        letGoOfPages();
        if (!bytes || file_.changedWhileRead())
            return std::nullopt;
        return bytes;
    }

    bool intact() const override { return !damaged_.load(std::memory_order_acquire) && !file_.changedWhileRead(); }

    bool keptPrivately() const override { return true; }

    bool writeBase64(const std::function<void(std::string_view)>& write) const override
    {
        if (!intact())
            return false;
        const std::string_view text = textView();
        const bool checked = verified();
        PieceHash written;
        for (std::size_t at = 0; at < text.size(); at += handedBytes) {
            const std::string_view piece = text.substr(at, handedBytes);
            file_.populate(piece.data(), piece.data() + piece.size());
            for (std::size_t part = 0; !checked && part < piece.size(); part += textPieceBytes)
                written.add(piece.substr(part, textPieceBytes));
            write(piece);
            file_.release(piece.data(), piece.data() + piece.size());
        }
        letGoOfPages();
        return checked ? !file_.changedWhileRead() : asPut(written.value());
    }

private:
    std::string_view textView() const { return std::string_view(file_.data(), file_.size()); }

    void letGoOfPages() const { file_.release(file_.data(), file_.data() + file_.capacity()); }

    // Whether the text has been read back once as it was put in the file: the file is the
    // program's own and nobody else can open it, so what read so once is not hashed again.
    bool verified() const { return verified_.load(std::memory_order_acquire); }

    // Whether text read with this hash (and nothing vanished meanwhile) is that put in the file;
    // once it is not, none is any more.
    bool asPut(std::size_t hash) const
    {
        if (hash == hash_ && !file_.changedWhileRead()) {
            verified_.store(true, std::memory_order_release);
            return true;
        }
        damaged_.store(true, std::memory_order_release);
        qWarning("An image's bytes could no longer be read as they were from the file they were kept in.");
        return false;
    }

    MappedFile file_;
    const std::size_t hash_;
    mutable std::atomic<bool> damaged_{false};
    mutable std::atomic<bool> verified_{false};
};

} // namespace

std::shared_ptr<const StoredImageBytes> keepInUnnamedFile(const QByteArray& bytes, const QString& folder,
                                                          bool* refused)
{
    if (refused)
        *refused = false;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A kernel without unnamed files takes the flag for a directory opened for writing.
        if (refused)
            *refused = errno == EOPNOTSUPP || errno == EISDIR;
        return nullptr;
    }
    // Encoded once, here: the text's hash is taken from what is written, never read back.
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = std::size_t(bytes.size());
    const auto text = std::make_unique<char[]>(textPieceBytes);
    PieceHash hash;
    bool written = true;
    try {
        for (std::size_t at = 0; written && at < size; at += pieceBytes) {
            const std::size_t piece = std::min(pieceBytes, size - at);
            Base64::encode(data + at, piece, text.get());
            const std::string_view encoded(text.get(), Base64::encodedLength(piece));
            hash.add(encoded);
            written = writeAll(fd, encoded.data(), encoded.size());
        }
    } catch (const PersistenceError&) {
        written = false;
    }
    std::optional<MappedFile> file;
    try {
        if (written)
            file = MappedFile::map(fd, 0);
    } catch (const PersistenceError&) {
    }
    ::close(fd); // the mapping keeps the file
    if (!file || file->size() != Base64::encodedLength(size) || file->changedWhileRead())
        return nullptr;
    return std::make_shared<UnnamedFileBytes>(std::move(*file), hash.value());
}

} // namespace tolvi
