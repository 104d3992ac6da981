// What the window keeps about downloads, without a window: how each way a
// download ends leaves its file, the line and the Clear Memory question; and
// the real question box's default button.
#include "UiTestEnvironment.h"

#include "session/DownloadSession.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/Application.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray Part = "\r\n*****\r\nName............: CORE-A\r\n";

QStringList Files(const QString& dataDir)
{
    return QDir(dataDir + "/Downloads").entryList(QDir::Files, QDir::Name);
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TDownloadResult Ended(TDownloadEnd end, qint64 lines = 1)
{
    TDownloadResult result;
    result.End = end;
    result.Lines = lines;
    return result;
}

// Ends the download and waits for its file to be finished.
TDownloadSession::TEnded EndAndSave(TDownloadSession& session, const TDownloadResult& result)
{
    const TDownloadSession::TEnded ended = session.EndDownload(result);
    if (!ended.Saving)
        return ended;
    if (!session.WaitSaved(std::chrono::seconds(20)))
        return {};
    const std::vector<TDownloadSession::TEnded> saved = session.TakeSaved();
    return saved.size() == 1 ? saved.front() : TDownloadSession::TEnded{};
}

// The recent list a new session reads, once its worker has read it.
QStringList RecentOfNewSession(const QString& folder)
{
    TDownloadSession session(folder);
    if (!session.WaitRecent(std::chrono::seconds(20)) || !session.RecentChecked())
        return {"(not read)"};
    return session.Recent();
}

} // namespace

Q_DECLARE_METATYPE(TDownloadEnd)

class TDownloadSessionTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_programData;
    QTemporaryDir m_data;
    const QDateTime m_connected = QDateTime::currentDateTime();

