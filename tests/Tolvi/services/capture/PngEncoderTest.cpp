// PNGs made in bands on several threads, read back by Qt's own PNG reader.
#include "Tolvi/services/capture/PngEncoder.h"

#include "PhotoImage.h"

#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

using namespace tolvi;

TEST(PngEncoder, DecodesToTheVeryPixelsItWasMadeOf)
{
    QImage translucent = test::photoLikeImage(301, 77).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(translucent.scanLine(y));
        for (int x = 0; x < translucent.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), (x * 7 + y) % 256);
    }
    // Large enough for a band on each thread; one band of odd size; a single row; transparency.
    for (const QImage& image : {test::photoLikeImage(2000, 1500), test::photoLikeImage(37, 11),
                                test::photoLikeImage(513, 1), translucent}) {
        QImage read;
        ASSERT_TRUE(read.loadFromData(PngEncoder::encode(image), "PNG")) << image.width() << "x" << image.height();
        EXPECT_EQ(read.hasAlphaChannel(), image.hasAlphaChannel());
        EXPECT_TRUE(read.convertToFormat(QImage::Format_ARGB32) == image.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(PngEncoder, KeepsTheColourProfile)
{
    QImage image = test::photoLikeImage(64, 48);
    image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QImage read = QImage::fromData(PngEncoder::encode(image), "PNG");
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
}
