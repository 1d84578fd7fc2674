#include "Tolvi/services/capture/PngEncoder.h"

#include <QColorSpace>
#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <thread>
#include <vector>

namespace tolvi::PngEncoder {

namespace {

// Enough rows for a band that starting a thread for it pays.
constexpr qsizetype bandBytes = 2 * 1024 * 1024;
constexpr int maximumBands = 8;
// Every row is stored as the difference to the row above (PNG filter "Up"): about as small as
// choosing a filter row by row for photos, at a fraction of the time.
constexpr char upFilter = 2;

void appendBigEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// A chunk whose data is the pieces one after the other.
void appendChunk(QByteArray& out, const char* type, std::initializer_list<QByteArrayView> pieces)
{
    qsizetype length = 0;
    for (QByteArrayView piece : pieces)
        length += piece.size();
    appendBigEndian(out, quint32(length));
    const qsizetype start = out.size();
    out.append(type, 4);
    for (QByteArrayView piece : pieces)
        out.append(piece);
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start),
                                       uInt(out.size() - start))));
}

// One band of rows, filtered and compressed as part of a zlib stream: ends on a byte boundary
// (the last band ends the stream), so the bands' outputs join into one.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    QByteArray compressed;
    uLong adler = adler32(0, nullptr, 0);
    qsizetype length = 0;
    bool failed = false;

    void compress(const QImage& image, qsizetype rowBytes)
    {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed = true;
            return;
        }
        length = (rowBytes + 1) * (endRow - firstRow);
        compressed.resize(qsizetype(deflateBound(&stream, uLong(length))) + 16);
        stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
        stream.avail_out = uInt(compressed.size());
        QByteArray row(rowBytes + 1, upFilter);
        auto* filtered = reinterpret_cast<uchar*>(row.data()) + 1;
        for (int y = firstRow; y < endRow && !failed; ++y) {
            const uchar* current = image.constScanLine(y);
            if (y == 0) {
                std::memcpy(filtered, current, size_t(rowBytes));
            } else {
                const uchar* above = image.constScanLine(y - 1);
                for (qsizetype i = 0; i < rowBytes; ++i)
                    filtered[i] = uchar(current[i] - above[i]);
            }
            adler = adler32(adler, reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()));
            stream.next_in = reinterpret_cast<Bytef*>(row.data());
            stream.avail_in = uInt(row.size());
            const bool end = y + 1 == endRow;
            const int result = deflate(&stream, end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
            failed = stream.avail_in != 0 || (result != Z_OK && result != Z_STREAM_END);
        }
        compressed.resize(compressed.size() - qsizetype(stream.avail_out));
        deflateEnd(&stream);
    }
};

} // namespace

QByteArray encode(const QImage& image)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const qsizetype rowBytes = qsizetype(pixels.width()) * (alpha ? 4 : 3);
    const int rows = pixels.height();

    // One processor is left to the rest of the program (the interface above all).
    const int threadsFree = std::min(maximumBands, std::max(1, QThread::idealThreadCount() - 1));
    const int bandCount = int(std::clamp<qsizetype>(rowBytes * rows / bandBytes, 1, threadsFree));
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].firstRow = int(qint64(rows) * i / bandCount);
        bands[size_t(i)].endRow = int(qint64(rows) * (i + 1) / bandCount);
        bands[size_t(i)].last = i + 1 == bandCount;
    }
    std::vector<std::thread> threads;
    for (size_t i = 1; i < bands.size(); ++i)
        threads.emplace_back([&, i] { bands[i].compress(pixels, rowBytes); });
    bands[0].compress(pixels, rowBytes);
    for (std::thread& thread : threads)
        thread.join();

    uLong adler = adler32(0, nullptr, 0);
    qsizetype compressedSize = 0;
    for (const Band& band : bands) {
        if (band.failed)
            return {};
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
        compressedSize += band.compressed.size();
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(compressedSize + 1024);
    QByteArray header;
    appendBigEndian(header, quint32(pixels.width()));
    appendBigEndian(header, quint32(rows));
    // 8 bits a channel, truecolour (with alpha), deflate, adaptive filtering, no interlace.
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
    appendChunk(png, "IHDR", {header});
    if (const QByteArray profile = image.colorSpace().iccProfile(); !profile.isEmpty()) {
        QByteArray packed(qsizetype(compressBound(uLong(profile.size()))), Qt::Uninitialized);
        uLongf packedSize = uLongf(packed.size());
        const auto* source = reinterpret_cast<const Bytef*>(profile.constData());
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, source, uLong(profile.size()),
                      Z_BEST_SPEED) == Z_OK) {
            // The profile's name, the compression method (deflate), the profile as a zlib stream.
            const QByteArrayView name("ICC profile\0\0", 13);
            appendChunk(png, "iCCP", {name, QByteArrayView(packed).first(qsizetype(packedSize))});
        }
    }
    // One zlib stream over the chunks, a band in each: its header (deflate, 32 KB window, fastest
    // level) in the first, its checksum in the last.
    QByteArray checksum;
    appendBigEndian(checksum, quint32(adler));
    for (size_t i = 0; i < bands.size(); ++i) {
        appendChunk(png, "IDAT",
                    {i == 0 ? QByteArrayView("\x78\x01", 2) : QByteArrayView(), QByteArrayView(bands[i].compressed),
                     bands[i].last ? QByteArrayView(checksum) : QByteArrayView()});
        bands[i].compressed = QByteArray();
    }
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace tolvi::PngEncoder
