// The main window as the program builds it: start-up state, layout, the
// progress list, the setup command, and the shut-down order with its log
// lines and settings file. Each case runs in its own process (see
// CMakeLists.txt), since the log manager starts once per run.
#include "WindowFixture.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "log/LogManager.h"
#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/widgets/FitLabel.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "session/SerialPortList.h"
#include "ui/main/fMain.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// ButtonNames, ActionNames and Captions are parallel lists: entry i of each belongs to the same
// command, and stateRightAfterStart pairs them by index. ButtonNames is also the first part of the
// tab order expected in focusMovesInDesignedOrder.
const QStringList ButtonNames{"SetupButton",       "ButtonConnect",   "ButtonStart",
                              "ButtonSetClock",    "ButtonCheckBat",  "CollectDataButton",
                              "ClearMemoryButton", "ExportDataButton"};
const QStringList ActionNames{"ActionSetup",    "ActionConnect", "ActionStart",    "ActionSetClock",
                              "ActionCheckBat", "ActionCollect", "ActionClearMem", "ActionExport"};
// The captions keep their '&' mnemonic markers, because both the action text and the button text
// are compared against them as they stand.
const QStringList Captions{"&Setup",     "Co&nnect",      "Start",         "Set &Clock",
                           "Chec&k Bat", "Collect &Data", "Clear &Memory", "&Export Data"};
// These actions are expected to be disabled at start-up. Tests that need their buttons to be
// usable, such as the focus test, enable them first.
const QStringList NeedUnit{"ActionSetClock", "ActionCheckBat", "ActionCollect", "ActionClearMem",
                           "ActionStart"};

// Builds the path of today's software log in the Logs folder under the default settings folder.
// The date is read again on every call, so each call names the file for the current day.
QString SoftwareLogPath()
{
    return TLogManager::DatedLogName(DefaultSettingsFolder() + "Logs", QDate::currentDate(),
                                     QStringLiteral("#Software.txt"));
}

QString ReadFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string. A QTRY poll on its contents therefore
    // keeps waiting instead of failing at once.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A level line of the window's own log.
QRegularExpression LevelLine(int line, const QString& tag, const QString& text)
{
    return QRegularExpression(
        QStringLiteral(
            "^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}#\\(%1\\)fMain +%2%3\\r$")
            .arg(line, 5, 10, QChar('0'))
            .arg(QRegularExpression::escape(tag), QRegularExpression::escape(text)),
        QRegularExpression::MultilineOption);
}

} // namespace

