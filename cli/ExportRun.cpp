/*
 * Runs a CSV export in two passes over the downloads. ReadAll opens and checks every file first,
 * and once the running line total passes KeptLines it lets go of the cores of later downloads, to
 * be opened again at export. Export runs only if every check passed and the plot writer could be
 * made; it then goes download by download and stops at the first failure. Each CSV path is printed
 * as it is written, unless JSON is asked for, in which case one report is printed at the end.
 * m_code keeps the first fault's exit code.
 */
#include "cli/ExportRun.h"

#include "cli/ExitCodes.h"
#include "cli/ExportReport.h"
#include "cli/PlotBeside.h"
#include "platform/Exception.h"
#include "store/DownloadReader.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString Prefix = QStringLiteral("ecm-export: ");

// A download read and checked, waiting to be exported.
struct TInput
{
    QString file;
    TSavedDownload saved;
    // False when its cores were let go after the check, to be read again.
    bool kept = true;
    // False when it could not be read at all.
    bool read = false;
    // Why it was not exported, or why the export stopped at it.
    QString error;
    // CSV file of each core written so far, by key.
    std::map<int32_t, QString> written;
    // Its plot, by key.
    std::map<int32_t, QString> plots;
};

class TRun
{
public:
    // Holds references only: the options and both devices must outlive the run, which RunExport
    // ensures by using a temporary.
    TRun(const TExportOptions& options, QIODevice& out, QIODevice& err)
        : m_options(options), m_out(out), m_err(err)
    {
    }

    int Run()
    {
        std::vector<TInput> inputs = ReadAll();
        // The plot writer is made only after a clean check, so a scratch-folder failure still
        // stops the run before any CSV file is written.
        if (m_code == ExitOk && m_options.Plot) {
            try {
                m_plots.emplace(*m_options.Plot);
            } catch (const Exception& error) {
                Fail(ExitCannotWrite, error.Message());
            }
        }
        // The JSON comes also when the export stops: a script reads in it
        // what was written and why it stopped.
        QJsonArray files;
        // After any fault nothing is exported, but every download is still reported with its
        // error.
        if (m_code != ExitOk) {
            Error(QStringLiteral("nothing written."));
            for (const TInput& input : inputs)
                files.append(Report(input));
        } else {
            for (TInput& input : inputs) {
                const bool exported = Export(input);
                files.append(Report(input));
                // Report reads the cores, so it must come before the data is cleared; clearing
                // frees each download before the next one is exported.
                input.saved.data.Clear();
                // The download that failed is reported; later downloads are neither exported nor
                // reported.
                if (!exported)
                    break;
            }
        }
        if (m_options.Json)
            PrintJson(files);
        return m_code;
    }

private:
    bool Metric() const { return !m_options.Imperial; }

    // The first fault decides the exit code; a later fault only adds its message.
    void Fail(TExitCode code, const QString& message)
    {
        Error(message);
        if (m_code == ExitOk)
            m_code = code;
    }

    void Fail(TInput& input, TExitCode code, const QString& message)
    {
        // Keeps the first message of each download, for its report.
        if (input.error.isEmpty())
            input.error = message;
        Error(message);
        if (m_code == ExitOk)
            m_code = code;
    }

    void Error(const QString& message)
    {
        const QByteArray text = (Prefix + message + u'\n').toLocal8Bit();
        m_err.write(text);
    }

    // Lines go out one at a time, so a script reading them can start on a
    // file while the next is written; a line that cannot be printed fails
    // the run, as the caller would miss a file.
    void Print(const QByteArray& text)
    {
        // A short write sets ExitFailure unless an earlier fault already set a code, and the run
        // goes on.
        if (m_out.write(text) != text.size() && m_code == ExitOk)
            m_code = ExitFailure;
    }

    // The reasons a download cannot be exported; empty when it can.
    std::optional<std::pair<TExitCode, QString>> Check(TInput& input) const
    {
        try {
            // Assigns a fresh download, so calling Check again on an input that was let go reloads
            // its cores.
            input.saved = OpenSavedDownload(input.file);
        } catch (const Exception& error) {
            input.read = false;
            return std::pair(ExitNotADownload, error.Message());
        }
        input.read = true;
        // A download that fails only this test still has read true, so its report lists its cores
        // and its line count.
        if (!input.saved.complete && !m_options.AllowIncomplete)
            return std::pair(ExitIncomplete,
                             QStringLiteral("\"%1\" is an incomplete download: it stops before the "
                                            "unit's end line, so its last core may be cut short. "
                                            "Give --allow-incomplete to export the cores it holds.")
                                 .arg(input.file));
        return std::nullopt;
    }

