// Writes a saved download of a full day, as the unit sends it: 40 cores of
// 868 points, 35,000 lines, about 1 MB. For timing ecm-export as a whole
// command (export_vs_awk.sh).
#include "DumpText.h"

#include <QFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ecmdump\n", argv[0]);
        return 2;
    }
    QByteArray dump = "\r\n";
    for (int core = 0; core < 40; ++core)
        dump +=
            UnitCoreText("33R" + QByteArray::number(core), 1700000000 + core * 3600, 868, 0.001);
    dump += "End of memory!\r\n>";
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(dump) != dump.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
