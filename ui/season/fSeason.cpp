/*
 * Runs the season window: a TCatalogBuilder pass reads the saved downloads into the catalogue, and
 * its queued progress and finished signals update a progress line, the problem label, the watched
 * folders and, while the window is shown, the cores list and depth log. Passes are asked for at
 * construction, when a watched folder settles after changes, on show, on each poll while shown,
 * and after a folder is added or removed. A request made during a pass sets m_again, so one more
 * pass follows unless Cancel clears it. The window's own database connection is opened lazily and
 * dropped when a pass is refused, which disables the tabs.
 */
#include "ui/season/fSeason.h"

#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogFiles.h"
#include "catalog/SeasonCores.h"
#include "platform/LocaleFormat.h"
#include "platform/NumberConvert.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/season/DepthLogPanel.h"
#include "ui/season/SeasonCoresModel.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

namespace {

const QString Title = QStringLiteral("Season");
// Writes to a watched folder come in bursts while a download is saved.
constexpr int kSettleMs = 1500;
// Poll interval while the window is shown; showEvent starts the timer and hideEvent stops it.
constexpr int kPollMs = 5000;

// Reads a typed depth with the user's decimal separator, then with a point, so "12.5" reads as
// 12.5 whatever the separator is; text neither reads gives nullopt, and ApplyFilter then sets no
// bound.
std::optional<double> TypedNumber(const QString& text)
{
    double value = 0;
    const QString trimmed = text.trimmed();
    if (TryStrToFloat(trimmed, UserDecimalSeparator(), value) ||
        TryStrToFloat(trimmed, u'.', value))
        return value;
    return std::nullopt;
}

// Accepts only yyyy-MM-dd, so a date that is half typed gives no bound rather than a wrong one.
std::optional<QDate> TypedDate(const QString& text)
{
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QLineEdit* FilterEdit(const char* name, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    return edit;
}

} // namespace

TFormSeason::TFormSeason(const QString& programDataFolder, TLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), m_catalogPath(CatalogPath(programDataFolder)),
      m_links(std::move(links)), m_builder(m_catalogPath)
{
    setObjectName(QStringLiteral("SeasonWindow"));
    setWindowTitle(QStringLiteral("Season"));
    QDir().mkpath(programDataFolder);

    // The model comes before the filter that wraps it, and both before the cores tab, whose view
    // shows the filter.
    m_model = new TSeasonCoresModel(this);
    m_filter = new TSeasonCoresFilter(m_model, this);

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(BuildCoresTab(), QStringLiteral("&Cores"));
    // The panel reads core names through this callback, so it gets the names of the cores the
    // model holds at the time of the call.
    m_depthLog = new TDepthLogPanel(
        [this] {
            QStringList names;
            for (const TSeasonCore& core : m_model->Cores())
                names << core.name;
            return names;
        },
        this);
    // A change made in the depth log redraws the cores list and the panel from the database.
    connect(m_depthLog, &TDepthLogPanel::depthLogChanged, this, &TFormSeason::ShowCatalogue);
    m_tabs->addTab(m_depthLog, QStringLiteral("&Depth Log"));
    m_tabs->addTab(BuildFoldersTab(), QStringLiteral("F&olders"));

    BuildProgressLine();
    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("SeasonStatus"));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_progressLine);
    layout->addWidget(m_problemLabel);

    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    // Each directoryChanged restarts the single-shot timer, so a burst of changes gives one pass
    // 1500 ms after the last of them.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, &TFormSeason::UpdateCatalogue);
    // A folder tells of files made, renamed or removed, not of a file that
    // grows: while the window is open, the files are looked at now and then.
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &TFormSeason::UpdateCatalogue);

    // Queued connections run these slots from the window's event loop, never inside the emitting
    // call; that is why BuilderProgress and BuilderFinished check Running again, since the state a
    // signal reported may have moved on by then.
    connect(&m_builder, &TCatalogBuilder::progressChanged, this, &TFormSeason::BuilderProgress,
            Qt::QueuedConnection);
    connect(&m_builder, &TCatalogBuilder::finished, this, &TFormSeason::BuilderFinished,
            Qt::QueuedConnection);
    resize(900, 560);
    // The first pass starts at construction, before the window is ever shown.
    UpdateCatalogue();
}

TFormSeason::~TFormSeason()
{
    // Stops any running pass and waits for it, so no pass is still running while the window's
    // members are destroyed.
    m_builder.Cancel();
    m_builder.Wait();
}

