// Following a download line by line gives the same cores as loading the whole
// dump at once, counts what arrived, and tells a silent unit from an empty one.
#include "UiTestEnvironment.h"

#include "model/ECMData.h"
#include "ui/Application.h"
#include "ui/DownloadProgress.h"

#include <QTest>
#include <map>

namespace {

// Builds one core as the unit sends it, nine lines long: a star separator, the header fields with
// the key in brackets on the Date line, and two point lines.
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
    QStringList lines;
    for (const QString& line : received) {
        // The first line holding '!' or '>' ends the dump and is itself not kept.
        if (line.contains('!') || line.contains('>'))
            break;
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QStringList CoreList(const TECMData& data)
{
    QStringList lines;
    // FillCoreList also fills this index map, which these tests never read.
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
        // Worked counts for this row: the leading empty line and the end line are not counted, so
        // two nine-line cores give 18 lines and 2 cores.
        QTest::newRow("ordered by key")
            << QStringList{""} + b + a + QStringList{"End of memory!"} << qint64(18) << qint64(2);
        // "stray" counts as a line though it belongs to no core: 1 + 9 = 10 lines.
        QTest::newRow("text before the first core")
            << QStringList{"stray", ""} + a + QStringList{">"} << qint64(10) << qint64(1);
        QTest::newRow("same key twice keeps the first")
            << a + Core("A2", 1704103200) + QStringList{"!"} << qint64(18) << qint64(2);
        // Lines and cores count what arrived, so the damaged core still adds 9 lines and 1 core,
        // while the compared core lists leave it out.
        QTest::newRow("a damaged core is dropped")
            << b + broken + a + QStringList{"!"} << qint64(27) << qint64(3);
        // The first four lines of core A reach its Date line and no point line: 9 + 4 = 13 lines,
        // and A already counts as a second core.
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
        // The loop stops at the same end line as Stored, so both objects see the same lines.
        for (const QString& line : received) {
            progress.LineReceived(line);
            if (line.contains('!') || line.contains('>'))
                break;
        }
        // Finish runs for every row, including "cut short", which has no end line.
        progress.Finish();
        QCOMPARE(CoreList(followed), CoreList(whole));
        QCOMPARE(followed.CoreCount(), whole.CoreCount());
        QCOMPARE(progress.Lines(), lines);
        QCOMPARE(progress.Cores(), cores);
        // Even the empty memory row, with 0 lines, counts as answered, because its end line
        // arrived.
        QVERIFY(progress.Answered());
    }

    void silentUnitHasNotAnswered()
    {
        TECMData data;
        TDownloadProgress progress(nullptr, data);
        progress.Finish();
        QVERIFY(!progress.Answered());
        QCOMPARE(data.CoreCount(), size_t(0));
    }

    // With a one-hour interval, nine lines show nothing. With a zero interval, each counted line
    // shows once: after the separator, "1 line, 1 core"; after Name, "2 lines, 1 core".
    void showsAtMostOnceAnInterval()
    {
        TECMData data;
        QStringList shown;
        TDownloadProgress rare([&](const QString& text) { shown.append(text); }, data,
                               std::chrono::hours(1));
        for (const QString& line : Core("A", 1704103200))
            rare.LineReceived(line);
        QVERIFY(shown.isEmpty());

        TDownloadProgress often([&](const QString& text) { shown.append(text); }, data,
                                std::chrono::milliseconds(0));
        for (const QString& line : Core("A", 1704103200).mid(0, 2))
            often.LineReceived(line);
        // An empty line adds nothing to the count and nothing to what is shown.
        often.LineReceived(QString());
        QCOMPARE(shown, (QStringList{"Receiving: 1 line, 1 core", "Receiving: 2 lines, 1 core"}));
    }
};

ECM_UI_TEST_MAIN(TDownloadProgressTest)
#include "DownloadProgressTest.moc"
