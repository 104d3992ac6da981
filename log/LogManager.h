#pragma once

#include "log/LogFile.h"

#include <QDate>
#include <QString>
#include <chrono>
#include <memory>

// The program's single owner of its three log writers: names their dated
// files in the "Logs" folder, opens them with a two-line header and hands
// them out. Created on the first Instance call, destroyed at program end.
class TLogManager
{
public:
    static TLogManager& Instance();

    // Stops the running writers and waits while they write what is queued;
    // one that makes no progress for StallPatience (a dead disk) is left to
    // finish on its own.
    ~TLogManager();

    static constexpr std::chrono::milliseconds StallPatience = TLogFile::DrainPatience;

    TLogManager(const TLogManager&) = delete;
    TLogManager& operator=(const TLogManager&) = delete;

    // Creates the folder and its "Logs" folder and opens the chosen logs on
    // files named by today's date.
    void Start(const QString& folder, bool softwareLog, bool communicationLog, bool packetsLog);

    TLogFile* GetPacketsLog() const { return m_PacketsFile.get(); }
    TLogFile* GetCommunicationLog() const { return m_CommunicationFile.get(); }
    TLogFile* GetSoftwareLog() const { return m_SoftwareFile.get(); }

    const QString& Folder() const { return m_Folder; }
    const QString& ExeName() const { return m_ExeName; }

    static QString DatedLogName(const QString& logsFolder, const QDate& date,
                                const QString& suffix);

private:
    TLogManager();
    void OpenWithHeader(TLogFile& file, const QString& fileName);

    QString m_Folder;
    QString m_ExeName;
    std::unique_ptr<TLogFile> m_PacketsFile;
    std::unique_ptr<TLogFile> m_CommunicationFile;
    std::unique_ptr<TLogFile> m_SoftwareFile;
};