QWidget* TFormSeason::BuildCoresTab()
{
    auto* tab = new QWidget(this);
    m_nameFilter = FilterEdit("NameFilter", QStringLiteral("Core name"), tab);
    m_unitFilter = new QComboBox(tab);
    m_unitFilter->setObjectName(QStringLiteral("UnitFilter"));
    // Empty data means no unit is required; ShowCatalogue rebuilds the entries after this first
    // one from the serials it finds.
    m_unitFilter->addItem(QStringLiteral("All units"), QString());
    m_markFilter = new QComboBox(tab);
    m_markFilter->setObjectName(QStringLiteral("MarkFilter"));
    m_markFilter->addItem(QStringLiteral("Any quick look"), QString());
    // Separate entries for any mark and for cores with no mark; each of the remaining entries
    // filters on one mark name.
    m_markFilter->addItem(QStringLiteral("Nothing marked"), QString(NoMarkFilter));
    for (const char* mark : {"NoPoints", "ManyMissing", "PositionBackwards", "StuckCurrent"})
        m_markFilter->addItem(MarkText(QLatin1String(mark)), QString::fromLatin1(mark));
    m_depthFrom = FilterEdit("DepthFromFilter", QStringLiteral("from depth"), tab);
    m_depthTo = FilterEdit("DepthToFilter", QStringLiteral("to depth"), tab);
    m_recordedFrom = FilterEdit("RecordedFromFilter", QStringLiteral("from yyyy-mm-dd"), tab);
    m_recordedTo = FilterEdit("RecordedToFilter", QStringLiteral("to yyyy-mm-dd"), tab);
    // Every edit or choice filters again at once; ApplyFilter reads all the fields each time.
    for (QLineEdit* edit : {m_nameFilter, m_depthFrom, m_depthTo, m_recordedFrom, m_recordedTo})
        connect(edit, &QLineEdit::textChanged, this, &TFormSeason::ApplyFilter);
    for (QComboBox* box : {m_unitFilter, m_markFilter})
        connect(box, &QComboBox::currentIndexChanged, this, &TFormSeason::ApplyFilter);

    m_coresView = new QTableView(tab);
    m_coresView->setObjectName(QStringLiteral("SeasonCores"));
    m_coresView->setModel(m_filter);
    m_coresView->setSortingEnabled(true);
    m_coresView->sortByColumn(TSeasonCoresModel::ColRecorded, Qt::AscendingOrder);
    m_coresView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_coresView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_coresView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_coresView->verticalHeader()->hide();
    m_coresView->horizontalHeader()->setStretchLastSection(true);
    // One line a core, columns wide enough for their usual texts.
    m_coresView->setWordWrap(false);
    // Rows have a fixed height of one text line plus 6 px, since words do not wrap.
    m_coresView->verticalHeader()->setDefaultSectionSize(m_coresView->fontMetrics().height() + 6);
    // Sets a column to the width of a sample text in the current font plus 24 px of room.
    const auto wide = [this](int column, const QString& sample) {
        m_coresView->setColumnWidth(column,
                                    m_coresView->fontMetrics().horizontalAdvance(sample) + 24);
    };
    wide(TSeasonCoresModel::ColName, QStringLiteral("NEEM-2024-0000"));
    wide(TSeasonCoresModel::ColDepth, QStringLiteral("0000.00 \u2013 0000.00"));
    wide(TSeasonCoresModel::ColRecorded, QStringLiteral("00-00-00 00:00:00"));
    wide(TSeasonCoresModel::ColPoints, QStringLiteral("000000"));
    wide(TSeasonCoresModel::ColUnit, QStringLiteral("ECM00000"));
    wide(TSeasonCoresModel::ColMarks, QStringLiteral("position backwards"));
    // The row is counted in the filtered, sorted view; OpenRow maps it back to the model.
    connect(m_coresView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenRow(index.row()); });
    m_countLabel = new QLabel(tab);
    m_countLabel->setObjectName(QStringLiteral("SeasonCount"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(m_nameFilter, 2);
    filters->addWidget(m_unitFilter, 1);
    filters->addWidget(m_markFilter, 1);
    filters->addWidget(m_depthFrom, 1);
    filters->addWidget(m_depthTo, 1);
    filters->addWidget(m_recordedFrom, 1);
    filters->addWidget(m_recordedTo, 1);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(filters);
    layout->addWidget(m_coresView, 1);
    layout->addWidget(m_countLabel);
    return tab;
}

QWidget* TFormSeason::BuildFoldersTab()
{
    auto* tab = new QWidget(this);
    m_folderList = new QListWidget(tab);
    m_folderList->setObjectName(QStringLiteral("FolderList"));
    auto* add = new QPushButton(QStringLiteral("&Add Folder\u2026"), tab);
    add->setObjectName(QStringLiteral("AddFolderButton"));
    connect(add, &QPushButton::clicked, this, &TFormSeason::AddFolder);
    auto* remove = new QPushButton(QStringLiteral("&Remove Folder"), tab);
    remove->setObjectName(QStringLiteral("RemoveFolderButton"));
    connect(remove, &QPushButton::clicked, this, &TFormSeason::RemoveFolder);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(new QLabel(
        QStringLiteral("Saved downloads are catalogued from the Downloads folder and these:"),
        tab));
    layout->addWidget(m_folderList, 1);
    layout->addLayout(buttons);
    return tab;
}

void TFormSeason::BuildProgressLine()
{
    m_progressLine = new QWidget(this);
    m_progressLine->setObjectName(QStringLiteral("SeasonProgress"));
    m_progressLabel = new QLabel(m_progressLine);
    m_progressBar = new QProgressBar(m_progressLine);
    m_progressBar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), m_progressLine);
    m_cancelButton->setObjectName(QStringLiteral("SeasonCancel"));
    // Cancel also drops any pass asked for during this one, so the stop is not followed by a new
    // start.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_again = false;
        m_builder.Cancel();
    });
    auto* layout = new QHBoxLayout(m_progressLine);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_progressBar, 1);
    layout->addWidget(m_cancelButton);
    // Hidden until BuilderProgress reports a pass that has files to read.
    m_progressLine->hide();
}

