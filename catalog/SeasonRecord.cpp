/*
 * Builds the season's borehole record from the catalogue, off the calling thread when
 * TRecordBuilder runs it. BuildSeasonRecord takes the download paths and the depth log from the
 * catalogue, opens each complete download and gathers its measurements. It then drops repeats and
 * resamples them into the record, plus a raw one at PointSpacing's step. TRecordBuilder runs
 * BuildSeasonRecord on its own std::thread. Progress, state, problem and result are shared under
 * one mutex, and the build is steered by the atomic cancel and running flags.
 */
#include "catalog/SeasonRecord.h"

#include "catalog/CatalogDatabase.h"
#include "catalog/DepthLogStore.h"
#include "catalog/SeasonCores.h"
#include "platform/Exception.h"
#include "store/DownloadReader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

// Takes the upper median of the positive, finite gaps between neighbouring points within each
// measurement, never across two measurements. Gaps of 0.002, 0.001, 0.003 and 0.001 sort to 0.001,
// 0.001, 0.002, 0.003, and index 2 gives 0.002.
double PointSpacing(const std::vector<TRecordMeasurement>& measurements)
{
    std::vector<double> gaps;
    for (const TRecordMeasurement& measurement : measurements)
        for (size_t i = 1; i < measurement.Points.size(); ++i) {
            const double gap =
                std::abs(measurement.Points[i].Position - measurement.Points[i - 1].Position);
            if (gap > 0 && std::isfinite(gap))
                gaps.push_back(gap);
        }
    if (gaps.empty())
        return 0.001;
    const auto middle = gaps.begin() + std::ptrdiff_t(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    return *middle;
}

TSeasonPeaks FindSeasonPeaks(const TSeasonRecord& season, const TPeakSettings& settings)
{
    TSeasonPeaks found;
    found.Peaks = FindRecordPeaks(season.Record, settings);
    if (!season.Raw)
        return found;
    found.RawPeaks.Settings = settings;
    found.RawPeaks.Peaks = found.Peaks.Peaks;
    const TBoreholeRecord& fine = *season.Raw;
    const TBoreholeRecord& coarse = season.Record;
    found.RawPeaks.Background.resize(fine.StepCount());
    found.RawPeaks.Spread.resize(fine.StepCount());
    for (size_t s = 0; s < fine.StepCount(); ++s) {
        // Maps each raw step to the coarse step that RecordStepOf gives for its centre, counted
        // from the coarse record's first step. Raw steps beyond the coarse record get NaN
        // background and spread.
        const int64_t k = RecordStepOf(fine.StepCentre(s), coarse.Step) - coarse.FirstStep;
        const bool inside = k >= 0 && k < int64_t(coarse.StepCount());
        found.RawPeaks.Background[s] = inside ? found.Peaks.Background[size_t(k)] : std::nan("");
        found.RawPeaks.Spread[s] = inside ? found.Peaks.Spread[size_t(k)] : std::nan("");
    }
    return found;
}

std::optional<TSeasonRecord> BuildSeasonRecord(const QString& catalogPath, double step, bool raw,
                                               const std::atomic<bool>& cancel,
                                               const std::function<void(int, int)>& progress)
{
    QStringList paths;
    QStringList incomplete;
    TDepthLog log;
    {
        // The catalogue is read inside this block, so its database object is gone before any
        // download file is opened.
        const TCatalogDatabase database(catalogPath);
        std::set<QString> seen;
        for (const TSeasonCore& core : ReadSeasonCores(database)) {
            // A download with several cores appears once per core, and only its first sighting
            // adds the path.
            if (!seen.insert(core.path).second)
                continue;
            (core.complete ? paths : incomplete).append(core.path);
        }
        log = ReadDepthLog(database);
    }
    TSeasonRecord season;
    for (const QString& path : incomplete)
        season.Skipped.append(
            QStringLiteral("\"%1\": an incomplete download, its last core may be cut short.")
                .arg(path));
    const int total = int(paths.size());
    for (int done = 0; done < total; ++done) {
        if (cancel.load())
            return std::nullopt;
        const QString& path = paths.at(done);
        // A download that fails to open is named in Skipped, and the build goes on with the next
        // file. Only Exception is caught here.
        try {
            const TSavedDownload saved = OpenSavedDownload(path);
            if (!saved.complete) {
                season.Skipped.append(
                    QStringLiteral("\"%1\": an incomplete download, its last core may be cut "
                                   "short.")
                        .arg(path));
            } else {
                QStringList names;
                std::map<int32_t, int32_t> keys;
                saved.data.FillCoreList(names, keys);
                for (const auto& [index, key] : keys)
                    season.Measurements.push_back(
                        RecordMeasurementOf(*saved.data.CoreAt(key), path));
                season.Downloads.append(path);
            }
        } catch (const Exception& error) {
            season.Skipped.append(error.Message());
        }
        if (progress)
            progress(done + 1, total);
    }
    // A cancel set during the last file still ends the build before the resampling.
    if (cancel.load())
        return std::nullopt;
    season.Repeated = DropRepeatedMeasurements(season.Measurements);
    if (season.Repeated > 0)
        season.Skipped.append(RepeatedMeasurementsText(season.Repeated) +
                              QStringLiteral(": a core saved in more than one download (a memory "
                                             "downloaded again before it was cleared) is read "
                                             "once."));
    TRecordSettings settings;
    settings.Step = step;
    season.Record = BuildBoreholeRecord(season.Measurements, log, settings);
    if (raw) {
        // The raw record uses the same measurements and log, with the step set to the median point
        // spacing.
        settings.Step = PointSpacing(season.Measurements);
        season.Raw = BuildBoreholeRecord(season.Measurements, log, settings);
    }
    return season;
}

TRecordBuilder::TRecordBuilder(QString catalogPath, QObject* parent)
    : QObject(parent), m_catalogPath(std::move(catalogPath))
{
}

TRecordBuilder::~TRecordBuilder()
{
    m_cancel.store(true);
    if (m_worker.joinable())
        m_worker.join();
}

// Refuses while a build runs. Otherwise it joins the thread of an ended build before m_worker is
// assigned again, since assigning to a joinable std::thread calls std::terminate. Shared fields
// are reset under the lock and m_running is set before the thread starts, so Running is already
// true when Start returns.
bool TRecordBuilder::Start(double step, bool raw)
{
    if (m_running.load())
        return false;
    if (m_worker.joinable())
        m_worker.join();
    m_cancel.store(false);
    {
        const std::scoped_lock lock(m_mutex);
        m_progress = {0, 0};
        m_state = TState::Running;
        m_problem.clear();
    }
    m_running.store(true);
    m_worker = std::thread([this, step, raw] { Run(step, raw); });
    return true;
}

void TRecordBuilder::Cancel()
{
    m_cancel.store(true);
}

std::pair<int, int> TRecordBuilder::Progress() const
{
    const std::scoped_lock lock(m_mutex);
    return m_progress;
}

TRecordBuilder::TState TRecordBuilder::State() const
{
    const std::scoped_lock lock(m_mutex);
    return m_state;
}

QString TRecordBuilder::Problem() const
{
    const std::scoped_lock lock(m_mutex);
    return m_problem;
}

std::shared_ptr<const TSeasonRecord> TRecordBuilder::Result() const
{
    const std::scoped_lock lock(m_mutex);
    return m_result;
}

void TRecordBuilder::Run(double step, bool raw)
{
    // The state starts as Failed, so a caught exception ends as Failed with its message. A null
    // result, which comes from a cancel, gives Cancelled.
    TState state = TState::Failed;
    QString problem;
    std::shared_ptr<const TSeasonRecord> result;
    try {
        auto built =
            BuildSeasonRecord(m_catalogPath, step, raw, m_cancel, [this](int done, int total) {
                {
                    const std::scoped_lock lock(m_mutex);
                    m_progress = {done, total};
                }
                // Emitted after the lock is released: a directly connected slot runs on this
                // thread, and calling Progress there would otherwise lock the non-recursive mutex
                // a second time.
                emit progressChanged();
            });
        if (built) {
            result = std::make_shared<const TSeasonRecord>(std::move(*built));
            state = TState::Done;
        } else {
            state = TState::Cancelled;
        }
    } catch (const Exception& error) {
        problem = error.Message();
    } catch (const std::exception& error) {
        problem = QString::fromLocal8Bit(error.what());
    }
    {
        const std::scoped_lock lock(m_mutex);
        m_state = state;
        m_problem = problem;
        // Only a successful build replaces m_result, so a failed or cancelled one keeps the last
        // good record.
        if (result)
            m_result = std::move(result);
    }
    // Cleared before finished is emitted, so Running already reads false to a slot handling that
    // signal.
    m_running.store(false);
    emit finished();
}
