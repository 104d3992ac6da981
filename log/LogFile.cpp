#include "log/LogFile.h"

#include "platform/LocaleFormat.h"
#include "platform/MXLock.h"

#include <QByteArray>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <string>
#include <system_error>

struct TLogFile::TState
{
    // Written by Open before the thread starts; afterwards only the thread
    // touches them (FileName moves on when a file is full).
    std::string BaseName;
    std::string Extension;
    std::string FileName;

    std::mutex QueueLock;
    std::deque<TLogFileLine> Lines;  // guarded by QueueLock
    bool TerminateRequested = false; // guarded by QueueLock
    bool DropsBacklog = true;        // guarded by QueueLock
    bool WriterWaiting = false;      // guarded by QueueLock
    // Released once by whoever clears WriterWaiting; the writer sleeps on it
    // instead of polling, so an idle writer costs nothing.
    std::binary_semaphore WakeUp{0};
    std::atomic<bool> Terminated{false};
    // Lines taken off the queue so far, and whether the body has returned:
    // how a bounded wait at exit tells a slow writer from a stuck one.
    std::atomic<std::uint64_t> LinesTaken{0};
    std::atomic<bool> BodyReturned{false};

    std::mutex SettingsLock;
    TLogLevel Level = llInfo; // guarded by SettingsLock
    bool Disabled = false;    // guarded by SettingsLock

    // Taken once on the creating thread, so the writer never asks the locale.
    QChar DateSeparator = UserDateSeparator();
    QChar TimeSeparator = UserTimeSeparator();
};

