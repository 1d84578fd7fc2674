#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace tolvi {

// Image bytes left where they were read from (the history file, in Base64) or put (a file of the
// program's own), until something needs them: a history of large images loads without decoding
// them, and holds none of them in memory. Thread-safe.
class StoredImageBytes {
public:
    virtual ~StoredImageBytes() = default;
    // The decoded bytes; nothing when what they were read from has changed since.
    virtual std::optional<QByteArray> decode() const = 0;
    // Whether what the bytes were read from is still as it was.
    virtual bool intact() const = 0;
    // Hands the bytes' Base64 text to `write` in pieces; false when what they are kept in changed
    // before or while it was handed over (what was handed over is not the image's).
    virtual bool writeBase64(const std::function<void(std::string_view)>& write) const = 0;
    // Whether what the bytes are read from is the program's own, which nobody else can change:
    // bytes read from it once can be read again rather than kept.
    virtual bool keptPrivately() const { return false; }
};

// An image as it was copied: its encoded bytes, their type identifier, its size in pixels when
// known and the text that recognition found in it.
//
// The fingerprint (SHA-256 of the bytes, 64 lowercase hexadecimal digits) is never stored. It is
// worked out the first time it is asked for, on whatever thread asks, and kept with the bytes:
// copies of an image share both, so it is computed at most once for them. Loading a history
// therefore hashes no image; comparisons go through the quick key first (byte count and a hash
// of a few slices of the bytes), which equal bytes always share, and compare fingerprints only
// when the quick keys are equal.
//
// Bytes held in memory can be given up for the same bytes kept elsewhere (readBytesFrom): the
// image keeps its fingerprint and bytesIdentity(), while the copies made before keep the bytes they
// share, which go with the last of them.
class ClipboardImage {
public:
    ClipboardImage(QByteArray data, QString typeIdentifier, std::optional<qint64> pixelWidth = std::nullopt,
                   std::optional<qint64> pixelHeight = std::nullopt,
                   std::optional<QString> recognizedText = std::nullopt);
    // An image whose bytes are decoded from `stored` the first time they are read. `byteCount`
    // and `quickKey` are those of the decoded bytes (quickKeyOf).
    ClipboardImage(std::shared_ptr<const StoredImageBytes> stored, qint64 byteCount, size_t quickKey,
                   QString typeIdentifier, std::optional<qint64> pixelWidth = std::nullopt,
                   std::optional<qint64> pixelHeight = std::nullopt,
                   std::optional<QString> recognizedText = std::nullopt);
    // The encoded bytes of every image held in memory now, copied or read from where they are
    // kept; bytes shared by copies of an image count once. What the history's images cost the
    // program's memory (for measurements and tests).
    static qint64 bytesHeldInMemory();

    // A moved-from image keeps its bytes (they are shared, not copied), so it stays usable.
    ClipboardImage(const ClipboardImage&) = default;
    ClipboardImage(ClipboardImage&& other) noexcept;
    ClipboardImage& operator=(const ClipboardImage&) = default;
    ClipboardImage& operator=(ClipboardImage&& other) noexcept;

    // Decoded at the first call when the image was loaded with its bytes left stored (any
    // thread; concurrent callers wait for the one decoding). Empty if they could no longer be
    // read as they were.
    const QByteArray& data() const;
    void setData(QByteArray data);
    // The stored form of the bytes, for writing them out again without holding them: null for
    // bytes that were not loaded or put there, or can no longer be read as they were.
    const StoredImageBytes* storedBytes() const;
    // Where the bytes are read from when they are needed; null for bytes held as they were given.
    const std::shared_ptr<const StoredImageBytes>& storage() const { return bytes_->stored; }
    // Whether the bytes are in memory: given so, or read from their storage already.
    bool holdsBytes() const;
    // From now on the bytes are read from `stored`, which must hold these very bytes, when they
    // are needed; the fingerprint and bytesIdentity() stay. Copies made before keep the bytes
    // they hold.
    void readBytesFrom(std::shared_ptr<const StoredImageBytes> stored);

    // Computed at the first call (any thread; concurrent callers wait for the one computing it).
    const QString& fingerprint() const;
    // Whether the fingerprint has been computed already (by any copy of this image).
    bool hasFingerprint() const;
    qint64 byteCount() const { return bytes_->byteCount; }

    // Byte count and a hash of the first, last and some middle slices of the bytes: equal for
    // equal bytes, cheap to compute (made with the bytes). Stable within one run of the program
    // only.
    size_t quickKey() const { return bytes_->quickKey; }
    // fingerprint() == other.fingerprint(), working out fingerprints only when the quick keys
    // are equal and the two do not share their bytes already.
    bool hasSameFingerprint(const ClipboardImage& other) const;

    // Shared by this image and its copies while they hold the same bytes, wherever those are
    // kept: an identity for caches that must notice when an image's bytes are replaced or no
    // longer held by anyone.
    std::shared_ptr<const void> bytesIdentity() const { return bytes_->identity; }

    const QString& typeIdentifier() const { return typeIdentifier_; }
    void setTypeIdentifier(QString identifier) { typeIdentifier_ = std::move(identifier); }
    std::optional<qint64> pixelWidth() const { return pixelWidth_; }
    void setPixelWidth(std::optional<qint64> width) { pixelWidth_ = width; }
    std::optional<qint64> pixelHeight() const { return pixelHeight_; }
    void setPixelHeight(std::optional<qint64> height) { pixelHeight_ = height; }
    const std::optional<QString>& recognizedText() const { return recognizedText_; }
    void setRecognizedText(std::optional<QString> text) { recognizedText_ = std::move(text); }

    // "Unknown size" when either dimension is absent, otherwise for example "1440 x 900".
    QString pixelDescription() const;

    static size_t quickKeyOf(const QByteArray& data);
    // The same from the byte count and a way to read `length` bytes at `offset`.
    static size_t quickKeyOf(qint64 byteCount, const std::function<QByteArray(qint64 offset, qint64 length)>& read);

    friend bool operator==(const ClipboardImage& a, const ClipboardImage& b);

private:
    // What belongs to the bytes wherever they are kept: the fingerprint, filled in once.
    struct Identity {
        std::once_flag fingerprintOnce;
        std::atomic<bool> fingerprinted{false};
        QString fingerprint;
    };
    // The bytes and what is derived from them alone; never changed once made (new bytes get a
    // new one), except for stored bytes once decoded, filled in once.
    struct Bytes {
        explicit Bytes(QByteArray bytes);
        Bytes(std::shared_ptr<const StoredImageBytes> stored, qint64 byteCount, size_t quickKey,
              std::shared_ptr<Identity> identity = std::make_shared<Identity>())
            : byteCount(byteCount), quickKey(quickKey), stored(std::move(stored)), decoded(false),
              identity(std::move(identity))
        {
        }
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        ~Bytes();

        QByteArray data; // written once, before `decoded` is set
        const qint64 byteCount;
        const size_t quickKey;
        const std::shared_ptr<const StoredImageBytes> stored;
        std::once_flag decodeOnce;
        std::atomic<bool> decoded;
        const std::shared_ptr<Identity> identity = std::make_shared<Identity>();
    };
    std::shared_ptr<Bytes> bytes_;
    QString typeIdentifier_;
    std::optional<qint64> pixelWidth_;
    std::optional<qint64> pixelHeight_;
    std::optional<QString> recognizedText_;
};

} // namespace tolvi
