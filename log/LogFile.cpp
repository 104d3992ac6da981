#include "log/LogFile.h"

#include "platform/LocaleFormat.h"
#include "platform/MXLock.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

// A binary semaphore that goes to sleep at once. std::binary_semaphore spins
// and yields the processor before it sleeps, which at a slow trickle of
// lines costs more than the wake-up it waits for.
class TWakeUp
{
public:
    void release()
    {
        {
            const std::lock_guard lock(m_lock);
            m_set = true;
        }
        m_changed.notify_one();
    }
    void acquire()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_set; });
        m_set = false;
    }
    bool try_acquire_for(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, time, [this] { return m_set; }))
            return false;
        m_set = false;
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;
};

// What the writer's thread is doing, as producers see it.
enum TWriterWait : std::uint8_t
{
    wwBusy,      // taking lines: nobody needs to wake it
    wwAsleep,    // the queue was empty: the next line wakes it
    wwGathering, // woken, it lets a burst of lines gather: a full burst wakes it early
};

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
    TWriterWait WriterWait = wwBusy; // guarded by QueueLock
    // Lines taken off the queue whose text is not yet in the file.
    std::size_t Unwritten = 0; // guarded by QueueLock
    // Released once by whoever moves WriterWait from a wait to wwBusy; the
    // writer sleeps on it instead of polling, so an idle writer costs nothing.
    TWakeUp WakeUp;
    std::atomic<bool> Terminated{false};
    // Lines taken off the queue so far, and whether the body has returned:
    // how a bounded wait at exit tells a slow writer from a stuck one.
    std::atomic<std::uint64_t> LinesTaken{0};
    std::atomic<bool> BodyReturned{false};
    // When the writer last took a line, finished an append or was woken: a
    // writer that has been stuck since before the close began has used up
    // its patience already.
    std::atomic<std::chrono::steady_clock::rep> ProgressAt{
        std::chrono::steady_clock::now().time_since_epoch().count()};

    std::mutex SettingsLock;
    TLogLevel Level = llInfo; // guarded by SettingsLock
    bool Disabled = false;    // guarded by SettingsLock

    // Taken once on the creating thread, so the writer never asks the locale.
    QChar DateSeparator = UserDateSeparator();
    QChar TimeSeparator = UserTimeSeparator();
};

namespace {

void MarkProgress(TLogFile::TState& state)
{
    state.ProgressAt = std::chrono::steady_clock::now().time_since_epoch().count();
}

namespace fs = std::filesystem;

const char* const LoggingDisabledText = "====== LOGGING DISABLED ======\r\n";
const char* const LoggingEnabledText = "====== LOGGING  ENABLED ======\r\n";

// Moves on to "name(1).ext", "name(2).ext"... while the current file is
// full; returns the chosen file's size (0 when it does not exist yet).
std::int64_t SelectFileName(TLogFile::TState& state)
{
    int n = 0;
    for (;;) {
        std::error_code error;
        const auto size = static_cast<std::int64_t>(fs::file_size(state.FileName, error));
        if (error)
            return 0;
        if (size <= TLogFile::MaxFileSize)
            return size;
        ++n;
        state.FileName = state.BaseName + "(" + std::to_string(n) + ")" + state.Extension;
    }
}

// Appends the bytes to the current file; any failure loses them silently.
void AppendToFile(const std::string& fileName, const QByteArray& bytes)
{
    std::FILE* file = std::fopen(fileName.c_str(), "ab");
    if (!file) {
        std::error_code error;
        const fs::path folder = fs::path(fileName).parent_path();
        if (folder.empty() || !fs::create_directories(folder, error))
            return;
        file = std::fopen(fileName.c_str(), "ab");
        if (!file)
            return;
    }
    // Unbuffered: one write per append, and nothing left for the exit-time
    // flush of stdio to touch while a writer finishes on its own.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
    std::fclose(file);
}

// The rendered lines the writer has taken and not yet appended. Lines that
// come together are appended together, with one opening of the file: at the
// unit's line rate that is most of a log's cost. A file still moves on to its
// successor at the line that finds it full, as it would line by line.
class TPendingText
{
public:
    explicit TPendingText(TLogFile::TState& state) : m_state(state) {}

    void Add(const QByteArray& bytes)
    {
        if (!m_sized) {
            m_size = SelectFileName(m_state);
            m_sized = true;
        } else if (m_size > TLogFile::MaxFileSize) {
            Flush();
            m_size = SelectFileName(m_state);
            m_sized = true;
        }
        m_text += bytes;
        m_size += bytes.size();
    }

    void Flush()
    {
        if (!m_text.isEmpty())
            AppendToFile(m_state.FileName, m_text);
        MarkProgress(m_state);
        m_text.clear();
        {
            TMXLock lock(m_state.QueueLock);
            m_state.Unwritten = 0;
        }
        // Another program may change the file before the next append.
        m_sized = false;
    }

