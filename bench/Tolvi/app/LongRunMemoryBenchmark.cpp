// What the running program holds after thousands of copies, against what a fresh start on the
// history they leave needs.
//
// BM_MemoryAfterCopies: the composition root with its fakes, the real history file, history window,
// compact panel and tray menu. Another program's copies reach the pasteboard one after another and go the
// whole way a copy goes: the pasteboard monitor reads them, the store records them (folding
// repeats, evicting past the history limit), the history file is saved in the background and
// images are recognised (by a stand-in that answers from another thread). The copies: texts of 1
// to 40,000 characters in several scripts (accents, emoji, right-to-left), one in five a repeat;
// every 10th a PNG of 20 KB to 3 MB; every 25th a list of files. Every 60th copy the history
// window and the compact panel are opened, searched and closed again, with the quick look of the
// newest image; every 240th the newest clip is pasted.
//
// Counters (MB): the process's resident size ("rss"), its anonymous part ("anon") and the bytes
// the C allocator hands out ("heap", mallinfo2: in use) and the free memory it keeps ("free"),
// when the history first holds its limit ("*_full") and at the end ("*_end"); then the same for a
// fresh start of the program on the history file the run left, in a process of its own
// ("*_fresh"), which opens and searches the windows once as the run did. "*_over_fresh" is what
// the run holds beyond the fresh start; "images_held_*" the encoded bytes of the history's images
// held in memory (copied, or read from where they are kept), "hidden_files_*" the disk that files
// without a name in the history's folder take (the images kept there, the copy of the history
// file its loaded images are read from). Arguments: the copies, and the history limit (0: none).
//
// Run it alone on a quiet machine (the figures are the process's own, not times, but a loaded
// machine stretches the run): build/test/bench/Tolvi/app/LongRunMemoryBenchmark
#include "Tolvi/app/AllocatorSettings.h"
#include "Tolvi/app/AppState.h"
#include "Tolvi/app/TrayMenuActions.h"
#include "Tolvi/compact/CompactClipboardPanel.h"
#include "Tolvi/compact/CompactClipboardPanelController.h"
#include "Tolvi/compact/CompactPanelState.h"
#include "Tolvi/history/ClipboardHistoryPanel.h"
#include "Tolvi/history/ClipboardPanelController.h"
#include "Tolvi/history/HistoryWindowState.h"
#include "Tolvi/menu/TrayController.h"
#include "Tolvi/platform/pasteboard/PasteboardTypes.h"
#include "Tolvi/services/capture/PasteboardMonitor.h"
#include "Tolvi/services/paste/InertPasteEnvironment.h"
#include "Tolvi/shell/PreferencesStore.h"
#include "TolviCore/featureflags/SetupGuideVersion.h"
#include "TolviCore/store/ClipboardStore.h"

#include "AppBenchmarkPlatform.h"
#include "GeneratedHistory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <QDir>
#include <QFileInfo>

#include <malloc.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

using namespace tolvi;

namespace {

const char* const freshStartFlag = "--fresh-start=";

// The figures of one moment, in MB.
struct Memory {
    double rss = 0;
    double anon = 0;
    double heap = 0;
    double freeHeld = 0; // free memory the allocator keeps

    static Memory now()
    {
        Memory memory;
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0)
                memory.rss = std::stod(line.substr(6)) / 1024.0;
            else if (line.rfind("RssAnon:", 0) == 0)
                memory.anon = std::stod(line.substr(8)) / 1024.0;
        }
        const struct mallinfo2 info = mallinfo2();
        memory.heap = double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
        memory.freeHeld = double(info.fordblks) / (1024.0 * 1024.0);
        return memory;
    }
};

