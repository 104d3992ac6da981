#pragma once

// Where a thread spends a long stretch without processing events: the
// thread notes each event pass (Pass()); a watchdog thread interrupts it with
// a signal every SampleStep of a stretch longer than Threshold, and the
// handler keeps the thread's call stack. Afterwards the longest stretches are
// printed with the code they were spent in. Linux only, like the benchmarks.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <map>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TGapSampler
{
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Threshold{6};
    static constexpr std::chrono::milliseconds SampleStep{2};

    // To be made on the thread to watch.
    TGapSampler() : m_thread(pthread_self())
    {
        Instance() = this;
        struct sigaction action = {};
        action.sa_handler = &TGapSampler::Handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGPROF, &action, &m_previous);
        // The first call loads what backtrace needs; a signal handler must not.
        void* warm[4];
        backtrace(warm, 4);
        Pass();
        m_watchdog = std::thread([this] { Watch(); });
    }
    ~TGapSampler()
    {
        m_stop = true;
        m_watchdog.join();
        sigaction(SIGPROF, &m_previous, nullptr);
        Instance() = nullptr;
    }
    TGapSampler(const TGapSampler&) = delete;
    TGapSampler& operator=(const TGapSampler&) = delete;

    // An event pass of the watched thread.
    void Pass()
    {
        const TClock::time_point now = TClock::now();
        m_passes.push_back(now);
        m_lastPass.store(now.time_since_epoch().count());
    }

    const std::vector<TClock::time_point>& Passes() const { return m_passes; }

    // The longest stretches between passes, each with the stacks sampled in
    // it, grouped by the innermost frames of this program's own code.
    void Print(int longest)
    {
        m_stop = true;
        std::vector<std::pair<TClock::duration, size_t>> gaps;
        for (size_t i = 1; i < m_passes.size(); ++i)
            gaps.emplace_back(m_passes[i] - m_passes[i - 1], i - 1);
        std::sort(gaps.begin(), gaps.end(), std::greater<>());
        const int count = std::min<int>(m_sampleCount.load(), MaxSamples);
        for (int g = 0; g < longest && g < int(gaps.size()); ++g) {
            const auto [length, at] = gaps[size_t(g)];
            const auto begin = m_passes[at].time_since_epoch().count();
            std::map<std::string, int> where;
            for (int s = 0; s < count; ++s)
                if (m_samples[size_t(s)].Gap == begin)
                    ++where[Describe(m_samples[size_t(s)])];
            std::printf(
                "  %.1f ms without events, %.0f ms into the run:\n",
                std::chrono::duration<double, std::milli>(length).count(),
                std::chrono::duration<double, std::milli>(m_passes[at] - m_passes[0]).count());
            std::vector<std::pair<int, std::string>> sorted;
            for (const auto& [stack, n] : where)
                sorted.emplace_back(n, stack);
            std::sort(sorted.begin(), sorted.end(), std::greater<>());
            for (const auto& [n, stack] : sorted)
                std::printf("    %2d x %s\n", n, stack.c_str());
        }
    }

private:
    static constexpr int MaxSamples = 4096;
    static constexpr int MaxFrames = 48;
    struct TSample
    {
        TClock::rep Gap = 0;
        int Depth = 0;
        std::array<void*, MaxFrames> Frames{};
    };

    static TGapSampler*& Instance()
    {
        static TGapSampler* instance = nullptr;
        return instance;
    }

    static void Handler(int)
    {
        TGapSampler* self = Instance();
        if (!self)
            return;
        const int index = self->m_sampleCount.fetch_add(1);
        if (index >= MaxSamples)
            return;
        TSample& sample = self->m_samples[size_t(index)];
        sample.Gap = self->m_lastPass.load();
        sample.Depth = backtrace(sample.Frames.data(), MaxFrames);
    }

    void Watch()
    {
        TClock::rep sampledGap = 0;
        TClock::time_point nextSample;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const TClock::rep last = m_lastPass.load();
            const TClock::time_point now = TClock::now();
            if (now - TClock::time_point(TClock::duration(last)) < Threshold)
                continue;
            if (last == sampledGap && now < nextSample)
                continue;
            sampledGap = last;
            nextSample = now + SampleStep;
            pthread_kill(m_thread, SIGPROF);
        }
    }

    // The innermost frames of this program's code, innermost first, after
    // the library function it was in.
    std::string Describe(const TSample& sample)
    {
        std::string text;
        int own = 0;
        bool library = false;
        // Frame 0 and 1 are the handler and the signal trampoline.
        for (int f = 2; f < sample.Depth && own < 4; ++f) {
            Dl_info info{};
            if (!dladdr(sample.Frames[size_t(f)], &info) || !info.dli_fname)
                continue;
            const bool mine = std::string(info.dli_fname) == Executable();
            if (!mine) {
                if (!library && own == 0 && info.dli_sname) {
                    text += Demangled(info.dli_sname).substr(0, 60) + " < ";
                    library = true;
                }
                continue;
            }
            // The return address lies one past the call.
            const auto offset = reinterpret_cast<uintptr_t>(sample.Frames[size_t(f)]) -
                                reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
            text += (own ? " < " : "") + Symbol(offset);
            ++own;
        }
        return text;
    }

    static std::string Demangled(const char* name)
    {
        int status = 0;
        char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        std::string result = status == 0 && plain ? plain : name;
        std::free(plain);
        return Shortened(result);
    }

    // A function's name without its arguments and namespaces' clutter.
    static std::string Shortened(std::string name)
    {
        const size_t paren = name.find('(');
        if (paren != std::string::npos)
            name.resize(paren);
        return name;
    }

    static const std::string& Executable()
    {
        static const std::string path = [] {
            Dl_info info{};
            dladdr(reinterpret_cast<void*>(&TGapSampler::Handler), &info);
            return std::string(info.dli_fname ? info.dli_fname : "");
        }();
        return path;
    }

    std::string Symbol(uintptr_t offset)
    {
        const auto known = m_symbols.find(offset);
        if (known != m_symbols.end())
            return known->second;
        QProcess lookUp;
        lookUp.start("addr2line", {"-f", "-C", "-e", QString::fromStdString(Executable()),
                                   QString::number(qulonglong(offset), 16)});
        lookUp.waitForFinished();
        const QList<QByteArray> lines = lookUp.readAllStandardOutput().split('\n');
        std::string name = lines.isEmpty() ? "?" : Shortened(lines[0].toStdString());
        if (lines.size() > 1) {
            const QByteArray place = lines[1].mid(lines[1].lastIndexOf('/') + 1);
            name += " (" + place.left(place.indexOf(' ')).toStdString() + ")";
        }
        m_symbols[offset] = name;
        return name;
    }

    pthread_t m_thread;
    struct sigaction m_previous = {};
    std::atomic<bool> m_stop{false};
    std::atomic<TClock::rep> m_lastPass{0};
    std::atomic<int> m_sampleCount{0};
    std::array<TSample, MaxSamples> m_samples{};
    std::vector<TClock::time_point> m_passes;
    std::map<uintptr_t, std::string> m_symbols;
    std::thread m_watchdog;
};
