#pragma once

#include "catalog/DepthLogRow.h"
#include "record/BoreholeRecord.h"
#include "record/DepthLog.h"
#include "record/RecordPeaks.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The borehole record of the season: every complete download the catalogue
// lists, read from its file, placed by the depth log the catalogue keeps.
struct TSeasonRecord
{
    std::vector<TRecordMeasurement> Measurements;
    // Resampled at the step asked for; the peaks are found in it and it is
    // what is exported.
    TBoreholeRecord Record;
    // When raw was asked for: the record at the spacing of the points, one
    // point to a step.
    std::optional<TBoreholeRecord> Raw;
    // The downloads read, and those left out with the reason.
    QStringList Downloads;
    QStringList Skipped;
    // Measurements left out because another download held the same one.
    size_t Repeated = 0;
};

// The peaks of a season's record.
struct TSeasonPeaks
{
    // In the resampled record, with the settings they were found with.
    TRecordPeaks Peaks;
    // The same peaks with their background carried onto the raw record's
    // steps; empty without a raw record.
    TRecordPeaks RawPeaks;
};

// Finds the peaks at the record's step: single raw points are too noisy to
// tell a layer by. Raises Exception for settings that cannot work.
TSeasonPeaks FindSeasonPeaks(const TSeasonRecord& season, const TPeakSettings& settings);

// The usual distance between neighbouring points of the measurements (the
// median), or 1 mm when there are none.
double PointSpacing(const std::vector<TRecordMeasurement>& measurements);

// Reads and builds, raw too when asked; empty when `cancel` was set before it ended. progress is
// told (files read, files in all) after each file. Raises Exception when the
// catalogue cannot be used or the step is not positive.
std::optional<TSeasonRecord> BuildSeasonRecord(const QString& catalogPath, double step, bool raw,
                                               const std::atomic<bool>& cancel,
                                               const std::function<void(int, int)>& progress);

// Builds the season's record on a worker thread with a catalogue connection
// of its own. Signals come from the worker thread.
class TRecordBuilder : public QObject
{
    Q_OBJECT

public:
    enum class TState
    {
        Idle,
        Running,
        Done,
        Cancelled,
        Failed
    };

    explicit TRecordBuilder(QString catalogPath, QObject* parent = nullptr);
    // Cancels a running build and waits for it to end.
    ~TRecordBuilder() override;

    TRecordBuilder(const TRecordBuilder&) = delete;
    TRecordBuilder& operator=(const TRecordBuilder&) = delete;

    // Starts a build; false while one runs.
    bool Start(double step, bool raw);
    void Cancel();
    bool Running() const { return m_running.load(); }
    // Files read and files in all, of the running build.
    std::pair<int, int> Progress() const;
    TState State() const;
    QString Problem() const;
    // The record of the last build that ended well, or null.
    std::shared_ptr<const TSeasonRecord> Result() const;

signals:
    void progressChanged();
    void finished();

private:
    void Run(double step, bool raw);

    const QString m_catalogPath;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_mutex;
    std::pair<int, int> m_progress;
    TState m_state = TState::Idle;
    QString m_problem;
    std::shared_ptr<const TSeasonRecord> m_result;
};
