#pragma once

#include "record/DepthLog.h"

#include <QString>
#include <QStringList>
#include <optional>

// For teams that number their sections: top depth = number x section length
// + offset, the number read from the core's name.
struct TNameRule
{
    // The whole name, matched without regard to case: "#" stands for the
    // section number (digits), "*" for any text, everything else for itself.
    // "*#" takes the number a name ends in.
    QString Pattern = QStringLiteral("*#");
    double SectionLength = 1.0;
    double Offset = 0.0;
};

// The top depth the rule gives a name, or nothing when the name does not match.
std::optional<double> NameRuleTopDepth(const TNameRule& rule, const QString& name);

// Sets the top depth of each name the rule matches, adding an entry for a
// name the log does not hold; other names and the other fields stay.
// Returns the names filled. Raises Exception for a pattern without exactly one "#".
QStringList ApplyNameRule(TDepthLog& log, const QStringList& names, const TNameRule& rule);
