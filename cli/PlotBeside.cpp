/*
 * Turns a core into a plot file beside its CSV file. The constructor makes one scratch folder for
 * the whole run. Write draws into that folder, reads the bytes, removes the scratch file and
 * writes the bytes under the first free name.
 */
#include "cli/PlotBeside.h"

#include "platform/Exception.h"
#include "platform/NewFile.h"

#include <QFile>

namespace {

// Up to the plain name, then " (2)" through " (1000)".
constexpr int kMaxSameNameFiles = 1000;

QByteArray readScratch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot read the drawn plot \"%1\": %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("Cannot read the drawn plot \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

} // namespace

TPlotBeside::TPlotBeside(TPlotFormat format) : m_format(format)
{
    // Thrown from the constructor, so the run fails before any core is exported.
    if (!m_scratch.isValid())
        throw Exception(QStringLiteral("Cannot make a scratch folder for the plots: %1")
                            .arg(m_scratch.errorString()));
}

QString TPlotBeside::Write(const TECMData& data, int32_t key, bool metric, const QString& csvPath)
{
    const QString suffix = PlotFormatSuffix(m_format);
    const QString scratch = m_scratch.filePath(QStringLiteral("plot.") + suffix);
    QByteArray bytes;
    try {
        RenderCorePlot(data, key, {}, metric, scratch, kDefaultPlotFileSize, m_format);
        bytes = readScratch(scratch);
    } catch (const Exception& error) {
        // Adds the CSV path to the message, so the caller can tell which core failed.
        throw Exception(
            QStringLiteral("Cannot draw the plot beside \"%1\": %2").arg(csvPath, error.Message()));
    }
    QFile::remove(scratch);

    // "out/core.csv" gives the stem "out/core"; the plot is "out/core.<suffix>", then "out/core
    // (2).<suffix>".
    const QString stem = csvPath.endsWith(QLatin1StringView(".csv")) ? csvPath.chopped(4) : csvPath;
    for (int n = 1; n <= kMaxSameNameFiles; ++n) {
        const QString path = n == 1 ? stem + u'.' + suffix
                                    : QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(suffix);
        // A false result moves on to the next number.
        if (WriteNewFile(path, bytes))
            return path;
    }
    throw Exception(QStringLiteral("Cannot create file \"%1\": too many files of that name")
                        .arg(stem + u'.' + suffix));
}
