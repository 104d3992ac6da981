// The plot in the main window, end to end against the fake unit: it follows
// the selected and ticked cores, clicks on it pick lines of the points list,
// the quick look marks cores in the cores list, and the plot is saved and
// copied. Each case runs in its own process, since the log manager starts
// once per run.
#include "CoreReadings.h"
#include "FakeUnit.h"
#include "WindowFixture.h"
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "ui/main/fMain.h"
#include "ui/plot/CorePlot.h"
#include "plot/PlotPainter.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The fake unit's answer to "H", queued first in Collected so that the connect step is answered
// before any download.
const QByteArray Identity = "\r\nECM V3.02\r\nSerial #ECM03117\r\n>";

// Builds a download as the unit sends it: a leading line break, each core's lines joined by CRLF
// with a closing CRLF, then the end line and the prompt, which Collected strips again before
// loading the expected data.
QByteArray DumpOf(const QList<QStringList>& cores)
{
    QByteArray dump = "\r\n";
    for (const QStringList& core : cores)
        dump += core.join("\r\n").toLatin1() + "\r\n";
    return dump + "End of memory!\r\n>";
}

// Four plain cores, one an hour.
QByteArray FourCores()
{
    // Keys run 1704103200, 1704106800, 1704110400 and 1704114000, so row i of the cores list has
    // key 1704103200 + 3600 * i.
    QList<QStringList> cores;
    for (int i = 0; i < 4; ++i)
        cores.append(CoreDump(QStringLiteral("CORE-%1").arg(i), 1704103200 + 3600 * i,
                              Profile(200 + 50 * i, i)));
    return DumpOf(cores);
}

// Starts from Profile(count) and lets the case change readings in place, giving a core with one
// planted defect for the quick look to find.
std::vector<TReading> Edited(int count, const std::function<void(std::vector<TReading>&)>& edit)
{
    std::vector<TReading> readings = Profile(count);
    edit(readings);
    return readings;
}

