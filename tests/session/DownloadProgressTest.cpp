// Following a download line by line gives the same cores as loading the whole
// dump at once, counts what arrived, and tells a silent unit from an empty one.

#include "session/DownloadProgress.h"
#include "model/ECMData.h"

#include <QTest>
#include <map>

namespace {

// Nine lines of one core: a separator, six header lines with the key in the Date line's
// parentheses, and two data points.
QStringList Core(const QString& name, qint64 key)
{
    return {"*********************************",
            "Name............: " + name,
            "ECM Serial......: ECM03117 (3.02)",
            QStringLiteral("Date............: 24/01/01 10:00:00 (%1)").arg(key),
            "Battery (V).....: 12.5 (1288)",
            "Temperature (C).: -15.2 (77)",
            "Output (V)......: 1.2 (4023)",
            "0.000, 1.9,  0, 8713925, 3",
            "0.010, 2.1,  0, 8713926, 4"};
}

// The lines the link stores: trimmed, not empty, up to the end of the dump.
QStringList Stored(const QStringList& received)
{
    // Stops at the first line holding '!' or '>', the end of the dump, and drops empty lines.
    QStringList lines;
    for (const QString& line : received) {
        if (line.contains('!') || line.contains('>'))
            break;
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QStringList CoreList(const TECMData& data)
{
    // FillCoreList's map is not used; only the list lines are compared.
    QStringList lines;
    std::map<int32_t, int32_t> map;
    data.FillCoreList(lines, map);
    return lines;
}

} // namespace

class TDownloadProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void sameCoresAsLoadingAtOnce_data()
    {
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<qint64>("cores");
        const QStringList b = Core("B", 1704189600);
        const QStringList a = Core("A", 1704103200);
        QStringList broken = Core("X", 1704200000);
        broken[4] = "Battery (V).....: not a number";
        // Line counts leave out empty lines and the end line: 9 + 9 = 18 here. The core count
        // includes every core that began, so the repeated key and the damaged core still count
        // though loading keeps fewer, and a second core cut after 4 lines gives 13 lines and 2
        // cores. Even the empty memory, which counts nothing, must count as answered.
        QTest::newRow("ordered by key")
            << QStringList{""} + b + a + QStringList{"End of memory!"} << qint64(18) << qint64(2);
        QTest::newRow("text before the first core")
            << QStringList{"stray", ""} + a + QStringList{">"} << qint64(10) << qint64(1);
        QTest::newRow("same key twice keeps the first")
            << a + Core("A2", 1704103200) + QStringList{"!"} << qint64(18) << qint64(2);
        QTest::newRow("a damaged core is dropped")
            << b + broken + a + QStringList{"!"} << qint64(27) << qint64(3);
        QTest::newRow("cut short") << b + a.mid(0, 4) << qint64(13) << qint64(2);
        QTest::newRow("empty memory")
            << QStringList{"", "End of memory!"} << qint64(0) << qint64(0);
    }
    void sameCoresAsLoadingAtOnce()
    {
        QFETCH(QStringList, received);
        QFETCH(qint64, lines);
        QFETCH(qint64, cores);
        TECMData whole;
        whole.LoadDump(Stored(received));
        TECMData followed;
        TDownloadProgress progress(nullptr, followed);
        // The end line is passed to LineReceived as well, before the loop stops where the link
        // would.
        for (const QString& line : received) {
            progress.LineReceived(line);
            if (line.contains('!') || line.contains('>'))
                break;
        }
        // Cores and counts are compared only after Finish.
        progress.Finish();
        QCOMPARE(CoreList(followed), CoreList(whole));
        QCOMPARE(followed.CoreCount(), whole.CoreCount());
        QCOMPARE(progress.Lines(), lines);
        QCOMPARE(progress.Cores(), cores);
        QVERIFY(progress.Answered());
    }

    void silentUnitHasNotAnswered()
    {
        TECMData data;
        TDownloadProgress progress(nullptr, data);
        progress.Finish();
        // With no line at all the unit counts as silent, unlike the empty-memory row, which has
        // answered.
        QVERIFY(!progress.Answered());
        QCOMPARE(data.CoreCount(), size_t(0));
    }

    void showsAtMostOnceAnInterval()
    {
        TECMData data;
        QStringList shown;
        // With a one-hour interval nothing is shown during a whole core.
        TDownloadProgress rare([&](const QString& text) { shown.append(text); }, data,
                               std::chrono::hours(1));
        for (const QString& line : Core("A", 1704103200))
            rare.LineReceived(line);
        QVERIFY(shown.isEmpty());

        TDownloadProgress often([&](const QString& text) { shown.append(text); }, data,
                                std::chrono::milliseconds(0));
        // With a zero interval each counted line is shown: the separator already counts as a core,
        // and the empty line after the second line neither counts nor shows.
        for (const QString& line : Core("A", 1704103200).mid(0, 2))
            often.LineReceived(line);
        often.LineReceived(QString());
        QCOMPARE(shown, (QStringList{"Receiving: 1 line, 1 core", "Receiving: 2 lines, 1 core"}));
    }

    // The count is shown rarely, slow enough to read; the window's events
    // are processed by the port's wait hook, on an interval of its own.
    void showsTheCountRarely()
    {
        TECMData data;
        int shown = 0;
        TDownloadProgress progress([&](const QString&) { ++shown; }, data, std::chrono::hours(1));
        for (const QString& line : Core("A", 1704103200))
            progress.LineReceived(line);
        QCOMPARE(shown, 0);
        QCOMPARE(progress.Lines(), qint64(9));
        QCOMPARE(TDownloadProgress::ShowInterval, std::chrono::milliseconds(250));
    }

    void failureSaysWhyAndHowMuchCame_data()
    {
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("portError");
        QTest::addColumn<QString>("message");
        const QStringList b = Core("B", 1704189600);
        const QStringList a = Core("A", 1704103200);
        const QString kept = ". The cores list is unchanged; what arrived is in the packets log.";
        // Each message says why the download ended and then how much arrived: cores, whether the
        // last was incomplete, and lines; the port's error text is quoted when the port failed.
        QTest::newRow("silent in the second core")
            << b + a.mid(0, 4) << int(deSilent) << QString()
            << "Could not collect ECM Data. The unit stopped sending before the end of its "
               "memory: 2 cores received, the last one incomplete (13 lines)" +
                   kept;
        QTest::newRow("port failed in the first core")
            << b.mid(0, 1) << int(dePortFailed) << "Read failed: the device was disconnected"
            << "Could not collect ECM Data. The connection to the unit failed before the end of "
               "its memory (Read failed: the device was disconnected): 1 core received, "
               "incomplete (1 line)" +
                   kept;
        QTest::newRow("aborted before any core")
            << QStringList{"", "stray"} << int(deAborted) << QString()
            << "Could not collect ECM Data. The download was stopped before the end of the "
               "unit's memory: 1 line received, no core among them" +
                   kept;
        QTest::newRow("a line too long, nothing before it")
            << QStringList{} << int(deLineTooLong) << QString()
            << "Could not collect ECM Data. The unit sent 299 bytes without a line end, more "
               "than any line of its memory holds: no line received" +
                   kept;
    }
    void failureSaysWhyAndHowMuchCame()
    {
        QFETCH(QStringList, received);
        QFETCH(int, end);
        QFETCH(QString, portError);
        QFETCH(QString, message);
        TECMData data;
        TDownloadProgress progress(nullptr, data);
        for (const QString& line : received)
            progress.LineReceived(line);
        TDownloadResult result;
        // Only End and PortError are set; FailureText joins them with the counts that the received
        // lines built up.
        result.End = TDownloadEnd(end);
        result.PortError = portError;
        QCOMPARE(progress.FailureText(result), message);
        // Every failure text starts with the same words.
        QCOMPARE(message.left(20), QString("Could not collect EC"));
    }
};

// Runs the Qt test object without a GUI application; the .moc include builds the Q_OBJECT class
// declared in this .cpp.
QTEST_GUILESS_MAIN(TDownloadProgressTest)
#include "DownloadProgressTest.moc"
