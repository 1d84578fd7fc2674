#pragma once

#include <QByteArray>
#include <QImage>

namespace tolvi::PngEncoder {

// The image as a PNG of 8 bits a channel (RGB, or RGBA when it has an alpha channel) with its ICC
// profile, at zlib's fastest level, made on several threads at once: the rows are split into
// bands, each filtered and compressed on a thread of its own into one zlib stream. The PNG
// libraries compress on one thread only, which for a photo of 12 megapixels takes most of a
// second even at the fastest level. Empty for a null image or when zlib fails.
QByteArray encode(const QImage& image);

} // namespace tolvi::PngEncoder
