/*
 * Finds download files on disk, compares them with the catalogue's stamps and turns each file to
 * read into a catalogue entry. ListDownloadFiles gives files sorted by path with their size and
 * time. PlanCatalogUpdate splits these against the listed stamps into files to read and paths to
 * remove. SplitGoneDownloads keeps the downloads of missing folders listed, and ReadCatalogEntry
 * opens one file and records its cores, marks and serial.
 */
#include "catalog/CatalogScan.h"

#include "model/QuickLook.h"
#include "store/DownloadName.h"
#include "store/DownloadReader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <set>

namespace {

QString MarkName(TQuickLookMark mark)
{
    switch (mark) {
    case TQuickLookMark::NoPoints:
        return QStringLiteral("NoPoints");
    case TQuickLookMark::ManyMissing:
        return QStringLiteral("ManyMissing");
    case TQuickLookMark::PositionBackwards:
        return QStringLiteral("PositionBackwards");
    case TQuickLookMark::StuckCurrent:
        return QStringLiteral("StuckCurrent");
    }
    // An unnamed mark gives an empty text, which is dropped when the comma-joined marks column is
    // read back.
    return {};
}

// "#ECM03117" of "24-01-01 120000#ECM03117 (2) incomplete.ecmdump".
QString SerialFromName(const QString& fileName)
{
    const qsizetype hash = fileName.indexOf(u'#');
    if (hash < 0)
        return {};
    // Traced for the example name: after '#' comes "ECM03117 (2) incomplete" followed by
    // DownloadSuffix. The suffix is chopped, then " incomplete", then " (2)", leaving "ECM03117"
    // without the '#'. A name with no '#' gives an empty serial.
    QString serial = fileName.mid(hash + 1);
    if (serial.endsWith(DownloadSuffix, Qt::CaseInsensitive))
        serial.chop(DownloadSuffix.size());
    for (const QLatin1StringView tail : {QLatin1StringView(" incomplete")}) {
        if (serial.endsWith(tail))
            serial.chop(tail.size());
    }
    const qsizetype number = serial.lastIndexOf(QLatin1StringView(" ("));
    if (number > 0 && serial.endsWith(u')'))
        serial.truncate(number);
    return serial;
}

} // namespace

std::vector<TCatalogFile> ListDownloadFiles(const QStringList& folders)
{
    std::map<QString, TCatalogFileStamp> found;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QDirIterator it(folder, {QStringLiteral("*") + DownloadSuffix}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // Keyed by absolute path, so a file reached from two listed folders, one inside the
            // other, is kept only once, and the map yields the files in path order.
            found[info.absoluteFilePath()] = {info.size(), info.lastModified().toMSecsSinceEpoch()};
        }
    }
    std::vector<TCatalogFile> files;
    files.reserve(found.size());
    for (const auto& [path, stamp] : found)
        files.push_back({path, stamp});
    return files;
}

TCatalogPlan PlanCatalogUpdate(const std::vector<TCatalogFile>& found,
                               const std::map<QString, TCatalogFileStamp>& listed)
{
    TCatalogPlan plan;
    std::set<QString> present;
    for (const TCatalogFile& file : found) {
        present.insert(file.path);
        const auto it = listed.find(file.path);
        // For example, with a listed at (10, 5) and b listed, and a found at (10, 6) along with c,
        // then a and c are read and b is put in toRemove.
        if (it == listed.end() || it->second != file.stamp)
            plan.toRead.push_back(file);
    }
    for (const auto& [path, stamp] : listed) {
        if (present.count(path) == 0)
            plan.toRemove << path;
    }
    return plan;
}

TGoneDownloads SplitGoneDownloads(const QStringList& gone, const QStringList& folders)
{
    QStringList missing;
    for (const QString& folder : folders) {
        // Folders are compared in absolute form with a '/' added, so a missing "/mnt/d" does not
        // claim "/mnt/data/x"; gone paths are already absolute, as ListDownloadFiles gives them.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            missing << QDir(folder).absolutePath();
    }
    TGoneDownloads split;
    for (const QString& path : gone) {
        const auto folder = std::find_if(missing.begin(), missing.end(), [&](const QString& f) {
            return path.startsWith(f + u'/');
        });
        if (folder == missing.end())
            split.removed << path;
        else if (!split.away.contains(*folder))
            split.away << *folder;
    }
    return split;
}

std::optional<qint64> StartedFromName(const QString& fileName)
{
    // Qt reads yy as 19yy: "24-01-01 120000" gives 1924-01-01 12:00 local time, and addYears(100)
    // moves it to 2024.
    const QDateTime local =
        QDateTime::fromString(fileName.left(15), QStringLiteral("yy-MM-dd HHmmss"));
    if (!local.isValid())
        return std::nullopt;
    // Two-digit years are of this century.
    return local.addYears(100).toSecsSinceEpoch();
}

TCatalogDownloadEntry ReadCatalogEntry(const TCatalogFile& file)
{
    TCatalogDownloadEntry entry;
    entry.path = file.path;
    entry.stamp = file.stamp;
    const QString fileName = QFileInfo(file.path).fileName();
    entry.serial = SerialFromName(fileName);
    entry.started = StartedFromName(fileName);
    TSavedDownload saved;
    try {
        // Any std::exception from opening stops here. The entry keeps its path, stamp, serial and
        // start time, with the reason in problem and no cores.
        saved = OpenSavedDownload(file.path);
    } catch (const std::exception& error) {
        entry.problem = QString::fromUtf8(error.what());
        return entry;
    }
    entry.complete = saved.complete;
    QStringList names;
    std::map<int32_t, int32_t> index;
    saved.data.FillCoreList(names, index);
    // Cores are walked in the key order of index; a key with no core is skipped.
    for (const auto& [row, key] : index) {
        const TECMCore* core = saved.data.CoreAt(key);
        if (core == nullptr)
            continue;
        TCatalogCoreEntry c;
        c.key = key;
        c.name = core->GetName();
        c.recorded = core->GetTimestamp();
        c.points = int(core->GetPoints().size());
        const TQuickLook& look = core->GetQuickLook();
        for (const TQuickLookMark mark : look.Marks())
            c.marks << MarkName(mark);
        c.positionMin = look.PositionMin;
        c.positionMax = look.PositionMax;
        // A name that carries no serial takes the first core's serial instead.
        if (entry.serial.isEmpty())
            entry.serial = core->GetSerial();
        entry.cores.push_back(std::move(c));
    }
    return entry;
}
