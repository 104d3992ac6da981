#pragma once

#include <QChar>

// The user's regional number and date formats, read from the system locale
// (LANG, LC_ALL, LC_NUMERIC, LC_TIME). Used only for texts a person reads;
// the unit's wire format and the CSV files always use "." and fixed forms.
QChar UserDecimalSeparator();
QChar UserDateSeparator();
QChar UserTimeSeparator();
