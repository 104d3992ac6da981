// The window's File menu: opening a saved download from a file dialog, the
// recent list, a file dropped on the window or named on the command line.
#include "ui/main/fMain.h"

#include "catalog/CatalogDatabase.h"
#include "log/LogFile.h"
#include "session/DownloadOpening.h"
#include "session/WindowTexts.h"
#include "store/DownloadName.h"
#include "store/DownloadReader.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/Application.h"
#include "ui/main/CommandGuard.h"
#include "ui/record/fRecord.h"
#include "ui/season/DepthLogPanel.h"
#include "ui/season/fSeason.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "ui/widgets/SaveCursor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

namespace {

const QString SourceName = QStringLiteral("fMain");

// The one saved download a drag carries; empty for anything else.
QString DraggedDownload(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {};
    const QString path = urls.front().toLocalFile();
    if (!path.endsWith(DownloadSuffix, Qt::CaseInsensitive))
        return {};
    return path;
}

QString CoreCount(size_t count)
{
    return count == 1 ? QStringLiteral("1 core") : QStringLiteral("%1 cores").arg(count);
}

} // namespace

void TFormECMMain::BuildFileMenu()
{
    ActionOpen = new QAction(QStringLiteral("&Open Download\u2026"), this);
    ActionOpen->setObjectName(QStringLiteral("ActionOpen"));
    ActionOpen->setShortcut(QKeySequence::Open);
    connect(ActionOpen, &QAction::triggered, this, &TFormECMMain::ActionOpenExecute);
    ActionExit = new QAction(QStringLiteral("E&xit"), this);
    ActionExit->setObjectName(QStringLiteral("ActionExit"));
    connect(ActionExit, &QAction::triggered, this, &QWidget::close);

    // Made at start, so the catalogue is brought up to date from then on.
    TFormSeason::TLinks links;
    links.downloadsFolder = [this] {
        return m_Settings.DataDir().isEmpty() ? QString() : DownloadsFolder(m_Settings.DataDir());
    };
    links.metric = [this] { return m_Settings.DisplayUnit() == duMetric; };
    links.openCore = [this](const QString& path, int32_t key) { OpenDownloadAtCore(path, key); };
    SeasonWindow = new TFormSeason(DefaultSettingsFolder(), std::move(links), this);
    ActionSeason = new QAction(QStringLiteral("&Season\u2026"), this);
    ActionSeason->setObjectName(QStringLiteral("ActionSeason"));
    connect(ActionSeason, &QAction::triggered, SeasonWindow, &TFormSeason::ShowSeason);

    TFormRecord::TLinks recordLinks;
    recordLinks.metric = [this] { return m_Settings.DisplayUnit() == duMetric; };
    recordLinks.openCore = [this](const QString& path, int32_t key) {
        OpenDownloadAtCore(path, key);
    };
    recordLinks.dataFolder = [this] { return m_Settings.DataDir(); };
    RecordWindow =
        new TFormRecord(CatalogPath(DefaultSettingsFolder()), std::move(recordLinks), this);
    ActionRecord = new QAction(QStringLiteral("Borehole &Record\u2026"), this);
    ActionRecord->setObjectName(QStringLiteral("ActionRecord"));
    connect(ActionRecord, &QAction::triggered, RecordWindow, &TFormRecord::ShowRecord);
    // The record follows the depth log and the downloads the catalogue lists.
    connect(SeasonWindow->DepthLog(), &TDepthLogPanel::depthLogChanged, RecordWindow,
            &TFormRecord::SourcesChanged);
    connect(
        &SeasonWindow->Builder(), &TCatalogBuilder::finished, RecordWindow,
        [this] {
            const TCatalogBuilder::TResult result = SeasonWindow->Builder().Result();
            if (!result.read.isEmpty() || !result.removed.isEmpty())
                RecordWindow->SourcesChanged();
        },
        Qt::QueuedConnection);

    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    // A recent entry shows its whole path as a tip.
    MenuFile->setToolTipsVisible(true);
    // Files may have come or gone since the menu was last shown.
    connect(MenuFile, &QMenu::aboutToShow, this, &TFormECMMain::FileMenuShown);
    // The list is read and the files are finished on workers, which only
    // ring: the slots take what changed from the session, under its locks.
    // A slot called by name carries nothing a worker wrote into the queued
    // call, so the session's locks alone order what crosses threads, as the
    // thread checker of the test builds sees them.
    m_Session.SetRecentNotice(
        [this] { QMetaObject::invokeMethod(this, "RecentListNoticed", Qt::QueuedConnection); });
    m_Session.RecentChecked();
    UpdateFileMenu();
    m_Session.SetSavedNotice(
        [this] { QMetaObject::invokeMethod(this, "SavedNoticed", Qt::QueuedConnection); });
    setAcceptDrops(true);
}

