#include "TolviCore/persistence/UnnamedImageFile.h"

#include "TolviCore/persistence/Base64.h"
#include "TolviCore/persistence/MappedFile.h"
#include "TolviCore/persistence/OutputSink.h"
#include "TolviCore/persistence/PersistenceError.h"
#include "TolviCore/persistence/SerialQueue.h"

#include <QFile>
#include <QHash>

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

// The bytes are read, hashed and handed on this much at a time: a multiple of three, so that
// each piece's Base64 stands on its own.
constexpr std::size_t pieceBytes = 3 * 64 * 1024;

// A hash of the bytes taken a piece at a time, as writeBase64 reads them.
class PieceHash {
public:
    void add(std::string_view piece) { value_ = qHashBits(piece.data(), piece.size(), value_); }
    std::size_t value() const { return value_; }

    static std::size_t of(std::string_view bytes)
    {
        PieceHash hash;
        for (std::size_t at = 0; at < bytes.size(); at += pieceBytes)
            hash.add(bytes.substr(at, pieceBytes));
        return hash.value();
    }

private:
    std::size_t value_ = 0x6a09e667f3bcc908u;
};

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
        QByteArray bytes(bytesView().data(), qsizetype(file_.size()));
        letGoOfPages();
        if (!asPut(PieceHash::of(std::string_view(bytes.constData(), std::size_t(bytes.size())))))
            return std::nullopt;
        return bytes;
    }

    bool intact() const override { return !damaged_.load(std::memory_order_acquire) && !file_.changedWhileRead(); }

    bool keptPrivately() const override { return true; }

    bool writeBase64(const std::function<void(std::string_view)>& write) const override
    {
        if (!intact())
            return false;
        const std::string_view bytes = bytesView();
        const auto text = std::make_unique<char[]>(Base64::encodedLength(pieceBytes));
        PieceHash written;
        for (std::size_t at = 0; at < bytes.size(); at += pieceBytes) {
            const std::string_view piece = bytes.substr(at, pieceBytes);
            Base64::encode(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), text.get());
            written.add(piece);
            write(std::string_view(text.get(), Base64::encodedLength(piece.size())));
            file_.release(piece.data(), piece.data() + piece.size());
        }
        letGoOfPages();
        return asPut(written.value());
    }

private:
    std::string_view bytesView() const { return std::string_view(file_.data(), file_.size()); }

    void letGoOfPages() const { file_.release(file_.data(), file_.data() + file_.capacity()); }

    // Whether bytes read with this hash (and nothing vanished meanwhile) are those put in the
    // file; once they are not, none are any more.
    bool asPut(std::size_t hash) const
    {
        if (hash == hash_ && !file_.changedWhileRead())
            return true;
        damaged_.store(true, std::memory_order_release);
        qWarning("An image's bytes could no longer be read as they were from the file they were kept in.");
        return false;
    }

    MappedFile file_;
    const std::size_t hash_;
    mutable std::atomic<bool> damaged_{false};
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
    std::optional<MappedFile> file;
    try {
        if (writeAll(fd, bytes.constData(), std::size_t(bytes.size())))
            file = MappedFile::map(fd, 0);
    } catch (const PersistenceError&) {
    }
    ::close(fd); // the mapping keeps the file
    if (!file || file->size() != std::size_t(bytes.size())
        || std::memcmp(file->data(), bytes.constData(), file->size()) != 0)
        return nullptr;
    file->release(file->data(), file->data() + file->capacity());
    if (file->changedWhileRead())
        return nullptr;
    const std::size_t hash = PieceHash::of(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return std::make_shared<UnnamedFileBytes>(std::move(*file), hash);
}

} // namespace tolvi