void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds (at most 30 s).
template <typename Condition>
bool runUntil(Condition done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The program as it runs on a history file: started, its setup done, capture on, the history
// limit set; its images recognised by a stand-in that answers a moment later from another thread;
// its tray menu rebuilt whenever what it shows changes.
struct RunningProgram {
    bench::AppBenchmarkPlatform platform;
    AppState app;
    TrayController tray{[this] { return menuBarContent(app); },
                        [this](const MenuBarEntry& entry) { performMenuAction(app, entry); }};

    RunningProgram(const QString& historyPath, int limit)
        : app([&] {
              AppEnvironment environment = platform.environment(historyPath);
              environment.pasteEnvironment = inertPasteEnvironment();
              environment.recognizeImage = [](const QByteArray& bytes,
                                              std::function<void(ImageRecognitionOutcome)> done) {
                  QThreadPool::globalInstance()->start([size = bytes.size(), done = std::move(done)] {
                      done(ImageRecognitionOutcome::recognized(
                          QStringLiteral("Invoice %1\nTotal due on receipt").arg(size)));
                  });
              };
              return environment;
          }())
    {
        platform.pasteboard.setAnnouncesChanges(true);
        platform.workspace.setFrontmost(RunningApplication{4242, QStringLiteral("org.example.Editor"),
                                                           QStringLiteral("Editor")});
        app.preferencesStore().setCompletedSetupVersion(SetupGuideVersion::current());
        app.preferencesStore().setHistoryLimit(limit == 200 ? HistoryLimitPreference::twoHundred
                                                            : HistoryLimitPreference::unlimited);
        QObject::connect(&app, &AppState::menuInputsChanged, &tray, &TrayController::rebuildMenu);
        app.start();
        // The program opens its history window shortly after it starts.
        runEventLoop(int(AppState::historyDelaySeconds * 1000) + 300);
        app.panelController().orderOut();
    }

    ClipboardStore& store() { return app.clipboardStore(); }
};

void type(QLineEdit* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        runEventLoop(30);
    }
}

void erase(QLineEdit* field)
{
    while (!field->text().isEmpty()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        runEventLoop(30);
    }
}

// The history window and the compact panel opened, searched and closed, as a user looking for
// a clip now and then does; the compact panel's quick look shows the newest image.
void lookThroughWindows(RunningProgram& program, int round)
{
    static const QStringList queries = {QStringLiteral("the"), QStringLiteral("d\u00e9j\u00e0"),
                                        QStringLiteral("invoice"), QStringLiteral("\u05e9\u05dc"),
                                        QStringLiteral("clip 1")};
    const QString query = queries.at(round % queries.size());

    auto& history = static_cast<ClipboardPanelController&>(program.app.panelController());
    history.show(false);
    runEventLoop(100);
    type(history.view()->searchField(), query);
    runEventLoop(100);
    erase(history.view()->searchField());
    history.orderOut();

    auto& compact = static_cast<CompactClipboardPanelController&>(program.app.compactPanelController());
    compact.show();
    runEventLoop(100);
    type(compact.view()->searchField(), query);
    runEventLoop(100);
    erase(compact.view()->searchField());
    const QList<ClipboardItem> items = program.store().items();
    for (const ClipboardItem& item : items) {
        if (item.content().isImage()) {
            compact.view()->state().openPreview(item);
            runEventLoop(150);
            compact.view()->state().closePreview();
            break;
        }
    }
    compact.orderOut();
    runEventLoop(50);
}