void TFormSeason::UpdateCatalogue()
{
    // Requests made during a pass are kept as one flag: any number of them give one more pass,
    // which BuilderFinished starts.
    if (m_builder.Running()) {
        m_again = true;
        return;
    }
    m_again = false;
    // Without a downloadsFolder link, the pass gets an empty folder.
    m_builder.Start(m_links.downloadsFolder ? m_links.downloadsFolder() : QString());
}

void TFormSeason::BuilderProgress()
{
    const TCatalogBuilder::TProgress progress = m_builder.Progress();
    // A pass with nothing to read shows nothing.
    if (!m_builder.Running() || progress.total == 0)
        return;
    // E.g. 3 done of 10 shows "Reading downloads: 3 of 10" and a bar at 3 in the range 0 to 10.
    m_progressLabel->setText(
        QStringLiteral("Reading downloads: %1 of %2").arg(progress.done).arg(progress.total));
    m_progressBar->setRange(0, progress.total);
    m_progressBar->setValue(progress.done);
    m_progressLine->show();
}

void TFormSeason::BuilderFinished()
{
    // A finished signal that arrives after a new pass has started belongs to the old pass and is
    // ignored; the new pass reports its own.
    if (m_builder.Running())
        return;
    m_progressLine->hide();
    const TCatalogBuilder::TResult result = m_builder.Result();
    switch (result.state) {
    // A refused catalogue closes this window's connection and, through ShowProblem, disables the
    // tabs.
    case TCatalogBuilder::TState::Refused:
        m_database.reset();
        ShowProblem(result.problem);
        break;
    case TCatalogBuilder::TState::Failed:
        m_problemLabel->setText(result.problem);
        break;
    // The counts read here are the ones the cancelled pass had reached.
    case TCatalogBuilder::TState::Cancelled: {
        const TCatalogBuilder::TProgress progress = m_builder.Progress();
        m_problemLabel->setText(QStringLiteral("Reading stopped after %1 of %2 downloads; the "
                                               "rest are read at the next start.")
                                    .arg(progress.done)
                                    .arg(progress.total));
        break;
    }
    // Any other outcome clears an earlier problem.
    default:
        m_problemLabel->clear();
        break;
    }
    // Missing folders are added after any problem text already shown, joined by commas; e.g.
    // folders A and B give "Not found: A, B. ...".
    if (result.state != TCatalogBuilder::TState::Refused && !result.missing.isEmpty()) {
        QString away;
        for (const QString& folder : result.missing)
            away += (away.isEmpty() ? QString() : QStringLiteral(", ")) + folder;
        m_problemLabel->setText(
            (m_problemLabel->text().isEmpty() ? QString() : m_problemLabel->text() + u' ') +
            QStringLiteral("Not found: %1. The downloads listed from there stay listed until "
                           "it is back.")
                .arg(away));
    }
    // The list is read when the window is shown: a start costs the window's
    // thread nothing while it stays hidden.
    if (result.state != TCatalogBuilder::TState::Refused && OpenDatabase()) {
        // Only a pass that read or removed files makes the list stale; the flag stays set across
        // passes until ShowCatalogue clears it.
        if (!result.read.isEmpty() || !result.removed.isEmpty())
            m_listStale = true;
        if (isVisible() && m_listStale)
            ShowCatalogue();
        // The watched set is renewed after each pass, so folders that were added or removed are
        // picked up.
        WatchFolders();
    }
    if (m_again)
        UpdateCatalogue();
}

