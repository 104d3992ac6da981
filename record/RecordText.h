#pragma once

#include <QString>

// Numbers in the record's files: always "." whatever the user's locale, so
// that the files read back anywhere.

// The shortest text that reads back as the same double.
QString ShortestNumberText(double value);

// At most `decimals` digits after ".", trailing zeros dropped; never "-0".
QString TrimmedNumberText(double value, int decimals);

// Digits after "." that a step needs (0.01 needs 2), at most 9.
int StepDecimals(double step);