// The copies another program makes, from a fixed seed.
class Copies {
public:
    QList<PasteboardItem> next()
    {
        ++count_;
        if (count_ % 25 == 0)
            return files();
        if (count_ % 10 == 0)
            return {image()};
        PasteboardItem item;
        item.setString(PasteboardTypes::plainText, text());
        return {item};
    }

private:
    QString text()
    {
        if (!recent_.isEmpty() && random_.bounded(5) == 0)
            return recent_.at(random_.bounded(int(recent_.size())));
        // From 1 to 40,000 characters, most of them short.
        const int length = int(std::pow(40'000.0, random_.generateDouble()));
        QString text;
        switch (random_.bounded(6)) {
        case 0:
            text = bench::accentedText(count_, random_);
            break;
        case 1:
            text = QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u05e9\u05dc\u05d5\u05dd \u0628\u0627\u0644\u0639\u0627\u0644\u0645 ");
            break;
        case 2:
            text = QStringLiteral("\U0001F600 \U0001F44D\U0001F3FD caf\u00e9 \U0001F1EB\U0001F1F7 ");
            break;
        default:
            text = bench::ordinaryText(count_, random_);
        }
        while (text.size() < length)
            text += text;
        text.truncate(length);
        text += QStringLiteral(" clip %1").arg(count_);
        recent_.append(text);
        if (recent_.size() > 40)
            recent_.removeFirst();
        return text;
    }

    // A PNG of 20 KB to 3 MB: its pixels stored uncompressed, their colours this copy's own.
    PasteboardItem image()
    {
        const double bytes = 20'000.0 * std::pow(150.0, random_.generateDouble());
        const int side = std::max(16, int(std::sqrt(bytes / 3)));
        QImage picture(side, side * 3 / 4 + 1, QImage::Format_RGB32);
        const QRgb base = random_.generate();
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = base ^ QRgb((x * 7 + y * 13) & 0xffff);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG", 100);
        PasteboardItem item;
        item.setData(PasteboardTypes::png, png);
        return item;
    }

    QList<PasteboardItem> files()
    {
        QList<PasteboardItem> items;
        const int count = 1 + random_.bounded(5);
        for (int i = 0; i < count; ++i) {
            PasteboardItem item;
            item.setData(PasteboardTypes::fileURL,
                         QStringLiteral("file:///home/user/Documents/report-%1-%2.pdf").arg(count_).arg(i).toUtf8());
            items.append(item);
        }
        return items;
    }

    QRandomGenerator random_{67};
    int count_ = 0;
    QStringList recent_;
};

void copy(RunningProgram& program, const QList<PasteboardItem>& items)
{
    program.platform.pasteboard.setItems(items);
    PasteboardMonitor& monitor = program.app.pasteboardMonitor();
    if (!runUntil([&] { return monitor.lastChangeCount() == program.platform.pasteboard.changeCount(); }))
        qFatal("a copy was not taken");
    QCoreApplication::processEvents();
}

void settle(RunningProgram& program)
{
    runEventLoop(500);
    program.store().flushPersistence();
    QThreadPool::globalInstance()->waitForDone();
    runEventLoop(1000);
}

// The encoded bytes of the history's images that are held in memory, in MB.
double imagesHeldMB(const ClipboardStore& store)
{
    qint64 bytes = 0;
    for (const ClipboardItem& item : store.items()) {
        if (const ClipboardImage* image = item.content().imageIf(); image && image->holdsBytes())
            bytes += image->byteCount();
    }
    return double(bytes) / (1024.0 * 1024.0);
}

// The disk taken by the files without a name in `folder` that this process maps, in MB.
double hiddenFilesMB(const QString& folder)
{
    std::ifstream maps("/proc/self/maps");
    const std::string prefix = QDir(folder).canonicalPath().toStdString() + "/#";
    std::set<std::string> seen;
    qint64 blocks = 0;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find(prefix);
        if (path == std::string::npos || line.find(" (deleted)") == std::string::npos)
            continue;
        // The mapping's address range names the file in /proc/self/map_files.
        const std::string range = line.substr(0, line.find(' '));
        std::istringstream fields(line);
        std::string skip, inode;
        fields >> skip >> skip >> skip >> skip >> inode;
        if (!seen.insert(inode).second)
            continue;
        struct stat info {};
        if (::stat(("/proc/self/map_files/" + range).c_str(), &info) == 0)
            blocks += info.st_blocks;
    }
    return double(blocks) * 512.0 / (1024.0 * 1024.0);
}

void setCounters(benchmark::State& state, const char* suffix, const Memory& memory)
{
    state.counters[std::string("rss_") + suffix] = memory.rss;
    state.counters[std::string("anon_") + suffix] = memory.anon;
    state.counters[std::string("heap_") + suffix] = memory.heap;
    state.counters[std::string("free_") + suffix] = memory.freeHeld;
}

// A fresh start on the history file, in a process of its own: what it holds once it has shown
// and searched its windows once, then the images it holds and the disk of its hidden files.
std::optional<std::pair<Memory, std::pair<double, double>>> freshStart(const QString& historyPath, int limit)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(freshStartFlag) + historyPath, QString::number(limit)});
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 6)
        return std::nullopt;
    return std::pair{Memory{figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble(), figures[3].toDouble()},
                     std::pair{figures[4].toDouble(), figures[5].toDouble()}};
}

int runFreshStart(const QString& historyPath, int limit)
{
    RunningProgram program(historyPath, limit);
    lookThroughWindows(program, 0);
    settle(program);
    const Memory memory = Memory::now();
    std::printf("%f %f %f %f %f %f\n", memory.rss, memory.anon, memory.heap, memory.freeHeld,
                imagesHeldMB(program.store()), hiddenFilesMB(QFileInfo(historyPath).path()));
    return 0;
}

