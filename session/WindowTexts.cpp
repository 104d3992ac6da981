/*
 * Builds the window's title, its port label, the one-line form of a text and a core's time stamp,
 * each purely from its arguments.
 */
#include "session/WindowTexts.h"

#include <QDateTime>
#include <QFileInfo>

QString OneLineText(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        // Other_Control is the Cc category: line breaks, tabs and escapes, but not format
        // characters.
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return line;
}

QString MainWindowTitle(const QString& shownFile, bool shownComplete,
                        const QString& runPortDescription)
{
    QString title = QStringLiteral("ECM Control software");
    // For "/data/x.ecmdump", incomplete, with description "ttyUSB0", the title is "ECM Control
    // software - x.ecmdump (incomplete) - ttyUSB0".
    if (!shownFile.isEmpty())
        title += QStringLiteral(" - ") + OneLineText(QFileInfo(shownFile).fileName()) +
                 (shownComplete ? QString() : QStringLiteral(" (incomplete)"));
    if (!runPortDescription.isEmpty())
        title += QStringLiteral(" - ") + runPortDescription;
    return title;
}

QString PortLabelText(bool open, const QString& openPort, const QString& runPort,
                      const QString& runPortDescription)
{
    if (!open)
        return QStringLiteral("Not connected.");
    // The description is used only when it belongs to the port that is open; otherwise the bare
    // name of the open port is shown.
    const bool described =
        !runPortDescription.isEmpty() && !runPort.isEmpty() && openPort == runPort;
    return QStringLiteral("Connected on ") + (described ? runPortDescription : openPort);
}

QString RecordedTimeText(qint64 seconds)
{
    // Negative seconds stand for a time the core could not give.
    if (seconds < 0)
        return QStringLiteral("Unknown Time");
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yy-MM-dd HH:mm:ss"));
}
