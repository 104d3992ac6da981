#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop of the
// thread that creates it, so the program can close as it does when asked
// from its window. One at a time; the signals' former handling comes back
// when it is destroyed.
class TTerminationSignals : public QObject
{
    Q_OBJECT

public:
    // handler gets the signal's number.
    explicit TTerminationSignals(std::function<void(int signal)> handler);
    ~TTerminationSignals() override;

    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // False when the signals could not be taken over.
    bool Installed() const { return m_installed; }

private:
    void Arrived();

    std::function<void(int)> m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};
