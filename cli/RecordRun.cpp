/*
 * Builds one borehole record from the cores of every download. It reads the depth log and all
 * downloads first, keeps only a measurement for each core and drops repeats. Any fault found while
 * reading stops the run before anything is written. Only then does it build the record and find
 * its peaks, write the record and peaks CSV files and an optional plot, and print their paths. A
 * summary goes to the error device, and m_code keeps the first fault's exit code.
 */
#include "cli/RecordRun.h"

#include "cli/ExitCodes.h"
#include "platform/Exception.h"
#include "plot/RecordPlotFile.h"
#include "record/DepthLogCsv.h"
#include "record/RecordCsv.h"
#include "record/RecordFiles.h"
#include "record/RecordPeaks.h"
#include "record/RecordText.h"
#include "store/DownloadReader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <ctime>
#include <map>

namespace {

const QString Prefix = QStringLiteral("ecm-export: ");
// A whole borehole wants more width than a core.
constexpr QSize kRecordPlotFileSize(2400, 600);

class TRecordRun
{
public:
    TRecordRun(const TExportOptions& options, QIODevice& out, QIODevice& err)
        : m_options(options), m_out(out), m_err(err)
    {
    }

    int Run()
    {
        TDepthLog log;
        try {
            log = ReadDepthLogCsv(m_options.DepthLog);
        } catch (const Exception& error) {
            // A bad depth log does not stop the reading: the downloads are still checked, so all
            // input faults show in one run.
            Fail(ExitFailure, error.Message());
        }
        ReadDownloads();
        if (m_code != ExitOk) {
            Error(QStringLiteral("nothing written."));
            return m_code;
        }
        TRecordSettings settings;
        settings.Step = m_options.RecordStep;
        TBoreholeRecord record;
        try {
            record = BuildBoreholeRecord(m_measurements, log, settings);
        } catch (const Exception& error) {
            // A failure to build the record ends the run before anything is written.
            Fail(ExitFailure, error.Message() + QStringLiteral(" Nothing written."));
            return m_code;
        }
        const TRecordPeaks peaks = FindRecordPeaks(record);
        // Unplaced holds indexes into m_measurements; those cores are reported and left out.
        for (size_t index : record.Unplaced) {
            const TRecordMeasurement& core = m_measurements[index];
            Error(QStringLiteral("core \"%1\" of \"%2\" has no depth in the depth log; left out.")
                      .arg(core.CoreName, core.Id.Download));
        }
        // No step means no core was placed, so there is nothing to write.
        if (record.StepCount() == 0) {
            Fail(ExitFailure, QStringLiteral("no core of the downloads has a depth in \"%1\"; "
                                             "nothing written.")
                                  .arg(m_options.DepthLog));
            return m_code;
        }
        const TRecordExport what{&m_measurements, &record, &peaks, ExportVersionText(),
                                 m_repeated};
        TRecordFiles files;
        try {
            files = WriteRecordFiles(m_options.OutFolder, what, std::time(nullptr));
        } catch (const Exception& error) {
            Fail(ExitCannotWrite, error.Message());
            return m_code;
        }
        // The printed line is the record's CSV path, then a tab and the plot path when a plot is
        // written.
        QByteArray recordLine = QFile::encodeName(files.Record);
        if (m_options.Plot) {
            try {
                recordLine += '\t' + QFile::encodeName(WritePlot(record, peaks, files.Record));
            } catch (const Exception& error) {
                // The CSV files are there: the caller hears of them all the same.
                Print(recordLine + '\n');
                Print(QFile::encodeName(files.Peaks) + '\n');
                Fail(ExitCannotWrite, error.Message());
                return m_code;
            }
        }
        Print(recordLine + '\n');
        Print(QFile::encodeName(files.Peaks) + '\n');
        Error(QStringLiteral("%1 cores placed from %2 to %3 m, %4 overlaps, %5 uncovered "
                             "stretches, %6 peaks.")
                  .arg(record.Placed.size())
                  .arg(TrimmedNumberText(record.StepTop(0), 6),
                       TrimmedNumberText(record.StepTop(record.StepCount()), 6))
                  .arg(record.Overlaps.size())
                  .arg(record.Uncovered.size())
                  .arg(peaks.Peaks.size()));
        return m_code;
    }

private:
    // Drawn in a scratch folder, then copied into a file that did not exist
    // beside the record's CSV file.
    QString WritePlot(const TBoreholeRecord& record, const TRecordPeaks& peaks,
                      const QString& csvPath)
    {
        // The scratch folder and the drawn file go away when WritePlot returns.
        const QTemporaryDir scratch;
        if (!scratch.isValid())
            throw Exception(QStringLiteral("Cannot make a scratch folder for the plot: %1")
                                .arg(scratch.errorString()));
        const QString suffix = PlotFormatSuffix(*m_options.Plot);
        const QString drawn = scratch.filePath(QStringLiteral("record.") + suffix);
        const TRecordPlotContent content{&record, &peaks};
        // A record with no full range is drawn with a default TPlotRange.
        SaveRecordPlot(content, content.FullRange().value_or(TPlotRange()), drawn,
                       kRecordPlotFileSize, *m_options.Plot);
        QFile file(drawn);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot read the drawn plot \"%1\": %2")
                                .arg(drawn, file.errorString()));
        const QFileInfo csv(csvPath);
        // "out/borehole.csv" puts the plot in "out" under the base name "borehole".
        return WriteNumberedNewFile(csv.path(), csv.completeBaseName(), suffix, file.readAll());
    }

    void Fail(TExitCode code, const QString& message)
    {
        Error(message);
        if (m_code == ExitOk)
            m_code = code;
    }

    void Error(const QString& message) { m_err.write((Prefix + message + u'\n').toLocal8Bit()); }

    void Print(const QByteArray& text)
    {
        // A short write sets ExitFailure only when no earlier fault has set a code.
        if (m_out.write(text) != text.size() && m_code == ExitOk)
            m_code = ExitFailure;
    }

    // Only the points are kept of each download: a season's cores as read
    // hold many times their points in text.
    void ReadDownloads()
    {
        for (const QString& file : m_options.Files) {
            TSavedDownload saved;
            try {
                // Each download is dropped at the end of its loop pass; only its measurements
                // stay.
                saved = OpenSavedDownload(file);
            } catch (const Exception& error) {
                Fail(ExitNotADownload, error.Message());
                continue;
            }
            if (!saved.complete && !m_options.AllowIncomplete) {
                Fail(ExitIncomplete,
                     QStringLiteral("\"%1\" is an incomplete download: it stops before the unit's "
                                    "end line, so its last core may be cut short. Give "
                                    "--allow-incomplete to use the cores it holds.")
                         .arg(file));
                continue;
            }
            QStringList names;
            std::map<int32_t, int32_t> keys;
            saved.data.FillCoreList(names, keys);
            // One measurement per core, in list order, tagged with the download's file name.
            for (const auto& [index, key] : keys)
                m_measurements.push_back(RecordMeasurementOf(*saved.data.CoreAt(key), file));
        }
        // A memory downloaded again holds the same cores: each is read once.
        m_repeated = DropRepeatedMeasurements(m_measurements);
        if (m_repeated > 0)
            Error(RepeatedMeasurementsText(m_repeated) +
                  QStringLiteral(" (a core saved in more than one download) read once."));
    }

    const TExportOptions& m_options;
    QIODevice& m_out;
    QIODevice& m_err;
    std::vector<TRecordMeasurement> m_measurements;
    size_t m_repeated = 0;
    TExitCode m_code = ExitOk;
};

} // namespace

int RunRecordExport(const TExportOptions& options, QIODevice& out, QIODevice& err)
{
    return TRecordRun(options, out, err).Run();
}
