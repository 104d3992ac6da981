#pragma once

#include "platform/Exception.h"
#include "platform/PortLock.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <functional>

// Raised by TComPort: "Timeout" when a read finds no byte in time or a write
// could not complete, otherwise a text that says what went wrong.
class EComError : public Exception
{
public:
    using Exception::Exception;
};

// What an open failure reports: the cause (missing, in use, no permission),
// the system's own text, and what the operator can do about it.
QString ComOpenErrorText(QSerialPort::SerialPortError error, const QString& detail,
                         const QString& path);

// The serial-port component: one device, its line settings and time-outs, and
// blocking single-byte reads and writes. Settings may be changed while the
// port is closed; they apply when it opens.
class TComPort
{
public:
    TComPort();
    ~TComPort();

    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    // The port is open.
    bool Active() const;
    // Opens or closes the port; opening raises EComError when it fails.
    void SetActive(bool active);
    void Open();
    void Close();

    // A name as the system lists it ("ttyUSB0", opened as /dev/ttyUSB0) or a
    // device path ("/dev/pts/3").
    const QString& DeviceName() const { return m_deviceName; }
    void SetDeviceName(const QString& name) { m_deviceName = name; }
    static QString DevicePath(const QString& name);
    // Our lock file on the open port, when one was needed beside the serial
    // layer's own; empty otherwise.
    const QString& LockPath() const { return m_lock.Path(); }

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    int BaudRate() const { return m_baudRate; }
    void SetBaudRate(int rate);
    void SetDataBits(QSerialPort::DataBits bits);
    void SetParity(QSerialPort::Parity parity);
    void SetStopBits(QSerialPort::StopBits bits);
    void SetFlowControl(QSerialPort::FlowControl flow);
    // Line states asserted after opening; a device that has no such lines
    // (a pseudo-terminal) is used without them.
    void SetDtr(bool on) { m_dtr = on; }
    void SetRts(bool on) { m_rts = on; }

    // Longest wait for one byte, and for a previous write to complete.
    int ReadTimeout() const { return m_readTimeoutMs; }
    void SetReadTimeout(int ms) { m_readTimeoutMs = ms; }
    int WriteTimeout() const { return m_writeTimeoutMs; }
    void SetWriteTimeout(int ms) { m_writeTimeoutMs = ms; }

    // Bytes received and not yet read; 0 when the port is closed. Raises
    // EComError when the device failed and nothing is left to read.
    qint64 InputCount();
    // Bytes already taken in from the device and not yet read, without
    // asking the device for more.
    qint64 BufferedCount() const { return Active() ? m_port.bytesAvailable() : 0; }
    // One byte, waiting at most the read time-out; EComError("Timeout") when
    // none came, another EComError when the device failed.
    char ReadByte();
    // Starts writing and returns without waiting for the bytes to leave. A
    // previous write still pending is first given the write time-out.
    void Write(QByteArrayView bytes);

    // Called from the event loop when the device failed while nobody was
    // reading or writing (it hung up, was unplugged); the port is still open.
    void SetFailureHandler(std::function<void(const QString& why)> handler)
    {
        m_failureHandler = std::move(handler);
    }

    // Serial devices the system lists, by name ("ttyUSB0").
    static QStringList EnumComDevices();

    // Bytes the port keeps in memory before it stops taking more from the
    // device, so a flooding device cannot exhaust memory. The port takes in
    // what comes whenever an event loop runs, also while nobody reads (a
    // dialog left open in the middle of a download): room for more than a
    // whole memory of the unit, which sends without flow control and whose
    // bytes are lost once the device's own small buffers are full.
    static constexpr qint64 ReadBufferSize = 8 * 1024 * 1024;
    // A read that finds the port empty waits for the first byte, then, when
    // fewer than this many came, for the time this many take at the baud
    // rate, so a slow stream is taken in chunks, not byte by byte.
    static constexpr qint64 GatherBytes = 64;
    int GatherTimeMs() const;

private:
    [[noreturn]] void ThrowDeviceError(const QString& what);
    void GatherMore(const QDeadlineTimer& deadline);
    void ErrorReported(QSerialPort::SerialPortError error);
    void CompletePendingWrite();

    QSerialPort m_port;
    TPortLock m_lock;
    QString m_deviceName;
    QString m_name;
    int m_baudRate = 9600;
    bool m_dtr = false;
    bool m_rts = false;
    int m_readTimeoutMs = 50;
    int m_writeTimeoutMs = 1000;
    std::function<void(const QString&)> m_failureHandler;
    // Counts opens, so that word of a failure reaches only the opening it was about.
    quint64 m_openings = 0;
};
