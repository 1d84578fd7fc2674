// Speed and memory of the history file with a large history: 10,000 text clips and 400 MB of
// images. Peak memory is read from the kernel's high-water mark (VmHWM), reset before each run.
//
// BM_SaveHistoryOfSize/<MB>: one save of a history whose file is about that large (2,000 texts,
// the rest images of 4 MB), as the program holds it once loaded from its file.
// BM_SaveCopiedImagesOfSize/<MB>: the same for a history whose images were copied while the
// program ran and have been saved once already, so that it keeps them out of memory (in files
// without a name): what every later save of such a history costs. CPU is that of the whole
// process (the writer thread's); divided by file_MB, the CPU a save costs a megabyte.
// BM_CopiesDuringSaves/<MB>: copies recorded every 20 ms for 4 s into the store on such a history,
// saved in the background as the program saves them: the writes made ("writes", against
// "copies"), the longest and median time a copy took the caller ("record_max_ms",
// "record_median_ms"), how long the last copy waited to be on disk once copying stopped
// ("last_on_disk_ms"), and the copies missing from the file afterwards ("lost").
#include "TolviCore/persistence/FileClipboardHistoryPersistence.h"
#include "TolviCore/persistence/HistoryJsonCodec.h"
#include "TolviCore/persistence/JsonStreamWriter.h"
#include "TolviCore/store/ClipboardStore.h"

#include "ManualQueue.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

using namespace tolvi;

namespace {

constexpr int textClipCount = 10'000;
constexpr int imageCount = 100;
constexpr int imageBytes = 4'000'000;

// `images` images of 4 MB of noise (as incompressible as a photograph), then `texts` texts.
ClipboardHistoryState historyOf(int images, int texts)
{
    ClipboardHistoryState s;
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < images; ++i) {
        QByteArray bytes(imageBytes, Qt::Uninitialized);
        auto* words = reinterpret_cast<quint64*>(bytes.data());
        for (int w = 0; w < imageBytes / 8; ++w) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            words[w] = x;
        }
        s.items.append(ClipboardItem(QUuid::createUuid(),
                                     ClipboardContent::image(ClipboardImage(bytes, QStringLiteral("public.png"),
                                                                            1920, 1080, QStringLiteral("text"))),
                                     700'000'000.0 + i * 0.001));
    }
    const QString sentence = QString::fromUtf8("The quick brown fox jumps over the lazy dog \xE2\x80\x94 caf\xC3\xA9 ");
    for (int i = 0; i < texts; ++i) {
        s.items.append(ClipboardItem(QUuid::createUuid(), sentence.repeated(1 + i % 6) + QString::number(i),
                                     700'000'000.0 + i / 7.0, i % 50 == 0, {},
                                     ClipboardSourceApp(QStringLiteral("Editor"), QStringLiteral("org.example.editor"))));
    }
    s.pinboards = DefaultPinboards::all();
    return s;
}

const ClipboardHistoryState& largeHistory()
{
    static const ClipboardHistoryState state = historyOf(imageCount, textClipCount);
    return state;
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stol(line.substr(length + 1));
    }
    return -1;
}

// Resets the peak to the current size and returns the current size in bytes.
double resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKilobytes("VmRSS") * 1024.0;
}

double peakBytes()
{
    return statusKilobytes("VmHWM") * 1024.0;
}

class CountingSink final : public OutputSink {
public:
    void write(const char*, std::size_t size) override { total += size; }
    std::size_t total = 0;
};

FileClipboardHistoryPersistence::Options inlineOptions()
{
    return {[](std::function<void()> task) { task(); }, {}, {}};
}

} // namespace

