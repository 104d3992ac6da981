// Times the data model on a dump of 200 cores of 1,000 points each, written
// as the unit sends it, against a mawk pass over the same file.
#include "BenchDump.h"
#include "model/ECMData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kCores = kBenchDumpCores;
constexpr int kPoints = kBenchDumpPoints;

// Built once and shared by every benchmark: the dump written to a temporary file, that text split
// into lines, and a model loaded from those lines.
struct Fixture
{
    QTemporaryDir dir;
    QString dumpPath;
    QStringList lines;
    TECMData data;
    int32_t firstKey = 0;
};

Fixture& fixture()
{
    // Function-local static, so it is built on the first call and lasts until the program exits.
    static const std::unique_ptr<Fixture> instance = [] {
        auto f = std::make_unique<Fixture>();
        f->dumpPath = f->dir.filePath("dump.txt");
        const QByteArray text = BenchDumpText(kCores, kPoints);
        QFile file(f->dumpPath);
        // Aborts if the file cannot be written, because the awk and file-reading benchmarks read
        // that file.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
        // The benchmark dump ends its lines with a bare line feed, so splitting at line feeds and
        // skipping empty parts gives exactly the dump's lines.
        f->lines = QString::fromLatin1(text).split(u'\n', Qt::SkipEmptyParts);
        f->data.LoadDump(f->lines);
        // Core 0's key in BenchDumpText (1547494978 + 0 x 600), used for GetSummary.
        f->firstKey = 1547494978;
        return f;
    }();
    return *instance;
}

// Reads and splits the file the same way the fixture splits its text, so BM_ReadFileAndLoadDump
// times the file read and split as well.
QStringList readDump(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Each iteration starts mawk as a new process that sums the second comma-separated column, so
// process start-up counts too; a run that exceeds 60 s or exits non-zero is reported as skipped.
void BM_Awk(benchmark::State& state)
{
    const QString path = fixture().dumpPath;
    for (auto _ : state) {
        QProcess awk;
        awk.start("mawk", {"-F,", "{s+=$2} END {print s}", path});
        if (!awk.waitForFinished(60000) || awk.exitCode() != 0)
            state.SkipWithError("awk failed");
        benchmark::DoNotOptimize(awk.readAllStandardOutput());
    }
}

void BM_LoadDump(benchmark::State& state)
{
    // Takes the lines already split, so this times only parsing them into cores; anything other
    // than 200 cores is reported as an error.
    const QStringList& lines = fixture().lines;
    for (auto _ : state) {
        TECMData data;
        data.LoadDump(lines);
        if (data.CoreCount() != kCores)
            state.SkipWithError("cores lost");
    }
}

// The same work as awk: from the file on disk to loaded cores.
void BM_ReadFileAndLoadDump(benchmark::State& state)
{
    const QString path = fixture().dumpPath;
    for (auto _ : state) {
        TECMData data;
        data.LoadDump(readDump(path));
        benchmark::DoNotOptimize(data.CoreCount());
    }
}

void BM_FillCoreList(benchmark::State& state)
{
    const TECMData& data = fixture().data;
    for (auto _ : state) {
        QStringList names;
        std::map<int32_t, int32_t> index;
        // Fresh containers each iteration, filled from the shared model, which is only read.
        data.FillCoreList(names, index);
        benchmark::DoNotOptimize(names.size());
    }
}

void BM_GetSummary(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        QStringList lines;
        // Arg(1) and Arg(0) below give the two values of the flag.
        f.data.GetSummary(f.firstKey, lines, state.range(0) != 0);
        benchmark::DoNotOptimize(lines.size());
    }
}

void BM_ExportAll(benchmark::State& state)
{
    const Fixture& f = fixture();
    int run = 0;
    for (auto _ : state) {
        // Each iteration exports into a folder of its own, export0, export1 and so on; deleting it
        // is paused out of the timing.
        const QString folder = f.dir.filePath(QString("export%1").arg(run++));
        f.data.ExportAll(folder, state.range(0) != 0);
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}

// Real time is used, so waiting on awk's child process counts the same way as the model's own
// work.
BENCHMARK(BM_Awk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileAndLoadDump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillCoreList)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetSummary)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExportAll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output as usual; keeps the median of each benchmark for the ratios.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    // Keeps only the median aggregates, keyed by function name plus "/" and the argument, e.g.
    // "BM_ExportAll/1", with the time converted to seconds through the run's time unit; every run
    // still goes to the console.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            m_medians[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Median(const std::string& name) const
    {
        const auto found = m_medians.find(name);
        // Zero stands for a benchmark that has no median, which main then leaves out.
        return found == m_medians.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    // Aggregates need repetitions; the command line may still override them.
    std::vector<char*> args(argv, argv + argc);
    // Repetitions of the benchmarks take turns, so a machine that slows down
    // for a while slows awk and the model alike.
    std::string repetitions = "--benchmark_repetitions=9";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    // The defaults go right after the program name, ahead of the user's flags; args points into
    // these strings, which live until main returns.
    args.insert(args.begin() + 1, {repetitions.data(), aggregates.data(), interleaving.data()});
    int count = int(args.size());
    // Initialize may take the flags it recognises out of args and lower count.
    benchmark::Initialize(&count, args.data());
    // Building the fixture here keeps the dump's writing and loading out of the first benchmark's
    // timing.
    fixture();

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double awk = reporter.Median("BM_Awk");
    std::printf("\nMedian times against the awk pass (%.1f ms) over the same %d-line dump:\n",
                awk * 1e3, kCores * (kPoints + 7));
    for (const char* name : {"BM_LoadDump", "BM_ReadFileAndLoadDump", "BM_ExportAll/1",
                             "BM_ExportAll/0", "BM_GetSummary/1", "BM_FillCoreList"}) {
        const double median = reporter.Median(name);
        // A missing median, or a missing awk time, is left out rather than divided by.
        if (median > 0 && awk > 0)
            std::printf("  %-24s %9.3f ms  %6.2f x awk\n", name, median * 1e3, median / awk);
    }
    benchmark::Shutdown();
    return 0;
}
