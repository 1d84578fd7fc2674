// Loading the generated histories of StartupBenchmark inside this process: the history file's
// load() alone, and the history store's creation (load and indexes), each timed as wall time,
// with the CPU time of the whole process (all threads) as the CPU column, the memory they leave
// behind (RSS after minus before) and the peak above the start (VmHWM, reset before each run
// through /proc/self/clear_refs); the private copy that a load's images are moved onto a moment
// later; and the load where the file system grants no lease (a copy of the whole file first, on
// the disk or in memory).
//
// Run: build/test/bench/startup/HistoryLoadBenchmark
#include "GeneratedHistory.h"

#include "TolviCore/persistence/FileClipboardHistoryPersistence.h"
#include "TolviCore/persistence/HistoryJsonCodec.h"
#include "TolviCore/persistence/JsonInput.h"
#include "TolviCore/store/ClipboardStore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fstream>
#include <string>

using namespace tolvi;
using namespace tolvi::bench;

namespace {

double statusMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line[length] == ':')
            return std::stod(line.substr(length + 1)) / 1024.0;
    }
    return -1;
}

// Hands freed memory back first, so that the next run starts from what is really in use.
double resetPeak()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMB("VmRSS");
}

FileClipboardHistoryPersistence::Options inlineOptions()
{
    FileClipboardHistoryPersistence::Options options;
    options.mainExecutor = [](std::function<void()> task) { task(); };
    return options;
}

void loadHistoryFile(benchmark::State& state, HistoryShape shape)
{
    const GeneratedHistory& generated = generatedHistory(shape);
    FileClipboardHistoryPersistence persistence(generated.historyPath(), inlineOptions());
    double retained = 0, peak = 0;
    for (auto _ : state) {
        const double base = resetPeak();
        {
            ClipboardHistoryState loaded = persistence.load();
            if (loaded.items.size() != generated.clipCount)
                state.SkipWithError("the loaded history differs");
            retained = statusMB("VmRSS") - base;
            peak = statusMB("VmHWM") - base;
        }
    }
    state.counters["file_MB"] = generated.fileMB;
    state.counters["decoded_MB"] = generated.decodedMB;
    state.counters["retained_MB"] = retained;
    state.counters["peak_extra_MB"] = peak;
}

// The load where the file system grants no lease (NFS; here the file is held open for writing,
// which refuses one as well): the whole file is copied before it is read, into a file without a
// name in the history's folder, or into memory where no file can be made there (`inMemory`: here
// the copy is asked for in a folder that does not exist). copy_MB is what that copy takes,
// on the disk or in memory, for as long as a clip reads from it.
void loadWithoutLease(benchmark::State& state, HistoryShape shape, bool inMemory)
{
    const GeneratedHistory& generated = generatedHistory(shape);
    const QByteArray path = QFile::encodeName(generated.historyPath());
    const int writer = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const QString folder = inMemory ? QStringLiteral("/nonexistent") : QFileInfo(generated.historyPath()).path();
    double retained = 0, peak = 0, copied = 0;
    for (auto _ : state) {
        const double base = resetPeak();
        {
            auto input = std::make_shared<const JsonInput>(JsonInput::readKeptFile(fd, folder));
            ClipboardHistoryState loaded = HistoryJsonCodec::decodeHistoryFile(input).state;
            if (loaded.items.size() != generated.clipCount || !input->mapping()->readsPrivateCopy())
                state.SkipWithError("the history was not loaded from a copy");
            retained = statusMB("VmRSS") - base;
            peak = statusMB("VmHWM") - base;
            copied = double(input->mapping()->size()) / (1024.0 * 1024.0);
        }
    }
    ::close(fd);
    ::close(writer);
    state.counters["file_MB"] = generated.fileMB;
    state.counters["retained_MB"] = retained;
    state.counters["peak_extra_MB"] = peak;
    state.counters["copy_MB"] = copied;
}

// The disk taken by the file mapped at `data` (`size` bytes long), through /proc/self/map_files
// (root, or CAP_CHECKPOINT_RESTORE); -1 where that is refused.
double mappedFileDiskMB(const char* data, std::size_t size)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    char path[96];
    std::snprintf(path, sizeof path, "/proc/self/map_files/%lx-%lx", static_cast<unsigned long>(begin),
                  static_cast<unsigned long>(begin + (size + page - 1) / page * page));
    struct stat info {};
    if (::stat(path, &info) != 0)
        return -1;
    return double(info.st_blocks) * 512 / (1024.0 * 1024.0);
}

// What a load's images are moved onto a moment after it (MappedFile::copyAhead, off the start-up):
// the time and CPU of making the private copy of the file, and the disk it takes (a clone shares
// the file's blocks where the file system makes one; ext4 makes none).
void copyAhead(benchmark::State& state, HistoryShape shape)
{
    const GeneratedHistory& generated = generatedHistory(shape);
    const QByteArray path = QFile::encodeName(generated.historyPath());
    const QString folder = QFileInfo(generated.historyPath()).path();
    double disk = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        auto input = std::make_shared<const JsonInput>(JsonInput::readKeptFile(fd, folder));
        ClipboardHistoryState loaded = HistoryJsonCodec::decodeHistoryFile(input).state;
        ::close(fd);
        const std::shared_ptr<const MappedFile> mapping = input->mapping();
        input.reset();
        state.ResumeTiming();
        mapping->copyAhead();
        state.PauseTiming();
        if (!mapping->readsPrivateCopy())
            state.SkipWithError("no copy was made");
        disk = mappedFileDiskMB(mapping->data(), mapping->size());
        state.ResumeTiming();
    }
    state.counters["file_MB"] = generated.fileMB;
    state.counters["copy_disk_MB"] = disk;
}

void createStore(benchmark::State& state, HistoryShape shape)
{
    const GeneratedHistory& generated = generatedHistory(shape);
    double retained = 0, peak = 0;
    for (auto _ : state) {
        const double base = resetPeak();
        {
            ClipboardStore store(std::make_shared<FileClipboardHistoryPersistence>(generated.historyPath(), inlineOptions()),
                                 ClipboardStore::Configuration::standard());
            if (store.itemCount() != generated.clipCount)
                state.SkipWithError("the store holds another history");
            retained = statusMB("VmRSS") - base;
            peak = statusMB("VmHWM") - base;
        }
    }
    state.counters["decoded_MB"] = generated.decodedMB;
    state.counters["retained_MB"] = retained;
    state.counters["peak_extra_MB"] = peak;
}

} // namespace

int main(int argc, char** argv)
{
    for (const HistoryShape& shape : historyShapes()) {
        if (shape.texts == 0 && shape.images == 0)
            continue;
        benchmark::RegisterBenchmark((std::string("LoadHistoryFile/") + shape.name).c_str(), loadHistoryFile, shape)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Iterations(5);
        if (shape.images > 0 && shape.images < 400) {
            benchmark::RegisterBenchmark((std::string("CopyAhead/") + shape.name).c_str(), copyAhead, shape)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime()
                ->Iterations(5);
            for (const bool inMemory : {false, true}) {
                benchmark::RegisterBenchmark(
                    (std::string("LoadHistoryFileWithoutLease/") + (inMemory ? "in_memory/" : "on_disk/") + shape.name)
                        .c_str(),
                    loadWithoutLease, shape, inMemory)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MeasureProcessCPUTime()
                    ->Iterations(5);
            }
        }
        benchmark::RegisterBenchmark((std::string("CreateStore/") + shape.name).c_str(), createStore, shape)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