// Arguments: the copies, the history limit (0: none).
void BM_MemoryAfterCopies(benchmark::State& state)
{
    const int copies = int(state.range(0));
    const int limit = int(state.range(1));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.json"));
        std::optional<Memory> end;
        {
            RunningProgram program(path, limit);
            Copies source;
            bool fullSeen = false;
            for (int n = 1; n <= copies; ++n) {
                copy(program, source.next());
                if (n % 60 == 0)
                    lookThroughWindows(program, n / 60);
                if (n % 240 == 0 && program.store().itemCount() > 0)
                    program.app.paste(program.store().itemAt(0));
                if (!fullSeen && limit > 0 && program.store().itemCount() >= limit) {
                    fullSeen = true;
                    lookThroughWindows(program, 0);
                    settle(program);
                    setCounters(state, "full", Memory::now());
                }
            }
            lookThroughWindows(program, 0);
            settle(program);
            end = Memory::now();
            setCounters(state, "end", *end);
            state.counters["clips"] = double(program.store().itemCount());
            state.counters["images_held_end"] = imagesHeldMB(program.store());
            state.counters["hidden_files_end"] = hiddenFilesMB(dir.path());
        }
        const auto freshFigures = freshStart(path, limit);
        if (!freshFigures) {
            state.SkipWithError("the fresh start failed");
            break;
        }
        const Memory* fresh = &freshFigures->first;
        setCounters(state, "fresh", *fresh);
        state.counters["images_held_fresh"] = freshFigures->second.first;
        state.counters["hidden_files_fresh"] = freshFigures->second.second;
        state.counters["rss_over_fresh"] = end->rss - fresh->rss;
        state.counters["anon_over_fresh"] = end->anon - fresh->anon;
        state.counters["heap_over_fresh"] = end->heap - fresh->heap;
    }
}
BENCHMARK(BM_MemoryAfterCopies)
    ->ArgNames({"copies", "limit"})
    ->Args({1'000, 200})
    ->Args({4'000, 200})
    ->Args({2'000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A PNG of about `bytes` bytes whose pixels are noise (so it compresses to about that size).
PasteboardItem noisyImage(int bytes, quint32 seed)
{
    const int side = std::max(16, int(std::sqrt(bytes / 3.0)));
    PasteboardItem item;
    item.setData(PasteboardTypes::png, bench::noisePng(side, side, seed, 0));
    return item;
}

// Paging through the image clips of a history in the history window, each of them inspected in
// turn, then hiding the window and saving twice (a copy, then another): what the program holds
// then against what it held before the window was opened. "images_held_*": the encoded image
// bytes held in memory (MB); "tiles_*": the decoded tiles kept for the lists (MB). Arguments: the
// image clips, and their size in KB.
void BM_MemoryAfterPagingImages(benchmark::State& state)
{
    const int images = int(state.range(0));
    const int kilobytes = int(state.range(1));
    for (auto _ : state) {
        QTemporaryDir dir;
        RunningProgram program(dir.filePath(QStringLiteral("history.json")), 0);
        for (int n = 0; n < images; ++n)
            copy(program, {noisyImage(kilobytes * 1024, quint32(n + 1))});
        settle(program);
        const Memory before = Memory::now();
        const qint64 heldBefore = ClipboardImage::bytesHeldInMemory();

        auto& history = static_cast<ClipboardPanelController&>(program.app.panelController());
        history.show(false);
        runEventLoop(200);
        HistoryWindowState& window = history.view()->state();
        QList<QUuid> shown;
        for (const ClipboardItem& item : window.filteredItems())
            shown.append(item.id());
        for (const QUuid& id : std::as_const(shown)) {
            window.selectItem(id);
            runEventLoop(5);
            if (!runUntil([&] { return program.platform.thumbnails.pendingCount() == 0; }))
                qFatal("the tiles were not drawn");
        }
        runEventLoop(200);
        const Memory paged = Memory::now();
        state.counters["images_held_paged"] = double(ClipboardImage::bytesHeldInMemory()) / (1024.0 * 1024.0);
        state.counters["tiles_paged"] = double(program.platform.thumbnails.totalBytes()) / (1024.0 * 1024.0);

        history.orderOut();
        for (int n = 0; n < 2; ++n) {
            PasteboardItem text;
            text.setString(PasteboardTypes::plainText, QStringLiteral("copied after paging %1").arg(n));
            copy(program, {text});
            settle(program);
        }
        const Memory after = Memory::now();
        setCounters(state, "before", before);
        setCounters(state, "paged", paged);
        setCounters(state, "saved", after);
        state.counters["images_held_before"] = double(heldBefore) / (1024.0 * 1024.0);
        state.counters["images_held_saved"] = double(ClipboardImage::bytesHeldInMemory()) / (1024.0 * 1024.0);
        state.counters["tiles_saved"] = double(program.platform.thumbnails.totalBytes()) / (1024.0 * 1024.0);
        state.counters["anon_saved_over_before"] = after.anon - before.anon;
    }
}
BENCHMARK(BM_MemoryAfterPagingImages)
    ->ArgNames({"images", "kb"})
    ->Args({300, 300})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // As the program's main() does.
    applyAllocatorSettings();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 3 && std::string(argv[1]).rfind(freshStartFlag, 0) == 0)
        return runFreshStart(QString::fromLocal8Bit(argv[1] + std::strlen(freshStartFlag)), std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