// An unreadable or missing file gives an empty array, so the later contains and startsWith checks
// fail instead of the case stopping.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TPlotWindowTest : public QObject, protected TWindowFixture
{
    Q_OBJECT

private:
    TCorePlot* Plot() { return Control<TCorePlot>("CorePlot"); }
    TListBox* Cores() { return Control<TListBox>("CoresListBox"); }
    TPointsList* Points() { return Control<TPointsList>("PointsListBox"); }

    // Opens the window on the fake unit, connects and downloads `dump`; the
    // unit answers a second download with `again`.
    void Collected(const QByteArray& dump, int cores, const QByteArray& again = QByteArray())
    {
        // Replies are queued before Start; a second "F" is queued only when `again` is given, and
        // FinishUnit later checks that the script was used up.
        m_unit->Expect("H").Answer(Identity).Expect("F").Answer(dump);
        if (!again.isEmpty())
            m_unit->Expect("F").Answer(again);
        m_unit->Start();
        // The settings folder must exist before TSettings is used; the block ends that object's
        // life before the window is created.
        QDir().mkpath(DefaultSettingsFolder());
        {
            TSettings settings;
            settings.SetComPort(m_unit->PortPath());
            settings.SetDataDir(m_data.path());
            settings.SetDisplayUnit(duMetric);
        }
        m_window = std::make_unique<TFormECMMain>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        Trigger("ActionConnect");
        Trigger("ActionCollect");
        // The download must fill the cores list with exactly `cores` lines.
        QCOMPARE(Cores()->count(), cores);
        // The same cores, read as the download reads them: no end line, no prompt.
        QStringList lines = QString::fromLatin1(dump).split("\r\n", Qt::SkipEmptyParts);
        // Drops the end line (the only line here with '!') and the lone prompt; SkipEmptyParts has
        // already removed the blank line from the leading CRLF.
        lines.removeIf([](const QString& line) { return line.contains('!') || line == ">"; });
        // Cleared first so that LoadDump sees only this download's cores.
        m_expected = TECMData();
        m_expected.LoadDump(lines);
        QCOMPARE(m_expected.CoreCount(), size_t(cores));
    }
    void SelectCore(int row)
    {
        // Clicks the middle of the item's rectangle in viewport coordinates, so the selection goes
        // through the mouse path as an operator's would.
        QTest::mouseClick(Cores()->viewport(), Qt::LeftButton, {},
                          Cores()->visualItemRect(Cores()->item(row)).center());
        QCOMPARE(Cores()->currentRow(), row);
    }
    void Tick(int row, bool ticked)
    {
        // Sets the check state directly, with no click, so the current row is left as it was.
        Cores()->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    bool Legend()
    {
        // Lays the plot out again with the widget's own content, range and rectangle and the
        // default style; a non-empty legend means it would draw one.
        return !LayoutPlot(Plot()->Content(), Plot()->VisibleRange(), QRectF(Plot()->rect()),
                           TPlotStyle::Default())
                    .Legend.isEmpty();
    }
    std::vector<int32_t> SeriesKeys()
    {
        std::vector<int32_t> keys;
        // Keys in the plot's series order, which the cases compare exactly.
        for (const TPlotSeries& series : Plot()->Content().Series())
            keys.push_back(series.Key);
        return keys;
    }
    void FinishUnit()
    {
        // Ends the fake unit's script; an empty Failure means every expected command came, in
        // order.
        m_unit->Finish();
        QCOMPARE(m_unit->Failure(), QString());
    }

    TECMData m_expected;

private slots:
    void init()
    {
        StartFixture();
    }
    void cleanup()
    {
        // Every problem the fixture reports is joined into the failure text, so one run shows all
        // of them.
        const QStringList problems = EndFixture();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void plotSitsBelowTheListsThatKeepTheirRoom()
    {
        m_window = std::make_unique<TFormECMMain>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto* grid = Control<QWidget>("DataGridPanel");
        auto* panel = Control<QWidget>("PlotPanel");
        // Compares in window coordinates: the plot panel's top must lie below the grid panel's
        // bottom edge.
        QVERIFY(panel->mapTo(m_window.get(), QPoint()).y() >
                grid->mapTo(m_window.get(), QPoint(0, grid->height())).y());
        QCOMPARE(panel->width(), grid->width());
        QVERIFY(Cores()->height() >= 150);
        QVERIFY(Plot()->height() >= 180);
        // Nothing to plot yet: nothing to save or copy.
        QVERIFY(Plot()->Content().Series().empty());
        for (const char* action : {"ActionSavePlot", "ActionSavePlotAtSize", "ActionCopyPlot"})
            QVERIFY(!Control<QAction>(action)->isEnabled());
    }

    void tickingThreeCoresDrawsThreeSeriesWithALegend()
    {
        // The repeated dump answers the second collect made at the end of this case.
        Collected(FourCores(), 4, FourCores());
        SelectCore(1);
        // Row 1 has key 1704103200 + 3600 = 1704106800; a single series gets no legend.
        QCOMPARE(SeriesKeys(), std::vector<int32_t>{1704106800});
        QVERIFY(!Legend());
        // The plot draws the window's own cores.
        QCOMPARE(Plot()->Content().Series().front().Core->GetName(), QStringLiteral("CORE-1"));

        for (int row : {0, 1, 3})
            Tick(row, true);
        // The selected core stays first, then ticked rows 0 and 3 in row order; row 1 is already
        // drawn as the selected core and does not appear twice.
        QCOMPARE(SeriesKeys(), (std::vector<int32_t>{1704106800, 1704103200, 1704114000}));
        QVERIFY(Legend());
        QVERIFY(Control<QAction>("ActionSavePlot")->isEnabled());

        Tick(1, false);
        Tick(3, false);
        // Clearing row 1's tick keeps it, since it is still selected; only row 3's series goes.
        QCOMPARE(SeriesKeys(), (std::vector<int32_t>{1704106800, 1704103200}));
        // A new download brings new lines, none of them ticked or selected:
        // the plot keeps nothing of the cores it replaced.
        Tick(2, true);
        Trigger("ActionCollect");
        QCOMPARE(Cores()->count(), 4);
        QVERIFY(Plot()->Content().Overlays.empty());
        QCOMPARE(SeriesKeys(), std::vector<int32_t>{});
        FinishUnit();
    }

    void clickingThePlotSelectsThePointsRow()
    {
        Collected(FourCores(), 4);
        SelectCore(2);
        // Row 2 is the core with key 1704103200 + 3600 * 2.
        const TECMCore& core = *m_expected.CoreAt(1704110400);
        // The points list holds 8 summary lines above one line per point, so point i sits at row 8
        // + i.
        const int header = Points()->count() - int(core.GetPoints().size());
        QCOMPARE(header, 8);
        // First, two middle and last points, to cover both ends of the data.
        for (int index : {0, 57, 123, int(core.GetPoints().size()) - 1}) {
            const TECMPoint& point = core.GetPoints().at(index);
            QTest::mouseClick(
                Plot(), Qt::LeftButton, {},
                Plot()->ToWidget({point.GetPosition(), point.GetCurrent()}).toPoint());
            // QTRY allows the selection to follow the click after event processing.
            QTRY_COMPARE(Points()->currentRow(), header + index);
            QCOMPARE(Points()->Line(Points()->currentRow()), point.GetDisplayRow(true));
        }
        // A line picked in the list is ringed on the plot; a summary line is not.
        Points()->setCurrentRow(header + 40);
        // MarkedPoint is an index into the points, so row header + 40 gives 40; row 3 is a summary
        // line and clears the mark.
        QCOMPARE(Plot()->MarkedPoint(), std::optional<int>(40));
        Points()->setCurrentRow(3);
        QCOMPARE(Plot()->MarkedPoint(), std::optional<int>());
        FinishUnit();
    }

    void quickLookMarksTheCoresThatLookWrong()
    {
        // Row i again has key 1704103200 + 3600 * i; every core except CLEAN carries one defect.
        const QByteArray dump = DumpOf(
            {CoreDump("CLEAN", 1704103200, Profile(300)), CoreDump("EMPTY", 1704106800, {}),
             CoreDump("GAPS", 1704110400,
                      Edited(300,
                             [](auto& r) {
                                 // Indices 100 to 119 are 20 readings, reported 1-based as points
                                 // 101 to 120.
                                 for (int i = 100; i < 120; ++i)
                                     r[size_t(i)].Current = kMissing;
                             })),
             CoreDump("BACK", 1704114000, Edited(300, [](auto& r) { r[150].Position = 0.1; })),
             CoreDump("STUCK", 1704117600, Edited(300, [](auto& r) {
                          // Indices 200 to 229 give 30 zero currents in a row.
                          for (int i = 200; i < 230; ++i)
                              r[size_t(i)].Current = 0;
                      }))});
        Collected(dump, 5);
        // One reason per row; BACK's index 150 appears 1-based as point 151, and an empty reason
        // means no tooltip.
        const QStringList reasons{QString(), "No points", "miss a reading",
                                  "Position goes backwards at point 151: from 0.149 to 0.100 m",
                                  "30 equal currents in a row"};
        // CLEAN's background is the plain one the flagged rows must differ from.
        const QBrush plain = Cores()->item(0)->background();
        for (int row = 0; row < 5; ++row) {
            const QString tip = Cores()->item(row)->toolTip();
            if (reasons[row].isEmpty()) {
                QCOMPARE(tip, QString());
                continue;
            }
            QVERIFY2(tip.contains(reasons[row]), qPrintable(tip));
            QVERIFY(Cores()->item(row)->background() != plain);
            // Marking changes the tooltip and background, never the line's text.
            QCOMPARE(Cores()->item(row)->text(),
                     m_expected.CoreAt(1704103200 + 3600 * row)->GetName());
        }

        auto* look = Control<QLabel>("QuickLookLabel");
        SelectCore(3);
        QVERIFY(look->text().contains("300 points"));
        QVERIFY(look->text().contains("Position goes backwards"));
        SelectCore(0);
        QVERIFY(look->text().contains("CLEAN"));
        // A clean core's quick look shows no warning sign.
        QVERIFY(!look->text().contains("\u26A0"));
        QVERIFY(!look->text().contains("Missing readings"));
        // The stretch the plot marks as missing is listed where it is.
        SelectCore(2);
        QVERIFY2(look->text().contains("Missing readings: points 101 to 120 (0.099 to 0.120 m)"),
                 qPrintable(look->text()));
        // The plot holds exactly the one missing stretch as a gap.
        QCOMPARE(Plot()->Gaps().size(), size_t(1));

        // The reasons follow the display units.
        Boxes().ExpectDialog("FormSetup", [](QDialog& dialog) {
            // The callback runs when FormSetup opens, so it must be queued before the setup action
            // is triggered.
            dialog.findChild<QRadioButton*>("RadioImperial")->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Trigger("ActionSetup");
        // 0.149 m × 3.28084 ≈ 0.489 ft and 0.100 m × 3.28084 ≈ 0.328 ft.
        QVERIFY(Cores()->item(3)->toolTip().contains("from 0.489 to 0.328 ft"));
        QCOMPARE(Plot()->Content().XTitle(), QStringLiteral("Position (ft)"));
        FinishUnit();
    }

    void savingAndCopyingThePlot()
    {
        Collected(FourCores(), 4);
        SelectCore(0);
        QTemporaryDir pictures;

        // The scripted save dialog returns this path; the dialog's proposed name is checked next.
        Boxes().ExpectSaveFile(pictures.filePath("shown.png"));
        Trigger("ActionSavePlot");
        QCOMPARE(Boxes().Shown().back().Kind, TScriptedDialogs::TKind::SaveFile);
        // The proposed name lies in the data folder and is built from the core's name and its
        // recording time.
        QCOMPARE(Boxes().Shown().back().Text,
                 QDir(m_data.path()).filePath("CORE-0 24-01-01 100000.png"));
        const double ratio = Plot()->devicePixelRatioF();
        // A plot saved as shown is rendered in device pixels: the widget size times the ratio.
        QCOMPARE(QImage(pictures.filePath("shown.png")).size(), Plot()->size() * ratio);
        QCOMPARE(Control<TListBox>("ProgressListBox")->Lines().back(),
                 "Plot saved to " + pictures.filePath("shown.png"));

        Boxes().ExpectDialog("PlotSizeDialog", [](QDialog& dialog) {
            dialog.findChild<QSpinBox*>("EditPlotWidth")->setValue(500);
            dialog.findChild<QSpinBox*>("EditPlotHeight")->setValue(250);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Boxes().ExpectSaveFile(pictures.filePath("chosen.svg"));
        Trigger("ActionSavePlotAtSize");
        const QString svg = QString::fromUtf8(ReadAll(pictures.filePath("chosen.svg")));
        // The chosen width and height become the SVG view box.
        QVERIFY(svg.contains("viewBox=\"0 0 500 250\""));
        QVERIFY(svg.contains("CORE-0"));
        QVERIFY(svg.contains("Position (m)"));

        Boxes().ExpectSaveFile(pictures.filePath("shown.pdf"));
        Trigger("ActionSavePlot");
        QVERIFY(ReadAll(pictures.filePath("shown.pdf")).startsWith("%PDF-"));

        // A name that is taken is replaced only when the operator says so,
        // with No as the default.
        const QByteArray before = ReadAll(pictures.filePath("shown.png"));
        const QString replace =
            "\"" + pictures.filePath("shown.png") + "\" already exists. Replace it?";
        Boxes().ExpectSaveFile(pictures.filePath("shown.png"));
        Boxes().ExpectQuestion(replace, false);
        Trigger("ActionSavePlot");
        QCOMPARE(Boxes().Shown().back().Default, TDefaultButton::No);
        QCOMPARE(ReadAll(pictures.filePath("shown.png")), before);
        // Every queued box was shown and answered.
        QVERIFY(Boxes().Problems().isEmpty());
        Boxes().ExpectDialog("PlotSizeDialog", [](QDialog& dialog) {
            dialog.findChild<QSpinBox*>("EditPlotWidth")->setValue(300);
            dialog.findChild<QSpinBox*>("EditPlotHeight")->setValue(200);
            QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        Boxes().ExpectSaveFile(pictures.filePath("shown.png"));
        Boxes().ExpectQuestion(replace, true);
        Trigger("ActionSavePlotAtSize");
        // A size chosen in the dialog is used exactly, not scaled by the device pixel ratio.
        QCOMPARE(QImage(pictures.filePath("shown.png")).size(), QSize(300, 200));

        // Cancelled, then a name no picture type fits.
        Boxes().ExpectSaveFile(std::nullopt);
        Trigger("ActionSavePlot");
        const QString gif = pictures.filePath("plot.gif");
        Boxes().ExpectSaveFile(gif);
        Boxes().ExpectMessage(TBoxIcon::Error,
                              "Could not save the plot to \"" + gif +
                                  "\": the name does not end in .png, .svg or .pdf");
        Trigger("ActionSavePlot");
        // The cancelled save and the refused .gif added no file.
        QCOMPARE(QDir(pictures.path()).entryList(QDir::Files),
                 (QStringList{"chosen.svg", "shown.pdf", "shown.png"}));

        Trigger("ActionCopyPlot");
        // The copy matches a save as shown: widget size times the ratio.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), Plot()->size() * ratio);
        FinishUnit();
    }
};

ECM_UI_TEST_MAIN(TPlotWindowTest)
#include "PlotWindowTest.moc"
