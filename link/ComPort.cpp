#include "link/ComPort.h"

#include "link/PortDiagnosis.h"
#include "platform/DevicePath.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>
#include <algorithm>
#include <thread>

namespace {

bool isTimeout(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::NoError || error == QSerialPort::TimeoutError;
}

const QString DisconnectedText = QStringLiteral("Read failed: the device was disconnected");
// As the serial layer says it when it finds the port locked.
const QString LockedText = QStringLiteral("Permission error while locking the device");

} // namespace

TComPort::TComPort()
{
    m_port.setReadBufferSize(ReadBufferSize);
    m_port.setBaudRate(m_baudRate);
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError error) { ErrorReported(error); });
}

void TComPort::ErrorReported(QSerialPort::SerialPortError error)
{
    // Only a failing device: a line setting the device lacks (a terminal has
    // no modem lines) is no failure.
    const bool failed = error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
                        error == QSerialPort::WriteError;
    if (!failed || !m_failureHandler)
        return;
    // A device that hung up stays readable: while the event loop watches it,
    // the loop would spin until the port is closed. Closed from the loop,
    // never inside the port's own notification; a failure that a read or
    // write of ours saw has closed it first, and a port opened since is left
    // alone.
    const quint64 opening = m_openings;
    QMetaObject::invokeMethod(
        &m_port,
        [this, opening] {
            if (opening == m_openings && Active() && m_failureHandler)
                m_failureHandler(DisconnectedText);
        },
        Qt::QueuedConnection);
}

TComPort::~TComPort()
{
    Close();
}

bool TComPort::Active() const
{
    return m_port.isOpen();
}

void TComPort::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

QString TComPort::DevicePath(const QString& name)
{
    return PortDevicePath(name);
}

void TComPort::Open()
{
    if (Active())
        return;
    const QString path = DevicePath(m_deviceName);
    if (path.isEmpty())
        throw EComError(QStringLiteral("No port name given"));
    // Another program's lock is honoured before the serial layer looks: that
    // takes a lock it cannot read for stale after half a minute, and would
    // replace it.
    std::vector<TPortLockHolder> lockHolders;
    if (!m_lock.Acquire(path, lockHolders))
        throw EComError(ComOpenErrorText(QSerialPort::PermissionError, LockedText, path));
    m_port.setPortName(path);
    m_port.clearError();
    ++m_openings;
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_lock.Release();
        throw EComError(ComOpenErrorText(m_port.error(), m_port.errorString(), path));
    }
    // A pseudo-terminal has no modem lines; the link works without them.
    m_port.setDataTerminalReady(m_dtr);
    m_port.setRequestToSend(m_rts);
    m_port.clearError();
}

QString ComOpenErrorText(QSerialPort::SerialPortError error, const QString& detail,
                         const QString& path)
{
    return OpenFailureText(ExamineOpenFailure(error, detail, path));
}

void TComPort::Close()
{
    if (Active())
        m_port.close();
    m_lock.Release();
}

void TComPort::SetBaudRate(int rate)
{
    m_baudRate = rate;
    m_port.setBaudRate(rate);
}

void TComPort::SetDataBits(QSerialPort::DataBits bits)
{
    m_port.setDataBits(bits);
}
void TComPort::SetParity(QSerialPort::Parity parity)
{
    m_port.setParity(parity);
}
void TComPort::SetStopBits(QSerialPort::StopBits bits)
{
    m_port.setStopBits(bits);
}
void TComPort::SetFlowControl(QSerialPort::FlowControl flow)
{
    m_port.setFlowControl(flow);
}

qint64 TComPort::InputCount()
{
    if (!Active())
        return 0;
    // The port fills its buffer only when asked; take in what the device holds.
    m_port.clearError();
    const bool arrived = m_port.waitForReadyRead(0);
    const QSerialPort::SerialPortError error = m_port.error();
    m_port.clearError();
    // Bytes that came before the device failed are still there to be read.
    if (!arrived && !isTimeout(error) && m_port.bytesAvailable() == 0)
        throw EComError(DisconnectedText);
    return m_port.bytesAvailable();
}

void TComPort::ThrowDeviceError(const QString& what)
{
    const QString text = what + QStringLiteral(": ") + m_port.errorString();
    m_port.clearError();
    throw EComError(text);
}

char TComPort::ReadByte()
{
    if (!Active())
        throw EComError(QStringLiteral("Port not open"));
    // waitForReadyRead waits for new data only: never call it while bytes wait.
    if (m_port.bytesAvailable() == 0) {
        const QDeadlineTimer deadline(m_readTimeoutMs);
        m_port.clearError();
        if (!m_port.waitForReadyRead(m_readTimeoutMs)) {
            const QSerialPort::SerialPortError error = m_port.error();
            if (isTimeout(error)) {
                m_port.clearError();
                throw EComError(QStringLiteral("Timeout"));
            }
            // A failed device answers at once; spend the time-out so that
            // callers polling against a deadline do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(deadline.remainingTime()));
            // A hung-up device reads as end of file, which leaves no system
            // error text worth showing.
            m_port.clearError();
            throw EComError(DisconnectedText);
        }
        GatherMore(deadline);
    }
    char byte = 0;
    if (!m_port.getChar(&byte))
        ThrowDeviceError(QStringLiteral("Read failed"));
    return byte;
}

// At the unit's rate bytes arrive one at a time, about half a millisecond
// apart; waking for each costs far more than the byte is worth. When a wait
// brought little, give the line the time a few more bytes take before taking
// what came, within the read time-out.
void TComPort::GatherMore(const QDeadlineTimer& deadline)
{
    if (m_port.bytesAvailable() >= GatherBytes)
        return;
    const qint64 pause = std::min<qint64>(GatherTimeMs(), deadline.remainingTime());
    if (pause <= 0)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    m_port.waitForReadyRead(0);
    m_port.clearError();
}

int TComPort::GatherTimeMs() const
{
    // Ten bits a byte: start, eight data bits, stop.
    return m_baudRate > 0 ? int((GatherBytes * 10 * 1000 + m_baudRate - 1) / m_baudRate) : 0;
}

void TComPort::CompletePendingWrite()
{
    const QDeadlineTimer deadline(m_writeTimeoutMs);
    while (m_port.bytesToWrite() > 0) {
        m_port.clearError();
        if (!m_port.waitForBytesWritten(int(deadline.remainingTime()))) {
            if (!isTimeout(m_port.error()))
                ThrowDeviceError(QStringLiteral("Write failed"));
            if (deadline.hasExpired())
                throw EComError(QStringLiteral("Timeout"));
        }
    }
}

void TComPort::Write(QByteArrayView bytes)
{
    if (!Active())
        throw EComError(QStringLiteral("Port not open"));
    CompletePendingWrite();
    m_port.clearError();
    if (m_port.write(bytes.data(), bytes.size()) != bytes.size())
        ThrowDeviceError(QStringLiteral("Write failed"));
    // Hand what the device takes now to it; the rest waits for the next write.
    if (!m_port.flush() && !isTimeout(m_port.error()))
        ThrowDeviceError(QStringLiteral("Write failed"));
}

QStringList TComPort::EnumComDevices()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    return names;
}
