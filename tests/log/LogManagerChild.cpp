// Runs the log manager as the program does, in a process of its own, so that
// tests see the files of whole runs and the exit with a writer still running.
// Arguments: the program-data folder, the logs to open ("s", "c", "p"), and
// optionally "flood" to leave the packets writer busy at exit with more lines
// than any backlog rule keeps.
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <thread>

constexpr int FloodLines = 20000;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString logs = QString::fromLatin1(argv[2]);
    const bool flood = argc > 3 && QByteArray(argv[3]) == "flood";

    TLogManager& manager = TLogManager::Instance();
    TLogFile* software = manager.GetSoftwareLog();
    TLogFile* packets = manager.GetPacketsLog();
    manager.Start(folder, logs.contains(u's'), logs.contains(u'c'), logs.contains(u'p'));
    software->LogInfo("****** PROGRAM STARTING ******", "fMain", 26);
    TLogFile* communication = manager.GetCommunicationLog();
    communication->LogInfo("Opening COM port", "SerialPort", 120);
    communication->LogTrace(":SND>>:H", "TSerialPort::bTxChar");
    packets->LogText("Collecting New Data");
    if (flood) {
        for (int i = 0; i < FloodLines; ++i)
            packets->LogText(QString("packet line %1").arg(i));
    } else if (packets->Started()) {
        while (packets->QueuedLines() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    software->LogInfo("****** PROGRAM ENDING ******", "fMain", 40);
    software->Terminate();
    software->WaitFor();
    communication->LogInfo("Finished With Serial Port.", "SerialPort", 300);
    communication->Terminate();
    communication->WaitFor();
    return 0;
}
