#pragma once

#include <QString>
#include <ostream>

// Readable test failures: texts as UTF-8 instead of raw character codes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
