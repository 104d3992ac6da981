#pragma once

#include "log/LogFileLine.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

// Writes one log file from its own thread. Producers on any thread hand over
// lines, which are stamped and queued at once; the writer's thread renders
// them and appends them to the file, opening and closing it for every line.
//
// The writer's state lives in a block shared with its thread, so that a writer
// set to free on terminate can be destroyed without waiting: the thread then
// finishes on its own and releases the state when its body returns.
class TLogFile
{
public:
    TLogFile();
    // Stops the thread; waits for it unless FreeOnTerminate is set.
    ~TLogFile();

    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Names the file and starts the thread; only the first call has an effect.
    void Open(const QString& fileName);

    void LogError(const QString& text, const QString& sourceName, std::int32_t lineNumber);
    void LogInfo(const QString& text, const QString& sourceName, std::int32_t lineNumber);
    void LogText(const QString& text);
    void LogTrace(const QString& text, const QString& functionName);

    // Asks the thread to stop once its queue is empty; returns at once.
    void Terminate();
    // Blocks until the thread body has returned; returns at once when the
    // thread was never started or has already been waited for.
    void WaitFor();
    // Blocks until the thread body has returned after Terminate, or until the
    // writer has taken no line for the given time (a dead disk); true when it
    // has returned. A writer that is still busy then can be left to finish.
    bool WaitForDrained(std::chrono::milliseconds stalled);
    // Stops the writer and waits while it writes what is queued, until it has
    // taken no line for DrainPatience (a dead disk), counted from its last
    // progress: a writer stuck since before the call is waited for only what
    // is left of that, so closing with several stuck writers waits once. One
    // it gives up on is left to finish on its own, and is not waited for
    // again. True when the writer has finished.
    bool Drain();
    bool Terminated() const;
    bool Started() const;
    // Lines queued and not yet written; lines taken but not yet in the file
    // still count.
    std::size_t QueuedLines() const;

    // When set, destroying the writer does not wait for its thread.
    void SetFreeOnTerminate(bool value);
    bool FreeOnTerminate() const;

    // Level lines above this level are not queued (errors always are).
    void SetLevel(TLogLevel level);
    TLogLevel Level() const;
    // When set, the writer drops the lines it takes instead of writing them.
    void SetDisabled(bool value);
    bool Disabled() const;
    // When set (the default), a backlog longer than MaxBacklog after a
    // removal is discarded, and the file says how many lines went; when
    // cleared, every queued line is written, however long the queue grows.
    void SetDropsBacklog(bool value);
    bool DropsBacklog() const;

    // How long a writer may make no progress before closing gives up on it.
    static constexpr std::chrono::milliseconds DrainPatience{5000};

    // Size above which the writer moves on to a numbered successor file.
    static constexpr std::int64_t MaxFileSize = 10000000;
    // A longer backlog after a removal is discarded.
    static constexpr std::size_t MaxBacklog = 1000;
    // What the file says where a backlog was discarded, "%1" the line count.
    static const char* const DroppedLinesText;

    struct TState;

private:
    void Queue(TLogFileLine line);

    std::shared_ptr<TState> m_state;
    std::thread m_thread;
    bool m_started = false;
    bool m_freeOnTerminate = false;
    bool m_givenUp = false;
};
