#include "Tolvi/services/capture/ClipboardPasteboardWriter.h"

#include "Tolvi/services/capture/PngEncoder.h"

#include "Tolvi/platform/pasteboard/Pasteboard.h"
#include "Tolvi/platform/pasteboard/PasteboardTypes.h"

#include "TolviCore/concurrency/ApplicationThreadPool.h"

#include "ocr-protocol/OCRRasterPolicy.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <memory>

namespace tolvi::ClipboardPasteboardWriter {

namespace {

// The threads that make PNG copies of written images. Two, so that a copy still being made for
// an earlier write does not hold up the newest one.
QThreadPool& conversionPool()
{
    static ApplicationThreadPool conversions(2);
    return conversions.pool();
}

// Qt's PNG writer takes the zlib level from the quality: 80 is level 1, the fastest that still
// compresses. For images of more than 8 bits a channel, which it keeps.
constexpr int pngQuality = 80;

QByteArray encodedPng(const QImage& image)
{
    if (image.depth() <= 32)
        return PngEncoder::encode(image);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(pngQuality);
    if (!writer.write(image))
        png.clear();
    return png;
}

// The PNG of an image in another format, made on a worker thread; empty when it cannot be decoded.
// The newest is made first: it is the one on the clipboard (a queue of photos pasted one after
// another does not wait for the PNGs of those before).
QFuture<QByteArray> pngCopy(const QByteArray& data)
{
    static std::atomic<int> newest = 0;
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> made = promise->future();
    promise->start();
    conversionPool().start([promise, data] {
        const QImage decoded = OCRRasterPolicy::validatedImage(data);
        promise->addResult(decoded.isNull() ? QByteArray() : encodedPng(decoded));
        promise->finish();
    }, newest.fetch_add(1, std::memory_order_relaxed) & 0x3fffffff);
    return made;
}

bool writeSingleImage(const ClipboardImage& image, Pasteboard& pasteboard, Pasteboard::WriteKind kind)
{
    const std::optional<OCRRasterPolicy::Metadata> metadata = OCRRasterPolicy::metadata(image.data());
    if (!metadata)
        return false;
    PasteboardItem item;
    // The clip's own bytes first: offered and served at once, and what a copy of ours is read by.
    item.setData(metadata->typeIdentifier, image.data());
    // PNG is the form every Linux program reads; other formats get a PNG copy beside them, made
    // on a worker thread and served to whoever asks for it once it is ready.
    if (metadata->typeIdentifier != PasteboardTypes::png)
        item.setPreparedData(PasteboardTypes::png, pngCopy(image.data()));
    return pasteboard.write({item}, kind);
}

bool writeFiles(const QStringList& urls, Pasteboard& pasteboard, Pasteboard::WriteKind kind, const CaptureLogSink& log)
{
    QList<PasteboardItem> items;
    for (const QString& url : urls) {
        const QString path = QUrl(url).path(QUrl::FullyDecoded);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists() || !info.isReadable()) {
            if (log)
                log(QStringLiteral("Tolvi could not copy file references: a referenced file is unavailable or unreadable"));
            return false;
        }
        PasteboardItem item;
        item.setData(PasteboardTypes::fileURL, url.toUtf8());
        item.setString(PasteboardTypes::plainText, path);
        items.append(item);
    }
    return pasteboard.write(items, kind);
}

} // namespace

bool writeText(const QString& text, Pasteboard& pasteboard, Pasteboard::WriteKind kind)
{
    PasteboardItem item;
    item.setString(PasteboardTypes::plainText, text);
    return pasteboard.write({item}, kind);
}

bool write(const ClipboardItem& item, Pasteboard& pasteboard, Pasteboard::WriteKind kind, const CaptureLogSink& log)
{
    const std::optional<ClipboardOriginalPayload>& payload = item.originalPayload();
    if (payload && !payload->fileURLs().isEmpty())
        return writeFiles(payload->fileURLs(), pasteboard, kind, log);
    if (const ClipboardImage* image = item.content().imageIf())
        return writeSingleImage(*image, pasteboard, kind);

    const std::optional<PasteboardItem> one = textItem(item);
    return one && pasteboard.write({*one}, kind);
}

std::optional<PasteboardItem> textItem(const ClipboardItem& item)
{
    const std::optional<ClipboardOriginalPayload>& payload = item.originalPayload();
    if ((payload && !payload->fileURLs().isEmpty()) || item.content().imageIf())
        return std::nullopt;
    PasteboardItem one;
    one.setString(PasteboardTypes::plainText, item.content().textValue());
    if (payload && payload->rtf())
        one.setData(PasteboardTypes::rtf, *payload->rtf());
    if (payload && payload->html())
        one.setData(PasteboardTypes::html, *payload->html());
    return one;
}

} // namespace tolvi::ClipboardPasteboardWriter
