// Times the season catalogue over 100 downloads of 40 cores of 1,000 points
// (4,000 cores, 4 million points): the first build, with its progress, and a
// pass at start when every file is up to date, plus the season list read for
// the window. Usage: bench_catalog [folder to keep the season in]
#include "DumpText.h"
#include "catalog/CatalogBuilder.h"
#include "catalog/CatalogDatabase.h"
#include "catalog/SeasonCores.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kDownloads = 100;
constexpr int kCoresEach = 40;
constexpr int kPoints = 1000;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool WriteSeason(const QString& folder)
{
    QDir().mkpath(folder);
    // Seconds since the epoch; core i begins 600 s after core i-1.
    constexpr qint64 kFirst = 1704103200;
    for (int d = 0; d < kDownloads; ++d) {
        QByteArray text = "\r\n";
        for (int c = 0; c < kCoresEach; ++c) {
            // Cores are numbered across the season: download 2, core 3 gives i = 83, named 'B-83',
            // starting at kFirst + 49,800.
            const int i = d * kCoresEach + c;
            text += UnitCoreText("B-" + QByteArray::number(i), kFirst + 600 * i, kPoints, 0.001);
        }
        text += "End of memory!\r\n>";
        // A download is named by its first core's time: download d begins 24,000·d seconds (600 ×
        // 40) after kFirst.
        const qint64 started = kFirst + 600 * d * kCoresEach;
        QFile file(folder + u'/' +
                   QDateTime::fromSecsSinceEpoch(started).toString("yy-MM-dd HHmmss") +
                   "#ECM03117.ecmdump");
        // A short write counts as a failure as well.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
    }
    return true;
}

// One pass; returns its wall time and counts the progress signals.
double Pass(const QString& dbPath, const QString& folder, int& progressSignals,
            TCatalogBuilder::TResult& result)
{
    TCatalogBuilder builder(dbPath);
    progressSignals = 0;
    // Direct, so the count is taken in whichever thread emits: no event loop ever runs here to
    // deliver a queued call.
    QObject::connect(
        &builder, &TCatalogBuilder::progressChanged, &builder, [&] { ++progressSignals; },
        Qt::DirectConnection);
    const auto start = Clock::now();
    builder.Start(folder);
    // Wait blocks until the pass has ended, so the time covers the whole pass.
    builder.Wait();
    const double ms = MsSince(start);
    result = builder.Result();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The temporary folder goes away at exit; when a folder is given, the season stays and a later
    // run reuses it.
    QTemporaryDir temporary;
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString downloads = root + QStringLiteral("/Downloads");
    const QString dbPath = root + QStringLiteral("/Catalog.db");
    // The catalogue is deleted on each run so that the first pass is a full build; the downloads
    // are kept.
    QFile::remove(dbPath);
    // The season is written only when Downloads is missing; an existing folder is used as it
    // stands.
    if (!QDir(downloads).exists() && !WriteSeason(downloads)) {
        std::fprintf(stderr, "cannot write the season\n");
        return 1;
    }
    std::printf("season: %d downloads, %d cores, %d points\n", kDownloads, kDownloads * kCoresEach,
                kDownloads * kCoresEach * kPoints);

    int progressSignals = 0;
    TCatalogBuilder::TResult result;
    const double first = Pass(dbPath, downloads, progressSignals, result);
    std::printf("first build: %.0f ms, %lld files read, %d progress signals, state %d\n", first,
                static_cast<long long>(result.read.size()), progressSignals, int(result.state));

    // The catalogue now matches the files, so these passes time the up-to-date check.
    for (int run = 0; run < 3; ++run) {
        const double again = Pass(dbPath, downloads, progressSignals, result);
        std::printf("up-to-date pass at start: %.1f ms, %lld files read\n", again,
                    static_cast<long long>(result.read.size()));
    }

    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        // opened times the database's constructor alone; the rest of MsSince(start) is the season
        // read.
        const TCatalogDatabase database(dbPath);
        const double opened = MsSince(start);
        const std::vector<TSeasonCore> cores = ReadSeasonCores(database);
        std::printf("window's connection opened and checked: %.1f ms; season list of %zu cores "
                    "read: %.1f ms\n",
                    opened, cores.size(), MsSince(start) - opened);
    }
    // The size after all passes.
    std::printf("catalogue size: %lld bytes\n", static_cast<long long>(QFile(dbPath).size()));
    return 0;
}
