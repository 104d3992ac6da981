// Commands that must not overlap: the real window and a scripted fake unit.
// While a command runs every command is greyed and none can start; afterwards
// the enabling is what it was. An Abort before a survey starts sends only the
// stop command, and the survey dialog says in words and marks how it ended.
// Each case runs in its own process, since the log manager starts once per run.
#include "FakeUnit.h"
#include "WindowFixture.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/widgets/BlinkShape.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/ShapeCircle.h"
#include "ui/main/fMain.h"
#include "ui/dialogs/fSurvey.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace {

using TMs = std::chrono::milliseconds;
using TMark = TShapeCircle::TMark;

const QByteArray Identity = "\r\nECM V3.02\r\nSerial #ECM03117\r\n>";
const QByteArray BatteryReply =
    "\r\nBattery (V).....: 5.9 (608)\r\nTemperature (C).: 12.1 (350)\r\n>";
const QString SurveyQuestion =
    "Are you sure you want to cancel this survey? All data collected will be lost.";
const QStringList Actions{"ActionSetup",    "ActionConnect", "ActionStart",    "ActionSetClock",
                          "ActionCheckBat", "ActionCollect", "ActionClearMem", "ActionExport"};
const QStringList Buttons{"SetupButton",       "ButtonConnect",   "ButtonStart",
                          "ButtonSetClock",    "ButtonCheckBat",  "CollectDataButton",
                          "ClearMemoryButton", "ExportDataButton"};
// What stays usable before the first connect.
const QStringList BeforeConnect{"ActionSetup", "ActionConnect", "ActionExport"};
const QStringList BeforeConnectButtons{"SetupButton", "ButtonConnect", "ExportDataButton"};

} // namespace

class TOverlapTest : public QObject, protected TWindowFixture
{
    Q_OBJECT

private:

    // What the operator can use now: actions, buttons, and the Tools menu.
    QStringList Enabled(const QStringList& names)
    {
        QStringList enabled;
        for (const QString& name : names) {
            const bool on = name.startsWith("Action") ? Control<QAction>(name)->isEnabled()
                                                      : Control<QWidget>(name)->isEnabled();
            if (on)
                enabled.append(name);
        }
        return enabled;
    }
    QStringList EnabledMenuItems()
    {
        QStringList enabled;
        for (QAction* item : Control<QMenu>("MenuTools")->actions())
            if (!item->isSeparator() && item->isEnabled())
                enabled.append(item->objectName());
        return enabled;
    }
    // Nothing may be usable while a command runs.
    void VerifyAllGreyed()
    {
        QCOMPARE(Enabled(Actions), QStringList());
        QCOMPARE(Enabled(Buttons), QStringList());
        QCOMPARE(EnabledMenuItems(), QStringList());
    }
    void VerifyIdleBeforeConnect()
    {
        QCOMPARE(Enabled(Actions), BeforeConnect);
        QCOMPARE(Enabled(Buttons), BeforeConnectButtons);
        QCOMPARE(EnabledMenuItems(), QStringList{"ActionSetup"});
    }
    void VerifyIdleAfterConnect()
    {
        QCOMPARE(Enabled(Actions), Actions);
        QCOMPARE(Enabled(Buttons), Buttons);
        QCOMPARE(EnabledMenuItems(), (QStringList{"ActionSetup", "ActionCheckBat", "ActionSetClock",
                                                  "ActionClearMem"}));
    }
    // A click that was waiting in the queue when the command began, and one
    // made on the greyed button.
    void TryOtherCommands()
    {
        for (const char* slot : {"ActionSetupExecute", "ActionConnectExecute", "ActionStartExecute",
                                 "ActionExportExecute"})
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), slot, Qt::DirectConnection));
        QTest::mouseClick(Control<QPushButton>("ButtonConnect"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>("SetupButton"), Qt::LeftButton);
    }

    void OpenWatched(const QString& comPort)
    {
        Open(comPort);
        // Every progress line is added while a command runs.
        connect(Control<TListBox>("ProgressListBox")->model(), &QAbstractItemModel::rowsInserted,
                this, [this] { m_greyedAtProgress.append(Enabled(Actions) + Enabled(Buttons)); });
    }
    void Connected()
    {
        OpenWatched(m_unit->PortPath());
        Trigger("ActionConnect");
        VerifyIdleAfterConnect();
    }
    void SetDataName(const QString& name)
    {
        Boxes().ExpectDialog("FormSetup", [name](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("DataNameEdit")->setText(name);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
    }
    void FinishUnit(const QByteArray& received)
    {
        m_unit->Finish();
        QCOMPARE(m_unit->Received(), received);
        QCOMPARE(m_unit->Failure(), QString());
    }

    // Runs Start; during sees the dialog while its sequence runs, after once
    // it has ended. abortAnswers: how the Abort question is answered.
    void RunSurvey(const std::function<void(TSurveyForm&)>& during,
                   const std::function<void(TSurveyForm&)>& after,
                   const std::vector<bool>& abortAnswers = {})
    {
        Boxes().ExpectDialog("SurveyForm", [&](QDialog& dialog) {
            auto& survey = static_cast<TSurveyForm&>(dialog);
            QCOMPARE(survey.TitlePanel->text(), QString("Running Survey"));
            QTimer poll;
            poll.setInterval(20);
            if (during) {
                connect(&poll, &QTimer::timeout, [&] { during(survey); });
                poll.start();
            }
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return !survey.RunTimer->isActive() && !survey.bRunning() &&
                           survey.BitBtnOk->isEnabled();
                },
                20000));
            poll.stop();
            QVERIFY(!survey.BitBtnAbort->isEnabled());
            after(survey);
            QTest::mouseClick(survey.BitBtnOk, Qt::LeftButton);
            QVERIFY(!survey.isVisible());
        });
        for (bool yes : abortAnswers)
            Boxes().ExpectQuestion(SurveyQuestion, yes);
        Trigger("ActionStart");
        VerifyIdleAfterConnect();
    }
    static std::vector<TShapeCircle*> Shapes(const TSurveyForm& survey)
    {
        return {survey.ShapeStart, survey.ShapeSendingName, survey.ShapeWaitingForWand,
                survey.ShapeWaitingForFinish, survey.ShapeDone};
    }
    static std::vector<TMark> Marks(const TSurveyForm& survey)
    {
        std::vector<TMark> marks;
        for (const TShapeCircle* shape : Shapes(survey))
            marks.push_back(shape->Mark());
        return marks;
    }
    static QStringList Words(const TSurveyForm& survey)
    {
        QStringList words;
        for (const TShapeCircle* shape : Shapes(survey))
            words.append(shape->toolTip());
        return words;
    }
    void ExpectSurveyStart(const QByteArray& echo = "CORE-1")
    {
        m_unit->Expect("*").Answer("*\r\n[202]");
        m_unit->Expect("6").Answer("\r\n[203]");
        m_unit->Expect("CORE-1#").Answer(echo + "\r\n[204]");
    }

    // What was usable each time a progress line came.
    QList<QStringList> m_greyedAtProgress;