    qsizetype Size() const { return m_text.size(); }

private:
    TLogFile::TState& m_state;
    QByteArray m_text;
    std::int64_t m_size = 0;
    bool m_sized = false;
};

// Appends at this size even while more lines wait.
constexpr qsizetype MaxPendingText = 64 * 1024;
// A writer woken from sleep lets lines gather for up to this long, or until
// this many wait, so that one opening of the file takes a whole burst (a
// download's trace and packets come in bursts); far below MaxBacklog, so a
// flood is written, not dropped.
constexpr std::chrono::milliseconds GatherTime{250};
constexpr std::size_t GatherLines = 200;

// Called under QueueLock by a producer or Terminate: true when the caller
// must release WakeUp, having moved the writer to wwBusy.
bool TakeWaitingWriter(TLogFile::TState& state)
{
    const bool wake = state.WriterWait == wwAsleep || state.TerminateRequested ||
                      (state.WriterWait == wwGathering && state.Lines.size() >= GatherLines);
    if (!wake || state.WriterWait == wwBusy)
        return false;
    state.WriterWait = wwBusy;
    MarkProgress(state);
    return true;
}

// Sleeps until a line comes, then lets more gather; returns with the writer
// busy and no release of WakeUp pending.
void SleepUntilLines(TLogFile::TState& state)
{
    state.WakeUp.acquire();
    {
        TMXLock lock(state.QueueLock);
        if (state.TerminateRequested || state.Lines.size() >= GatherLines)
            return;
        state.WriterWait = wwGathering;
    }
    if (state.WakeUp.try_acquire_for(GatherTime))
        return;
    bool releaseComing = false;
    {
        TMXLock lock(state.QueueLock);
        releaseComing = state.WriterWait == wwBusy;
        state.WriterWait = wwBusy;
    }
    // Someone woke the writer just as the time ran out: take that release.
    if (releaseComing)
        state.WakeUp.acquire();
}

enum TPeek
{
    pkLine,  // the oldest line is in the working line
    pkEmpty, // nothing queued: the writer may sleep on WakeUp
    pkEnd    // nothing queued and termination requested
};

// Copies the oldest queued line into the working line; it stays queued.
TPeek PeekLine(TLogFile::TState& state, TLogFileLine& working)
{
    TMXLock lock(state.QueueLock);
    if (!state.Lines.empty()) {
        working = state.Lines.front();
        return pkLine;
    }
    if (state.TerminateRequested)
        return pkEnd;
    state.WriterWait = wwAsleep;
    return pkEmpty;
}

// Removes the line just written; returns how many waiting lines the backlog
// rule discarded.
std::size_t PopLine(TLogFile::TState& state)
{
    TMXLock lock(state.QueueLock);
    if (!state.Lines.empty()) {
        state.Lines.pop_front();
        ++state.Unwritten;
    }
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
    TPendingText pending(state);
    pending.Add(QByteArrayLiteral("+\r\n"));
    pending.Flush();
    bool wasDisabled = false;
    for (;;) {
        const TPeek peek = PeekLine(state, working);
        if (peek != pkLine) {
            // Everything taken reaches the file before the writer sleeps.
            pending.Flush();
            if (peek == pkEnd)
                break;
            SleepUntilLines(state);
            continue;
        }
        const bool disabled = ReadDisabled(state);
        if (disabled != wasDisabled) {
            pending.Add(disabled ? LoggingDisabledText : LoggingEnabledText);
            wasDisabled = disabled;
        }
        if (!working.Text.isEmpty() && !disabled)
            pending.Add(working.ToText(state.DateSeparator, state.TimeSeparator).toUtf8());
        const std::size_t dropped = PopLine(state);
        // A gap in the file is never silent.
        if (dropped > 0)
            pending.Add(QString::fromLatin1(TLogFile::DroppedLinesText)
                            .arg(static_cast<qulonglong>(dropped))
                            .toUtf8());
        if (pending.Size() >= MaxPendingText)
            pending.Flush();
        state.LinesTaken.fetch_add(1);
        MarkProgress(state);
    }
    pending.Add(QByteArrayLiteral("-"));
    pending.Flush();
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

bool TLogFile::Drain()
{
    if (!m_started)
        return true;
    Terminate();
    if (m_givenUp)
        return false;
    // A writer stuck since before this wait (while another was waited for)
    // gets only what is left of its patience: the close waits once.
    using namespace std::chrono;
    const auto stuckFor =
        steady_clock::now() - steady_clock::time_point(steady_clock::duration(m_state->ProgressAt));
    const auto patience =
        std::clamp(ceil<milliseconds>(DrainPatience - stuckFor), milliseconds(0), DrainPatience);
    if (WaitForDrained(patience))
        return true;
    m_givenUp = true;
    SetFreeOnTerminate(true);
    return false;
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
    return m_state->Lines.size() + m_state->Unwritten;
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