static void BM_EncodeHistoryInMemoryStream(benchmark::State& state)
{
    const ClipboardHistoryState& history = largeHistory();
    std::size_t bytes = 0;
    double extra = 0;
    for (auto _ : state) {
        const double base = resetPeak();
        CountingSink sink;
        HistoryJsonCodec::encodeState(history, sink);
        bytes = sink.total;
        extra = peakBytes() - base;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["peak_extra_MB"] = extra / 1e6;
}
BENCHMARK(BM_EncodeHistoryInMemoryStream)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_SaveHistoryFile(benchmark::State& state)
{
    const ClipboardHistoryState& history = largeHistory();
    QTemporaryDir dir;
    FileClipboardHistoryPersistence persistence(dir.filePath("Tolvi/history.json"), inlineOptions());
    double extra = 0;
    for (auto _ : state) {
        const double base = resetPeak();
        persistence.save(history);
        extra = std::max(extra, peakBytes() - base);
    }
    const qint64 size = QFileInfo(dir.filePath("Tolvi/history.json")).size();
    state.SetBytesProcessed(size * state.iterations());
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_extra_MB"] = extra / 1e6;
}
BENCHMARK(BM_SaveHistoryFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_LoadHistoryFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tolvi/history.json");
    {
        FileClipboardHistoryPersistence writer(path, inlineOptions());
        writer.save(largeHistory());
    }
    const qint64 size = QFileInfo(path).size();
    FileClipboardHistoryPersistence persistence(path, inlineOptions());
    double extra = 0;
    for (auto _ : state) {
        const double base = resetPeak();
        ClipboardHistoryState loaded = persistence.load();
        extra = std::max(extra, peakBytes() - base);
        if (loaded.items.size() != largeHistory().items.size())
            state.SkipWithError("the loaded history differs");
    }
    state.SetBytesProcessed(size * state.iterations());
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_extra_MB"] = extra / 1e6;
    state.counters["peak_to_file"] = extra / size;
}
BENCHMARK(BM_LoadHistoryFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// enqueueSave on the calling thread while the writer is busy with the large history.
static void BM_EnqueueSaveDuringWrite(benchmark::State& state)
{
    const ClipboardHistoryState& history = largeHistory();
    QTemporaryDir dir;
    std::atomic<int> completions{0};
    std::mutex mutex;
    std::vector<std::function<void()>> mainQueue;
    FileClipboardHistoryPersistence persistence(
        dir.filePath("history.json"),
        {[&](std::function<void()> task) {
             std::lock_guard lock(mutex);
             mainQueue.push_back(std::move(task));
         },
         {},
         {}});
    int calls = 0;
    for (auto _ : state) {
        persistence.enqueueSave(history, [&](const SaveResult&) { ++completions; });
        ++calls;
    }
    persistence.flush();
    for (auto& task : mainQueue)
        task();
    if (completions.load() != calls)
        state.SkipWithError("lost completions");
    state.counters["writes"] = static_cast<double>(mainQueue.size());
}
BENCHMARK(BM_EnqueueSaveDuringWrite)->Unit(benchmark::kMicrosecond)->Iterations(1000);

namespace {

// A history file of about `megabytes` (2,000 texts, the rest images of 4 MB, which grow by a third
// as Base64), written once per size and run.
struct SizedHistoryFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Tolvi/history.json"));

    explicit SizedHistoryFile(int megabytes)
    {
        const int images = int(double(megabytes) * 1e6 / (imageBytes * 4.0 / 3.0));
        FileClipboardHistoryPersistence(path, inlineOptions()).save(historyOf(images, 2'000));
    }
    double megabytes() const { return double(QFileInfo(path).size()) / 1e6; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

static void BM_SaveHistoryOfSize(benchmark::State& state)
{
    SizedHistoryFile file(int(state.range(0)));
    FileClipboardHistoryPersistence persistence(file.path, inlineOptions());
    const ClipboardHistoryState history = persistence.load();
    for (auto _ : state)
        persistence.save(history);
    state.counters["file_MB"] = file.megabytes();
    state.counters["clips"] = double(history.items.size());
}
BENCHMARK(BM_SaveHistoryOfSize)
    ->ArgName("MB")
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

static void BM_SaveCopiedImagesOfSize(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tolvi/history.json"));
    FileClipboardHistoryPersistence persistence(path, inlineOptions());
    const int images = int(double(state.range(0)) * 1e6 / (imageBytes * 4.0 / 3.0));
    ClipboardHistoryState history = historyOf(images, 2'000);
    // The first save, and the images taken out of memory as the store takes them.
    QList<StoredImage> stored;
    persistence.enqueueSave(history, [&](const SaveResult& result) { stored = result.storedImages(); });
    persistence.flush();
    for (ClipboardItem& item : history.items) {
        for (const StoredImage& image : std::as_const(stored)) {
            if (image.id == item.id())
                item.content().imageValue().readBytesFrom(image.storage);
        }
    }
    if (stored.size() != images)
        state.SkipWithError("the images were not kept out of memory");
    for (auto _ : state)
        persistence.save(history);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["clips"] = double(history.items.size());
}
BENCHMARK(BM_SaveCopiedImagesOfSize)
    ->ArgName("MB")
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

static void BM_CopiesDuringSaves(benchmark::State& state)
{
    constexpr auto interval = std::chrono::milliseconds(20);
    constexpr auto copying = std::chrono::seconds(4);
    SizedHistoryFile file(int(state.range(0)));
    for (auto _ : state) {
        // Completions of queued saves, run when this thread (the stand-in main thread) asks.
        test::ManualQueue completions;
        std::atomic<int> writes{0};
        FileClipboardHistoryPersistence::Options options{};
        options.mainExecutor = [&completions](std::function<void()> task) { completions.post(std::move(task)); };
        options.beforeReplace = [&writes](const QString&) { ++writes; };
        auto persistence = std::make_shared<FileClipboardHistoryPersistence>(file.path, options);
        ClipboardStore::Configuration configuration = ClipboardStore::Configuration::standard();
        configuration.maxItems = std::nullopt;
        ClipboardStore store(persistence, configuration);
        const qsizetype before = store.itemCount();

        std::vector<double> recordMs;
        QStringList copied;
        const auto start = std::chrono::steady_clock::now();
        for (auto next = start; std::chrono::steady_clock::now() - start < copying; next += interval) {
            std::this_thread::sleep_until(next);
            const QString text = QStringLiteral("copied while the history was being saved, number %1").arg(copied.size());
            QElapsedTimer timer;
            timer.start();
            store.record(text, 800'000'000.0 + copied.size());
            recordMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            copied.append(text);
            completions.runAll();
        }
        QElapsedTimer onDisk;
        onDisk.start();
        persistence->flush();
        state.counters["last_on_disk_ms"] = double(onDisk.nsecsElapsed()) / 1e6;
        completions.runAll();

        const ClipboardHistoryState saved = FileClipboardHistoryPersistence(file.path, inlineOptions()).load();
        QSet<QString> texts;
        for (const ClipboardItem& item : saved.items) {
            if (const QString* text = item.content().textIf())
                texts.insert(*text);
        }
        const auto lost = std::count_if(copied.cbegin(), copied.cend(),
                                        [&texts](const QString& text) { return !texts.contains(text); });
        if (store.itemCount() != before + copied.size() || store.storageIssue())
            state.SkipWithError("the store lost copies or failed to save");
        state.counters["copies"] = double(copied.size());
        state.counters["writes"] = double(writes.load());
        state.counters["lost"] = double(lost);
        state.counters["record_max_ms"] = *std::max_element(recordMs.cbegin(), recordMs.cend());
        state.counters["record_median_ms"] = median(recordMs);
    }
    state.counters["file_MB"] = file.megabytes();
}
BENCHMARK(BM_CopiesDuringSaves)
    ->ArgName("MB")
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
