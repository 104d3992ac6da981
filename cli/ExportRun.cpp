#include "cli/ExportRun.h"

#include "cli/ExitCodes.h"
#include "cli/ExportReport.h"
#include "platform/Exception.h"
#include "store/DownloadReader.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <map>
#include <vector>

namespace {

const QString Prefix = QStringLiteral("ecm-export: ");

// A download read and checked, waiting to be exported.
struct TInput
{
    QString file;
    TSavedDownload saved;
    // CSV file of each core written so far, by key.
    std::map<int32_t, QString> written;
};

class TRun
{
public:
    TRun(const TExportOptions& options, QIODevice& out, QIODevice& err)
        : m_options(options), m_out(out), m_err(err)
    {
    }

    int Run()
    {
        std::vector<TInput> inputs = ReadAll();
        if (m_code != ExitOk) {
            Error(QStringLiteral("nothing written."));
            return m_code;
        }
        for (TInput& input : inputs) {
            if (!Export(input))
                break;
        }
        if (m_options.Json)
            PrintJson(inputs);
        return m_code;
    }

private:
    bool Metric() const { return !m_options.Imperial; }

    void Fail(TExitCode code, const QString& message)
    {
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
        if (m_out.write(text) != text.size() && m_code == ExitOk)
            m_code = ExitFailure;
    }

    std::vector<TInput> ReadAll()
    {
        std::vector<TInput> inputs;
        for (const QString& file : m_options.Files) {
            TInput input;
            input.file = file;
            try {
                input.saved = OpenSavedDownload(file);
            } catch (const Exception& error) {
                Fail(ExitNotADownload, error.Message());
                continue;
            }
            if (!input.saved.complete && !m_options.AllowIncomplete) {
                Fail(ExitIncomplete,
                     QStringLiteral("\"%1\" is an incomplete download: it stops before the unit's "
                                    "end line, so its last core may be cut short. Give "
                                    "--allow-incomplete to export the cores it holds.")
                         .arg(file));
                continue;
            }
            inputs.push_back(std::move(input));
        }
        return inputs;
    }

    bool Export(TInput& input)
    {
        try {
            input.saved.data.ExportAll(m_options.OutFolder, Metric(),
                                       [&](const TECMCore& core, const QString& path) {
                                           input.written[core.GetTimestamp()] = path;
                                           ++m_filesWritten;
                                           if (!m_options.Json)
                                               Print(QFile::encodeName(path) + '\n');
                                       });
        } catch (const Exception& error) {
            Fail(ExitCannotWrite, error.Message());
            Error(QStringLiteral("stopped while exporting \"%1\"; %2.")
                      .arg(input.file, WrittenBefore()));
            return false;
        }
        return true;
    }

    QString WrittenBefore() const
    {
        if (m_filesWritten == 0)
            return QStringLiteral("no CSV file was written");
        if (m_filesWritten == 1)
            return QStringLiteral("the CSV file written before stays");
        return QStringLiteral("the %1 CSV files written before stay").arg(m_filesWritten);
    }

    void PrintJson(const std::vector<TInput>& inputs)
    {
        QJsonArray files;
        for (const TInput& input : inputs) {
            QJsonObject download = DownloadReport(input.file, input.saved);
            QJsonArray cores;
            QStringList names;
            std::map<int32_t, int32_t> keys;
            input.saved.data.FillCoreList(names, keys);
            for (const auto& [index, key] : keys) {
                const auto written = input.written.find(key);
                cores.append(
                    CoreReport(input.saved.data.GetCore(key), Metric(),
                               written == input.written.end() ? QString() : written->second));
            }
            download[QStringLiteral("cores")] = cores;
            files.append(download);
        }
        const QJsonObject document{
            {"program", ExportVersionText()}, {"units", UnitsReport(Metric())}, {"files", files}};
        Print(QJsonDocument(document).toJson(QJsonDocument::Indented));
    }

    const TExportOptions& m_options;
    QIODevice& m_out;
    QIODevice& m_err;
    TExitCode m_code = ExitOk;
    int m_filesWritten = 0;
};

} // namespace

int RunExport(const TExportOptions& options, QIODevice& out, QIODevice& err)
{
    return TRun(options, out, err).Run();
}
