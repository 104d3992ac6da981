// How soon after the computer's clock turns to a second Set Clock's text
// reaches the unit: the fake unit notes when the text has arrived, and the
// offset is measured from the start of the second the text names. Run by
// hand; prints each run, the median and the worst.
#include "FakeUnit.h"
#include "link/ECMCommunicator.h"
#include "link/SerialPort.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using TWall = std::chrono::system_clock;

constexpr int Runs = 20;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::vector<double> offsets;
    int wrongSecond = 0;
    for (int run = 0; run < Runs; ++run) {
        TFakeUnit unit;
        std::mutex lock;
        TWall::time_point arrived;
        unit.Expect("S").Answer("\r\n[901]").Receive(17).Answer([&](const QByteArray& received) {
            {
                const std::lock_guard guard(lock);
                arrived = TWall::now();
            }
            const QByteArray text = received.right(17);
            return text + "\r\n" + text + "\r\n>";
        });
        TSerialPort port(nullptr);
        if (!port.bOpen(unit.PortPath())) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(unit.PortPath()));
            return 1;
        }
        unit.Start();
        if (!bSetClock(port)) {
            std::fprintf(stderr, "run %d: Set Clock failed\n", run + 1);
            return 1;
        }
        unit.Finish();
        const QString text = QString::fromLatin1(unit.Received().mid(1));
        const std::lock_guard guard(lock);
        const auto second = std::chrono::floor<std::chrono::seconds>(arrived);
        const QString arrivedText = ClockText(QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(second.time_since_epoch())
                .count()));
        if (text != arrivedText)
            ++wrongSecond;
        const double offset =
            double(
                std::chrono::duration_cast<std::chrono::microseconds>(arrived - second).count()) /
            1000.0;
        offsets.push_back(offset);
        std::printf("run %2d: %s arrived %.3f ms into its second%s\n", run + 1, qPrintable(text),
                    offset, text == arrivedText ? "" : " (names another second)");
    }
    std::sort(offsets.begin(), offsets.end());
    const double median = (offsets[Runs / 2 - 1] + offsets[Runs / 2]) / 2.0;
    std::printf("Set Clock offset over %d runs: median %.3f ms, worst %.3f ms, %d naming another "
                "second\n",
                Runs, median, offsets.back(), wrongSecond);
    return 0;
}
