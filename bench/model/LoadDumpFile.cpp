// The data model reading a dump file as one whole process, to be timed from
// outside against awk summing a column of the same file:
//
//   bench_load_dump --write FILE   writes the benchmark dump (about 200,000 lines)
//   bench_load_dump FILE           reads FILE line by line into cores
#include "BenchDump.h"
#include "model/ECMData.h"

#include <QFile>
#include <cstdio>
#include <cstring>

namespace {

int writeDump(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    const QByteArray text = BenchDumpText(kBenchDumpCores, kBenchDumpPoints);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size()
               ? 0
               : 1;
}

// Lines are cut at line feeds as the file is read, never held together.
int loadDump(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    TECMData data;
    TECMDumpReader reader(data);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    QByteArray partial;
    qint64 got = 0;
    while ((got = file.read(chunk.data(), chunk.size())) > 0) {
        const char* at = chunk.constData();
        const char* end = at + got;
        while (const char* feed =
                   static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) {
            if (partial.isEmpty()) {
                reader.AddLine(QString::fromLatin1(at, feed - at));
            } else {
                partial.append(at, feed - at);
                reader.AddLine(QString::fromLatin1(partial));
                partial.clear();
            }
            at = feed + 1;
        }
        partial.append(at, end - at);
    }
    if (!partial.isEmpty())
        reader.AddLine(QString::fromLatin1(partial));
    reader.Finish();
    std::printf("%zu cores\n", data.CoreCount());
    return got < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return writeDump(argv[2]);
    if (argc == 2)
        return loadDump(argv[1]);
    std::fprintf(stderr, "usage: bench_load_dump [--write] FILE\n");
    return 2;
}