private slots:
    void init()
    {
        StartFixture();
    }
    void cleanup()
    {
        const QStringList problems = EndFixture();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Each command greys every command while it runs; afterwards the five that
    // need a unit are back to what they were: off before the first connect,
    // on for good after it.
    void commandsAreGreyedWhileOneRuns()
    {
        m_unit->Expect("H").Delay(TMs(200)).Answer(Identity);
        m_unit->Expect("A").Answer(BatteryReply);
        m_unit->Start();
        OpenWatched(QString());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        VerifyIdleBeforeConnect();

        // Setup, from its button: the focus comes back to it.
        auto* setupButton = Control<QPushButton>("SetupButton");
        setupButton->setFocus();
        Boxes().ExpectDialog("FormSetup", [this](QDialog& dialog) {
            VerifyAllGreyed();
            dialog.done(QDialog::Rejected);
        });
        QTest::mouseClick(setupButton, Qt::LeftButton);
        VerifyIdleBeforeConnect();
        QCOMPARE(m_window->focusWidget(), setupButton);

        // Connect without a port: the setup dialog it opens picks the unit.
        Boxes().ExpectMessage(TBoxIcon::Error, "Select a port to connect to ECM.");
        Boxes().ExpectDialog("FormSetup", [this](QDialog& dialog) {
            VerifyAllGreyed();
            auto* ports = dialog.findChild<QComboBox*>("ComboBoxPortSelect");
            ports->addItem(m_unit->PortPath());
            ports->setCurrentIndex(ports->count() - 1);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionConnect");
        VerifyIdleBeforeConnect();

        Trigger("ActionConnect");
        QCOMPARE(Progress().last(), "Connected to ECM on " + m_unit->PortPath());
        VerifyIdleAfterConnect();

        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        VerifyIdleAfterConnect();

        Boxes().ExpectMessage(TBoxIcon::Error, "Enter a core name to collect data");
        Boxes().ExpectDialog("FormSetup", [this](QDialog& dialog) {
            VerifyAllGreyed();
            dialog.done(QDialog::Rejected);
        });
        Trigger("ActionStart");
        VerifyIdleAfterConnect();

        QVERIFY(m_greyedAtProgress.size() >= 8);
        for (const QStringList& usable : m_greyedAtProgress)
            QCOMPARE(usable, QStringList());
        FinishUnit("HA");
    }

    // A click that reaches the window while a command runs starts nothing:
    // no second setup dialog, no error box, nothing sent.
    void commandsDoNotNest()
    {
        m_unit->Start();
        OpenWatched(QString());
        Boxes().ExpectDialog("FormSetup", [this](QDialog& dialog) {
            TryOtherCommands();
            dialog.done(QDialog::Rejected);
        });
        Trigger("ActionSetup");

        Boxes().ExpectMessage(TBoxIcon::Error, "Select a port to connect to ECM.");
        Boxes().ExpectDialog("FormSetup", [this](QDialog& dialog) {
            TryOtherCommands();
            dialog.done(QDialog::Rejected);
        });
        Trigger("ActionConnect");

        QCOMPARE(Progress(), (QStringList{"Showing Settings", "Connecting to ECM",
                                          "Select a port to connect to ECM.", "Showing Settings"}));
        QCOMPARE(Boxes().Shown().size(), size_t(3));
        VerifyIdleBeforeConnect();
        FinishUnit("");
    }

    // An Abort confirmed before the first step starts: the stop command is all
    // the unit receives, and the dialog says the survey was aborted.
    void abortBeforeTheFirstStepSendsOnlyTheStop()
    {
        m_unit->Expect("H").Answer(Identity);
        m_unit->Expect("*").Answer("\r\n>");
        m_unit->Expect("A").Answer(BatteryReply);
        m_unit->Start();
        Connected();
        SetDataName("CORE-1");
        Boxes().ExpectDialog("SurveyForm", [](QDialog& dialog) {
            auto& survey = static_cast<TSurveyForm&>(dialog);
            QVERIFY(survey.RunTimer->isActive());
            QTest::mouseClick(survey.BitBtnAbort, Qt::LeftButton);
            QVERIFY(survey.bAborted());
            QVERIFY(!survey.RunTimer->isActive());
            // Well past the moment the sequence would have started.
            QTest::qWait(800);
            QVERIFY(!survey.bRunning());
            QCOMPARE(survey.TitlePanel->text(), QString("Survey Aborted"));
            QVERIFY(survey.BitBtnOk->isEnabled());
            QVERIFY(!survey.BitBtnAbort->isEnabled());
            for (const TShapeCircle* shape : Shapes(survey)) {
                QCOMPARE(shape->Colour(), TBlinkShape::IdleColour);
                QCOMPARE(shape->Mark(), TMark::None);
            }
            QTest::mouseClick(survey.BitBtnOk, Qt::LeftButton);
        });
        Boxes().ExpectQuestion(SurveyQuestion, true);
        Trigger("ActionStart");
        VerifyIdleAfterConnect();
        // The link works again for the next command.
        Trigger("ActionCheckBat");
        QCOMPARE(Control<QLabel>("LabelBatV")->text(), QString("5.9 "));
        FinishUnit("H*A");
    }

    // The title says finished, failed or aborted, and each step's indicator
    // carries a tick or a cross (and the word) besides its colour.
    void surveyEndSaysHowItEnded()
    {
        m_unit->Expect("H").Answer(Identity);
        ExpectSurveyStart();
        m_unit->Delay(TMs(300)).Answer("\r\n[205]").Delay(TMs(300)).Answer("\r\n[206]");
        ExpectSurveyStart("CORE-7");
        ExpectSurveyStart();
        m_unit->Expect("*").Answer("\r\n>");
        m_unit->Start();
        Connected();
        SetDataName("CORE-1");

        // No to an Abort before the start: the survey runs after all.
        bool askedBeforeStart = false;
        QStringList titles;
        RunSurvey(
            [&](TSurveyForm& survey) {
                if (!askedBeforeStart && survey.RunTimer->isActive()) {
                    askedBeforeStart = true;
                    QTest::mouseClick(survey.BitBtnAbort, Qt::LeftButton);
                }
                titles.append(survey.TitlePanel->text());
            },
            [](TSurveyForm& survey) {
                QCOMPARE(survey.TitlePanel->text(), QString("Survey Finished"));
                QCOMPARE(Marks(survey), std::vector<TMark>(5, TMark::Passed));
                QCOMPARE(Words(survey), QStringList(5, "Passed"));
                for (const TShapeCircle* shape : Shapes(survey))
                    QCOMPARE(shape->Colour(), TBlinkShape::PassedColour);
            },
            {false});
        QVERIFY(askedBeforeStart);
        QVERIFY(titles.contains("Running Survey"));

        RunSurvey(nullptr, [](TSurveyForm& survey) {
            QCOMPARE(survey.TitlePanel->text(), QString("Survey Failed"));
            QCOMPARE(Marks(survey), (std::vector<TMark>{TMark::Passed, TMark::Failed, TMark::None,
                                                        TMark::None, TMark::None}));
            QCOMPARE(Words(survey), (QStringList{"Passed", "Failed", "", "", ""}));
            QCOMPARE(survey.ShapeSendingName->Colour(), TBlinkShape::FailedColour);
        });

        bool aborted = false;
        RunSurvey(
            [&](TSurveyForm& survey) {
                if (!aborted && survey.Blink()->Shape() == survey.ShapeWaitingForWand) {
                    aborted = true;
                    QTest::mouseClick(survey.BitBtnAbort, Qt::LeftButton);
                }
            },
            [](TSurveyForm& survey) {
                QCOMPARE(survey.TitlePanel->text(), QString("Survey Aborted"));
                QCOMPARE(Marks(survey),
                         (std::vector<TMark>{TMark::Passed, TMark::Passed, TMark::Failed,
                                             TMark::None, TMark::None}));
                QCOMPARE(survey.ShapeWaitingForWand->Colour(), TBlinkShape::FailedColour);
            },
            {true});
        QVERIFY(aborted);
        FinishUnit("H*6CORE-1#*6CORE-1#*6CORE-1#*");
    }
};

ECM_UI_TEST_MAIN(TOverlapTest)
#include "OverlapTest.moc"
