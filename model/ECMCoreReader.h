#pragma once

#include "model/ECMCore.h"

#include <QString>
#include <optional>

// Builds one core from its lines as they arrive, with the rules of
// TECMCore(QStringList&), so a dump's lines need not all be held: a point
// line is read on arrival, and once the core is known to be unreadable the
// rest of its lines are passed over.
class TECMCoreReader
{
public:
    void AddLine(const QString& line);
    // The core the lines gave, or nothing where TECMCore(QStringList&) would
    // have raised; the reader is then ready for the next core.
    std::optional<TECMCore> Finish();

private:
    std::optional<TECMCore> m_core;
    int m_headers = 0;
    bool m_failed = false;
};
