/*
 * Holds the program's settings, starting from defaults overlaid by the INI file, and writes them
 * back from Save or from the destructor when they changed since the last save. The COM port has
 * two layers: SetRunComPort puts a port for this run in m_comPort and keeps the configured one in
 * m_storedComPort, which is what Load fills and Save writes while it is set. NextDataName steps
 * the number in a data name within the byte limit.
 */
#include "settings/Settings.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <exception>

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kConnection = QStringLiteral("Connection");
const QString kDisplay = QStringLiteral("Display");
const QString kDataDir = QStringLiteral("DataDir");
const QString kComPort = QStringLiteral("ComPort");
const QString kBaudRate = QStringLiteral("BaudRate");
const QString kMetric = QStringLiteral("Metric");

// Byte limit of a data name, kept by SetDataName and NextDataName.
constexpr qsizetype kMaxDataNameBytes = 10;

QString JoinFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

QString DefaultSettingsFolder()
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = JoinFolder(QDir::homePath(), QStringLiteral(".local/share"));
    // With XDG_DATA_HOME unset and home "/home/u", the result is "/home/u/.local/share/" followed
    // by the program's subfolder, ending in a slash.
    return JoinFolder(base, QStringLiteral("Tarnwick/ECM/"));
}

QString DefaultDataDir()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        desktop = QDir::homePath();
    return JoinFolder(desktop, QStringLiteral("ECM/"));
}

QByteArray DefaultDataName()
{
    return QByteArrayLiteral("Core-1");
}

TDataNameStep NextDataName(const QByteArray& name, bool up)
{
    if (name.isEmpty())
        return {};
    qsizetype last = name.size() - 1;
    while (last >= 0 && !IsDigit(name[last]))
        --last;
    // With no digits, up and down alike cut the name to 9 bytes and append "1", so "Core" gives
    // "Core1", with no caret.
    if (last < 0)
        return {name.left(kMaxDataNameBytes - 1) + '1', std::nullopt};
    qsizetype first = last;
    while (first > 0 && IsDigit(name[first - 1]))
        --first;

    int64_t number = 0;
    for (qsizetype i = first; i <= last; ++i) {
        number = number * 10 + (name[i] - '0');
        // A run of digits beyond INT32_MAX leaves the name as it is, with no caret.
        if (number > INT32_MAX)
            return {name, std::nullopt};
    }
    number += up ? 1 : -1;
    // Below zero, as for "Core-0" stepped down, the name comes back unchanged apart from the cut
    // to the limit.
    if (number < 0 || number > INT32_MAX)
        return {name.left(kMaxDataNameBytes), std::nullopt};

    const QByteArray digits = QByteArray::number(number);
    const QByteArray result =
        (name.left(first) + digits + name.mid(last + 1)).left(kMaxDataNameBytes);
    // A number cut short by the length limit puts the caret at the end.
    const int caret = int(std::min(first + digits.size(), result.size()));
    return {result, caret};
}

TSettings::TSettings()
{
    SetDefaults();
    // Must come before Load, whose baud-rate lookup needs the table filled.
    FillBaudRates();
    Load();
}

TSettings::~TSettings()
{
    // Saves only when the current values differ from those Save last recorded.
    if (m_lastSaved != Stored())
        Save();
}

void TSettings::SetDefaults()
{
    m_settingsFolder = DefaultSettingsFolder();
    m_dataDir = DefaultDataDir();
    m_baudRate = 19200;
    m_comPort.clear();
    m_storedComPort.reset();
    m_displayUnit = duMetric;
}

void TSettings::FillBaudRates()
{
    m_baudRates[QStringLiteral("19200")] = 19200;
    m_baudRates[QStringLiteral("9600")] = 9600;
}

QString TSettings::IniFilePath() const
{
    return JoinFolder(m_settingsFolder, IniFileName);
}

void TSettings::Load()
{
    try {
        const TIniFile ini(IniFilePath());
        m_dataDir = ini.ReadString(kGeneral, kDataDir, m_dataDir);
        // While a run port is set, the file's port goes to the stored layer and the run's port
        // stays in use.
        QString& comPort = m_storedComPort ? *m_storedComPort : m_comPort;
        comPort = ini.ReadString(kConnection, kComPort, comPort);
        // Read as a number and then looked up by its text, so a rate not in the table, such as
        // 115200, leaves the rate as it was.
        const int32_t baudRate = ini.ReadInteger(kConnection, kBaudRate, m_baudRate);
        m_displayUnit =
            ini.ReadBool(kDisplay, kMetric, m_displayUnit == duMetric) ? duMetric : duImperial;
        SetBaudRateByName(QString::number(baudRate));
    } catch (const std::exception&) {
        // Settings that cannot be read leave the values reached so far.
    }
}

TSettings::TStored TSettings::Stored() const
{
    return {m_dataDir, m_comPort, m_baudRate, m_displayUnit};
}

bool TSettings::Save(QString* reason)
{
    // Recorded before writing, so the destructor does not repeat a save that failed.
    m_lastSaved = Stored();
    try {
        TIniFile ini(IniFilePath());
        ini.WriteString(kGeneral, kDataDir, m_dataDir);
        ini.WriteString(kConnection, kComPort, m_storedComPort.value_or(m_comPort));
        ini.WriteInteger(kConnection, kBaudRate, m_baudRate);
        ini.WriteBool(kDisplay, kMetric, m_displayUnit == duMetric);
        return ini.UpdateFile(reason);
    } catch (const std::exception& e) {
        // Not storing the settings is the whole of the failure: the next run
        // starts from the old file.
        if (reason != nullptr)
            *reason = QString::fromUtf8(e.what());
        return false;
    }
}

void TSettings::SetDataName(const QByteArray& name)
{
    m_dataName = name.left(kMaxDataNameBytes);
}

void TSettings::SetDataDir(const QString& folder)
{
    m_dataDir = folder;
}

void TSettings::SetComPort(const QString& port)
{
    if (m_storedComPort) {
        // Setting the run's own port again keeps the stored one; any other port drops the run
        // layer and becomes the stored port.
        if (port == m_comPort)
            return;
        m_storedComPort.reset();
    }
    m_comPort = port;
}

void TSettings::SetRunComPort(const QString& port)
{
    if (!m_storedComPort)
        m_storedComPort = m_comPort;
    m_comPort = port;
}

void TSettings::SetBaudRateByName(const QString& name)
{
    const auto found = m_baudRates.find(name);
    if (found != m_baudRates.end())
        m_baudRate = found->second;
}

void TSettings::SetDisplayUnit(TDisplayUnit unit)
{
    m_displayUnit = unit;
}

void TSettings::GetBaudRateNames(QStringList& names) const
{
    names.clear();
    for (const auto& [name, rate] : m_baudRates)
        names.append(name);
}

QString TSettings::GetBaudRateText() const
{
    return QString::number(m_baudRate);
}
