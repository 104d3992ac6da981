#include "session/DownloadSession.h"

#include "platform/Exception.h"
#include "session/UnitFileName.h"
#include "store/DownloadWriter.h"

#include <QFile>
#include <QFileInfo>

namespace {

// How often a download looks whether its file still takes the bytes.
constexpr std::chrono::milliseconds WriteCheckInterval{250};

} // namespace

TDownloadSession::TDownloadSession(const QString& programDataFolder) : m_recent(programDataFolder)
{
}

TDownloadSession::~TDownloadSession() = default;

void TDownloadSession::Connected(const QString& serial, const QDateTime& at)
{
    m_guard.Connected(serial, at);
}

void TDownloadSession::Reconnected(const QString& serial, const QDateTime& at)
{
    m_guard.Reconnected(serial, at);
}

void TDownloadSession::NotIdentified(const QDateTime& at)
{
    m_guard.NotIdentified(at);
}

void TDownloadSession::UnitIdentified(const QString& serial, const QDateTime& at)
{
    m_guard.Identified(serial, at);
}

void TDownloadSession::SurveyStarted(const QDateTime& at)
{
    m_guard.SurveyStarted(at);
}

void TDownloadSession::MemoryCleared()
{
    m_guard.MemoryCleared();
}

QString TDownloadSession::ClearMemoryWarning(const QDateTime& now) const
{
    return m_guard.Question(now);
}

QString TDownloadSession::BeginDownload(const QString& dataDir, const QDateTime& started)
{
    m_writer.reset();
    m_serial = m_guard.Serial();
    m_started = started;
    m_writeProblem.clear();
    m_nextCheck = TClock::now() + WriteCheckInterval;
    m_downloading = true;
    m_cancelled = false;
    try {
        m_writer = std::make_unique<TDownloadWriter>(dataDir, m_serial, started);
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

bool TDownloadSession::Received(QByteArrayView bytes)
{
    if (!m_writer)
        return false;
    m_writer->Append(bytes);
    if (!m_writeProblem.isEmpty())
        return false;
    const TClock::time_point now = TClock::now();
    if (now < m_nextCheck)
        return false;
    m_nextCheck = now + WriteCheckInterval;
    m_writeProblem = m_writer->WriteError();
    return !m_writeProblem.isEmpty();
}

QString TDownloadSession::WriteProblem() const
{
    return m_writeProblem;
}

bool TDownloadSession::Cancel()
{
    if (!m_downloading)
        return false;
    m_cancelled = true;
    return true;
}

TDownloadSession::TEnded TDownloadSession::EndDownload(const TDownloadResult& result,
                                                       const QString& unitSerial)
{
    TEnded ended;
    ended.Complete = result.End == deComplete;
    // A Cancel that came before 'F' went out ends the download just as well.
    ended.Cancelled = m_cancelled && !ended.Complete;
    m_downloading = false;
    m_cancelled = false;
    // The unit does not stop sending because the program stopped reading.
    m_lineBusy = result.End == deAborted || result.End == deLineTooLong;
    if (m_writer) {
        const bool nothing = m_writer->BytesAppended() == 0;
        try {
            ended.Path = m_writer->Finish(ended.Complete);
            ended.Saved = true;
        } catch (const Exception& error) {
            ended.Path = m_writer->Path();
            ended.Problem = error.Message();
        }
        m_writer.reset();
        // A unit that sent nothing leaves nothing worth a file.
        if (nothing && ended.Saved && QFileInfo(ended.Path).size() == 0 &&
            QFile::remove(ended.Path))
            ended.Path.clear();
        if (!ended.Path.isEmpty() && !unitSerial.isEmpty())
            ended.Path = RenameForUnit(ended.Path, m_started, m_serial, unitSerial);
        if (!ended.Path.isEmpty())
            m_recent.Add(ended.Path);
    }
    if (!unitSerial.isEmpty() && unitSerial != m_serial) {
        m_guard.Identified(unitSerial, m_started);
        m_serial = unitSerial;
    }
    m_guard.DownloadEnded(m_serial, m_started, ended.Complete, ended.Saved);
    return ended;
}

void TDownloadSession::Opened(const QString& path)
{
    m_recent.Add(path);
}
