// The season window and the record window open together over a season, as
// an operator has them: the memory the program then holds, and pictures of
// the depth log and the record plot for the README.
// Usage:
//   bench_record_window memory FOLDER   FOLDER filled by bench_catalog (100
//                                       downloads, 4,000 cores, 4 million
//                                       points); prints the peak resident memory
//   bench_record_window pictures PREFIX a small season of a borehole with
//                                       acid layers, written to a temporary
//                                       folder; saves PREFIX-depth-log.png,
//                                       PREFIX-plot.png and PREFIX-window.png
#include "DumpText.h"
#include "catalog/CatalogBuilder.h"
#include "catalog/CatalogDatabase.h"
#include "catalog/DepthLogStore.h"
#include "catalog/DepthLogTransfer.h"
#include "catalog/SeasonCores.h"
#include "ui/plot/RecordPlotView.h"
#include "ui/record/fRecord.h"
#include "ui/season/fSeason.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// kB of the kernel's "VmHWM" (peak) or "VmRSS" (now) line for this process.
long StatusKb(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Gives every core of the catalogue a depth: core B-<n> is section n of
// `length` metres from `offset`, measured up the core for every seventh.
void FillDepthLog(const QString& folder, double length, double offset)
{
    const TCatalogDatabase database(CatalogPath(folder));
    QStringList names;
    for (const TSeasonCore& core : ReadSeasonCores(database))
        names << core.name;
    std::vector<TDepthLogRow> rows = ReadDepthLog(database);
    TDepthNameRule rule;
    rule.pattern = QStringLiteral("B-#");
    rule.sectionLength = length;
    rule.offset = offset;
    ApplyDepthNameRule(rows, names, rule);
    for (TDepthLogRow& row : rows) {
        row.Length = length;
        row.Direction = row.CoreName.endsWith(u'7') ? TWandDirection::Up : TWandDirection::Down;
        row.TrimTopMm = 10;
        row.TrimBottomMm = 5;
    }
    PutDepthLogRows(database, rows);
}

bool WaitForRecord(TFormRecord& record)
{
    QEventLoop loop;
    QObject::connect(&record, &TFormRecord::recordShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    if (record.Shown() == nullptr || record.Building())
        loop.exec();
    return record.Shown() != nullptr && !record.Building();
}

TFormSeason::TLinks SeasonLinks(const QString& folder)
{
    TFormSeason::TLinks links;
    links.downloadsFolder = [folder] { return folder + QStringLiteral("/Downloads"); };
    links.metric = [] { return true; };
    return links;
}

int Memory(const QString& folder)
{
    FillDepthLog(folder, 1.0, 100.0);
    std::printf("before the windows: peak %.1f MB\n", StatusKb("VmHWM") / 1024.0);
    TFormSeason season(folder, SeasonLinks(folder));
    season.show();
    season.Builder().Wait();
    QCoreApplication::processEvents();
    std::printf("season window open with %d cores: now %.1f MB, peak %.1f MB\n",
                int(ReadSeasonCores(TCatalogDatabase(CatalogPath(folder))).size()),
                StatusKb("VmRSS") / 1024.0, StatusKb("VmHWM") / 1024.0);
    TFormRecord record(CatalogPath(folder), {});
    QElapsedTimer clock;
    clock.start();
    record.ShowRecord();
    if (!WaitForRecord(record)) {
        std::fprintf(stderr, "the record was not built\n");
        return 1;
    }
    const TSeasonRecord& shown = *record.Shown();
    std::printf("record built in %lld ms: %zu cores, %zu steps, %zu peaks\n",
                static_cast<long long>(clock.elapsed()), shown.Record.Placed.size(),
                shown.Record.StepCount(), record.Peaks().Peaks.Peaks.size());
    QCoreApplication::processEvents();
    std::printf("both windows open, the record built: now %.1f MB, peak %.1f MB\n",
                StatusKb("VmRSS") / 1024.0, StatusKb("VmHWM") / 1024.0);
    return 0;
}

// One core of a borehole section: a slowly varying background of about
// 1.5 uA with noise, and the acid layers it crosses, each a few centimetres.
QByteArray SectionText(int section, qint64 key, double top, double length, std::mt19937& random)
{
    struct TLayer
    {
        double depth;
        double height;
        double thickness;
    };
    static const TLayer kLayers[] = {{101.62, 6.5, 0.03}, {103.18, 3.2, 0.02}, {104.05, 9.0, 0.05},
                                     {106.74, 4.1, 0.03}, {108.31, 2.6, 0.02}, {109.47, 5.4, 0.04},
                                     {111.92, 7.8, 0.03}, {113.36, 3.0, 0.02}};
    std::normal_distribution<double> noise(0, 0.06);
    constexpr double kSpacing = 0.002;
    const int points = int(length / kSpacing);
    QByteArray text = UnitCoreText("B-" + QByteArray::number(section), key, 0, kSpacing);
    for (int i = 0; i < points; ++i) {
        const double position = kSpacing * i;
        // The log says every seventh section was measured up the core.
        const double depth = section % 10 == 7 ? top + length - position : top + position;
        double current =
            1.4 + 0.25 * std::sin(depth * 1.3) + 0.1 * std::sin(depth * 7.1) + noise(random);
        for (const TLayer& layer : kLayers) {
            const double distance = (depth - layer.depth) / (layer.thickness / 2);
            current += layer.height * std::exp(-distance * distance * 2);
        }
        text += QByteArray::number(position, 'f', 3) + ", " + QByteArray::number(current, 'f', 2) +
                ",  0, " + QByteArray::number(8713925 + i) + ", " + QByteArray::number(3 + i) +
                "\r\n";
    }
    return text;
}

bool WriteBorehole(const QString& downloads)
{
    QDir().mkpath(downloads);
    std::mt19937 random(7);
    constexpr qint64 kFirst = 1780300800;
    constexpr double kLength = 0.55;
    constexpr int kSections = 28;
    constexpr int kEach = 7;
    for (int d = 0; d * kEach < kSections; ++d) {
        QByteArray text = "\r\n";
        for (int c = 0; c < kEach && d * kEach + c < kSections; ++c) {
            const int section = 182 + d * kEach + c;
            // Section 195 is left out of the log's drilling: a gap in the record.
            if (section == 195)
                continue;
            text += SectionText(section, kFirst + 86400 * d + 900 * c,
                                100.0 + (section - 182) * kLength, kLength, random);
        }
        text += "End of memory!\r\n>";
        QFile file(downloads + u'/' +
                   QDateTime::fromSecsSinceEpoch(kFirst + 86400 * d).toString("yy-MM-dd HHmmss") +
                   "#ECM03117.ecmdump");
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
    }
    return true;
}

int Pictures(const QString& prefix)
{
    QTemporaryDir temporary;
    const QString folder = temporary.path();
    if (!WriteBorehole(folder + QStringLiteral("/Downloads")))
        return 1;
    {
        TCatalogBuilder builder(CatalogPath(folder));
        builder.Start(folder + QStringLiteral("/Downloads"));
        builder.Wait();
    }
    // Sections of 55 cm numbered from 182 at 100 m.
    FillDepthLog(folder, 0.55, 100.0 - 182 * 0.55);
    TFormSeason season(folder, SeasonLinks(folder));
    season.resize(1000, 600);
    season.show();
    season.Builder().Wait();
    QCoreApplication::processEvents();
    season.findChild<QTabWidget*>()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    bool saved = season.grab().save(prefix + QStringLiteral("-depth-log.png"));

    TFormRecord record(CatalogPath(folder), {});
    record.resize(1000, 700);
    record.ShowRecord();
    if (!WaitForRecord(record))
        return 1;
    QCoreApplication::processEvents();
    saved = record.grab().save(prefix + QStringLiteral("-window.png")) && saved;
    saved =
        record.Plot()->Picture(QSize(1000, 400), 1.0).save(prefix + QStringLiteral("-plot.png")) &&
        saved;
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QStringLiteral("memory"))
        return Memory(QString::fromLocal8Bit(argv[2]));
    if (mode == QStringLiteral("pictures"))
        return Pictures(QString::fromLocal8Bit(argv[2]));
    std::fprintf(stderr, "usage: bench_record_window memory FOLDER | pictures PREFIX\n");
    return 2;
}
