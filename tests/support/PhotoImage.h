#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>

namespace tolvi::test {

// A picture that compresses as a photo does: smooth light with a camera's grain on it (a PNG of
// it is about half the size of its raw pixels). The same for the same seed.
inline QImage photoLikeImage(int width, int height, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(24)) - 12;
            const auto channel = [grain](int value) { return std::clamp(value + grain, 0, 255); };
            line[x] = qRgb(channel(x * 255 / width), channel(y * 255 / height),
                           channel((x + y) * 255 / (width + height)));
        }
    }
    return image;
}

// A camera's JPEG of photoLikeImage().
inline QByteArray photoJpeg(int width, int height, quint32 seed = 7)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photoLikeImage(width, height, seed).save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace tolvi::test
