// Times the borehole record on a season of 1,000 m: 100 downloads of 40
// cores, 4,000 cores of 25 cm with 1,000 points each (4 million points),
// resampled at 1 cm (100,000 steps); then its peaks, its CSV text, its plot
// and one zoom step of the plot.
#include "plot/PlotPainter.h"
#include "plot/RecordPlot.h"
#include "record/BoreholeRecord.h"
#include "record/RecordCsv.h"
#include "record/RecordPeaks.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

// The season spans 4,000 cores of 0.25 m, which is 1,000 m. Starting at kTop, its depths run from
// 100 m to 1,100 m.
constexpr int kCores = 4000;
constexpr int kPoints = 1000;
constexpr double kCoreLength = 0.25;
constexpr double kTop = 100.0;

struct TSeason
{
    std::vector<TRecordMeasurement> Measurements;
    TDepthLog Log;
};

// The season is generated once, on the first call, through a function-local static. Every
// benchmark shares it, and generating it is never part of a timed loop. The fixed seed 42 gives
// the same data on every run.
const TSeason& season()
{
    static const std::unique_ptr<TSeason> instance = [] {
        auto s = std::make_unique<TSeason>();
        std::mt19937 random(42);
        std::uniform_real_distribution<double> noise(-0.3, 0.3);
        for (int c = 0; c < kCores; ++c) {
            TRecordMeasurement m;
            m.CoreName = QStringLiteral("S%1").arg(c, 4, 10, QChar(u'0'));
            // Integer division groups every 40 consecutive cores under one download name. Cores 0
            // to 39 get download-0, and so on up to download-99, which makes 100 downloads. Their
            // timestamps are 600 s apart.
            m.Id = {QStringLiteral("season/download-%1.ecmdump").arg(c / 40),
                    1'780'000'000 + c * 600};
            // Every third core (c = 0, 3, 6, …) is measured upward. Its position 0 then lies at
            // the core's bottom, TopDepth + 0.25.
            const bool up = c % 3 == 0;
            m.Points.reserve(kPoints);
            for (int p = 0; p < kPoints; ++p) {
                // The positions run from 0 to 0.25 inclusive: p = 999 gives 0.25 × 999 / 999.
                const double position = kCoreLength * p / (kPoints - 1);
                const double depth =
                    kTop + c * kCoreLength + (up ? kCoreLength - position : position);
                // A peak of +4 appears wherever depth mod 7.3 is below 0.03. That is a 3 cm layer
                // every 7.3 m, about 137 layers over the season.
                const double peak = std::fmod(depth, 7.3) < 0.03 ? 4.0 : 0.0;
                m.Points.push_back(
                    {position, 2 + 0.3 * std::sin(depth / 9) + noise(random) + peak});
            }
            TDepthLogEntry entry;
            entry.CoreName = m.CoreName;
            entry.TopDepth = kTop + c * kCoreLength;
            entry.Direction = up ? TWandDirection::Up : TWandDirection::Down;
            entry.Length = kCoreLength;
            // Every fifth core has 3 mm trimmed from its top.
            entry.TrimTopMm = c % 5 == 0 ? 3 : 0;
            s->Log.push_back(entry);
            s->Measurements.push_back(std::move(m));
        }
        return s;
    }();
    return *instance;
}

struct TBuilt
{
    TBoreholeRecord Record;
    TRecordPeaks Peaks;
};

const TBuilt& built()
{
    // The record and its peaks are built once. The peak, CSV and paint benchmarks can then time
    // only their own step.
    static const std::unique_ptr<TBuilt> instance = [] {
        auto b = std::make_unique<TBuilt>();
        b->Record = BuildBoreholeRecord(season().Measurements, season().Log);
        b->Peaks = FindRecordPeaks(b->Record);
        return b;
    }();
    return *instance;
}

void BM_BuildAndResample(benchmark::State& state)
{
    const TSeason& s = season();
    for (auto _ : state) {
        TBoreholeRecord record = BuildBoreholeRecord(s.Measurements, s.Log);
        // The record's data is passed to DoNotOptimize so the build in the loop is not dropped as
        // unused.
        benchmark::DoNotOptimize(record.Current.data());
    }
    state.counters["points"] = double(kCores) * kPoints;
    // The counters are set after the loop, outside the timing. They read the shared built record,
    // which is built here if no earlier benchmark built it.
    state.counters["steps"] = double(built().Record.StepCount());
}
BENCHMARK(BM_BuildAndResample)->Unit(benchmark::kMillisecond);

void BM_Peaks(benchmark::State& state)
{
    const TBoreholeRecord& record = built().Record;
    for (auto _ : state) {
        TRecordPeaks peaks = FindRecordPeaks(record);
        benchmark::DoNotOptimize(peaks.Peaks.data());
    }
    state.counters["peaks"] = double(built().Peaks.Peaks.size());
}
BENCHMARK(BM_Peaks)->Unit(benchmark::kMillisecond);

void BM_RecordCsvText(benchmark::State& state)
{
    const TRecordExport what{&season().Measurements, &built().Record, &built().Peaks,
                             QStringLiteral("bench")};
    for (auto _ : state) {
        QByteArray text = RecordCsvText(what);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_RecordCsvText)->Unit(benchmark::kMillisecond);

// One paint of a 1200 x 600 plot at `zoom` of the whole width, around its middle.
void paint(benchmark::State& state, double zoom)
{
    const TRecordPlotContent content{&built().Record, &built().Peaks};
    const TPlotRange full = *content.FullRange();
    // The zoom keeps the middle of the full x range in the centre.
    const TPlotRange range = full.ZoomedX((full.XMin + full.XMax) / 2, zoom);
    const TPlotStyle style = TPlotStyle::Default();
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new painter is opened on the same image each iteration, so both the layout and the
        // paint are timed.
        QPainter painter(&image);
        const TPlotLayout layout = LayoutRecordPlot(content, range, QRectF(0, 0, 1200, 600), style);
        PaintRecordPlot(painter, layout, content, range, style);
    }
}

void BM_PaintWholeRecord(benchmark::State& state)
{
    paint(state, 1.0);
}
BENCHMARK(BM_PaintWholeRecord)->Unit(benchmark::kMillisecond);

// The plot widget zooms by this much a wheel step.
void BM_PaintOneZoomStep(benchmark::State& state)
{
    paint(state, 0.8);
}
BENCHMARK(BM_PaintOneZoomStep)->Unit(benchmark::kMillisecond);

void BM_PaintZoomedToOneMetre(benchmark::State& state)
{
    // A thousandth of the 1,000 m width shows about one metre.
    paint(state, 1.0 / 1000);
}
BENCHMARK(BM_PaintZoomedToOneMetre)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform must be chosen before QGuiApplication is constructed. The offscreen platform
    // lets the painting run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
