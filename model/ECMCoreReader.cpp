/*
 * Feeds a core's lines one at a time into TECMCore's own header and point steps. It keeps a header
 * count and a failure flag until Finish hands the core over and resets the reader.
 */
#include "model/ECMCoreReader.h"

#include "platform/Exception.h"

#include <utility>

void TECMCoreReader::AddLine(const QString& line)
{
    if (m_failed)
        return;
    // Empty lines before the first header are skipped; later ones count.
    if (m_headers == 0 && line.isEmpty())
        return;
    try {
        // The core is created on the first line that counts, so skipped leading blanks never make
        // one.
        if (!m_core)
            m_core = TECMCore();
        if (m_headers < TECMCore::kHeaderLines)
            m_core->ReadHeader(m_headers++, line);
        else
            m_core->ParsePoint(line);
    } catch (const Exception&) {
        m_failed = true;
        m_core.reset();
    }
}

std::optional<TECMCore> TECMCoreReader::Finish()
{
    std::optional<TECMCore> core;
    // Too few header lines means no core, as ParseCore would raise.
    if (!m_failed && m_headers == TECMCore::kHeaderLines) {
        m_core->FinishPoints();
        core = std::move(m_core);
    }
    m_core.reset();
    m_headers = 0;
    m_failed = false;
    return core;
}