    std::vector<TInput> ReadAll()
    {
        std::vector<TInput> inputs;
        qint64 keptLines = 0;
        for (const QString& file : m_options.Files) {
            TInput input;
            input.file = file;
            // A faulty download is still kept in the list, so it appears in the report.
            if (const auto fault = Check(input))
                Fail(input, fault->first, fault->second);
            if (input.read) {
                keptLines += input.saved.lineCount;
                // With KeptLines at 1,000,000 and three downloads of 400,000 lines, the totals are
                // 400k, 800k and 1.2M, so the third is let go. The total never falls, so every
                // download after it is let go too.
                if (keptLines > m_options.KeptLines) {
                    input.saved.data.Clear();
                    input.kept = false;
                }
            }
            inputs.push_back(std::move(input));
        }
        return inputs;
    }

    bool Export(TInput& input)
    {
        if (!input.kept) {
            // The file is opened and checked again here, and this check can fail after earlier
            // downloads were already written.
            if (const auto fault = Check(input)) {
                Fail(input, fault->first, fault->second);
                Stopped(input);
                return false;
            }
        }
        try {
            input.saved.data.ExportAll(m_options.OutFolder, Metric(),
                                       [&](const TECMCore& core, const QString& path) {
                                           Written(input, core.GetTimestamp(), path);
                                       });
        } catch (const Exception& error) {
            // This also catches a plot failure rethrown from Written, so a failed plot stops the
            // export.
            Fail(input, ExitCannotWrite, error.Message());
            Stopped(input);
            return false;
        }
        return true;
    }

    void Written(TInput& input, int32_t key, const QString& csvPath)
    {
        // Stored by key so that Report can match each core to its CSV file.
        input.written[key] = csvPath;
        ++m_filesWritten;
        // The printed line is the CSV path, followed by a tab and the plot path when plots are
        // asked for.
        QByteArray line = QFile::encodeName(csvPath);
        if (m_plots) {
            try {
                input.plots[key] = m_plots->Write(input.saved.data, key, Metric(), csvPath);
            } catch (const Exception&) {
                // The CSV file is there: the caller hears of it all the same.
                if (!m_options.Json)
                    Print(line + '\n');
                // Rethrown so that Export's catch stops the run.
                throw;
            }
            line += '\t' + QFile::encodeName(input.plots[key]);
        }
        if (!m_options.Json)
            Print(line + '\n');
    }

    void Stopped(const TInput& input)
    {
        QString written;
        // m_filesWritten counts the whole run, so after two earlier files the message is "the 2
        // CSV files written before stay".
        if (m_filesWritten == 0)
            written = QStringLiteral("no CSV file was written");
        else if (m_filesWritten == 1)
            written = QStringLiteral("the CSV file written before stays");
        else
            written = QStringLiteral("the %1 CSV files written before stay").arg(m_filesWritten);
        Error(QStringLiteral("stopped while exporting \"%1\"; %2.").arg(input.file, written));
    }

    QJsonObject Report(const TInput& input) const
    {
        if (!input.read)
            return FailedDownloadReport(input.file, input.error);
        QJsonObject download = DownloadReport(input.file, input.saved);
        if (!input.error.isEmpty())
            download[QStringLiteral("error")] = input.error;
        QJsonArray cores;
        QStringList names;
        std::map<int32_t, int32_t> keys;
        // The keys map is ordered by index, so cores are reported in list order.
        input.saved.data.FillCoreList(names, keys);
        for (const auto& [index, key] : keys) {
            const auto written = input.written.find(key);
            QJsonObject core =
                CoreReport(*input.saved.data.CoreAt(key), Metric(),
                           written == input.written.end() ? QString() : written->second);
            // "plot" appears only when plots are asked for, and is null for a core that got none.
            if (m_plots) {
                const auto plot = input.plots.find(key);
                core[QStringLiteral("plot")] = plot == input.plots.end()
                                                   ? QJsonValue(QJsonValue::Null)
                                                   : QJsonValue(plot->second);
            }
            cores.append(core);
        }
        download[QStringLiteral("cores")] = cores;
        return download;
    }

    void PrintJson(const QJsonArray& files)
    {
        const QJsonObject document{
            {"program", ExportVersionText()}, {"units", UnitsReport(Metric())}, {"files", files}};
        // A failed write goes through Print and sets ExitFailure.
        Print(QJsonDocument(document).toJson(QJsonDocument::Indented));
    }

    const TExportOptions& m_options;
    QIODevice& m_out;
    QIODevice& m_err;
    std::optional<TPlotBeside> m_plots;
    TExitCode m_code = ExitOk;
    // Counts across all downloads, for Stopped's message.
    int m_filesWritten = 0;
};

} // namespace

int RunExport(const TExportOptions& options, QIODevice& out, QIODevice& err)
{
    return TRun(options, out, err).Run();
}
