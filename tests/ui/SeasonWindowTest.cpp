// The season window: its list of every catalogued core, the filters, the
// progress line with Cancel, opening a core in the main window, the depth
// log editor and a refused catalogue. One case per process, since the log
// manager starts once per run.
#include "CatalogTestSupport.h"
#include "ScriptedDialogs.h"
#include "SeasonFixture.h"
#include "UiTestEnvironment.h"

#include "catalog/CatalogDatabase.h"
#include "catalog/DepthLogStore.h"
#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/main/CommandGuard.h"
#include "ui/main/fMain.h"
#include "ui/season/DepthLogPanel.h"
#include "ui/season/SeasonCoresModel.h"
#include "ui/season/fSeason.h"
#include "ui/widgets/ListBox.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The upper bound for the QTRY waits on catalogue reading, which runs while the event loop turns.
constexpr int kWaitMs = 60000;

} // namespace

// The fixture supplies Downloads(), Catalog(), Boxes() and the file-writing helpers used by each
// case.
class TSeasonWindowTest : public QObject, public TSeasonFixture
{
    Q_OBJECT

private:
    // A window of its own over the Downloads folder, not shown.
    std::unique_ptr<TFormSeason> Season(bool metric)
    {
        TFormSeason::TLinks links;
        // The links are read on demand rather than copied in, so the window sees the current
        // folder and unit setting each time it asks.
        links.downloadsFolder = [this] { return Downloads(); };
        m_metric = metric;
        // The lambda reads m_metric on each call, so setting the member later switches the
        // window's units once it rereads them.
        links.metric = [this] { return m_metric; };
        // Opening a core is only recorded, so a test can check which path and key a row would
        // open.
        links.openCore = [this](const QString& path, int32_t key) { m_opened.append({path, key}); };
        return std::make_unique<TFormSeason>(DefaultSettingsFolder(), std::move(links));
    }
    // The texts of one column of the window's list, top to bottom.
    QStringList Column(TFormSeason* season, int column)
    {
        QStringList texts;
        // Reading through the filter model gives only the rows that pass the current filters, in
        // the current sort order.
        TSeasonCoresFilter* list = season->CoresFilter();
        for (int row = 0; row < list->rowCount(); ++row)
            texts << list->index(row, column).data().toString();
        return texts;
    }
    void SetCell(QTableWidget* table, int row, int column, const QString& text)
    {
        // QTableWidget returns nullptr for a cell that has never had an item, so one is created
        // before the text is set.
        if (table->item(row, column) == nullptr)
            table->setItem(row, column, new QTableWidgetItem);
        table->item(row, column)->setText(text);
    }