void TFormECMMain::RecentListNoticed()
{
    if (m_Session.RecentChecked())
        UpdateFileMenu();
}

void TFormECMMain::SavedNoticed()
{
    SavedDownloads();
}

void TFormECMMain::UpdateFileMenu()
{
    MenuFile->clear();
    MenuFile->addAction(ActionOpen);
    MenuFile->addAction(ActionSeason);
    MenuFile->addAction(ActionRecord);
    const QStringList recent = m_Session.Recent();
    if (!recent.isEmpty())
        MenuFile->addSeparator();
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const QString path = recent.at(i);
        QString name = QFileInfo(path).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = MenuFile->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        entry->setObjectName(QStringLiteral("ActionRecent%1").arg(i + 1));
        entry->setToolTip(QDir::toNativeSeparators(path));
        entry->setEnabled(ActionOpen->isEnabled());
        connect(entry, &QAction::triggered, this, [this, path] { OpenDownload(path); });
    }
    MenuFile->addSeparator();
    MenuFile->addAction(ActionExit);
}

void TFormECMMain::FileMenuShown()
{
    UpdateFileMenu();
    // Looked at on a worker: a stalled disk never holds the window. The menu
    // follows when the answer comes.
    m_Session.CheckRecent();
}

QString TFormECMMain::OpenFolder() const
{
    const QString dataDir = m_Settings.DataDir();
    if (!dataDir.isEmpty()) {
        const QString downloads = DownloadsFolder(dataDir);
        if (QFileInfo(downloads).isDir())
            return downloads;
        if (QFileInfo(dataDir).isDir())
            return dataDir;
    }
    return QDir::homePath();
}

void TFormECMMain::ActionOpenExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired())
        return;
    const std::optional<QString> path =
        Dialogs().OpenFile(this, QStringLiteral("Open Download"), OpenFolder(),
                           QStringLiteral("ECM downloads (*.ecmdump);;All files (*)"));
    if (path)
        ShowDownload(*path);
}

void TFormECMMain::OpenDownload(const QString& path, std::unique_ptr<TDownloadOpening> started)
{
    TCommandGuard guard(this);
    if (!guard.Acquired())
        return;
    ShowDownload(path, std::move(started));
}

void TFormECMMain::OpenDownloadAtCore(const QString& path, int32_t key)
{
    // Asked from the season or record window while this one runs a command:
    // said where it was asked, not dropped without a word.
    if (TCommandGuard::Busy(this)) {
        QWidget* asking = QApplication::activeWindow();
        Dialogs().Message(asking != nullptr ? asking : this, TBoxIcon::Information,
                          ApplicationTitle(),
                          QStringLiteral("The main window is busy with a command. Open the core "
                                         "again once it has finished."));
        return;
    }
    OpenDownload(path);
    if (m_ShownFile != QFileInfo(path).absoluteFilePath())
        return;
    const int row = m_ECMData.IndexOf(key);
    if (row >= 0)
        CoresListBox->setCurrentRow(row);
    raise();
    activateWindow();
}

