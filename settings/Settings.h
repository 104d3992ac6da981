#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>

enum TDisplayUnit : int16_t
{
    duMetric = 0,
    duImperial = 1
};

// Name of the settings file inside the settings folder.
inline const QString IniFileName = QStringLiteral("ECM.ini");

// $XDG_DATA_HOME (default ~/.local/share) followed by "Tarnwick/ECM/". The log
// files go below it too. Ends with "/"; not created here.
QString DefaultSettingsFolder();
// The user's desktop followed by "ECM/". Ends with "/"; not created here.
QString DefaultDataDir();
// "Core-1"
QByteArray DefaultDataName();

// Result of renumbering a data name. Caret is set only when the number in the
// name was replaced: it is the position right after the new number, never past
// the end of Name.
struct TDataNameStep
{
    QByteArray Name;
    std::optional<int> Caret;
};

// Steps the last number in a data name (Latin-1 bytes, at most 10 kept) up or
// down: "Core-1" up gives "Core-2", a name without digits gets "1" appended.
TDataNameStep NextDataName(const QByteArray& name, bool up);

// The user's settings for the whole run. Construction reads ECM.ini from the
// settings folder; destruction writes it back unless Save already wrote these
// values. Neither throws; Save tells its caller when the file was not written.
class TSettings
{
public:
    TSettings();
    ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    void SetDefaults();
    void FillBaudRates();
    void Load();
    // False when the file was not written (a full disk, a read-only file, a
    // file that could not be read as it stands); reason, when given, says why.
    bool Save(QString* reason = nullptr);

    // Keeps the first 10 bytes.
    void SetDataName(const QByteArray& name);
    void SetDataDir(const QString& folder);
    // Choosing a port ends a port of this run (SetRunComPort), unless it is
    // the same port.
    void SetComPort(const QString& port);
    // For this run only: port is used instead of the stored port, which stays
    // what Save() writes.
    void SetRunComPort(const QString& port);
    // True while a port of this run is in use.
    bool HasRunComPort() const { return m_storedComPort.has_value(); }
    // Ignored unless the name is one of BaudRates().
    void SetBaudRateByName(const QString& name);
    void SetDisplayUnit(TDisplayUnit unit);

    // Replaces the contents of names with the keys of BaudRates(), in key order.
    void GetBaudRateNames(QStringList& names) const;
    QString GetBaudRateText() const;

    const QString& SettingsFolder() const { return m_settingsFolder; }
    // SettingsFolder() joined with IniFileName.
    QString IniFilePath() const;
    const QString& DataDir() const { return m_dataDir; }
    // Latin-1 bytes, at most 10; empty at every start.
    const QByteArray& DataName() const { return m_dataName; }
    const QString& ComPort() const { return m_comPort; }
    int32_t BaudRate() const { return m_baudRate; }
    // Ordered by text: "19200" comes before "9600".
    const std::map<QString, int32_t>& BaudRates() const { return m_baudRates; }
    TDisplayUnit DisplayUnit() const { return m_displayUnit; }

private:
    // What the settings file holds of them.
    struct TStored
    {
        QString DataDir;
        QString ComPort;
        int32_t BaudRate = 0;
        TDisplayUnit DisplayUnit = duMetric;
        bool operator==(const TStored&) const = default;
    };
    TStored Stored() const;

    QString m_settingsFolder;
    QString m_dataDir;
    QByteArray m_dataName;
    QString m_comPort;
    // The port ECM.ini keeps while a port of this run is in use.
    std::optional<QString> m_storedComPort;
    int32_t m_baudRate = 19200;
    std::map<QString, int32_t> m_baudRates;
    TDisplayUnit m_displayUnit = duMetric;
    // The values of the last save, written or not: one attempt per change.
    std::optional<TStored> m_lastSaved;
};