    QList<QPair<QString, int32_t>> m_opened;
    bool m_metric = true;

private slots:
    void init() { StartFixture(); }
    void cleanup()
    {
        // Every case fails if the fixture reports problems at teardown, on top of its own checks.
        const QStringList problems = EndFixture();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void listsFiltersAndOpensACore()
    {
        // Three downloads of two units; S-4 has no points, so the quick look marks it.
        const QStringList paths = WriteSeason(Downloads(), 2, 3, 40);
        // A second unit whose T-2 later proves to be the only core the NoPoints mark keeps.
        const QString other = Downloads() + QStringLiteral("/24-02-01 090000#ECM8-017.ecmdump");
        QVERIFY(
            WriteFileBytes(other, DownloadText({{"T-1", 1706778000, 25}, {"T-2", 1706778600, 0}})));
        WriteSettings(duMetric);
        TFormECMMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* season = In<TFormSeason>(&window, "SeasonWindow");
        QVERIFY(!season->isVisible());
        In<QAction>(&window, "ActionSeason")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(season));
        // Eight rows: the six S cores from WriteSeason plus T-1 and T-2.
        QTRY_COMPARE_WITH_TIMEOUT(season->CoresFilter()->rowCount(), 8, kWaitMs);
        QCOMPARE(Column(season, TSeasonCoresModel::ColName),
                 (QStringList{"S-0", "S-1", "S-2", "S-3", "S-4", "S-5", "T-1", "T-2"}));
        QCOMPARE(Column(season, TSeasonCoresModel::ColUnit).count("ECM8-017"), 2);
        QCOMPARE(Column(season, TSeasonCoresModel::ColRecorded).front(),
                 QString("24-01-01 10:00:00"));
        QCOMPARE(In<QLabel>(season, "SeasonCount")->text(), QString("8 of 8 cores"));

        // The lower-case "s-" keeps all six S cores, so the name filter is expected to ignore
        // case.
        In<QLineEdit>(season, "NameFilter")->setText("s-");
        QCOMPARE(season->CoresFilter()->rowCount(), 6);
        In<QLineEdit>(season, "NameFilter")->clear();
        auto* unit = In<QComboBox>(season, "UnitFilter");
        // Units are found by their item data, not by the text the combo box shows.
        unit->setCurrentIndex(unit->findData("ECM8-017"));
        QCOMPARE(Column(season, TSeasonCoresModel::ColName), (QStringList{"T-1", "T-2"}));
        auto* mark = In<QComboBox>(season, "MarkFilter");
        mark->setCurrentIndex(mark->findData("NoPoints"));
        QCOMPARE(Column(season, TSeasonCoresModel::ColName), QStringList{"T-2"});
        QCOMPARE(Column(season, TSeasonCoresModel::ColMarks), QStringList{"no points"});
        // Index 0 puts each filter back to no restriction before the next one is tried.
        unit->setCurrentIndex(0);
        mark->setCurrentIndex(0);
        // Only the ECM8-017 download is on or after this date, leaving T-1 and T-2.
        In<QLineEdit>(season, "RecordedFromFilter")->setText("2024-02-01");
        QCOMPARE(Column(season, TSeasonCoresModel::ColName), (QStringList{"T-1", "T-2"}));
        In<QLineEdit>(season, "RecordedFromFilter")->clear();

        // A depth typed into the depth log shows in the list and filters it.
        QTableWidget* log = season->DepthLog()->Table();
        In<QPushButton>(season, "AddRowButton")->click();
        // S-4 is the only core given a depth, so it alone can pass the depth filter below.
        SetCell(log, 0, TDepthLogPanel::ColName, "S-4");
        SetCell(log, 0, TDepthLogPanel::ColTop, "120.5");
        SetCell(log, 0, TDepthLogPanel::ColLength, "0.55");
        // Row 4 is S-4 in name order; a top of 120.5 plus a length of 0.55 gives a bottom of
        // 121.05.
        QCOMPARE(Column(season, TSeasonCoresModel::ColDepth).at(4),
                 QString("120.50 \u2013 121.05"));
        // 121 lies within S-4's range of 120.50 to 121.05, and no other core has a depth, so one
        // row remains.
        In<QLineEdit>(season, "DepthFromFilter")->setText("121");
        QCOMPARE(Column(season, TSeasonCoresModel::ColName), QStringList{"S-4"});
        In<QLineEdit>(season, "DepthFromFilter")->clear();

        // Sorted by name with the numbers as numbers, newest first by time.
        auto* view = In<QTableView>(season, "SeasonCores");
        // T-2 was recorded after T-1, so the newest-first order puts it on top.
        view->sortByColumn(TSeasonCoresModel::ColRecorded, Qt::DescendingOrder);
        QCOMPARE(Column(season, TSeasonCoresModel::ColName).front(), QString("T-2"));
        // Back in name order, so the row found for S-4 below is the one the view shows.
        view->sortByColumn(TSeasonCoresModel::ColName, Qt::AscendingOrder);

        // A double-click opens the core's download with that core selected.
        const int row = Column(season, TSeasonCoresModel::ColName).indexOf("S-4");
        view->scrollTo(season->CoresFilter()->index(row, 0));
        const QRect cell = view->visualRect(season->CoresFilter()->index(row, 0));
        // A double-click is the second press of two.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // A single click alone does not open the core, so the title is still the default one.
        QVERIFY(window.windowTitle() == "ECM Control software");
        {
            // While the main window runs a command, the asker is told.
            const TCommandGuard busy(&window);
            Boxes().ExpectMessage(TBoxIcon::Information,
                                  "The main window is busy with a command. Open the core again "
                                  "once it has finished.");
            // The row is opened directly rather than by double-click, and the unchanged title
            // shows that nothing was loaded.
            season->OpenRow(row);
            QCOMPARE(window.windowTitle(), QString("ECM Control software"));
        }
        // With the guard out of scope, the same double-click now goes through.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // S-4 is the middle core of the second download, which is why the main window lists 3
        // cores and selects row 1.
        QTRY_VERIFY(window.windowTitle().contains(QFileInfo(paths[1]).fileName()));
        auto* cores = In<TListBox>(&window, "CoresListBox");
        QCOMPARE(cores->count(), 3);
        QCOMPARE(cores->currentRow(), 1);
        QVERIFY(cores->currentItem()->text().contains("S-4"));
    }

