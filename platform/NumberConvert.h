#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

// Text-to-number conversions with fixed rules, independent of the C locale.
// Both raise Exception with the program's standard message on failure.

// Optional leading blanks, optional sign, decimal digits, nothing after them;
// the value must fit a 32-bit signed integer.
// Message: "'<text>' is not a valid integer value".
int32_t StrToInt(const QString& text);

// Optional blanks, optional sign, digits with an optional decimal separator and
// fraction, an optional exponent, optional blanks.
// Message: "'<text>' is not a valid floating point value".
double StrToFloat(const QString& text, QChar decimalSeparator);

// Non-throwing forms for callers that only need to know whether a text converts.
bool TryStrToInt(const QString& text, int32_t& value);
bool TryStrToFloat(const QString& text, QChar decimalSeparator, double& value);
