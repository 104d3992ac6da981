#include "platform/LocaleFormat.h"

#include <QLocale>
#include <QString>

namespace {

// The first character of a short format that is not a pattern letter.
QChar firstSeparator(const QString& format, QChar fallback)
{
    for (QChar c : format) {
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

QChar UserDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QChar UserDateSeparator()
{
    return firstSeparator(QLocale::system().dateFormat(QLocale::ShortFormat), u'/');
}

QChar UserTimeSeparator()
{
    return firstSeparator(QLocale::system().timeFormat(QLocale::ShortFormat), u':');
}