namespace {

namespace fs = std::filesystem;

const char* const LoggingDisabledText = "====== LOGGING DISABLED ======\r\n";
const char* const LoggingEnabledText = "====== LOGGING  ENABLED ======\r\n";

// Moves on to "name(1).ext", "name(2).ext"... while the current file is full.
void SelectFileName(TLogFile::TState& state)
{
    int n = 0;
    for (;;) {
        std::error_code error;
        const auto size = fs::file_size(state.FileName, error);
        if (error || static_cast<std::int64_t>(size) <= TLogFile::MaxFileSize)
            return;
        ++n;
        state.FileName = state.BaseName + "(" + std::to_string(n) + ")" + state.Extension;
    }
}

// Appends the bytes to the current file; any failure loses them silently.
void WriteToFile(TLogFile::TState& state, const QByteArray& bytes)
{
    SelectFileName(state);
    std::error_code error;
    if (!fs::exists(state.FileName, error)) {
        const fs::path folder = fs::path(state.FileName).parent_path();
        if (!folder.empty())
            fs::create_directories(folder, error);
    }
    std::FILE* file = std::fopen(state.FileName.c_str(), "ab");
    if (!file)
        return;
    // Unbuffered: one write per line, and nothing left for the exit-time
    // flush of stdio to touch while a writer finishes on its own.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
    std::fclose(file);
}

// Copies the oldest queued line into the working line; when the queue is
// empty, sleeps until a line arrives or termination is requested, and marks
// the working line as holding nothing only in the latter case.
void PeekLine(TLogFile::TState& state, TLogFileLine& working)
{
    for (;;) {
        {
            TMXLock lock(state.QueueLock);
            if (!state.Lines.empty()) {
                working = state.Lines.front();
                return;
            }
            if (state.TerminateRequested) {
                working.Level = llNoLine;
                return;
            }
            state.WriterWaiting = true;
        }
        state.WakeUp.acquire();
    }
}

// Called under QueueLock; the caller releases WakeUp when this returns true.
bool TakeWaitingWriter(TLogFile::TState& state)
{
    const bool waiting = state.WriterWaiting;
    state.WriterWaiting = false;
    return waiting;
}

// Removes the line just written; returns how many waiting lines the backlog
// rule discarded.
std::size_t PopLine(TLogFile::TState& state)
{
    TMXLock lock(state.QueueLock);
    if (!state.Lines.empty())
        state.Lines.pop_front();
    if (!state.DropsBacklog || state.Lines.size() <= TLogFile::MaxBacklog)
        return 0;
    const std::size_t dropped = state.Lines.size();
    state.Lines.clear();
    return dropped;
}

bool ReadDisabled(TLogFile::TState& state)
{
    TMXLock lock(state.SettingsLock);
    return state.Disabled;
}

void Execute(TLogFile::TState& state)
{
    TLogFileLine working;
    WriteToFile(state, QByteArrayLiteral("+\r\n"));
    bool wasDisabled = false;
    for (;;) {
        PeekLine(state, working);
        if (working.Level == llNoLine)
            break;
        const bool disabled = ReadDisabled(state);
        if (disabled != wasDisabled) {
            WriteToFile(state, disabled ? LoggingDisabledText : LoggingEnabledText);
            wasDisabled = disabled;
        }
        if (!working.Text.isEmpty() && !disabled)
            WriteToFile(state, working.ToText(state.DateSeparator, state.TimeSeparator).toUtf8());
        const std::size_t dropped = PopLine(state);
        state.LinesTaken.fetch_add(1);
        // A gap in the file is never silent.
        if (dropped > 0)
            WriteToFile(state, QString::fromLatin1(TLogFile::DroppedLinesText)
                                   .arg(static_cast<qulonglong>(dropped))
                                   .toUtf8());
    }
    WriteToFile(state, QByteArrayLiteral("-"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

QString LevelName(TLogLevel level)
{
    switch (level) {
    case llError:
        return QStringLiteral("Error");
    case llWarning:
        return QStringLiteral("Warning");
    case llInfo:
        return QStringLiteral("Info");
    case llVerbose:
        return QStringLiteral("Verbose");
    case llDebug:
        return QStringLiteral("Debug");
    case llAll:
        return QStringLiteral("All");
    default:
        return QString::number(static_cast<int>(level));
    }
}

} // namespace

const char* const TLogFile::DroppedLinesText =
    "====== %1 LINES DROPPED: THE LOG FELL BEHIND ======\r\n";

TLogFile::TLogFile() : m_state(std::make_shared<TState>()) {}

TLogFile::~TLogFile()
{
    if (!m_thread.joinable())
        return;
    Terminate();
    if (m_freeOnTerminate)
        m_thread.detach(); // the thread holds the state until its body returns
    else
        m_thread.join();
}

void TLogFile::Open(const QString& fileName)
{
    if (m_started)
        return;
    const std::string name = fileName.toUtf8().toStdString();
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    m_state->Extension = hasExtension ? name.substr(dot) : std::string();
    m_state->BaseName = hasExtension ? name.substr(0, dot) : name;
    m_state->FileName = m_state->BaseName + m_state->Extension;
    try {
        m_thread = std::thread([state = m_state] {
            try {
                Execute(*state);
            } catch (...) {
                // Nothing may escape the thread; the log simply ends here.
            }
            state->BodyReturned = true;
        });
        m_started = true;
    } catch (const std::system_error&) {
        // No thread to be had: the program runs on without this log.
    }
}

void TLogFile::Queue(TLogFileLine line)
{
    bool wake = false;
    {
        TMXLock lock(m_state->QueueLock);
        m_state->Lines.push_back(std::move(line));
        wake = TakeWaitingWriter(*m_state);
    }
    if (wake)
        m_state->WakeUp.release();
}

void TLogFile::LogError(const QString& text, const QString& sourceName, std::int32_t lineNumber)
{
    Queue(TLogFileLine(text, sourceName, lineNumber, llError));
}

void TLogFile::LogInfo(const QString& text, const QString& sourceName, std::int32_t lineNumber)
{
    if (Level() < llInfo)
        return;
    Queue(TLogFileLine(text, sourceName, lineNumber, llInfo));
}

void TLogFile::LogText(const QString& text)
{
    Queue(TLogFileLine(text));
}

void TLogFile::LogTrace(const QString& text, const QString& functionName)
{
    Queue(TLogFileLine(text, functionName));
}

void TLogFile::Terminate()
{
    bool wake = false;
    {
        TMXLock lock(m_state->QueueLock);
        m_state->TerminateRequested = true;
        wake = TakeWaitingWriter(*m_state);
    }
    m_state->Terminated = true;
    if (wake)
        m_state->WakeUp.release();
}

void TLogFile::WaitFor()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TLogFile::WaitForDrained(std::chrono::milliseconds stalled)
{
    if (!m_thread.joinable())
        return true;
    using TClock = std::chrono::steady_clock;
    std::uint64_t taken = m_state->LinesTaken;
    TClock::time_point lastProgress = TClock::now();
    while (!m_state->BodyReturned) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint64_t now = m_state->LinesTaken;
        if (now != taken) {
            taken = now;
            lastProgress = TClock::now();
        } else if (TClock::now() - lastProgress > stalled) {
            return false;
        }
    }
    m_thread.join();
    return true;
}

bool TLogFile::Terminated() const
{
    return m_state->Terminated;
}

bool TLogFile::Started() const
{
    return m_started;
}

std::size_t TLogFile::QueuedLines() const
{
    TMXLock lock(m_state->QueueLock);
    return m_state->Lines.size();
}

void TLogFile::SetFreeOnTerminate(bool value)
{
    m_freeOnTerminate = value;
}

bool TLogFile::FreeOnTerminate() const
{
    return m_freeOnTerminate;
}

void TLogFile::SetLevel(TLogLevel level)
{
    {
        TMXLock lock(m_state->SettingsLock);
        m_state->Level = level;
    }
    Queue(TLogFileLine(QStringLiteral("Log Level Changed: ") + LevelName(level),
                       QStringLiteral("LogFile"), __LINE__, llNoLevel));
}

TLogLevel TLogFile::Level() const
{
    TMXLock lock(m_state->SettingsLock);
    return m_state->Level;
}

void TLogFile::SetDisabled(bool value)
{
    TMXLock lock(m_state->SettingsLock);
    m_state->Disabled = value;
}

bool TLogFile::Disabled() const
{
    TMXLock lock(m_state->SettingsLock);
    return m_state->Disabled;
}

void TLogFile::SetDropsBacklog(bool value)
{
    TMXLock lock(m_state->QueueLock);
    m_state->DropsBacklog = value;
}

bool TLogFile::DropsBacklog() const
{
    TMXLock lock(m_state->QueueLock);
    return m_state->DropsBacklog;
}