void TFormSeason::ShowCatalogue()
{
    // The unit is read once, so the list, the placeholders and the depth log all use the same one.
    const bool metric = Metric();
    if (!OpenDatabase())
        return;
    std::vector<TSeasonCore> cores;
    QStringList folders;
    try {
        cores = ReadSeasonCores(*m_database);
        folders = CatalogFolders(*m_database);
    } catch (const std::exception& error) {
        m_problemLabel->setText(QString::fromUtf8(error.what()));
        return;
    }
    // std::set gives the unit entries sorted and once each; cores with no serial add none.
    std::set<QString> serials;
    for (const TSeasonCore& core : cores)
        if (!core.serial.isEmpty())
            serials.insert(core.serial);
    {
        const QString chosen = m_unitFilter->currentData().toString();
        // Blocking signals keeps ApplyFilter from running on the half-rebuilt box; it runs once at
        // the end instead.
        const QSignalBlocker quiet(m_unitFilter);
        while (m_unitFilter->count() > 1)
            m_unitFilter->removeItem(1);
        for (const QString& serial : serials)
            m_unitFilter->addItem(serial, serial);
        // The earlier choice is kept if its serial is still there; findData gives -1 when it is
        // gone, and std::max turns that into 0, "All units".
        m_unitFilter->setCurrentIndex(std::max(0, m_unitFilter->findData(chosen)));
    }
    const QString unit = metric ? QStringLiteral("m") : QStringLiteral("ft");
    m_depthFrom->setPlaceholderText(QStringLiteral("from depth (%1)").arg(unit));
    m_depthTo->setPlaceholderText(QStringLiteral("to depth (%1)").arg(unit));
    m_model->SetCores(std::move(cores), metric);
    // Recorded so that changeEvent can tell when the settings' unit has changed since.
    m_metricShown = metric;
    m_listStale = false;
    m_folderList->clear();
    m_folderList->addItems(folders);
    m_depthLog->SetDatabase(m_database.get(), metric);
    ApplyFilter();
}

