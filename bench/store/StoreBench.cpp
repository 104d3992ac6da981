// Opening a saved download of a full day (1 MB, 35,000 lines, 40 cores) to
// its filled collection and cores list, target under 150 ms; and the CPU a
// download costs at the unit's line rate (1,920 bytes a second, handed over
// in the pieces a serial port delivers) with and without saving it.
#include "DumpText.h"
#include "store/DownloadReader.h"
#include "store/DownloadWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

namespace {

constexpr int kCores = 40;
constexpr int kPointsPerCore = 868; // 40 x (6 headers + separator + 868) = 35,000 lines
constexpr qint64 kLineRate = 1920;

struct Fixture
{
    QTemporaryDir dir;
    QByteArray dump;
    QString path;
};

Fixture& fixture()
{
    static const std::unique_ptr<Fixture> instance = [] {
        auto f = std::make_unique<Fixture>();
        f->dump = "\r\n";
        for (int core = 0; core < kCores; ++core)
            f->dump += UnitCoreText("33R" + QByteArray::number(core), 1700000000 + core * 3600,
                                    kPointsPerCore, 0.001);
        f->dump += "End of memory!\r\n>";
        f->path = f->dir.filePath("day.ecmdump");
        QFile file(f->path);
        if (!file.open(QIODevice::WriteOnly) || file.write(f->dump) != f->dump.size())
            std::abort();
        return f;
    }();
    return *instance;
}

void BM_OpenSavedDownload(benchmark::State& state)
{
    const Fixture& f = fixture();
    qint64 lines = 0;
    for (auto _ : state) {
        TSavedDownload saved = OpenSavedDownload(f.path);
        QStringList names;
        std::map<int32_t, int32_t> index;
        saved.data.FillCoreList(names, index);
        if (names.size() != kCores || !saved.complete)
            std::abort();
        lines = saved.lineCount;
        benchmark::DoNotOptimize(names);
    }
    state.counters["lines"] = double(lines);
    state.counters["MB"] = double(f.dump.size()) / (1 << 20);
}
BENCHMARK(BM_OpenSavedDownload)->Unit(benchmark::kMillisecond)->MinTime(2);

// The line rules alone, without the data model.
void BM_ReadDownloadLines(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        qint64 characters = 0;
        ReadDownloadLines(f.path,
                          [&characters](const QString& line) { characters += line.size(); });
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(BM_ReadDownloadLines)->Unit(benchmark::kMillisecond)->MinTime(1);

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Feeds the dump at the line rate for a few seconds: every 5 ms the bytes
// due, in pieces of range(0) bytes; range(1) says whether they are saved.
// Reports the whole process's CPU (the writer's thread included) as a share
// of one core.
void BM_DownloadAtLineRate(benchmark::State& state)
{
    using namespace std::chrono;
    const Fixture& f = fixture();
    const qint64 piece = state.range(0);
    const bool saving = state.range(1) != 0;
    constexpr auto kRun = seconds(6);
    QTemporaryDir dir;
    double cpuShare = 0;
    for (auto _ : state) {
        std::unique_ptr<TDownloadWriter> writer;
        if (saving)
            writer = std::make_unique<TDownloadWriter>(dir.path(), "ECM8-017",
                                                       QDateTime::currentDateTime());
        quint32 seen = 0;
        const double cpuStart = processCpuSeconds();
        const auto start = steady_clock::now();
        qint64 sent = 0;
        while (steady_clock::now() - start < kRun) {
            const qint64 due =
                std::min<qint64>(duration_cast<microseconds>(steady_clock::now() - start).count() *
                                     kLineRate / 1000000,
                                 f.dump.size());
            for (; sent < due; sent += piece) {
                const QByteArrayView bytes(f.dump.constData() + sent, std::min(piece, due - sent));
                // What a download does with every piece anyway: look at its bytes.
                for (const char byte : bytes)
                    seen += uchar(byte);
                if (writer)
                    writer->Append(bytes);
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        if (writer)
            writer->Finish(true);
        const double wall = duration<double>(steady_clock::now() - start).count();
        cpuShare = (processCpuSeconds() - cpuStart) / wall;
        benchmark::DoNotOptimize(seen);
    }
    state.counters["cpu_percent_of_a_core"] = cpuShare * 100;
}
BENCHMARK(BM_DownloadAtLineRate)
    ->ArgNames({"piece", "saving"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The cost of saving per byte, without pacing: a whole day's dump appended
// in one-byte pieces (the worst a port can do) and written out. Multiplied by
// the line rate it gives the saving's share of a core during a download.
void BM_SaveDayByteByByte(benchmark::State& state)
{
    const Fixture& f = fixture();
    QTemporaryDir dir;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        TDownloadWriter writer(dir.path(), "ECM8-017", QDateTime::currentDateTime());
        for (const char& byte : f.dump)
            writer.Append(QByteArrayView(&byte, 1));
        writer.Finish(true);
        cpu += processCpuSeconds() - cpuStart;
    }
    const double perByte = cpu / double(state.iterations()) / double(f.dump.size());
    state.counters["ns_cpu_per_byte"] = perByte * 1e9;
    state.counters["cpu_percent_at_line_rate"] = perByte * kLineRate * 100;
}
BENCHMARK(BM_SaveDayByteByByte)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