// Runs its cases against a window built fresh by init. Controls are fetched by object name through
// Control<T>, and dialog scripts are registered on m_dialogs before the action that opens them.
class TMainWindowTest : public QObject, protected TWindowFixture
{
    Q_OBJECT

private:
    QString Text(const char* label) { return Control<QLabel>(label)->text(); }
    // Waits for the window to be exposed so that geometry and focus checks see a laid-out window.
    // A failing QVERIFY here leaves only this helper, not the calling case.
    void Show()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Opens the setup dialog from the menu and lets the script fill it in.
    void SetUpThroughDialog(const std::function<void(QDialog&)>& fill)
    {
        (*m_dialogs)->ExpectDialog(QStringLiteral("FormSetup"), [fill](QDialog& dialog) {
            // The script fills the dialog first and only then clicks OK, so the filled-in values
            // are what the window stores.
            fill(dialog);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        // The expectation is registered before the trigger because the dialog opens during the
        // trigger call.
        Control<QAction>("ActionSetup")->trigger();
    }


private slots:
    // Runs before every case, so each case starts from a new fixture and a just-built window in
    // its start-up state.
    void init()
    {
        StartFixture();
        m_window = std::make_unique<TFormECMMain>();
    }
    void cleanup()
    {
        // Any problems EndFixture reports fail the case, listed one per line in the message.
        const QStringList problems = EndFixture();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void startWritesLogHeaderThenStartLines()
    {
        const QString path = SoftwareLogPath();
        // Polls for up to 10 seconds until the version text reaches the file. Only then is the
        // header checked line by line.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(path).contains(QStringLiteral("v1.1.0")), 10000);
        const QStringList lines = ReadFile(path).split(QStringLiteral("\r\n"));
        QVERIFY(lines.size() >= 5);
        // The header is "+", the executable name, and a row of '*' of the same length. A name of
        // "abc" would be underlined "***".
        QCOMPARE(lines[0], QStringLiteral("+"));
        const QString exeName = TLogManager::Instance().ExeName();
        QCOMPARE(lines[1], exeName);
        QCOMPARE(lines[2], QString(exeName.size(), '*'));
        // Splitting on "\r\n" strips the line ends, so "\r" is added back for the pattern's "\r$".
        QVERIFY(LevelLine(26, ":Info:", "****** PROGRAM STARTING ******")
                    .match(lines[3] + "\r")
                    .hasMatch());
        QVERIFY(LevelLine(27, ":Info:", "v1.1.0").match(lines[4] + "\r").hasMatch());
    }

    void stateRightAfterStart()
    {
        Show();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("ECM Control software"));
        QCOMPARE(Text("LabelComPort"), QStringLiteral("Not connected."));
        QCOMPARE(Text("LabelBatV"), QStringLiteral("N/A"));
        QCOMPARE(Text("LabelTemp"), QStringLiteral("N/A"));
        QCOMPARE(Text("StatusPanel0"), QString());
        QCOMPARE(Text("StatusPanel1"), QString());
        QCOMPARE(Text("StatusPanel2"), QStringLiteral("v1.1.0"));
        QCOMPARE(Control<TListBox>("ProgressListBox")->count(), 0);
        QCOMPARE(Control<TListBox>("CoresListBox")->count(), 0);
        QCOMPARE(Control<TPointsList>("PointsListBox")->count(), 0);
        QCOMPARE(Text("WariningLabel"),
                 QStringLiteral(
                     "Wait 10 seconds after turning on ECM unit before initiating commands."));

        // Each command's action and button must carry the same caption, and both are enabled
        // unless the command is listed in NeedUnit.
        for (int i = 0; i < ActionNames.size(); ++i) {
            auto* action = Control<QAction>(ActionNames[i]);
            auto* button = Control<QPushButton>(ButtonNames[i]);
            const bool enabled = !NeedUnit.contains(ActionNames[i]);
            QCOMPARE(action->text(), Captions[i]);
            QCOMPARE(button->text(), Captions[i]);
            QCOMPARE(action->isEnabled(), enabled);
            QCOMPARE(button->isEnabled(), enabled);
        }
        // Buttons follow their action from then on.
        auto* checkBat = Control<QAction>("ActionCheckBat");
        // Enabling only the action must also enable its button, which shows the link holds after
        // start-up too.
        checkBat->setEnabled(true);
        QVERIFY(Control<QPushButton>("ButtonCheckBat")->isEnabled());
    }

    void menuHoldsToolsInOrder()
    {
        // File comes first, as usual; Tools holds the unit's commands.
        const QList<QAction*> top = m_window->menuBar()->actions();
        // Exactly two top-level menus are expected. Tools holds six entries, two of them
        // separators, so Connect, Start, Collect and Export are reached only through their
        // buttons.
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QStringLiteral("&File"));
        QCOMPARE(top[1]->text(), QStringLiteral("&Tools"));
        const QList<QAction*> items = top[1]->menu()->actions();
        QCOMPARE(items.size(), 6);
        QCOMPARE(items[0], Control<QAction>("ActionSetup"));
        QVERIFY(items[1]->isSeparator());
        QCOMPARE(items[2], Control<QAction>("ActionCheckBat"));
        QCOMPARE(items[3], Control<QAction>("ActionSetClock"));
        QVERIFY(items[4]->isSeparator());
        QCOMPARE(items[5], Control<QAction>("ActionClearMem"));
        // Check Bat is in NeedUnit, so it starts disabled here as well.
        QVERIFY(!items[2]->isEnabled());
        QVERIFY(items[0]->isEnabled());
    }

    void listsLookAsDesigned()
    {
        for (const char* name : {"CoresListBox", "PointsListBox"}) {
            // QFontInfo reports the font actually resolved, not the one requested, so a
            // fixed-pitch request that fell back to a proportional font fails.
            const QFontInfo font(Control<QAbstractItemView>(name)->font());
            QVERIFY2(font.fixedPitch(), name);
        }
        QCOMPARE(Control<TPointsList>("PointsListBox")->palette().color(QPalette::Base),
                 QColor(255, 251, 240));
        QVERIFY(Control<QLabel>("LabelComPort")->font().bold());
        QVERIFY(Control<QLabel>("LabelBatV")->font().bold());
        QCOMPARE(Text("CoresTitle"), QStringLiteral("Cores"));
        QCOMPARE(Text("CorePointsTitle"), QStringLiteral("Core Points"));
        QCOMPARE(Control<QGroupBox>("ConnectionGroupBox")->title(), QStringLiteral("ECM Unit"));
        QCOMPARE(Control<QGroupBox>("UtilitiesGroupBox")->title(), QStringLiteral("Utilities"));
        QCOMPARE(Control<QGroupBox>("DataGroupBox")->title(), QStringLiteral("ECM Data"));
        QCOMPARE(Control<QGroupBox>("DataViewGroupBox")->title(), QStringLiteral("Data"));
    }

    void focusMovesInDesignedOrder()
    {
        // Disabled buttons take no Tab focus, so the unit commands are enabled before walking the
        // focus chain.
        for (const QString& name : NeedUnit)
            Control<QAction>(name)->setEnabled(true);
        Show();
        // Key clicks move focus only inside the active window, hence the activation and the wait.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        Control<QPushButton>("SetupButton")->setFocus();
        QStringList order;
        // Eleven stops cover the eight buttons and the three lists, in that order.
        for (int i = 0; i < 11; ++i) {
            order.append(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const QStringList expected =
            ButtonNames + QStringList{"ProgressListBox", "CoresListBox", "PointsListBox"};
        QCOMPARE(order, expected);
    }

    void columnsKeepEqualThirds_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // 428 is the minimum width the window enforces, as checked in
        // windowIsNeverNarrowerThanMinimum.
        QTest::newRow("narrowest") << 428 << 560;
        QTest::newRow("designed") << 624 << 560;
        QTest::newRow("wide") << 1000 << 700;
        QTest::newRow("very wide and tall") << 1700 << 1000;
    }
    void columnsKeepEqualThirds()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        Show();
        m_window->resize(width, height);
        // The resize may be applied later by the window system, so the size is polled before any
        // layout is measured.
        QTRY_COMPARE(m_window->width(), width);
        QTRY_COMPARE(m_window->height(), height);
        const QList<QStringList> rows{
            {"SetupButton", "ButtonConnect", "ButtonStart"},
            {"CollectDataButton", "ClearMemoryButton", "ExportDataButton"},
            {"CoresPanel", "CorePointsPanel", "ECMInfoPanel"}};
        for (const QStringList& row : rows) {
            QList<QWidget*> cells;
            for (const QString& name : row)
                cells.append(Control<QWidget>(name));
            for (QWidget* cell : cells)
                QVERIFY2(qAbs(cell->width() - cells[0]->width()) <= 1,
                         qPrintable(cell->objectName()));
            QVERIFY(cells[0]->x() < cells[1]->x() && cells[1]->x() < cells[2]->x());
            // Three thirds fill their row.
            QVERIFY(cells[2]->geometry().right() - cells[0]->x() > cells[0]->width() * 3);
        }
        // The utility buttons line up under the first two columns of the top row. All three
        // command groups keep a fixed height of 64.
        QCOMPARE(Control<QPushButton>("ButtonSetClock")->width(),
                 Control<QPushButton>("SetupButton")->width());
        QCOMPARE(Control<QPushButton>("ButtonCheckBat")->x(),
                 Control<QPushButton>("ButtonConnect")->x());
        for (const char* group : {"ConnectionGroupBox", "UtilitiesGroupBox", "DataGroupBox"})
            QCOMPARE(Control<QGroupBox>(group)->height(), 64);
    }

    void onlyDataGroupGrows()
    {
        Show();
        m_window->resize(624, 560);
        QTRY_COMPARE(m_window->height(), 560);
        const int dataHeight = Control<QGroupBox>("DataViewGroupBox")->height();
        const int progressHeight = Control<TListBox>("ProgressListBox")->height();
        const int plotHeight = Control<QWidget>("PlotPanel")->height();
        m_window->resize(624, 760);
        QTRY_COMPARE(m_window->height(), 760);
        // All 200 extra pixels must go to the data view. The command groups and labels keep their
        // heights.
        QCOMPARE(Control<QGroupBox>("DataViewGroupBox")->height(), dataHeight + 200);
        // The lists and the plot below them share the new height.
        const int progressGrowth = Control<TListBox>("ProgressListBox")->height() - progressHeight;
        const int plotGrowth = Control<QWidget>("PlotPanel")->height() - plotHeight;
        // Each part must take more than 50 of the 200 pixels, so neither the lists nor the plot
        // absorb all of the growth.
        QVERIFY2(progressGrowth > 50 && plotGrowth > 50,
                 qPrintable(QStringLiteral("%1 %2").arg(progressGrowth).arg(plotGrowth)));
        QCOMPARE(progressGrowth + plotGrowth, 200);
        QCOMPARE(Control<QGroupBox>("ConnectionGroupBox")->height(), 64);
        QCOMPARE(Control<QLabel>("LabelComPort")->height(), 20);
    }

    void windowIsNeverNarrowerThanMinimum()
    {
        Show();
        QCOMPARE(m_window->minimumWidth(), 428);
        m_window->resize(200, 500);
        // QWidget::resize clamps to the minimum size at once, so no polling is needed here.
        QCOMPARE(m_window->width(), 428);

        // Nothing is cut at the narrowest width.
        QTRY_COMPARE(Control<TFitLabel>("LabelComPort")->width(),
                     Control<QWidget>("ECMInfoPanel")->width());
        // At 428 pixels the port label must fill the info panel without eliding its text.
        QVERIFY(!Control<TFitLabel>("LabelComPort")->Elided());
        auto* warning = Control<QLabel>("WariningLabel");
        // The warning label must be given its full wrapped height, which is at least two text
        // lines at this width.
        QCOMPARE(warning->height(), warning->heightForWidth(warning->width()));
        QVERIFY(warning->height() >= 2 * warning->fontMetrics().height());
        auto* version = Control<QLabel>("StatusPanel2");
        QVERIFY(version->contentsRect().width() >=
                version->fontMetrics().horizontalAdvance(version->text()));
    }

    void progressListHoldsTwelveLines()
    {
        // Thirteen setups produce thirteen identical lines, but only twelve remain. Because the
        // lines are equal, this checks the limit on the count, not which line was dropped.
        for (int i = 0; i < 13; ++i) {
            (*m_dialogs)->ExpectDialog(QStringLiteral("FormSetup"), [](QDialog& dialog) {
                QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
            });
            Control<QPushButton>("SetupButton")->click();
        }
        const QStringList lines = Control<TListBox>("ProgressListBox")->Lines();
        QCOMPARE(lines, QStringList(12, QStringLiteral("Showing Settings")));
    }

    void setupOpensOnSettingsPageAndStores()
    {
        Show();
        QTemporaryDir data;
        SetUpThroughDialog([&](QDialog& dialog) {
            // The dialog must open on its first page and already be visible when the script runs.
            QCOMPARE(dialog.findChild<QTabWidget*>("PageControl")->currentIndex(), 0);
            QVERIFY(dialog.isVisible());
            dialog.findChild<QLineEdit*>("EditDataDirectory")->setText(data.path() + "/new");
            dialog.findChild<QRadioButton*>("RadioImperial")->setChecked(true);
        });
        // Confirming with a data directory that does not exist yet creates it.
        QVERIFY(QDir(data.path() + "/new").exists());
        QCOMPARE(Control<TListBox>("ProgressListBox")->Lines(),
                 QStringList{QStringLiteral("Showing Settings")});
        // The stored values are there the next time the dialog opens.
        SetUpThroughDialog([&](QDialog& dialog) {
            QCOMPARE(dialog.findChild<QLineEdit*>("EditDataDirectory")->text(),
                     data.path() + "/new");
            QVERIFY(dialog.findChild<QRadioButton*>("RadioImperial")->isChecked());
        });
    }

    // Closing logs the end and stops the software log; destroying the window
    // writes the settings, which the next start reads back.
    void closeLogsEndAndSavesSettings()
    {
        QTemporaryDir data;
        // The lister offers two ports, so index 1 selects "ttyUSB3", which the next TSettings must
        // read back as ComPort.
        SetSerialPortLister([] { return QStringList{"ttyUSB0", "ttyUSB3"}; });
        Show();
        SetUpThroughDialog([&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("EditDataDirectory")->setText(data.path());
            dialog.findChild<QRadioButton*>("RadioImperial")->setChecked(true);
            dialog.findChild<QComboBox*>("ComboBoxPortSelect")->setCurrentIndex(1);
        });
        // The lister is cleared once the dialog is done, so later code sees no scripted ports.
        SetSerialPortLister(nullptr);
        QVERIFY(m_window->close());
        const QString log = ReadFile(SoftwareLogPath());
        QVERIFY2(LevelLine(41, ":Info:", "****** PROGRAM ENDING ******").match(log).hasMatch(),
                 qPrintable(log));
        // Closing ends the software log with the "-" footer on its own line, after the ENDING line
        // from fMain at 41.
        QVERIFY(log.endsWith(QStringLiteral("\r\n-")));
        QVERIFY(TLogManager::Instance().GetSoftwareLog()->Terminated());

        // Destroying the window finishes with the port, whose log stops next;
        // the packets log runs on until the program ends.
        TLogManager& logs = TLogManager::Instance();
        QVERIFY(!logs.GetCommunicationLog()->Terminated());
        // The communication log stops only when the window is destroyed, not when it is closed.
        // Settings are also written at this point, which is why the ini file is read afterwards.
        m_window.reset();
        QVERIFY(logs.GetCommunicationLog()->Terminated());
        QVERIFY(!logs.GetPacketsLog()->Terminated());
        const QString communication = ReadFile(TLogManager::DatedLogName(
            DefaultSettingsFolder() + "Logs", QDate::currentDate(), "#Communication.txt"));
        QVERIFY2(communication.contains("Finished With Serial Port.\r\n-"),
                 qPrintable(communication));

        const QString ini = ReadFile(DefaultSettingsFolder() + IniFileName);
        QVERIFY2(ini.contains(QStringLiteral("DataDir=") + data.path()), qPrintable(ini));
        // A new TSettings reads the file written above, standing in for the next program start.
        TSettings next;
        QCOMPARE(next.DataDir(), data.path());
        QCOMPARE(next.ComPort(), QStringLiteral("ttyUSB3"));
        QCOMPARE(next.DisplayUnit(), duImperial);
    }

    // A settings file that cannot be written brings no box; the log says why.
    void unwritableSettingsFileIsIgnored()
    {
        Show();
        const QString ini = DefaultSettingsFolder() + IniFileName;
        QFile::remove(ini);
        // Replacing the settings file with a directory of the same name makes the save fail when
        // the window is destroyed.
        QVERIFY(QDir().mkpath(ini));
        QVERIFY(m_window->close());
        m_window.reset();
        // The directory is left untouched, matching the "left as it was" text in the error line.
        QVERIFY(QFileInfo(ini).isDir());
        const QString log = ReadFile(SoftwareLogPath());
        QVERIFY2(LevelLine(40, ":Erro:",
                           "Settings not saved: \"" + ini +
                               "\" is left as it was: it is not a plain file")
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
        // The save failure is logged before the ENDING line.
        QVERIFY(log.indexOf("Settings not saved") < log.indexOf("PROGRAM ENDING"));
    }
};

ECM_UI_TEST_MAIN(TMainWindowTest)

#include "MainWindowTest.moc"
