// The borehole record window: the record of a small season saved as download
// files with its depth log in the catalogue, its peaks, the record following
// an edit of the depth log, zoom and its reset, a click opening a core, and
// the plot and CSV files it writes. One case per process, since the log
// manager starts once per run.
#include "CatalogTestSupport.h"
#include "ScriptedDialogs.h"
#include "SeasonFixture.h"
#include "UiTestEnvironment.h"

#include "catalog/CatalogBuilder.h"
#include "catalog/CatalogDatabase.h"
#include "catalog/DepthLogStore.h"
#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/main/fMain.h"
#include "ui/plot/RecordPlotView.h"
#include "ui/record/fRecord.h"
#include "ui/season/DepthLogPanel.h"
#include "ui/season/fSeason.h"
#include "ui/widgets/ListBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace {

constexpr int kWaitMs = 60000;
constexpr qint64 kFirst = 1704103200;
// Points 2 mm apart: a core of 250 points is half a metre long.
constexpr int kPoints = 250;
constexpr double kStep = 0.002;

// A core as the unit sends it, quiet but for points [peakFrom, peakTo) at 20 uA.
QByteArray CoreText(const QByteArray& name, qint64 key, int peakFrom = -1, int peakTo = -1)
{
    QByteArray text = "*********************************\r\n";
    text += "Name............: " + name + "\r\n";
    text += "ECM Serial......: ECM03117 (3.02)\r\n";
    text += "Date............: " +
            QDateTime::fromSecsSinceEpoch(key).toString("yy/MM/dd hh:mm:ss").toLatin1() + " (" +
            QByteArray::number(key) + ")\r\n";
    text += "Battery (V).....: 12.5 (1288)\r\n";
    text += "Temperature (C).: -15.2 (77)\r\n";
    text += "Output (V)......: 1.2 (4023)\r\n";
    for (int i = 0; i < kPoints; ++i) {
        const double current = i >= peakFrom && i < peakTo ? 20.0 : 1.5 + 0.1 * (i % 7);
        text += QByteArray::number(kStep * i, 'f', 3) + ", " + QByteArray::number(current, 'f', 1) +
                ",  0, " + QByteArray::number(8713925 + i) + ", " + QByteArray::number(3 + i) +
                "\r\n";
    }
    return text;
}

} // namespace

class TRecordWindowTest : public QObject, public TSeasonFixture
{
    Q_OBJECT

private:
    // Two downloads: R-0 and R-1 (a 2 cm peak from 0.20 m along it), then
    // R-2 and R-3; the depth log puts them at 10, 10.5, 11 and 12 m, so that
    // 11.5 to 12 m is uncovered.
    QStringList WriteSmallSeason()
    {
        const QString first = Downloads() + u'/' + DownloadFileName(kFirst);
        const QString second = Downloads() + u'/' + DownloadFileName(kFirst + 3600);
        const QByteArray end = "End of memory!\r\n>";
        if (!WriteFileBytes(first, "\r\n" + CoreText("R-0", kFirst) +
                                       CoreText("R-1", kFirst + 600, 100, 110) + end) ||
            !WriteFileBytes(second, "\r\n" + CoreText("R-2", kFirst + 3600) +
                                        CoreText("R-3", kFirst + 4200) + end))
            return {};
        QDir().mkpath(DefaultSettingsFolder());
        const TCatalogDatabase database(Catalog());
        const auto down = TWandDirection::Down;
        PutDepthLogRows(database, {LogRow("R-0", 10.0, down, 0.5), LogRow("R-1", 10.5, down, 0.5),
                                   LogRow("R-2", 11.0, down, 0.5), LogRow("R-3", 12.0, down, 0.5)});
        return {first, second};
    }
    void BuildCatalog()
    {
        TCatalogBuilder builder(Catalog());
        QVERIFY(builder.Start(Downloads()));
        builder.Wait();
        QCOMPARE(builder.Result().read.size(), 2);
    }
    // Pixels in the colour of the peaks' marks in the plot as shown.
    static int MarkPixels(TRecordPlotView* plot)
    {
        const QImage image = plot->Picture(plot->size(), 1.0);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(0xd5, 0x5e, 0x00);
        return count;
    }
    static const TPlacedCore* Placed(const TBoreholeRecord& record, const QString& name)
    {
        for (const TPlacedCore& core : record.Placed)
            if (core.Entry.CoreName == name)
                return &core;
        return nullptr;
    }
    static int LogRowOf(QTableWidget* table, const QString& name)
    {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, TDepthLogPanel::ColName) != nullptr &&
                table->item(row, TDepthLogPanel::ColName)->text() == name)
                return row;
        return -1;
    }
    static QStringList Texts(QListWidget* list)
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

