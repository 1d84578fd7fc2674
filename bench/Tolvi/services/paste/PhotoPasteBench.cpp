// Pasting a photo: a 4000x3000 JPEG clip written to the clipboard as a paste writes it, then read
// by another program (xclip) as the JPEG itself or as PNG, as the program pasted into reads it.
// The time is from the write to the other program holding every byte; main_thread_stall_ms is the
// longest the main thread went without answering meanwhile (the worst of the iterations; time it
// stood ready while other programs had every processor is not counted).
//
// Needs an X server:
//   tests/support/with-x11 -- build/bench/Tolvi/services/paste/PhotoPasteBench
#include "Tolvi/services/capture/ClipboardPasteboardWriter.h"

#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/platform/pasteboard/SystemPasteboard.h"

#include "MainThreadWatchdog.h"
#include "PeerProcess.h"
#include "PhotoImage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace tolvi;

namespace {

struct Rig {
    SystemPasteboard board;
    const QByteArray jpeg = test::photoJpeg(4000, 3000);
    const ClipboardItem clip{QUuid::createUuid(),
                             ClipboardContent::image(ClipboardImage(jpeg, PasteboardTypes::jpeg)), 0.0};
};

// Built on first use, after the application object; torn down before it.
std::unique_ptr<Rig> theRig;

Rig& rig()
{
    if (!theRig) {
        theRig = std::make_unique<Rig>();
        test::waitUntil([] { return theRig->board.hasReadFirstSelection(); });
    }
    return *theRig;
}

void BM_PastePhoto(benchmark::State& state, const char* target)
{
    Rig& r = rig();
    double worstStall = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        test::MainThreadWatchdog watchdog;
        QElapsedTimer timer;
        timer.start();
        if (!ClipboardPasteboardWriter::write(r.clip, r.board, Pasteboard::WriteKind::paste)) {
            state.SkipWithError("the clipboard refused the write");
            break;
        }
        QProcess reader;
        reader.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", QString::fromLatin1(target)});
        const bool read = test::waitUntil(
            [&] {
                watchdog.beat();
                return reader.state() == QProcess::NotRunning;
            },
            60'000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        worstStall = std::max(worstStall, watchdog.takeLongestStallMilliseconds());
        bytes = reader.readAllStandardOutput().size();
        if (!read || bytes == 0) {
            state.SkipWithError("the other program got nothing");
            break;
        }
    }
    state.counters["main_thread_stall_ms"] = worstStall;
    state.counters["bytes"] = double(bytes);
}
BENCHMARK_CAPTURE(BM_PastePhoto, AsPng, "image/png")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_PastePhoto, AsJpeg, "image/jpeg")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
