// The memory opening a saved download takes, against the file's size: each
// file just below the largest download that is opened (8 MB), read on the
// worker the window uses, in a process of its own so that one file's peak
// does not hide the next. Prints the peak resident memory the opening added
// and its ratio to the file's size (target < 10x).
//
//   bench_open_memory            all cases
//   bench_open_memory CASE FILE  one case (run by the first form)
#include "DumpText.h"

#include "session/DownloadOpening.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr qint64 Size = (qint64(8) << 20) - 4096;

// The peak resident memory of this process in kB. Read from the kernel's
// own high-water mark: getrusage's peak survives exec from the parent.
long PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// A file of whole lines up to Size.
QByteArray Repeat(const QByteArray& head, const QByteArray& line)
{
    QByteArray bytes = head;
    bytes.reserve(Size);
    while (bytes.size() + line.size() <= Size)
        bytes += line;
    return bytes;
}

struct TCase
{
    const char* name;
    std::function<QByteArray()> make;
};

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases{
        {"a real memory (days of cores)",
         [] {
             QByteArray dump = "\r\n";
             for (int core = 0; dump.size() < Size - 40000; ++core)
                 dump += UnitCoreText("33R" + QByteArray::number(core), 1600000000 + core * 600,
                                      868, 0.001);
             return dump + "End of memory!\r\n>";
         }},
        {"one core of the shortest point lines",
         [] { return Repeat(UnitCoreText("SHORT", 1600000000, 1, 0.001), "0,0,0,0,0\n"); }},
        {"one core of the shortest valid lines",
         [] { return Repeat(UnitCoreText("SHORT", 1600000000, 1, 0.001), "0,0,,0,0\n"); }},
        {"one core of two-byte lines",
         [] { return Repeat(UnitCoreText("X", 1600000000, 1, 0.001), "1\n"); }},
        {"cores of headers alone",
         [] {
             QByteArray dump;
             for (int core = 0; dump.size() < Size - 400; ++core)
                 dump += UnitCoreText("H" + QByteArray::number(core), 1600000000 + core, 0, 0.001);
             return dump;
         }},
        {"one line without a line end", [] { return QByteArray(Size, 'x'); }},
    };
    return cases;
}

int OpenOne(const QString& path)
{
    const long before = PeakKb();
    TDownloadOpening opening(path);
    try {
        const std::optional<TSavedDownload> saved = opening.Take();
        size_t points = 0;
        if (saved) {
            QStringList names;
            std::map<int32_t, int32_t> keys;
            saved->data.FillCoreList(names, keys);
            for (const auto& [index, key] : keys)
                points += saved->data.CoreAt(key)->GetPoints().size();
        }
        std::printf("%ld %zu %zu\n", PeakKb() - before, saved ? saved->data.CoreCount() : size_t(0),
                    points);
    } catch (const std::exception& error) {
        std::printf("%ld 0 0 %s\n", PeakKb() - before, error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3)
        return OpenOne(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir folder;
    for (const TCase& c : Cases()) {
        const QByteArray bytes = c.make();
        const QString path = folder.path() + "/case.ecmdump";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            return 1;
        file.close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"case", path});
        if (!child.waitForFinished(600000))
            return 2;
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        const double mb = bytes.size() / double(1 << 20);
        const double added = out.value(0).toLong() / 1024.0;
        const long points = out.value(2).toLong();
        std::printf("%-40s %5.2f MB file: %7.1f MB added while opening (%4.1fx), %s cores, "
                    "%ld points",
                    c.name, mb, added, added / mb, out.value(1).constData(), points);
        if (points > 0)
            std::printf(" (%.0f bytes a point)", added * (1 << 20) / double(points));
        std::printf("\n");
    }
    return 0;
}