private slots:
    void init() { StartFixture(); }
    void cleanup()
    {
        const QStringList problems = EndFixture();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void showsPeaksFollowsTheDepthLogAndOpensACore()
    {
        const QStringList paths = WriteSmallSeason();
        QCOMPARE(paths.size(), 2);
        WriteSettings(duMetric);
        TFormECMMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* season = In<TFormSeason>(&window, "SeasonWindow");
        QTRY_VERIFY_WITH_TIMEOUT(
            !season->Builder().Running() && season->Builder().Result().read.size() == 2, kWaitMs);
        auto* record = In<TFormRecord>(&window, "FormRecord");
        QVERIFY(!record->isVisible());
        In<QAction>(&window, "ActionRecord")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(record));
        QTRY_VERIFY_WITH_TIMEOUT(record->Shown() != nullptr && !record->Building(), kWaitMs);

        // The plot shows the record built, with its peaks.
        const TSeasonRecord* shown = record->Shown();
        TRecordPlotView* plot = record->Plot();
        QCOMPARE(plot->Content().Record, &shown->Record);
        QCOMPARE(plot->Content().Peaks, &record->Peaks().Peaks);
        QCOMPARE(shown->Record.Step, 0.01);
        QCOMPARE(shown->Record.Placed.size(), size_t(4));
        QCOMPARE(shown->Downloads.size(), 2);
        QVERIFY(std::abs(Placed(shown->Record, "R-1")->Span.Top - 10.5) < 1e-9);
        QVERIFY(std::abs(plot->VisibleRange().XMin - 10.0) < 0.02);
        QVERIFY(std::abs(plot->VisibleRange().XMax - 12.5) < 0.2);

        // One peak, where R-1 was made to read high, in the table.
        QTableWidget* peaks = record->PeaksTable();
        QCOMPARE(peaks->rowCount(), 1);
        QCOMPARE(record->Peaks().Peaks.Peaks.size(), size_t(1));
        const TRecordPeak& peak = record->Peaks().Peaks.Peaks.front();
        QVERIFY2(std::abs(peak.Top - 10.70) <= 0.01 && std::abs(peak.Bottom - 10.72) <= 0.01,
                 qPrintable(QStringLiteral("%1 %2").arg(peak.Top).arg(peak.Bottom)));
        QCOMPARE(peaks->item(0, 5)->text(), QString("R-1"));
        QCOMPARE(peaks->item(0, 3)->text(), QString("20.000"));
        QVERIFY(peaks->item(0, 0)->text().startsWith("10.7"));
        QVERIFY(Texts(record->CoverageList()).contains("Uncovered 11.5 to 12 m"));

        // A depth edited in the season window's depth log moves the core.
        In<QAction>(&window, "ActionSeason")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(season));
        QTableWidget* log = season->DepthLog()->Table();
        QTRY_COMPARE_WITH_TIMEOUT(log->rowCount(), 4, kWaitMs);
        const int row = LogRowOf(log, "R-1");
        QVERIFY(row >= 0);
        log->item(row, TDepthLogPanel::ColTop)->setText("20");
        QTRY_VERIFY_WITH_TIMEOUT(record->Shown() != shown && !record->Building(), kWaitMs);
        shown = record->Shown();
        QCOMPARE(plot->Content().Record, &shown->Record);
        const TPlacedCore* moved = Placed(*plot->Content().Record, "R-1");
        QVERIFY(moved != nullptr);
        QVERIFY(std::abs(moved->Span.Top - 20.0) < 1e-9);
        QCOMPARE(plot->Content().Peaks->Peaks.size(), size_t(1));
        QVERIFY(std::abs(plot->Content().Peaks->Peaks.front().Top - 20.2) <= 0.01);
        QVERIFY(std::abs(plot->VisibleRange().XMax - 20.5) < 0.3);

        // R-3 moved up over R-2's bottom: the overlap names which of them is
        // used (the newer, R-3) by their recording times.
        log->item(LogRowOf(log, "R-3"), TDepthLogPanel::ColTop)->setText("11.2");
        QTRY_VERIFY_WITH_TIMEOUT(!record->Building() && record->Shown() != shown &&
                                     std::abs(Placed(record->Shown()->Record, "R-3")->Span.Top -
                                              11.2) < 1e-9,
                                 kWaitMs);
        shown = record->Shown();
        const auto recorded = [](qint64 key) {
            return QDateTime::fromSecsSinceEpoch(key).toString("yy-MM-dd HH:mm:ss");
        };
        QVERIFY2(Texts(record->CoverageList())
                     .contains(QString("Overlap 11.2 to 11.5 m: R-3 (recorded %1) is used, "
                                       "not R-2 (recorded %2)")
                                   .arg(recorded(kFirst + 4200), recorded(kFirst + 3600))),
                 qPrintable(Texts(record->CoverageList()).join('\n')));

        // The wheel zooms, a double click shows everything again and opens nothing.
        const QPointF centre = plot->PlotArea().center();
        QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 360), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
        QVERIFY(plot->IsZoomed());
        QTest::mouseClick(plot, Qt::LeftButton, {}, centre.toPoint());
        QTest::mouseDClick(plot, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(!plot->IsZoomed());
        QTest::qWait(QApplication::doubleClickInterval() * 2);
        QCOMPARE(window.windowTitle(), QString("ECM Control software"));

        // A click on R-1 (now at 20 m) opens its download with R-1 selected.
        const TPlotRange range = plot->VisibleRange();
        const QPoint at = plot->ToWidget({20.25, (range.YMin + range.YMax) / 2}).toPoint();
        QTest::mouseMove(plot, at);
        QVERIFY2(plot->ReadoutText().startsWith("20.2") &&
                     plot->ReadoutText().endsWith(", core R-1"),
                 qPrintable(plot->ReadoutText()));
        QTest::mouseClick(plot, Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(window.windowTitle().contains(QFileInfo(paths[0]).fileName()),
                                 kWaitMs);
        auto* cores = In<TListBox>(&window, "CoresListBox");
        QCOMPARE(cores->currentRow(), 1);
        QVERIFY(cores->currentItem()->text().contains("R-1"));
    }

    void peakSettingsChangeThePeaksListedMarkedAndSaved()
    {
        WriteSmallSeason();
        BuildCatalog();
        TFormRecord record(Catalog(), {});
        record.ShowRecord();
        QTRY_VERIFY_WITH_TIMEOUT(record.Shown() != nullptr && !record.Building(), kWaitMs);
        const TPeakSettings defaults;
        QCOMPARE(record.FactorField()->value(), defaults.Factor);
        QCOMPARE(record.MinWidthField()->value(), defaults.MinWidth);
        QCOMPARE(record.WindowField()->value(), defaults.Window);
        QCOMPARE(record.PeaksTable()->rowCount(), 1);
        const int oneMark = MarkPixels(record.Plot());
        QVERIFY(oneMark > 0);

        // k = 0: every run of two steps above the background is a peak.
        record.FactorField()->setValue(0);
        QCOMPARE(record.PeakSettings().Factor, 0.0);
        const size_t many = record.Peaks().Peaks.Peaks.size();
        QVERIFY2(many > 5, qPrintable(QString::number(many)));
        QCOMPARE(record.PeaksTable()->rowCount(), int(many));
        QCOMPARE(record.Plot()->Content().Peaks, &record.Peaks().Peaks);
        QVERIFY(MarkPixels(record.Plot()) > oneMark);
        QVERIFY(record.Summary().contains(QStringLiteral("%1 peaks").arg(many)));

        // Back to 6, then wider than the 2 cm layer: nothing listed or marked.
        record.FactorField()->setValue(6);
        QCOMPARE(record.PeaksTable()->rowCount(), 1);
        record.MinWidthField()->setValue(0.05);
        QCOMPARE(record.PeaksTable()->rowCount(), 0);
        QCOMPARE(MarkPixels(record.Plot()), 0);
        record.MinWidthField()->setValue(0.02);
        record.WindowField()->setValue(2.5);
        QCOMPARE(record.PeaksTable()->rowCount(), 1);

        // A new build keeps the settings; the files state the ones used.
        const TSeasonRecord* before = record.Shown();
        record.Rebuild();
        QTRY_VERIFY_WITH_TIMEOUT(record.Shown() != before && !record.Building(), kWaitMs);
        QCOMPARE(record.Peaks().Peaks.Settings.Window, 2.5);
        record.FactorField()->setValue(4.5);
        QTemporaryDir out;
        const QStringList files = record.ExportTo(out.path());
        QCOMPARE(files.size(), 2);
        // Each file names the program and its version first.
        QVERIFY(FileBytes(files[0]).startsWith("# ECM borehole record, written by ecm " +
                                               TFormECMMain::Version.mid(1).toLatin1() + "\r\n"));
        QVERIFY(FileBytes(files[1]).startsWith("# ECM borehole peaks, written by ecm " +
                                               TFormECMMain::Version.mid(1).toLatin1() + "\r\n"));
        for (const QString& file : files)
            QVERIFY2(FileBytes(file).contains("# peaks: background = running median over 2.5 m; "
                                              "spread = running median absolute deviation, at "
                                              "least 2 % of the background; a peak is a run of at "
                                              "least 0.02 m above background + 4.5 x spread\r\n"),
                     qPrintable(file));
    }

    void stepRawFeetSaveAndExport()
    {
        WriteSmallSeason();
        BuildCatalog();
        QList<QPair<QString, int32_t>> opened;
        TFormRecord::TLinks links;
        links.metric = [] { return false; };
        links.openCore = [&opened](const QString& path, int32_t key) {
            opened.append({path, key});
        };
        links.dataFolder = [this] { return m_data.path(); };
        TFormRecord record(Catalog(), std::move(links));
        record.ShowRecord();
        QTRY_VERIFY_WITH_TIMEOUT(record.Shown() != nullptr && !record.Building(), kWaitMs);

        // Feet: the step field says 1 cm in feet and the table is in feet.
        QCOMPARE(record.StepField()->text(), QString("0.0328"));
        QCOMPARE(*record.StepMetres(), 0.01);
        QCOMPARE(record.Shown()->Record.Step, 0.01);
        QVERIFY(record.PeaksTable()->horizontalHeaderItem(0)->text().contains("ft"));
        QVERIFY(record.PeaksTable()->item(0, 0)->text().startsWith("35.1"));
        // The plot's depth axis and its readout are in feet too.
        QVERIFY(QTest::qWaitForWindowExposed(&record));
        TRecordPlotView* plot = record.Plot();
        QCOMPARE(plot->Content().XTitle(), QString("Depth (ft)"));
        QVERIFY(plot->Content().Title().contains(" ft, "));
        const TPlotRange shownRange = plot->VisibleRange();
        QTest::mouseMove(
            plot, plot->ToWidget({10.25, (shownRange.YMin + shownRange.YMax) / 2}).toPoint());
        QVERIFY2(plot->ReadoutText().startsWith("33.6") && plot->ReadoutText().contains(" ft, ") &&
                     plot->ReadoutText().endsWith("core R-0"),
                 qPrintable(plot->ReadoutText()));

        // A step that is no number, or finer or coarser than ecm-export takes,
        // is refused before anything is built (feet here: 40 ft is 12.2 m).
        for (const char* text : {"0", "-0.1", "abc", "0.0001", "40"}) {
            record.StepField()->setText(text);
            Boxes().ExpectMessage(TBoxIcon::Error,
                                  QStringLiteral("The step must be a number from 0.0001 to 10 m."));
            record.Rebuild();
            QVERIFY2(!record.Building(), text);
            QVERIFY2(!record.StepMetres(), text);
        }
        // Another step, then raw.
        record.StepField()->setText("0.1");
        record.Rebuild();
        QTRY_VERIFY_WITH_TIMEOUT(!record.Building() &&
                                     std::abs(record.Shown()->Record.Step - 0.1 / 3.28084) < 1e-9,
                                 kWaitMs);
        // Raw: one point to a step in the plot, the peaks still found at the step.
        const TSeasonRecord* resampled = record.Shown();
        record.RawBox()->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(!record.Building() && record.Shown() != resampled, kWaitMs);
        const TSeasonRecord* raw = record.Shown();
        QVERIFY(raw->Raw.has_value());
        QVERIFY(std::abs(raw->Raw->Step - kStep) < 1e-9);
        QCOMPARE(record.Plot()->Content().Record, &*raw->Raw);
        QCOMPARE(raw->Raw->Count[10], 1);
        QCOMPARE(raw->Raw->Current[10], 1.5 + 0.1 * 3);
        QCOMPARE(record.Plot()->Content().Peaks->Peaks.size(), size_t(1));
        QCOMPARE(record.PeaksTable()->rowCount(), 1);

        // A click on a core through the plain action.
        record.OpenPlaced(2);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].second, int32_t(kFirst + 3600));

        // Save Plot in each format; Export twice never replaces the first files.
        QTemporaryDir out;
        for (const char* name : {"record.png", "record.svg", "record.pdf"}) {
            QVERIFY(record.SavePlotTo(out.filePath(name)));
            QVERIFY(QFileInfo(out.filePath(name)).size() > 0);
        }
        // Through the button: an existing file is replaced only when the operator says so.
        const QString png = out.filePath("record.png");
        const QByteArray before = FileBytes(png);
        Boxes().ExpectSaveFile(png);
        Boxes().ExpectQuestion(QStringLiteral("\"%1\" already exists. Replace it?").arg(png),
                               false);
        In<QPushButton>(&record, "RecordSavePlot")->click();
        QCOMPARE(FileBytes(png), before);
        Boxes().ExpectSaveFile(png);
        Boxes().ExpectQuestion(QStringLiteral("\"%1\" already exists. Replace it?").arg(png), true);
        // Saved as shown: zoomed, so that the new file differs.
        TPlotRange zoom = record.Plot()->VisibleRange();
        zoom.XMax = zoom.XMin + 0.5;
        record.Plot()->SetZoom(zoom);
        In<QPushButton>(&record, "RecordSavePlot")->click();
        QVERIFY(FileBytes(png) != before);

        const QStringList first = record.ExportTo(out.path());
        QCOMPARE(first.size(), 2);
        const QByteArray firstRecord = FileBytes(first[0]);
        QVERIFY(firstRecord.startsWith("#"));
        QVERIFY(firstRecord.contains("R-1"));
        QVERIFY(FileBytes(first[1]).contains("R-1"));
        const QStringList second = record.ExportTo(out.path());
        QCOMPARE(second.size(), 2);
        QVERIFY(second[0] != first[0] && second[1] != first[1]);
        QCOMPARE(FileBytes(first[0]), firstRecord);
    }
};

ECM_UI_TEST_MAIN(TRecordWindowTest)
#include "RecordWindowTest.moc"
