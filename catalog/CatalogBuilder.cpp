/*
 * Runs one catalogue update pass at a time on its own std::thread. Start resets the shared
 * progress and result and launches Run. Run opens a database connection of its own, plans the pass
 * from the files on disk against the catalogue's stamps, drops vanished downloads, then reads each
 * new or changed file in turn. Progress and result are shared under m_mutex, while m_running and
 * m_cancel are atomics read without it.
 */
#include "catalog/CatalogBuilder.h"

#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogFiles.h"
#include "catalog/CatalogScan.h"
#include "platform/MXLock.h"

TCatalogBuilder::TCatalogBuilder(QString databasePath, QObject* parent)
    : QObject(parent), m_databasePath(std::move(databasePath))
{
}

TCatalogBuilder::~TCatalogBuilder()
{
    Cancel();
    Wait();
}

bool TCatalogBuilder::Start(const QString& downloadsFolder)
{
    if (m_running.load())
        return false;
    // A pass that has ended leaves its thread joinable, so it is joined before m_worker is
    // assigned again; assigning to a joinable std::thread calls std::terminate.
    if (m_worker.joinable())
        m_worker.join();
    {
        TMXLock lock(m_mutex);
        m_progress = {};
        m_result = {};
        // The reset happens before m_running is set and the thread launched, so a caller polling
        // Result() sees Running with empty lists, not the last pass's lists.
        m_result.state = TState::Running;
    }
    m_cancel = false;
    m_running = true;
    // downloadsFolder is captured by value, as the caller's reference may not outlive the thread.
    m_worker = std::thread([this, downloadsFolder] { Run(downloadsFolder); });
    return true;
}

void TCatalogBuilder::Cancel()
{
    // Run reads this only at the top of each file's step, so the removals and the file being read
    // still complete.
    m_cancel = true;
}

TCatalogBuilder::TProgress TCatalogBuilder::Progress() const
{
    TMXLock lock(m_mutex);
    return m_progress;
}

TCatalogBuilder::TResult TCatalogBuilder::Result() const
{
    TMXLock lock(m_mutex);
    return m_result;
}

void TCatalogBuilder::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

void TCatalogBuilder::Run(const QString& downloadsFolder)
{
    try {
        // Constructed inside the worker, so its connection is opened and used on this one thread
        // only.
        const TCatalogDatabase database(m_databasePath);
        QStringList folders = CatalogFolders(database);
        folders.prepend(downloadsFolder);
        const TCatalogPlan plan =
            PlanCatalogUpdate(ListDownloadFiles(folders), CatalogStamps(database));
        const TGoneDownloads gone = SplitGoneDownloads(plan.toRemove, folders);
        RemoveCatalogDownloads(database, gone.removed);
        {
            TMXLock lock(m_mutex);
            m_result.removed = gone.removed;
            m_result.missing = gone.away;
            m_progress.total = int(plan.toRead.size());
        }
        emit progressChanged();
        for (const TCatalogFile& file : plan.toRead) {
            if (m_cancel.load()) {
                Finish(TState::Cancelled);
                return;
            }
            PutCatalogDownload(database, ReadCatalogEntry(file));
            {
                TMXLock lock(m_mutex);
                m_result.read << file.path;
                ++m_progress.done;
            }
            emit progressChanged();
        }
    } catch (const ECatalogRefused& refused) {
        Finish(TState::Refused, refused.Message());
        return;
    } catch (const std::exception& error) {
        Finish(TState::Failed, QString::fromUtf8(error.what()));
        return;
    }
    Finish(TState::Done);
}

void TCatalogBuilder::Finish(TState state, const QString& problem)
{
    {
        TMXLock lock(m_mutex);
        m_result.state = state;
        m_result.problem = problem;
    }
    // Cleared before finished is emitted, so Running() reads false for whoever handles that
    // signal.
    m_running = false;
    emit finished();
}