bool TFormSeason::OpenDatabase()
{
    // The connection is opened once and kept; only a refused pass drops it.
    if (m_database)
        return true;
    try {
        m_database = std::make_unique<TCatalogDatabase>(m_catalogPath);
    } catch (const ECatalogRefused& refused) {
        ShowProblem(refused.Message());
        return false;
    } catch (const std::exception& error) {
        m_problemLabel->setText(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void TFormSeason::ApplyFilter()
{
    const bool metric = Metric();
    // Depth bounds are typed in the shown unit and kept in metres: in feet, 100 becomes 100 ×
    // MetresPerFoot.
    const double scale = metric ? 1.0 : MetresPerFoot;
    TSeasonFilter filter;
    filter.name = m_nameFilter->text().trimmed();
    filter.serial = m_unitFilter->currentData().toString();
    filter.mark = m_markFilter->currentData().toString();
    if (const auto from = TypedNumber(m_depthFrom->text()))
        filter.depthFromM = *from * scale;
    if (const auto to = TypedNumber(m_depthTo->text()))
        filter.depthToM = *to * scale;
    // Dates are local days: the from-date starts at its midnight, and the to-date ends one second
    // before the next day's midnight, so its whole day is included.
    if (const auto from = TypedDate(m_recordedFrom->text()))
        filter.recordedFrom = from->startOfDay().toSecsSinceEpoch();
    if (const auto to = TypedDate(m_recordedTo->text()))
        filter.recordedTo = to->addDays(1).startOfDay().toSecsSinceEpoch() - 1;
    m_filter->SetFilter(filter);
    // E.g. "12 of 40 cores" when the filters keep 12 rows of the model's 40.
    m_countLabel->setText(
        QStringLiteral("%1 of %2 cores").arg(m_filter->rowCount()).arg(m_model->rowCount()));
}

void TFormSeason::OpenRow(int row)
{
    // A row out of range maps to an invalid index, and the call does nothing.
    const QModelIndex source = m_filter->mapToSource(m_filter->index(row, 0));
    if (!source.isValid() || !m_links.openCore)
        return;
    const TSeasonCore core = m_model->CoreAt(source.row());
    m_links.openCore(core.path, core.key);
}

void TFormSeason::WatchFolders()
{
    // Downloads comes first, so it is still watched when reading the catalogued folders fails.
    QStringList folders = {m_links.downloadsFolder ? m_links.downloadsFolder() : QString()};
    try {
        folders += CatalogFolders(*m_database);
    } catch (const std::exception& error) {
        m_problemLabel->setText(QString::fromUtf8(error.what()));
    }
    QStringList wanted;
    // Only folders that exist are watched, by absolute path, so they compare with the paths the
    // watcher reports.
    for (const QString& folder : folders)
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            wanted << QFileInfo(folder).absoluteFilePath();
    // Only the difference is applied: folders no longer wanted are dropped, new ones are added,
    // and the rest are left alone.
    const QStringList watched = m_watcher->directories();
    for (const QString& folder : watched)
        if (!wanted.contains(folder))
            m_watcher->removePath(folder);
    for (const QString& folder : wanted)
        if (!watched.contains(folder))
            m_watcher->addPath(folder);
}

void TFormSeason::AddFolder()
{
    // Folders are stored in the database, so nothing is done while it is not open.
    if (!m_database)
        return;
    const std::optional<QString> folder = Dialogs().PickFolder(this);
    if (!folder)
        return;
    try {
        AddCatalogFolder(*m_database, QFileInfo(*folder).absoluteFilePath());
    } catch (const std::exception& error) {
        Dialogs().Message(this, TBoxIcon::Error, Title, QString::fromUtf8(error.what()));
        return;
    }
    // The list shows the new folder at once; the pass then reads its files, and watching it
    // follows when that pass ends.
    ShowCatalogue();
    UpdateCatalogue();
}

void TFormSeason::RemoveFolder()
{
    const QListWidgetItem* item = m_folderList->currentItem();
    if (!m_database || item == nullptr)
        return;
    try {
        // The folder is named by the text shown in the list, which is the form ShowCatalogue read
        // from the catalogue.
        RemoveCatalogFolder(*m_database, item->text());
    } catch (const std::exception& error) {
        Dialogs().Message(this, TBoxIcon::Error, Title, QString::fromUtf8(error.what()));
        return;
    }
    ShowCatalogue();
    UpdateCatalogue();
}

void TFormSeason::ShowProblem(const QString& problem)
{
    // A new problem text is told again; the same text is told only once.
    if (problem != m_problem)
        m_problemTold = false;
    m_problem = problem;
    m_problemLabel->setText(problem);
    m_tabs->setEnabled(false);
    // While the window is hidden, only the label is set; ShowSeason tells the problem when the
    // window is shown through it.
    if (isVisible() && !m_problemTold) {
        m_problemTold = true;
        Dialogs().Message(this, TBoxIcon::Error, Title, problem);
    }
}

void TFormSeason::ShowSeason()
{
    show();
    raise();
    activateWindow();
    // Tells, once, a problem that was found while the window was hidden.
    if (!m_problem.isEmpty() && !m_problemTold) {
        m_problemTold = true;
        Dialogs().Message(this, TBoxIcon::Error, Title, m_problem);
    }
}

void TFormSeason::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Polling stops while hidden, but folder changes still lead to passes through the settle
    // timer.
    m_poll->stop();
}

bool TFormSeason::Metric() const
{
    // With no metric link, depths are shown in metres.
    return !m_links.metric || m_links.metric();
}

void TFormSeason::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // On activation, the list is redrawn only if a database is open and the unit differs from the
    // one last shown.
    if (event->type() == QEvent::ActivationChange && m_database && isVisible() &&
        Metric() != m_metricShown)
        ShowCatalogue();
}

void TFormSeason::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_poll->start();
    // Shows what the catalogue holds now, then starts a pass to bring it in line with the files.
    if (m_database)
        ShowCatalogue();
    UpdateCatalogue();
}
