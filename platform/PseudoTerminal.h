#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// The master side of a pseudo-terminal: the simulated unit serves on it, and
// the slave path is what a program opens as its serial port.
class TPseudoTerminal
{
public:
    enum class EReady { None = 0, Readable = 1, Writable = 2, HungUp = 4 };
    // Outcome of a read or write that moved no bytes.
    enum class EIo { Done, WouldBlock, Closed };

    TPseudoTerminal() = default;
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    // Raw 8N1 at 19200 baud, non-blocking; false with a reason on failure.
    bool Open(QString& error);
    QString SlavePath() const { return m_path; }

    // Whether some program holds the slave open right now; onError when
    // that cannot be told.
    bool SlaveHeld(bool onError) const;

    // Waits up to timeout for input (and for room to write when wantWrite);
    // returns EReady flags or'ed together, or -1 when the wait failed.
    int Wait(bool wantWrite, std::chrono::nanoseconds timeout, QString& error) const;

    // Appends what is waiting to bytes; Closed when the last holder of the
    // slave has closed it.
    EIo Read(QByteArray& bytes);
    // Writes as much of bytes as fits; written says how much.
    EIo Write(const QByteArray& bytes, qsizetype& written);

    // Drops what a closed slave left unread, so the next program starts clean.
    void FlushSlaveInput() const;

private:
    int m_master = -1;
    QString m_path;
};