private slots:
    void init()
    {
        QDir(m_data.path()).removeRecursively();
        QDir().mkpath(m_data.path());
        QFile::remove(m_programData.path() + "/RecentDownloads.txt");
    }

    void eachEndLeavesItsFileAndLine_data()
    {
        QTest::addColumn<TDownloadEnd>("end");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("lineBusy");
        QTest::addColumn<QString>("warning");
        QTest::newRow("complete") << deComplete << false << true << false << false << QString();
        // A Cancel that comes as the end line arrives does not undo it.
        QTest::newRow("complete, cancel too late")
            << deComplete << true << true << false << false << QString();
        QTest::newRow("cancelled") << deAborted << true << false << true << true << "cut short";
        QTest::newRow("silent") << deSilent << false << false << false << false << "cut short";
        QTest::newRow("port failed")
            << dePortFailed << false << false << false << false << "cut short";
        // The unit goes on sending after a line it cannot end.
        QTest::newRow("line too long")
            << deLineTooLong << false << false << false << true << "cut short";
    }
    void eachEndLeavesItsFileAndLine()
    {
        QFETCH(TDownloadEnd, end);
        QFETCH(bool, cancel);
        QFETCH(bool, complete);
        QFETCH(bool, cancelled);
        QFETCH(bool, lineBusy);
        QFETCH(QString, warning);
        TDownloadSession session(m_programData.path());
        session.Connected("ECM03117", m_connected);
        QVERIFY(!session.Downloading());
        QVERIFY(!session.Cancel());
        QCOMPARE(session.BeginDownload(m_data.path(), QDateTime::currentDateTime()), QString());
        QVERIFY(session.Downloading());
        QCOMPARE(session.Received(Part), false);
        if (cancel)
            QVERIFY(session.Cancel());
        const TDownloadSession::TEnded kept = EndAndSave(session, Ended(end));
        QVERIFY(!session.Downloading());
        QCOMPARE(kept.Complete, complete);
        QCOMPARE(kept.Cancelled, cancelled);
        QVERIFY(kept.Saved);
        QCOMPARE(kept.Problem, QString());
        QCOMPARE(session.LineMayBeBusy(), lineBusy);
        session.LineQuiet();
        QVERIFY(!session.LineMayBeBusy());

        const QStringList files = Files(m_data.path());
        QCOMPARE(files.size(), 1);
        QCOMPARE(kept.Path, m_data.path() + "/Downloads/" + files.front());
        QCOMPARE(files.front().endsWith(" incomplete.ecmdump"), !complete);
        QCOMPARE(ReadBytes(kept.Path), Part);
        QCOMPARE(session.Recent(), QStringList{kept.Path});
        const QString question = session.ClearMemoryWarning(QDateTime::currentDateTime());
        if (warning.isEmpty())
            QCOMPARE(question, QString());
        else
            QVERIFY2(question.contains(warning), qPrintable(question));
    }

    // A unit that sent nothing leaves no file to clutter the folder or the
    // recent list.
    void downloadWithoutBytesLeavesNoFile()
    {
        TDownloadSession session(m_programData.path());
        session.Connected("ECM03117", m_connected);
        QCOMPARE(session.BeginDownload(m_data.path(), QDateTime::currentDateTime()), QString());
        const TDownloadSession::TEnded kept = EndAndSave(session, Ended(deSilent, 0));
        QCOMPARE(kept.Path, QString());
        QCOMPARE(Files(m_data.path()), QStringList());
        QCOMPARE(session.Recent(), QStringList());
    }

    // Ending a download never waits for its file: it is finished on a worker,
    // keeps its incomplete name until then, and only the finished file is
    // recent and makes the memory safe to clear.
    void endingNeverWaitsForTheFile()
    {
        TDownloadSession session(m_programData.path());
        session.Connected("ECM03117", m_connected);
        QCOMPARE(session.BeginDownload(m_data.path(), QDateTime::currentDateTime()), QString());
        session.Received(Part + "!\r\n");
        const TDownloadSession::TEnded ended = session.EndDownload(Ended(deComplete));
        QVERIFY(ended.Saving);
        QVERIFY(!ended.Saved);
        QVERIFY2(ended.Path.endsWith(" incomplete.ecmdump"), qPrintable(ended.Path));
        QVERIFY(session.Saving());
        QVERIFY(session.ClearMemoryWarning(QDateTime::currentDateTime()).contains("connected"));
        QVERIFY(session.WaitSaved(std::chrono::seconds(20)));
        const std::vector<TDownloadSession::TEnded> saved = session.TakeSaved();
        QCOMPARE(saved.size(), size_t(1));
        QVERIFY(saved.front().Saved);
        QCOMPARE(saved.front().Number, ended.Number);
        QCOMPARE(Files(m_data.path()),
                 QStringList{
                     QFileInfo(ended.Path).fileName().replace(" incomplete.ecmdump", ".ecmdump")});
        QCOMPARE(session.Recent(), QStringList{saved.front().Path});
        QVERIFY(!session.Saving());
        QCOMPARE(session.ClearMemoryWarning(QDateTime::currentDateTime()), QString());
    }

    // What changes the memory or the unit while a file is finished makes
    // that download count for nothing.
    void memoryChangedWhileSavingCountsForNothing_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("warning");
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("survey") << "survey"
                                << "the survey";
        QTest::newRow("reconnect") << "reconnect"
                                   << "connected";
    }
    void memoryChangedWhileSavingCountsForNothing()
    {
        QFETCH(QString, between);
        QFETCH(QString, warning);
        TDownloadSession session(m_programData.path());
        session.Connected("ECM03117", m_connected);
        QCOMPARE(session.BeginDownload(m_data.path(), QDateTime::currentDateTime()), QString());
        session.Received(Part + "!\r\n");
        session.EndDownload(Ended(deComplete));
        if (between == "survey")
            session.SurveyStarted(QDateTime::currentDateTime());
        else if (between == "reconnect")
            session.Connected("ECM03117", QDateTime::currentDateTime());
        QVERIFY(session.WaitSaved(std::chrono::seconds(20)));
        QCOMPARE(session.TakeSaved().size(), size_t(1));
        const QString question = session.ClearMemoryWarning(QDateTime::currentDateTime());
        if (warning.isEmpty())
            QCOMPARE(question, QString());
        else
            QVERIFY2(question.contains(warning), qPrintable(question));
    }

    // A unit whose memory is empty sends its end line only: that is said,
    // and no file is kept to be offered later.
    void emptyMemoryKeepsNoFile()
    {
        TDownloadSession session(m_programData.path());
        session.Connected("ECM03117", m_connected);
        QCOMPARE(session.BeginDownload(m_data.path(), QDateTime::currentDateTime()), QString());
        session.Received("\r\nEnd of memory!\r\n");
        const TDownloadSession::TEnded kept = EndAndSave(session, Ended(deComplete, 0));
        QVERIFY(kept.Empty);
        QVERIFY(kept.Complete);
        QCOMPARE(kept.Path, QString());
        QCOMPARE(kept.Problem, QString());
        QCOMPARE(Files(m_data.path()), QStringList());
        QCOMPARE(session.Recent(), QStringList());
        QCOMPARE(RecentOfNewSession(m_programData.path()), QStringList());
        // Clearing an empty memory loses nothing.
        QCOMPARE(session.ClearMemoryWarning(QDateTime::currentDateTime()), QString());
    }

    // A download that could not be kept is told at its start and counts as
    // not saved; the recent list holds what was opened, most recent first.
    void unkeptDownloadIsNotSavedAndOpenedFilesAreRecent()
    {
        const QString notAFolder = m_data.path() + "/file";
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        TDownloadSession session(m_programData.path());
        session.Connected("ECM03117", m_connected);
        const QString problem = session.BeginDownload(notAFolder, QDateTime::currentDateTime());
        QVERIFY2(problem.startsWith("Cannot create folder \"" + notAFolder + "/Downloads\""),
                 qPrintable(problem));
        QVERIFY(!session.Received(Part));
        const TDownloadSession::TEnded kept = EndAndSave(session, Ended(deComplete));
        QVERIFY(kept.Complete);
        QVERIFY(!kept.Saved);
        QCOMPARE(kept.Path, QString());
        QVERIFY(session.ClearMemoryWarning(QDateTime::currentDateTime())
                    .contains("could not be "
                              "saved"));

        session.Opened(notAFolder);
        QCOMPARE(session.Recent(), QStringList{notAFolder});
        // The list is kept for the next run, written by the worker.
        QVERIFY(session.WaitRecent(std::chrono::seconds(20)));
        QCOMPARE(RecentOfNewSession(m_programData.path()), QStringList{notAFolder});
    }

    // The real question box leaves the asked-for button as its default.
    void questionBoxHasTheAskedDefault()
    {
        TQtDialogs dialogs;
        for (TDefaultButton wanted : {TDefaultButton::No, TDefaultButton::Yes}) {
            QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
            QTimer::singleShot(0, [&shownDefault] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr)
                    return;
                shownDefault = box->standardButton(box->defaultButton());
                box->button(QMessageBox::No)->click();
            });
            QVERIFY(!dialogs.Question(nullptr, QString(), "Clear it anyway?", wanted));
            QCOMPARE(shownDefault,
                     wanted == TDefaultButton::No ? QMessageBox::No : QMessageBox::Yes);
        }
    }
};

ECM_UI_TEST_MAIN(TDownloadSessionTest)
#include "DownloadSessionTest.moc"
