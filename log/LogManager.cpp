#include "log/LogManager.h"

#include "platform/MXLock.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {

const QString LogsFolderName = QStringLiteral("Logs");
const QString PacketsSuffix = QStringLiteral("#Packets.txt");
const QString CommunicationSuffix = QStringLiteral("#Communication.txt");
const QString SoftwareSuffix = QStringLiteral("#Software.txt");
const QString DatePattern = QStringLiteral("yy-MM-dd");

std::mutex ManagerLock;
std::unique_ptr<TLogManager> TheInstance;

QString RunningExeName()
{
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (path.isEmpty() && QCoreApplication::instance())
        path = QCoreApplication::applicationFilePath();
    return QFileInfo(path).fileName();
}

void RequestStop(const std::unique_ptr<TLogFile>& file)
{
    if (file && file->Started())
        file->Terminate();
}

// Lets the writer write what is queued; one stuck on its disk is left to
// finish on its own, so the program still ends.
void WaitDrained(std::unique_ptr<TLogFile>& file)
{
    if (file)
        file->Drain();
    file.reset();
}

} // namespace

TLogManager& TLogManager::Instance()
{
    TMXLock lock(ManagerLock);
    if (!TheInstance)
        TheInstance.reset(new TLogManager());
    return *TheInstance;
}

TLogManager::TLogManager()
    : m_ExeName(RunningExeName()), m_PacketsFile(std::make_unique<TLogFile>()),
      m_CommunicationFile(std::make_unique<TLogFile>()),
      m_SoftwareFile(std::make_unique<TLogFile>())
{
    // A download is data nobody can measure again: its lines are never
    // dropped, however far the disk falls behind.
    m_PacketsFile->SetDropsBacklog(false);
}

TLogManager::~TLogManager()
{
    // All three drain at once.
    RequestStop(m_PacketsFile);
    RequestStop(m_CommunicationFile);
    RequestStop(m_SoftwareFile);
    WaitDrained(m_PacketsFile);
    WaitDrained(m_CommunicationFile);
    WaitDrained(m_SoftwareFile);
}

void TLogManager::Start(const QString& folder, bool softwareLog, bool communicationLog,
                        bool packetsLog)
{
    m_Folder = folder;
    QDir().mkpath(folder);
    const QString logsFolder = QDir(folder).filePath(LogsFolderName);
    QDir().mkpath(logsFolder);
    // One date for all three files, even when this runs across midnight.
    const QDate today = QDate::currentDate();
    if (packetsLog)
        OpenWithHeader(*m_PacketsFile, DatedLogName(logsFolder, today, PacketsSuffix));
    if (communicationLog)
        OpenWithHeader(*m_CommunicationFile, DatedLogName(logsFolder, today, CommunicationSuffix));
    if (softwareLog)
        OpenWithHeader(*m_SoftwareFile, DatedLogName(logsFolder, today, SoftwareSuffix));
}

QString TLogManager::DatedLogName(const QString& logsFolder, const QDate& date,
                                  const QString& suffix)
{
    QString name = logsFolder;
    if (!name.isEmpty() && !name.endsWith(u'/'))
        name += u'/';
    return name + date.toString(DatePattern) + suffix;
}

void TLogManager::OpenWithHeader(TLogFile& file, const QString& fileName)
{
    file.Open(fileName);
    file.LogText(m_ExeName);
    file.LogText(QString(m_ExeName.size(), u'*'));
}
