// What the season window adds to the program's start on the window's thread,
// with an up-to-date catalogue: making the hidden window (which starts the
// pass on its worker), taking the pass's end, and later showing the list.
// Usage: bench_season_start FOLDER [PICTURE], FOLDER one bench_catalog filled
// (it holds Downloads and Catalog.db). With PICTURE, the depth log is filled
// by a name rule and the window's two lists are saved as PICTURE-cores.png
// and PICTURE-depth-log.png.
#include "catalog/CatalogDatabase.h"
#include "catalog/DepthLogStore.h"
#include "catalog/DepthLogTransfer.h"
#include "catalog/SeasonCores.h"
#include "ui/season/SeasonCoresModel.h"
#include "ui/season/fSeason.h"

#include <QApplication>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int SavePictures(const QString& folder, const QString& picture)
{
    {
        const TCatalogDatabase database(CatalogPath(folder));
        QStringList names;
        for (const TSeasonCore& core : ReadSeasonCores(database))
            names << core.name;
        std::vector<TDepthLogRow> rows = ReadDepthLog(database);
        TDepthNameRule rule;
        rule.pattern = QStringLiteral("B-#");
        rule.sectionLength = 0.55;
        rule.offset = 100.0;
        ApplyDepthNameRule(rows, names, rule);
        for (TDepthLogRow& row : rows) {
            row.Length = 0.55;
            row.Direction = row.CoreName.endsWith(u'7') ? TWandDirection::Up : TWandDirection::Down;
            row.TrimTopMm = 10;
            row.TrimBottomMm = 5;
        }
        PutDepthLogRows(database, rows);
    }
    TFormSeason::TLinks links;
    links.downloadsFolder = [folder] { return folder + QStringLiteral("/Downloads"); };
    links.metric = [] { return true; };
    TFormSeason season(folder, std::move(links));
    season.resize(1000, 600);
    season.show();
    season.Builder().Wait();
    QCoreApplication::processEvents();
    auto* tabs = season.findChild<QTabWidget*>();
    bool saved = season.grab().save(picture + QStringLiteral("-cores.png"));
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    saved = season.grab().save(picture + QStringLiteral("-depth-log.png")) && saved;
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bench_season_start FOLDER [PICTURE]\n");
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
    if (argc == 3)
        return SavePictures(folder, QString::fromLocal8Bit(argv[2]));
    return 0;
}
