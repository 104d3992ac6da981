#include "platform/SafeFileName.h"

namespace {

// Keeps a name built around it ("<time>#<part> (n) incomplete.ecmdump")
// well inside the 255-byte limit of a file name.
constexpr qsizetype kMaxNamePart = 64;

} // namespace

QString SafeFileNamePart(const QString& text)
{
    QString safe = text.left(kMaxNamePart);
    for (QChar& c : safe) {
        const char16_t code = c.unicode();
        if (code < 32 || code == 0x7F || c.isSurrogate() || QStringView(u"\"*/:<>?\\|").contains(c))
            c = u'_';
    }
    return safe;
}
