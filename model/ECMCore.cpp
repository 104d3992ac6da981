/*
 * Parses one core of a unit dump and renders it as summary text or as a CSV file. The dump gives
 * header lines for name, serial, date and three readings, then one data line per point. ParseCore
 * hands the header lines in order to ReadHeader, passes the rest to ParsePoint and ends with
 * FinishPoints, which computes the quick-look figures; TECMCoreReader drives the same three steps
 * one line at a time. Times are shown in local time, and an export goes into a per-core folder
 * under a file name not already taken.
 */
#include "model/ECMCore.h"

#include "model/ECMDataLine.h"
#include "platform/LocalTime.h"
#include "platform/NewFile.h"
#include "platform/NumberConvert.h"
#include "platform/SafeFileName.h"

#include <QFile>
#include <filesystem>

namespace {

// Upper bound on the numbered names ExportCsv tries for one stem before it gives up.
constexpr int kMaxSameSecondFiles = 1000;

// A line with no colon, or one not starting with key, is returned whole rather than rejected;
// otherwise the result is the text after the first colon, with characters up to space trimmed from
// both ends.
QString readHeaderValue(const QString& line, QLatin1StringView key)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || !line.startsWith(key))
        return line;
    qsizetype begin = colon + 1;
    qsizetype end = line.size();
    while (begin < end && line[begin].unicode() <= 32)
        ++begin;
    while (end > begin && line[end - 1].unicode() <= 32)
        --end;
    return line.mid(begin, end - begin);
}

// The number before the parenthesised raw count; a number that does not
// convert leaves the field as it was.
void readNumberHeader(const QString& line, QLatin1StringView key, double& field)
{
    const QString value = readHeaderValue(line, key);
    // Example: "12.5(830)" passes "12.5" to TryStrToFloat with the unit's decimal separator. Only
    // a missing '(' raises.
    const qsizetype paren = value.indexOf(u'(');
    if (paren < 0)
        throw Exception(QStringLiteral("Invalid Line"));
    double number = 0;
    if (TryStrToFloat(value.left(paren), kUnitDecimalSeparator, number))
        field = number;
}

// Unix seconds from the parentheses of the Date line, -1 when unreadable.
int32_t readDateHeader(const QString& line)
{
    const QString value = readHeaderValue(line, QLatin1StringView("Date"));
    const qsizetype open = value.indexOf(u'(') + 1;
    const qsizetype close = value.indexOf(u')') + 1;
    // The count of characters between the two parentheses. Example: "x (12)" has '(' at 2 and ')'
    // at 5, so open is 3, count is 2 and "12" is read; with no ')' the count is negative and -1
    // results.
    const qsizetype count = close - open - 1;
    int32_t timestamp = -1;
    if (count < 1 || !TryStrToInt(value.mid(open, count), timestamp))
        return -1;
    return timestamp;
}

// Local calendar time; times before 1970 count as not convertible.
bool toLocalTime(std::time_t time, std::tm& local)
{
    // tm_year counts from 1900, so 70 is 1970.
    return ToLocalTime(time, local) && local.tm_year >= 70;
}

// Empty when the time cannot be converted or formatted.
QString formatLocalTime(std::time_t time, const char* pattern)
{
    std::tm local{};
    if (!toLocalTime(time, local))
        return {};
    char buffer[30];
    // strftime returns 0 when the text and its terminator do not fit in the 30 bytes, which yields
    // an empty string.
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &local);
    return QString::fromLatin1(buffer, qsizetype(length));
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

void makeFolder(const QString& path)
{
    std::error_code error;
    // A folder that already exists is not an error, and missing parent folders are created too.
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        throw Exception(QStringLiteral("Cannot create folder \"%1\": %2")
                            .arg(path, QString::fromStdString(error.message())));
}

} // namespace

TECMCore::TECMCore(QStringList& lines)
{
    ParseCore(lines);
}

void TECMCore::ParseCore(QStringList& lines)
{
    // The caller's list shrinks too, since it is passed by reference.
    while (!lines.isEmpty() && lines.front().isEmpty())
        lines.removeFirst();
    if (lines.size() < kHeaderLines)
        throw ENotEnoughCoreHeaders(QString::number(lines.size()) + QStringLiteral(" Headers"));

    // takeFirst removes each header line, so afterwards lines holds only the point lines. An
    // exception from ParsePoint leaves the constructor, so no core is made.
    for (int index = 0; index < kHeaderLines; ++index)
        ReadHeader(index, lines.takeFirst());
    for (const QString& line : lines)
        ParsePoint(line);
    FinishPoints();
}

void TECMCore::ReadHeader(int index, const QString& line)
{
    // The position picks the field; any index past 5 changes nothing.
    switch (index) {
    case 0:
        m_name = readHeaderValue(line, QLatin1StringView("Name"));
        break;
    case 1:
        m_serial = readHeaderValue(line, QLatin1StringView("ECM Serial"));
        break;
    case 2:
        m_timestamp = readDateHeader(line);
        break;
    case 3:
        readNumberHeader(line, QLatin1StringView("Battery (V)"), m_battery);
        break;
    case 4:
        readNumberHeader(line, QLatin1StringView("Temperature (C)"), m_temperature);
        break;
    case 5:
        readNumberHeader(line, QLatin1StringView("Output (V)"), m_output);
        break;
    }
}

void TECMCore::ParsePoint(const QString& line)
{
    m_points.Append(TECMDataLine(line));
}

