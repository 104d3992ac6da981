// Appends a paced byte stream to a saved download, as a serial port delivers
// a dump at 1,920 bytes a second, until it is killed. Prints the file's path,
// then the number of bytes appended after every append.
#include "StoreTestSupport.h"
#include "platform/Exception.h"
#include "store/DownloadWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    using namespace std::chrono;
    constexpr qint64 kBytesPerSecond = 1920;
    constexpr qint64 kChunk = 16;
    try {
        TDownloadWriter writer(QString::fromLocal8Bit(argv[1]), QStringLiteral("ECM8-017"),
                               QDateTime::currentDateTime());
        std::printf("%s\n", QFile::encodeName(writer.Path()).constData());
        std::fflush(stdout);
        const auto start = steady_clock::now();
        qint64 sent = 0;
        while (steady_clock::now() - start < seconds(60)) {
            const qint64 due = duration_cast<microseconds>(steady_clock::now() - start).count() *
                               kBytesPerSecond / 1000000;
            while (sent < due) {
                const qint64 count = std::min(kChunk, due - sent);
                writer.Append(PacedBytes(sent, count));
                sent += count;
                std::printf("%lld\n", static_cast<long long>(sent));
            }
            std::fflush(stdout);
            std::this_thread::sleep_for(milliseconds(4));
        }
        writer.Finish(true);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
