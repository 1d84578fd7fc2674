// A clip written to the CLIPBOARD selection of a private X server, read back by other programs
// (xclip) while the main thread is watched.
#include "Tolvi/services/capture/ClipboardPasteboardWriter.h"

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/platform/pasteboard/SystemPasteboard.h"

#include "MainThreadWatchdog.h"
#include "PeerProcess.h"
#include "PhotoImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace tolvi;
using namespace tolvi::test;
namespace T = tolvi::PasteboardTypes;

namespace {

std::unique_ptr<QProcess> startXclipOutput(const QString& target)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", target});
    return process;
}

} // namespace

// A photo is offered at once under its own type; the PNG every program can read is made on a
// worker thread and given to whoever asked for it once it is ready. The main thread keeps
// answering all along, also while a program waits for the PNG.
TEST(PasteboardWriterX11, PhotoIsServedAsItsOwnBytesAndAsPngWithoutHoldingTheMainThread)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SystemPasteboard board;
    ASSERT_TRUE(waitUntil([&] { return board.hasReadFirstSelection(); }));
    const QByteArray jpeg = photoJpeg(4000, 3000);
    const ClipboardItem clip(QUuid::createUuid(), ClipboardContent::image(ClipboardImage(jpeg, T::jpeg)), 0.0);

    MainThreadWatchdog watchdog;
    watchdog.pump(20);
    watchdog.takeLongestStallMilliseconds();
    ASSERT_TRUE(ClipboardPasteboardWriter::write(clip, board, Pasteboard::WriteKind::paste));
    const std::unique_ptr<QProcess> pngReader = startXclipOutput(QStringLiteral("image/png"));
    const std::unique_ptr<QProcess> jpegReader = startXclipOutput(QStringLiteral("image/jpeg"));
    // Our own process serves the data: keep the event loop going while they read.
    ASSERT_TRUE(waitUntil([&] {
        watchdog.beat();
        return pngReader->state() == QProcess::NotRunning && jpegReader->state() == QProcess::NotRunning;
    }, 60'000));
    // Far below the seconds a PNG of the photo takes to make on one core, far above what offering
    // it and serving its bytes take on a busy machine.
    EXPECT_LT(watchdog.takeLongestStallMilliseconds(), 250.0);

    EXPECT_TRUE(jpegReader->readAllStandardOutput() == jpeg);
    QImage fromPng;
    ASSERT_TRUE(fromPng.loadFromData(pngReader->readAllStandardOutput(), "PNG"));
    EXPECT_TRUE(fromPng.convertToFormat(QImage::Format_RGB32) ==
                QImage::fromData(jpeg).convertToFormat(QImage::Format_RGB32));
}
