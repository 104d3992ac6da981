/*
 * Holds the loaded cores keyed by their date timestamp, in ascending order, with a generation
 * number that changes whenever the set changes. A dump is split into cores at lines starting with
 * "**", and each core's lines go through a TECMCoreReader; a core that does not parse is dropped
 * without a report. Lists, lookups, summaries and CSV exports all walk the same ordered map.
 */
#include "model/ECMData.h"

#include "platform/Exception.h"

#include <atomic>
#include <iterator>

uint64_t TECMData::NextGeneration()
{
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough, because the counter only has to hand out distinct increasing
    // values; it is shared by all TECMData objects.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void TECMData::Clear()
{
    m_cores.clear();
    m_generation = NextGeneration();
}

void TECMData::LoadDump(const QStringList& lines)
{
    TECMDumpReader reader(*this);
    for (const QString& line : lines)
        reader.AddLine(line);
    // Flushes the last core, which no "**" line follows.
    reader.Finish();
}

bool TECMDumpReader::AddLine(const QString& line)
{
    // Compared by hand: this runs for every line of a dump.
    if (line.size() < 2 || line[0] != u'*' || line[1] != u'*') {
        // Any line not starting with "**", empty ones included, belongs to the current core; a
        // separator line itself is never passed to a core.
        m_core.AddLine(line);
        return false;
    }
    Finish();
    return true;
}

void TECMDumpReader::Finish()
{
    // A damaged core is dropped and must not stop the others from loading.
    if (std::optional<TECMCore> core = m_core.Finish())
        m_data.AddCore(std::move(*core));
}

void TECMData::AddCore(QStringList& lines)
{
    try {
        AddCore(TECMCore(lines));
    } catch (const Exception&) {
        // A damaged core must not stop the others from loading.
    }
}

void TECMData::AddCore(TECMCore&& core)
{
    const int32_t key = core.GetTimestamp();
    // A second core with a timestamp already present is dropped and the generation stays, so the
    // first one loaded wins.
    if (m_cores.try_emplace(key, std::move(core)).second)
        m_generation = NextGeneration();
}

void TECMData::FillCoreList(QStringList& lines, std::map<int32_t, int32_t>& coreIndexMap) const
{
    lines.clear();
    coreIndexMap.clear();
    lines.reserve(qsizetype(m_cores.size()));
    int32_t index = 0;
    for (const auto& [key, core] : m_cores) {
        lines.append(core.GetName());
        // Maps list position to key; positions follow ascending timestamp, the same order as the
        // names in lines.
        coreIndexMap.emplace_hint(coreIndexMap.end(), index++, key);
    }
}

const TECMCore& TECMData::FindCore(int32_t key) const
{
    const auto found = m_cores.find(key);
    if (found == m_cores.end())
        throw EResNotFound(QString::number(key) + QStringLiteral(" Not Found"));
    return found->second;
}

const TECMCore* TECMData::CoreAt(int32_t key) const
{
    const auto found = m_cores.find(key);
    return found == m_cores.end() ? nullptr : &found->second;
}

int TECMData::IndexOf(int32_t key) const
{
    const auto found = m_cores.find(key);
    // std::distance walks the map, so this takes time linear in the core's position.
    return found == m_cores.end() ? -1 : int(std::distance(m_cores.begin(), found));
}

TECMCore TECMData::GetCore(int32_t key) const
{
    // Returns a copy; FindCore raises EResNotFound when the key is missing.
    return FindCore(key);
}

void TECMData::GetSummary(int32_t key, QStringList& lines, bool metric) const
{
    lines.clear();
    FindCore(key).AddSummaryLines(lines, metric, UserDecimalSeparator());
}

namespace {

void exportCore(const TECMCore& core, const QString& folder, bool metric,
                const TECMData::TFileWritten& written)
{
    const QString path = core.ExportCsv(folder, metric);
    if (written)
        written(core, path);
}

} // namespace

void TECMData::ExportAll(const QString& folder, bool metric, const TFileWritten& written) const
{
    // An exception from one export stops the loop; the cores already written stay written.
    for (const auto& [key, core] : m_cores)
        exportCore(core, folder, metric, written);
}

void TECMData::ExportSelected(const QString& folder, const std::set<int32_t>& selectedKeys,
                              bool metric, const TFileWritten& written) const
{
    for (const auto& [key, core] : m_cores) {
        // Walks the cores rather than the keys, so export order follows timestamps and any key
        // with no core is ignored.
        if (selectedKeys.count(key) != 0)
            exportCore(core, folder, metric, written);
    }
}
