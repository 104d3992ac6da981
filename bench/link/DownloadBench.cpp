// The memory download against the fake unit, without a window, tracing on.
//
//   bench_link          streams a 3 MB dump as fast as the pseudo-terminal
//                       allows and reports what the download sustains, and the
//                       CPU it spends per megabyte. The unit's line carries
//                       1,920 bytes a second; the target is at least 50 times
//                       that.
//   bench_link --paced [seconds]
//                       the same at the unit's rate: the CPU time per second
//                       of download over that many seconds (60 by default),
//                       the downloading thread apart; the fake unit's own
//                       thread is left out.

#include "FakeUnit.h"
#include "common/ThreadCpu.h"
#include "link/ECMCommunicator.h"
#include "link/SerialPort.h"
#include "log/LogFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace {

constexpr double LineRate = 1920.0;
constexpr qint64 DumpSize = 3 * 1024 * 1024;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Cores of six header lines and their point lines, as the unit lists them.
QByteArray makeDump(qint64 size)
{
    QByteArray dump;
    dump.reserve(size + 256);
    int core = 0;
    while (dump.size() < size) {
        ++core;
        dump += QStringLiteral("**ECM Core %1\r\nName: 33R%1\r\nDate: %2\r\nBattery: 5.9\r\n"
                               "Temperature: 12.1\r\nVoltage: 1250\r\n")
                    .arg(core)
                    .arg(1548237342 + core * 600)
                    .toLatin1();
        for (int i = 0; i < 2000 && dump.size() < size; ++i)
            dump += QStringLiteral("%1, %2,  0, %3, %4\r\n")
                        .arg(i * 0.005, 0, 'f', 3)
                        .arg(1.0 + (i % 97) * 0.1, 0, 'f', 1)
                        .arg(8713925 + i * 13)
                        .arg(3 + i)
                        .toLatin1();
    }
    dump += "!\r\n";
    return dump;
}

const char* const SamplerName = "cpu-sampler";

int Paced(int seconds)
{
    QTemporaryDir dir;
    const QByteArray dump = makeDump(qint64((seconds + 4) * LineRate));
    TLogFile communication;
    TLogFile packets;
    communication.Open(dir.filePath("Communication.txt"));
    packets.Open(dir.filePath("Packets.txt"));
    QStringList lines;
    std::map<int, TThreadCpu> first;
    std::map<int, TThreadCpu> last;
    double measured = 0;
    {
        TFakeUnit unit;
        unit.SetPacing(true);
        unit.Expect("F").Answer(dump);
        TSerialPort port(&communication);
        if (!port.bOpen(unit.PortPath()))
            return 1;
        unit.Start();
        std::thread sampler([&] {
            pthread_setname_np(pthread_self(), SamplerName);
            // Measure once the download is under way.
            while (unit.Sent() < 2000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto start = std::chrono::steady_clock::now();
            first = ThreadTimes();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            last = ThreadTimes();
            measured =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        TDownloadResult result;
        const bool ok = bDownloadMemory(port, lines, &packets, result);
        sampler.join();
        if (!ok)
            return 1;
    }
    std::printf("Paced download without a window (%.0f bytes/s): %.1f s measured of a %.1f kB "
                "memory\n",
                LineRate, measured, dump.size() / 1e3);
    PrintCpuShares(first, last, measured, {TFakeUnit::ThreadName, SamplerName},
                   "downloading thread");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains("--paced")) {
        const qsizetype at = arguments.indexOf("--paced");
        const int seconds = at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : 0;
        return Paced(seconds > 0 ? seconds : 60);
    }
    QTemporaryDir dir;
    const QByteArray dump = makeDump(DumpSize);

    TLogFile communication;
    TLogFile packets;
    communication.Open(dir.filePath("Communication.txt"));
    packets.Open(dir.filePath("Packets.txt"));
    QStringList lines;
    double wall = 0;
    double threadCpu = 0;
    double processCpu = 0;
    {
        TFakeUnit unit;
        unit.Expect("F").Answer(dump);
        TSerialPort port(&communication);
        if (!port.bOpen(unit.PortPath()))
            return 1;
        unit.Start();
        const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        TDownloadResult result;
        const bool ok = bDownloadMemory(port, lines, &packets, result);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        threadCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        if (!ok || unit.Sent() != dump.size())
            return 1;
    }
    const double megabytes = double(dump.size()) / (1024.0 * 1024.0);
    const double rate = double(dump.size()) / wall;
    std::printf("dump: %lld bytes, %lld lines collected\n", static_cast<long long>(dump.size()),
                static_cast<long long>(lines.size()));
    std::printf("download: %.2f s, %.0f bytes/s = %.0f x the unit's line rate (target 50 x)\n",
                wall, rate, rate / LineRate);
    std::printf("CPU per MB: %.1f ms on the downloading thread, %.1f ms for the whole process "
                "(fake unit and log writers included)\n",
                1000.0 * threadCpu / megabytes, 1000.0 * processCpu / megabytes);
    // The writer drops its backlog beyond 1000 lines, so a fast dump may
    // leave gaps in the trace; say how much of it reached the file.
    QFile trace(dir.filePath("Communication.txt"));
    if (trace.open(QIODevice::ReadOnly)) {
        const QByteArray text = trace.readAll();
        long long dropped = 0;
        static const QRegularExpression notice("====== (\\d+) LINES DROPPED");
        for (auto it = notice.globalMatch(QString::fromUtf8(text)); it.hasNext();)
            dropped += it.next().captured(1).toLongLong();
        std::printf("communication log: %lld of %lld receive traces written, %lld lines "
                    "counted as dropped\n",
                    static_cast<long long>(text.count(":<<RCV:")),
                    static_cast<long long>(lines.size() + 1), dropped);
    }
    return rate >= 50 * LineRate ? 0 : 2;
}
