// ecm-export against the window itself: the window collects a memory from a
// scripted unit and exports it with Export Data; ecm-export exports the same
// bytes saved as a download. Both must give the same folders and the same
// bytes, in metric and in imperial units.
#include "ExportFixture.h"
#include "FakeUnit.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/widgets/ListBox.h"
#include "ui/main/fMain.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TWindowExportTest : public QObject
{
    Q_OBJECT

private:
    // QVERIFY returns only from this helper, so a missing action records a failure but the calling
    // test carries on.
    void Trigger(const char* action)
    {
        auto* found = m_window->findChild<QAction*>(action);
        QVERIFY(found != nullptr);
        found->trigger();
    }

    // What Export Data writes into a new data folder, in the given units.
    void WindowExport(const QString& folder, bool metric)
    {
        (*m_dialogs)->ExpectDialog("FormSetup", [&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("EditDataDirectory")->setText(folder);
            dialog.findChild<QRadioButton*>(metric ? "RadioMetric" : "RadioImperial")
                ->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        // Each dialog is scripted before the action that opens it is triggered. The setup dialog
        // then gets the folder and units and presses OK.
        Trigger("ActionSetup");
        (*m_dialogs)->ExpectMessage(TBoxIcon::None, "Finished exporting data to " + folder + ".");
        // The finish message naming the folder must appear while Export Data runs.
        Trigger("ActionExport");
    }

    // The tool as a script runs it; returns its standard output.
    QByteArray ToolExport(const QStringList& arguments)
    {
        // Timeout, crash or a nonzero exit all give an empty result, with standard error logged.
        // The later comparison with the listed files then fails.
        QProcess tool;
        tool.start(QStringLiteral(ECM_EXPORT_PROGRAM), arguments);
        if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0) {
            qWarning("ecm-export failed: %s", tool.readAllStandardError().constData());
            return QByteArray();
        }
        return tool.readAllStandardOutput();
    }

private slots:
    void sameFilesAsExportDataInBothUnits()
    {
        TScriptedDialogsScope dialogs;
        m_dialogs = &dialogs;
        TFakeUnit unit;
        unit.Expect("H").Answer("\r\nECM V3.02\r\nSerial #ECM03117\r\n>");
        unit.Expect("F").Answer(ExportFixtureDump());
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // The settings are written in their own scope, so the TSettings object is gone before the
        // window is created.
        QDir().mkpath(DefaultSettingsFolder());
        {
            TSettings settings;
            settings.SetComPort(unit.PortPath());
            settings.SetDataDir(work.filePath("unused"));
            settings.SetDisplayUnit(duMetric);
        }
        m_window = std::make_unique<TFormECMMain>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        unit.Start();
        Trigger("ActionConnect");
        Trigger("ActionCollect");
        // Collecting must list the fixture's four cores before anything is exported.
        QCOMPARE(m_window->findChild<TListBox*>("CoresListBox")->count(), 4);
        WindowExport(work.filePath("window-m"), true);
        WindowExport(work.filePath("window-ft"), false);
        unit.Finish();
        QCOMPARE(unit.Received(), QByteArray("HF"));
        // The window is destroyed before the dialog problems are checked, so every dialog it
        // opened has been accounted for.
        m_window.reset();
        QVERIFY2(dialogs->Problems().isEmpty(), qPrintable(dialogs->Problems().join('\n')));

        const QString download = work.filePath("24-01-05 120000#ECM03117.ecmdump");
        QVERIFY(WriteFixtureFile(download, ExportFixtureDump()));
        const QByteArray metricLines = ToolExport({"--out", work.filePath("tool-m"), download});
        const QByteArray imperialLines =
            ToolExport({"--imperial", "-o", work.filePath("tool-ft"), download});

        // FilesBelow gives paths relative to the export folder. section('/', 1) drops the core
        // folder and leaves the file name, which must be date, six-digit time, '#', and a name
        // ending in ".csv".
        const QRegularExpression fileName(R"(^\d\d-\d\d-\d\d \d{6}#[^/]*\.csv$)");
        for (const auto& [window, tool, lines] :
             {std::tuple{"window-m", "tool-m", metricLines},
              std::tuple{"window-ft", "tool-ft", imperialLines}}) {
            const std::map<QString, QByteArray> exported = CsvByCoreFolder(work.filePath(window));
            QCOMPARE(exported.size(), size_t(4));
            // The tool's export must hold the same core folders with the same bytes as the
            // window's.
            QCOMPARE(CsvByCoreFolder(work.filePath(tool)), exported);
            // Both name their files by the same pattern, one file per core.
            QStringList printed;
            for (const auto& [path, bytes] : FilesBelow(work.filePath(tool))) {
                QVERIFY2(fileName.match(path.section('/', 1)).hasMatch(), qPrintable(path));
                printed << work.filePath(tool) + "/" + path;
            }
            for (const auto& [path, bytes] : FilesBelow(work.filePath(window)))
                QVERIFY2(fileName.match(path.section('/', 1)).hasMatch(), qPrintable(path));
            // The tool prints each written file's full path, one per line, in the order FilesBelow
            // lists them.
            QCOMPARE(QString::fromUtf8(lines), printed.join('\n') + '\n');
        }
        // The metric and imperial exports must differ, which shows the unit option was applied.
        QVERIFY(CsvByCoreFolder(work.filePath("tool-m")) !=
                CsvByCoreFolder(work.filePath("tool-ft")));
    }

private:
    TScriptedDialogsScope* m_dialogs = nullptr;
    std::unique_ptr<TFormECMMain> m_window;
};

ECM_UI_TEST_MAIN(TWindowExportTest)
#include "WindowExportTest.moc"