void TFormECMMain::ShowDownload(const QString& path, std::unique_ptr<TDownloadOpening> started)
{
    const QString name = QFileInfo(path).fileName();
    AddProgress(QStringLiteral("Opening ") + name);
    std::optional<TSavedDownload> saved;
    try {
        saved = ReadDownloadAside(path, std::move(started));
    } catch (const std::exception& error) {
        ReportError(QStringLiteral("Could not open the download."), 300, ExceptionMessage(error));
        return;
    }
    if (!saved) {
        AddProgress(QStringLiteral("Opening cancelled. The cores shown are unchanged."));
        return;
    }
    ShowLoadedCores(std::move(saved->data));
    m_ShownFile = QFileInfo(path).absoluteFilePath();
    m_ShownComplete = saved->complete;
    ShowTitles();
    m_Session.Opened(m_ShownFile);
    UpdateFileMenu();

    QString opened = QStringLiteral("Opened %1: %2").arg(name, CoreCount(m_ECMData.CoreCount()));
    if (!saved->complete)
        opened += QStringLiteral(", incomplete: the download ended before the end of the "
                                 "unit's memory");
    AddProgress(opened);
    m_SoftwareLog->LogInfo(QStringLiteral("Opened download ") + OneLineText(m_ShownFile) +
                               (saved->complete ? QString() : QStringLiteral(" (incomplete)")),
                           SourceName, 301);
}

std::optional<TSavedDownload>
TFormECMMain::ReadDownloadAside(const QString& path, std::unique_ptr<TDownloadOpening> started)
{
    TSaveCursor cursor;
    QEventLoop wait;
    const std::unique_ptr<TDownloadOpening> reading =
        started ? std::move(started) : std::make_unique<TDownloadOpening>(path);
    TDownloadOpening& opening = *reading;
    // By name, as the notices above.
    opening.WhenFinished(
        [&wait] { QMetaObject::invokeMethod(&wait, "quit", Qt::QueuedConnection); });
    if (!opening.Finished()) {
        // The count goes where the cores will appear, Cancel below it.
        const QString title = CoresTitle->text();
        const auto restore = qScopeGuard([this, title] {
            CoresTitle->setText(title);
            EndCancelOffer();
        });
        OfferCancel(QStringLiteral("Cancel Opening"), QStringLiteral("Stop opening the file (Esc)"),
                    [&opening] { opening.Cancel(); });
        QTimer poll;
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, &wait, [&] {
            CoresTitle->setText(QStringLiteral("Opening: %1%").arg(opening.Percent()));
        });
        poll.start();
        CoresTitle->setText(QStringLiteral("Opening: 0%"));
        // The reading's end posts the quit, so one that came first is not lost.
        wait.exec();
    }
    return opening.Take();
}

void TFormECMMain::ShowTitles()
{
    UpdateWindowTitle();
    if (m_ShownFile.isEmpty()) {
        CoresTitle->setText(QStringLiteral("Cores"));
        return;
    }
    const QString name = QFileInfo(m_ShownFile).fileName();
    const QString state = m_ShownComplete ? QString() : QStringLiteral(" (incomplete)");
    // The column is narrow: the name without what the title says anyway.
    QString shortName = name;
    if (shortName.endsWith(DownloadSuffix, Qt::CaseInsensitive))
        shortName.chop(DownloadSuffix.size());
    const QString incomplete = QStringLiteral(" incomplete");
    if (!m_ShownComplete && shortName.endsWith(incomplete))
        shortName.chop(incomplete.size());
    CoresTitle->setText(QStringLiteral("Cores of ") + shortName + state);
}

void TFormECMMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!TCommandGuard::Busy(this) && !DraggedDownload(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFormECMMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (!TCommandGuard::Busy(this) && !DraggedDownload(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFormECMMain::dropEvent(QDropEvent* event)
{
    const QString path = DraggedDownload(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop has finished, so the program the file came from
    // is not held while a box is shown.
    QTimer::singleShot(0, this, [this, path] { OpenDownload(path); });
}