    void progressLineCancelsAndTheNextPassFinishes()
    {
        // 400 cores, as the completed pass below confirms, which is enough that Cancel can land
        // while reading is still under way.
        WriteSeason(Downloads(), 40, 10, 600);
        std::unique_ptr<TFormSeason> season = Season(true);
        season->show();
        auto* line = In<QWidget>(season.get(), "SeasonProgress");
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), kWaitMs);
        // At least one download is done before Cancel, so the partial list cannot be empty.
        QTRY_VERIFY_WITH_TIMEOUT(season->Builder().Progress().done >= 1, kWaitMs);
        In<QPushButton>(season.get(), "SeasonCancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), kWaitMs);
        QCOMPARE(season->Builder().Result().state, TCatalogBuilder::TState::Cancelled);
        QVERIFY(
            In<QLabel>(season.get(), "SeasonStatus")->text().startsWith("Reading stopped after"));
        const int listed = season->CoresFilter()->rowCount();
        // The partial list is a whole number of downloads of ten cores each, fewer than all forty.
        QVERIFY(listed >= 10 && listed < 400);
        QCOMPARE(listed % 10, 0);

        // The next pass starts where the cancelled one stopped and finishes with all 400 rows and
        // a cleared status.
        season->UpdateCatalogue();
        QTRY_COMPARE_WITH_TIMEOUT(season->CoresFilter()->rowCount(), 400, kWaitMs);
        QCOMPARE(In<QLabel>(season.get(), "SeasonStatus")->text(), QString());
        season->OpenRow(0);
        QCOMPARE(m_opened.size(), 1);
        // The key that openCore receives for the first row, checked against the fixture's first
        // recording.
        QCOMPARE(m_opened[0].second, 1704103200);
    }

    void depthLogIsEditedInFeetImportedExportedAndFilledByRule()
    {
        WriteSeason(Downloads(), 2, 3, 10);
        // false turns metric off, so the depth log is edited in feet.
        std::unique_ptr<TFormSeason> season = Season(false);
        season->show();
        QTRY_COMPARE_WITH_TIMEOUT(season->CoresFilter()->rowCount(), 6, kWaitMs);
        QTableWidget* log = season->DepthLog()->Table();
        QCOMPARE(log->horizontalHeaderItem(TDepthLogPanel::ColTop)->text(),
                 QString("Top depth (ft)"));

        In<QPushButton>(season.get(), "AddRowButton")->click();
        SetCell(log, 0, TDepthLogPanel::ColName, "S-1");
        // 100 feet is stored in the catalogue as 30.48 metres and shown in the list as 100.00.
        SetCell(log, 0, TDepthLogPanel::ColTop, "100");
        const TCatalogDatabase database(Catalog());
        QCOMPARE(ReadDepthLog(database).size(), size_t(1));
        QCOMPARE(ReadDepthLog(database)[0].TopDepth, 30.48);
        QCOMPARE(Column(season.get(), TSeasonCoresModel::ColDepth).at(1).left(6),
                 QString("100.00"));

        // Edited in place: direction, trims, note; a rename keeps one row.
        SetCell(log, 0, TDepthLogPanel::ColDirection, "up");
        SetCell(log, 0, TDepthLogPanel::ColTrimTop, "15");
        SetCell(log, 0, TDepthLogPanel::ColNote, "cracked");
        // Renaming the core updates the same log row instead of adding a second one.
        SetCell(log, 0, TDepthLogPanel::ColName, "S-2");
        std::vector<TDepthLogRow> rows = ReadDepthLog(database);
        QCOMPARE(rows.size(), size_t(1));
        // The trim of 15 is given as 15 millimetres; the empty length stays std::nullopt.
        QCOMPARE(rows[0], LogRow("S-2", 30.48, TWandDirection::Up, std::nullopt, 15, 0, "cracked"));

        // A wrong value is told and changes nothing.
        Boxes().ExpectMessage(TBoxIcon::Error, "The direction is \"down\" or \"up\".");
        // The rejected direction leaves the catalogue unchanged and puts the cell back to "up".
        SetCell(log, 0, TDepthLogPanel::ColDirection, "sideways");
        QCOMPARE(ReadDepthLog(database), rows);
        QCOMPARE(log->item(0, TDepthLogPanel::ColDirection)->text(), QString("up"));
        // Depths beyond any borehole (here in feet), or not numbers at all.
        const struct
        {
            // Each case types a value into one column and names the error box it must raise; every
            // one leaves the stored rows as they were.
            int column;
            const char* typed;
            const char* told;
        } wrong[] = {
            {TDepthLogPanel::ColTop, "1e300", "The top depth is a number of feet, at most 328083."},
            {TDepthLogPanel::ColTop, "nan", "A row needs a core name and a top depth."},
            {TDepthLogPanel::ColTop, "-400000",
             "The top depth is a number of feet, at most 328083."},
            {TDepthLogPanel::ColLength, "inf",
             "The length is a positive number of feet, at most 328083, or empty."},
            {TDepthLogPanel::ColTrimBottom, "1e200",
             "A trim is a number of millimetres, 0 or more, at most 100000000."},
        };
        for (const auto& c : wrong) {
            Boxes().ExpectMessage(TBoxIcon::Error, c.told);
            SetCell(log, 0, c.column, c.typed);
            QCOMPARE(ReadDepthLog(database), rows);
        }
        // After all the rejected values, the top cell shows its last good value again.
        QCOMPARE(log->item(0, TDepthLogPanel::ColTop)->text(), QString("100"));

        // Import keeps what only the catalogue knows; export gives metres.
        const QString imported = m_data.filePath("log.csv");
        // S-2's 40 to 41 metres gives a length of 1.0, while its direction, trim and note come
        // from the catalogue; S-5 has no bottom, so it has no length.
        QVERIFY(WriteFileBytes(imported, "name,top_depth_m,bottom_depth_m\nS-2,40,41\nS-5,50\n"));
        Boxes().ExpectOpenFile(imported);
        In<QPushButton>(season.get(), "ImportButton")->click();
        rows = ReadDepthLog(database);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0], LogRow("S-2", 40, TWandDirection::Up, 1.0, 15, 0, "cracked"));
        QCOMPARE(rows[1], LogRow("S-5", 50));
        const QString exported = m_data.filePath("out.csv");
        Boxes().ExpectSaveFile(exported);
        In<QPushButton>(season.get(), "ExportButton")->click();
        // The export writes metres and ends each line with CRLF, whatever unit the window is
        // using.
        QCOMPARE(FileBytes(exported),
                 QByteArray("name,top_depth_m,bottom_depth_m\r\nS-2,40,41\r\nS-5,50\r\n"));

        // The rule fills every season core whose name it matches.
        In<QLineEdit>(season.get(), "RulePattern")->setText("S-#");
        In<QLineEdit>(season.get(), "RuleSection")->setText("0.5");
        In<QLineEdit>(season.get(), "RuleOffset")->setText("100");
        In<QPushButton>(season.get(), "FillButton")->click();
        rows = ReadDepthLog(database);
        // All six S cores match the rule, so the log grows to six rows in catalogue and table
        // alike.
        QCOMPARE(rows.size(), size_t(6));
        for (const TDepthLogRow& row : rows)
            QCOMPARE(row.TopDepth, 100 + 0.5 * row.CoreName.mid(2).toInt());
        // In name order, S-2 is the third row, and filling by rule keeps its note.
        QCOMPARE(rows[2].Note, QString("cracked"));
        QCOMPARE(log->rowCount(), 6);

        // Set to metres meanwhile: the window shows metres once activated.
        m_metric = true;
        // An activation event makes the window read the metric link again, picking up the change
        // to m_metric.
        QEvent activated(QEvent::ActivationChange);
        QApplication::sendEvent(season.get(), &activated);
        QCOMPARE(log->horizontalHeaderItem(TDepthLogPanel::ColTop)->text(),
                 QString("Top depth (m)"));
        const int s2 = Column(season.get(), TSeasonCoresModel::ColName).indexOf("S-2");
        // S-2's top of 101 metres now shows in metres.
        QVERIFY(Column(season.get(), TSeasonCoresModel::ColDepth).at(s2).startsWith("101.00"));
    }

    void downloadsSavedOrGrowingWhileOpenAreListed()
    {
        WriteSeason(Downloads(), 1, 2, 10);
        std::unique_ptr<TFormSeason> season = Season(true);
        season->show();
        // The two cores from WriteSeason are listed before any change is made to the folder.
        QTRY_COMPARE_WITH_TIMEOUT(season->CoresFilter()->rowCount(), 2, kWaitMs);
        // A new file in the folder, then the file growing as a download does.
        const QString path = Downloads() + u'/' + DownloadFileName(1705000000);
        QVERIFY(WriteFileBytes(path, DownloadText({{"NEW-1", 1705000000, 5}}, false)));
        QTRY_COMPARE_WITH_TIMEOUT(season->CoresFilter()->rowCount(), 3, kWaitMs);
        // Rewriting the file with one more core, the way a download grows, adds exactly one row.
        QVERIFY(WriteFileBytes(path,
                               DownloadText({{"NEW-1", 1705000000, 5}, {"NEW-2", 1705000600, 5}})));
        QTRY_COMPARE_WITH_TIMEOUT(season->CoresFilter()->rowCount(), 4, kWaitMs);
        QVERIFY(QFile::remove(path));
        // Deleting the download drops both of its cores, leaving the two from WriteSeason.
        QTRY_COMPARE_WITH_TIMEOUT(season->CoresFilter()->rowCount(), 2, kWaitMs);
    }

    void refusedCatalogueIsToldAndKept()
    {
        // The settings folder has to exist before the catalogue file can be written ahead of the
        // window.
        QDir().mkpath(DefaultSettingsFolder());
        const QString path = Catalog();
        const QByteArray newer = [] {
            // The file starts like an SQLite database but carries a schema version one past
            // TCatalogDatabase::SchemaVersion, so the catalogue refuses it.
            QByteArray bytes("SQLite format 3\0", 16);
            bytes += QByteArray(4096 - 16, '\0');
            bytes[63] = char(TCatalogDatabase::SchemaVersion + 1);
            return bytes;
        }();
        QVERIFY(WriteFileBytes(path, newer));
        WriteSeason(Downloads(), 1, 2, 10);
        std::unique_ptr<TFormSeason> season = Season(true);
        // The window is never shown while this runs, so the refusal is found by the builder alone
        // and only sets the status line.
        QTRY_VERIFY_WITH_TIMEOUT(!season->Builder().Running(), kWaitMs);
        QTRY_VERIFY(!In<QLabel>(season.get(), "SeasonStatus")->text().isEmpty());
        Boxes().ExpectMessage(
            TBoxIcon::Error, QRegularExpression(".*newer version of the program.*left as it is.*"));
        // The refusal is told as an error box when the window is first shown.
        season->ShowSeason();
        QCOMPARE(Boxes().Shown().size(), size_t(1));
        season->hide();
        season->ShowSeason();
        // Showing the window a second time raises no further box; the list stays empty and the
        // file is left byte for byte as written.
        QCOMPARE(Boxes().Shown().size(), size_t(1));
        QCOMPARE(season->CoresFilter()->rowCount(), 0);
        QCOMPARE(FileBytes(path), newer);
    }
};

ECM_UI_TEST_MAIN(TSeasonWindowTest)
#include "SeasonWindowTest.moc"
