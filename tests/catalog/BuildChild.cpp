// Brings a catalogue in line with a folder of downloads, printing the number
// of files done after each one, until it ends or is killed.
#include "catalog/CatalogBuilder.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    TCatalogBuilder builder(QString::fromLocal8Bit(argv[1]));
    QObject::connect(
        &builder, &TCatalogBuilder::progressChanged, &builder,
        [&builder] {
            std::printf("%d\n", builder.Progress().done);
            std::fflush(stdout);
        },
        Qt::DirectConnection);
    builder.Start(QString::fromLocal8Bit(argv[2]));
    builder.Wait();
    return builder.Result().state == TCatalogBuilder::TState::Done ? 0 : 1;
}