void TECMCore::FinishPoints()
{
    m_points.Squeeze();
    m_quickLook = ComputeQuickLook(m_points);
}

QString TECMCore::GetTimestampText() const
{
    return QString::number(m_timestamp);
}

QString TECMCore::GetTimeText() const
{
    std::tm local{};
    // Checked first so that a time before 1970, or one that does not convert, reads "Unknown
    // Time", while a formatting failure reads "Invalid Timestamp".
    if (!toLocalTime(m_timestamp, local))
        return QStringLiteral("Unknown Time");
    const QString text = formatLocalTime(m_timestamp, "%y-%m-%d %H:%M:%S");
    return text.isEmpty() ? QStringLiteral("Invalid Timestamp") : text;
}

QString TECMCore::GetPointCountText() const
{
    return QString::number(m_points.size());
}

QString TECMCore::GetBatteryText(QChar decimalSeparator) const
{
    return FormatFixed(m_battery, 1, decimalSeparator) + QStringLiteral(" V");
}

QString TECMCore::GetTemperatureText(bool metric, QChar decimalSeparator) const
{
    if (metric)
        return FormatFixed(m_temperature, 1, decimalSeparator) + QStringLiteral(" C");
    // Celsius to Fahrenheit: 25 gives 25*9/5+32 = 77.0 F.
    return FormatFixed(m_temperature * 9 / 5 + 32, 1, decimalSeparator) + QStringLiteral(" F");
}

QString TECMCore::GetOutputText(QChar decimalSeparator) const
{
    return FormatFixed(m_output, 1, decimalSeparator) + QStringLiteral(" V");
}

void TECMCore::AddSummaryLines(QStringList& lines, bool metric, QChar decimalSeparator) const
{
    // The 8 is the number of lines AddSummaryHeader appends.
    lines.reserve(lines.size() + 8 + qsizetype(m_points.size()));
    AddSummaryHeader(lines, metric, decimalSeparator);
    for (const auto& [index, point] : m_points)
        lines.append(point.GetDisplayRow(metric, decimalSeparator));
}

void TECMCore::AddSummaryHeader(QStringList& lines, bool metric, QChar decimalSeparator) const
{
    const QString stars = QStringLiteral("****************");
    lines.append(m_name);
    lines.append(stars);
    lines.append(u' ' + GetTimeText());
    lines.append(QStringLiteral(" Battery:      ") + GetBatteryText(decimalSeparator));
    lines.append(QStringLiteral(" Temperature:  ") + GetTemperatureText(metric, decimalSeparator));
    lines.append(QStringLiteral(" Output:       ") + GetOutputText(decimalSeparator));
    lines.append(u' ' + GetPointCountText() + QStringLiteral(" data points"));
    lines.append(stars);
}

void TECMCore::AddCsvLines(QStringList& lines, bool metric) const
{
    // Six lines come before the point rows: the name, the time, three readings and the column
    // header.
    lines.reserve(lines.size() + 6 + qsizetype(m_points.size()));
    lines.append(m_name);
    lines.append(GetTimeText());
    // A fixed separator keeps the file's numbers independent of the user's locale.
    lines.append(QStringLiteral("Battery,") + GetBatteryText(kCsvDecimalSeparator));
    lines.append(QStringLiteral("Temperature,") + GetTemperatureText(metric, kCsvDecimalSeparator));
    lines.append(QStringLiteral("Output,") + GetOutputText(kCsvDecimalSeparator));
    lines.append(TECMPoint::GetCsvHeader(metric));
    for (const auto& [index, point] : m_points)
        lines.append(point.GetCsvRow(metric));
}

QString TECMCore::ExportCsv(const QString& folder, bool metric) const
{
    return ExportCsv(folder, metric, std::time(nullptr));
}

QString TECMCore::ExportCsv(const QString& folder, bool metric, std::time_t writeTime) const
{
    // An empty folder would put the core folders at the root of the file system.
    if (folder.isEmpty())
        throw Exception(QStringLiteral("Cannot export: no export folder is set"));

    QStringList lines;
    AddCsvLines(lines, metric);
    QString text;
    qsizetype size = 0;
    // Counts each line plus its CR LF so that the text is built with one allocation.
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    const QByteArray content = text.toUtf8();

    const QString name = SafeFileNamePart(m_name);
    // The folder is named "<timestamp>-<name>", so cores with the same name but different dates
    // stay apart; the name goes through SafeFileNamePart first.
    const QString coreFolder = joinPath(folder, GetTimestampText() + u'-' + name);
    makeFolder(coreFolder);

    // The stem is the local time of writing, then '#', then the name; before 1970 formatLocalTime
    // gives an empty string and the stem is just the name.
    const QString stem = formatLocalTime(writeTime, "%y-%m-%d %H%M%S#") + name;
    for (int n = 1; n <= kMaxSameSecondFiles; ++n) {
        const QString fileName =
            n == 1 ? stem + QStringLiteral(".csv") : QStringLiteral("%1 (%2).csv").arg(stem).arg(n);
        const QString path = joinPath(coreFolder, fileName);
        // A false result moves on to the next number; the first name WriteNewFile accepts is the
        // one returned.
        if (WriteNewFile(path, content))
            return path;
    }
    // Reached only after all kMaxSameSecondFiles names were refused.
    throw Exception(QStringLiteral("Cannot create file \"%1\": too many files of that name")
                        .arg(joinPath(coreFolder, stem + QStringLiteral(".csv"))));
}
