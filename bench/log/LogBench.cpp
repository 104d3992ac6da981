// Timed tool: what a log writer costs its producers, how fast it gets lines
// to disk, and what idle writers cost while nothing is logged.
#include "log/LogFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Nanoseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::nano>(d).count();
}

// Takes the samples by value, so sorting leaves the caller's vector alone; at least one sample is
// needed.
void PrintPercentiles(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        // The index is truncated, so with 200,000 samples p99 reads index 197999 (0.99 x 199999 =
        // 197999.01).
        return samples[static_cast<std::size_t>(q * (samples.size() - 1))];
    };
    std::printf("%-46s median %7.0f ns   p99 %7.0f ns   max %9.0f ns   (%zu calls)\n", what,
                at(0.5), at(0.99), samples.back(), samples.size());
}

// Each LogTrace call timed on its own; includes one clock read (printed separately).
std::vector<double> TimeTraceCalls(TLogFile& writer, int calls, Clock::duration gap)
{
    std::vector<double> samples;
    // Reserving up front keeps reallocation out of the loop, so the calls stay evenly spaced.
    samples.reserve(calls);
    // Both strings are built once, outside the timed span, so each sample times only the LogTrace
    // call itself.
    const QString text = QStringLiteral(":RCV<<:>");
    const QString source = QStringLiteral("TSerialPort::iRxInput");
    for (int i = 0; i < calls; ++i) {
        const auto start = Clock::now();
        writer.LogTrace(text, source);
        // The span ends with a second clock read, which is why each sample carries one clock
        // read's cost.
        samples.push_back(Nanoseconds(Clock::now() - start));
        // A zero gap gives the back-to-back run.
        if (gap > Clock::duration::zero())
            std::this_thread::sleep_for(gap);
    }
    return samples;
}

void ProducerCost(const QTemporaryDir& dir)
{
    std::vector<double> clock;
    // Two clock reads with nothing between them give the cost that every LogTrace sample also
    // contains.
    for (int i = 0; i < 100000; ++i) {
        const auto start = Clock::now();
        clock.push_back(Nanoseconds(Clock::now() - start));
    }
    PrintPercentiles("clock read alone", clock);

    TLogFile writer;
    writer.Open(dir.filePath("producer.txt"));
    // Back to back: the writer is busy with the disk meanwhile.
    PrintPercentiles("LogTrace, back to back (writer busy)", TimeTraceCalls(writer, 200000, {}));
    // Draining the queue first lets the paced run start with a writer that has nothing left to do.
    while (writer.QueuedLines() > 0)
        std::this_thread::sleep_for(1ms);
    // One call every 500 us, about one byte at 19200 baud: each call finds the writer asleep.
    PrintPercentiles("LogTrace, one every 500 us (writer idle)",
                     TimeTraceCalls(writer, 4000, 500us));
    // The writer is terminated and then waited for before the function returns.
    writer.Terminate();
    writer.WaitFor();
}

void DiskThroughput(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("throughput.txt");
    TLogFile writer;
    // The start time is taken before Open, so the time spent opening the file counts toward the
    // run.
    const auto start = Clock::now();
    writer.Open(path);
    // Keep the queue filled but under the backlog cap, so that no line is discarded.
    while (Clock::now() - start < 3s) {
        // A batch of 100 begins only below 500 queued lines, so the queue peaks at 599.
        if (writer.QueuedLines() < 500) {
            for (int i = 0; i < 100; ++i)
                writer.LogTrace(QStringLiteral(":RCV<<:0123456789"),
                                QStringLiteral("TSerialPort::iRxInput"));
        } else {
            std::this_thread::sleep_for(100us);
        }
    }
    writer.Terminate();
    writer.WaitFor();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() - 0.1;

    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // Lines are counted by their CR LF ends, so the figure depends on the writer ending each line
    // that way.
    const auto lines = bytes.count("\r\n");
    std::printf(
        "one writer to disk: %lld lines in %.2f s = %.0f lines/s (%.1f MB/s, file opened and "
        "closed per line)\n",
        static_cast<long long>(lines), seconds, lines / seconds, bytes.size() / seconds / 1e6);
}

// User plus system CPU time of the whole process, all threads included, in seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void IdleCost(const QTemporaryDir& dir)
{
    std::vector<std::unique_ptr<TLogFile>> writers;
    for (const char* name : {"packets.txt", "communication.txt", "software.txt"}) {
        writers.push_back(std::make_unique<TLogFile>());
        writers.back()->Open(dir.filePath(name));
        // Each writer logs one line, so each has started before the quiet window begins.
        writers.back()->LogText("header");
    }
    // The pause lets the header writes finish before the CPU baseline is taken.
    std::this_thread::sleep_for(300ms);
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(5s);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    // Milliseconds of CPU per second of wall time; the same ratio times 100 is the percentage of
    // one core.
    std::printf("three idle started writers: %.3f ms CPU per s of wall time (%.4f %% of a core)\n",
                cpu / wall * 1e3, cpu / wall * 100);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    // The directory and everything the writers put in it is removed when dir goes out of scope.
    if (!dir.isValid())
        return 1;
    ProducerCost(dir);
    DiskThroughput(dir);
    IdleCost(dir);
    return 0;
}
