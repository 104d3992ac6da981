#pragma once

// CPU time per thread of this process, read from /proc, for benchmarks that
// measure a stretch of a paced download. Linux only, like the benchmarks.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <unistd.h>

struct TThreadCpu
{
    QByteArray Name;
    long long Ticks = 0;
};

// CPU time of every thread of this process, in clock ticks, by thread id.
inline std::map<int, TThreadCpu> ThreadTimes()
{
    std::map<int, TThreadCpu> times;
    const QStringList tasks = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state is field 3, utime field 14, stime field 15.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        times[task.toInt()] = {text.mid(open + 1, close - open - 1),
                               fields[11].toLongLong() + fields[12].toLongLong()};
    }
    return times;
}

// Prints the share of one core that the threads used between two readings
// over `seconds`: all of them together but those named in leftOut, the
// process's main thread apart, and the others by name (threads of one name
// together, with how many there are).
inline void PrintCpuShares(const std::map<int, TThreadCpu>& first,
                           const std::map<int, TThreadCpu>& last, double seconds,
                           const std::set<QByteArray>& leftOut, const char* mainThread)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    const int self = int(getpid());
    double program = 0;
    double main = 0;
    std::map<QByteArray, double> others;
    std::map<QByteArray, int> counts;
    for (const auto& [tid, now] : last) {
        if (leftOut.count(now.Name))
            continue;
        const auto was = first.find(tid);
        const double used = double(now.Ticks - (was == first.end() ? 0 : was->second.Ticks)) / tick;
        program += used;
        if (tid == self)
            main += used;
        else {
            others[now.Name] += used;
            ++counts[now.Name];
        }
    }
    auto percent = [seconds](double cpu) { return 100.0 * cpu / seconds; };
    std::printf("CPU of the whole program: %.2f %% of one core (target < 1 %%)\n",
                percent(program));
    std::printf("  %s: %.2f %%\n", mainThread, percent(main));
    for (const auto& [name, used] : others)
        std::printf("  %d thread(s) %-16s %.2f %%\n", counts[name], name.constData(),
                    percent(used));
}
