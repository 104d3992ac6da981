// What the season window adds to the program's start on the window's thread,
// with an up-to-date catalogue: making the hidden window (which starts the
// pass on its worker), taking the pass's end, and later showing the list.
// Usage: bench_season_start FOLDER, a folder bench_catalog filled (it holds
// Downloads and Catalog.db).
#include "ui/season/SeasonCoresModel.h"
#include "ui/season/fSeason.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_season_start FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int run = 0; run < 3; ++run) {
        TFormSeason::TLinks links;
        links.downloadsFolder = [folder] { return folder + QStringLiteral("/Downloads"); };
        links.metric = [] { return true; };
        auto start = Clock::now();
        auto season = std::make_unique<TFormSeason>(folder, std::move(links));
        const double made = MsSince(start);
        const auto passStart = Clock::now();
        season->Builder().Wait();
        const double pass = MsSince(passStart);
        start = Clock::now();
        QCoreApplication::processEvents();
        const double taken = MsSince(start);
        start = Clock::now();
        season->show();
        QCoreApplication::processEvents();
        const double shown = MsSince(start);
        std::printf("window made: %.1f ms; pass on the worker: %.1f ms (%lld files read); its end "
                    "taken on the window's thread: %.1f ms; window shown with %d cores: %.1f ms\n",
                    made, pass, static_cast<long long>(season->Builder().Result().read.size()),
                    taken, season->CoresFilter()->rowCount(), shown);
        season->Builder().Wait();
    }
    return 0;
}
