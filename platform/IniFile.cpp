#include "platform/IniFile.h"

#include "platform/NumberConvert.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// A settings file is a few hundred bytes; anything far larger is not ours to
// hold in memory or rewrite.
constexpr qint64 kMaxFileSize = 1 << 20;

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Hand-edited files may be in Latin-1: a line that is not UTF-8 is read as such.
QString DecodeLine(const QByteArray& raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw);
    return text;
}

enum class TLineKind
{
    Blank,
    Comment,
    Section,
    Key,
    Other
};

struct TParsedLine
{
    TLineKind Kind = TLineKind::Other;
    QString Name;
    QString Value;
};

TParsedLine ParseLine(const QByteArray& raw)
{
    const QString text = DecodeLine(raw).trimmed();
    TParsedLine line;
    if (text.isEmpty()) {
        line.Kind = TLineKind::Blank;
    } else if (text.startsWith(u';') || text.startsWith(u'#')) {
        line.Kind = TLineKind::Comment;
    } else if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            line.Kind = TLineKind::Section;
            line.Name = text.mid(1, close - 1).trimmed();
        }
    } else if (const qsizetype eq = text.indexOf(u'='); eq > 0) {
        line.Kind = TLineKind::Key;
        line.Name = text.left(eq).trimmed();
        line.Value = text.mid(eq + 1).trimmed();
    }
    return line;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreakOrNul(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0));
}

// Names that would read back as something else are refused.
bool IsWritableSectionName(const QString& name)
{
    return !name.isEmpty() && name == name.trimmed() && !name.contains(u']') &&
           !HasLineBreakOrNul(name);
}

bool IsWritableKeyName(const QString& name)
{
    return !name.isEmpty() && name == name.trimmed() && !name.contains(u'=') &&
           !name.startsWith(u'[') && !name.startsWith(u';') && !name.startsWith(u'#') &&
           !HasLineBreakOrNul(name);
}

// Why the file's text cannot be taken line by line as it stands, or nothing.
QString UnreadableText(const QByteArray& data)
{
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return QStringLiteral("it is UTF-16 text");
    // A file cut short by a crash reads as NULs.
    if (data.contains('\0'))
        return QStringLiteral("it holds NUL bytes");
    // A CR ends a line only before LF; the last line may end in a lone one.
    for (qsizetype at = data.indexOf('\r'); at >= 0 && at + 1 < data.size();
         at = data.indexOf('\r', at + 1)) {
        if (data[at + 1] != '\n')
            return QStringLiteral("it has lines ended by a lone CR");
    }
    return {};
}

bool IsUtf8(const QByteArray& raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    return !utf8.hasError();
}

// The key line with a new value, in the encoding the line was read in where
// that reads back as written; otherwise the whole line in UTF-8.
QByteArray RewriteValue(const QByteArray& raw, qsizetype valueStart, const QString& value)
{
    const QByteArray end = raw.endsWith('\r') ? QByteArray("\r") : QByteArray();
    const QByteArray prefix = raw.left(valueStart);
    if (IsUtf8(raw))
        return prefix + value.toUtf8() + end;
    const QString wanted = QString::fromLatin1(prefix) + value + QString::fromLatin1(end);
    const QByteArray latin1 = prefix + value.toLatin1() + end;
    if (DecodeLine(latin1) == wanted)
        return latin1;
    return wanted.toUtf8();
}

} // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName))
{
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return;
    // A folder, device or pipe in place of the file: never block on it or
    // replace it.
    if (!info.isFile()) {
        m_keepReason = QStringLiteral("it is not a plain file");
        return;
    }
    if (info.size() > kMaxFileSize) {
        m_keepReason = QStringLiteral("it is too large for a settings file");
        return;
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_keepReason = QStringLiteral("it could not be read (%1)").arg(file.errorString());
        return;
    }
    QByteArray data = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        m_keepReason = QStringLiteral("it could not be read (%1)").arg(file.errorString());
        return;
    }
    if (data.size() > kMaxFileSize) {
        m_keepReason = QStringLiteral("it is too large for a settings file");
        return;
    }
    // What cannot be edited line by line as it stands holds no settings, and
    // is kept for the user rather than replaced by a file of our few keys.
    m_keepReason = UnreadableText(data);
    if (!m_keepReason.isEmpty())
        return;
    if (data.startsWith(kUtf8Bom)) {
        m_bom = kUtf8Bom;
        data.remove(0, kUtf8Bom.size());
    }
    if (data.isEmpty())
        return;
    const QList<QByteArray> lines = data.split('\n');
    m_lines.assign(lines.begin(), lines.end());
    m_endsWithNewLine = data.endsWith('\n');
    if (m_endsWithNewLine)
        m_lines.pop_back();
    // New lines follow the file's first line end.
    if (m_lines.size() > 1 || m_endsWithNewLine)
        m_crlf = m_lines.front().endsWith('\r');
}

std::vector<TIniFile::TSectionRange> TIniFile::Sections(const QString& section) const
{
    std::vector<TSectionRange> ranges;
    bool inMatch = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TParsedLine line = ParseLine(m_lines[i]);
        if (line.Kind != TLineKind::Section)
            continue;
        if (inMatch)
            ranges.back().End = i;
        inMatch = SameName(line.Name, section);
        if (inMatch)
            ranges.push_back({i, m_lines.size()});
    }
    return ranges;
}

std::optional<size_t> TIniFile::FindKey(const QString& section, const QString& key) const
{
    for (const TSectionRange& range : Sections(section)) {
        for (size_t i = range.Header + 1; i < range.End; ++i) {
            const TParsedLine line = ParseLine(m_lines[i]);
            if (line.Kind == TLineKind::Key && SameName(line.Name, key))
                return i;
        }
    }
    return std::nullopt;
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const
{
    const std::optional<size_t> index = FindKey(section, key);
    if (!index)
        return std::nullopt;
    return ParseLine(m_lines[*index]).Value;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    return Value(section, key).value_or(defaultValue);
}

int32_t TIniFile::ReadInteger(const QString& section, const QString& key,
                              int32_t defaultValue) const
{
    const std::optional<QString> text = Value(section, key);
    int32_t value = 0;
    if (text && TryStrToInt(*text, value))
        return value;
    return defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QByteArray TIniFile::NewLine(const QString& text) const
{
    QByteArray raw = text.toUtf8();
    if (m_crlf)
        raw.append('\r');
    return raw;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (!IsWritableSectionName(section) || !IsWritableKeyName(key) || HasLineBreakOrNul(value))
        return false;

    if (const std::optional<size_t> index = FindKey(section, key)) {
        // Keep the key as spelled in the file and any blanks around "=".
        QByteArray& raw = m_lines[*index];
        qsizetype valueStart = raw.indexOf('=') + 1;
        while (valueStart < raw.size() && (raw[valueStart] == ' ' || raw[valueStart] == '\t'))
            ++valueStart;
        raw = RewriteValue(raw, valueStart, value);
        return true;
    }

    const std::vector<TSectionRange> ranges = Sections(section);
    std::vector<QByteArray> added;
    size_t at = m_lines.size();
    if (ranges.empty()) {
        added.push_back(NewLine(u'[' + section + u']'));
    } else {
        // After the section's last entry, so that comments and blank lines
        // leading into the next section stay with it.
        at = ranges.front().Header + 1;
        for (size_t i = at; i < ranges.front().End; ++i) {
            const TLineKind kind = ParseLine(m_lines[i]).Kind;
            if (kind != TLineKind::Blank && kind != TLineKind::Comment)
                at = i + 1;
        }
    }
    added.push_back(NewLine(key + u'=' + value));
    if (at == m_lines.size() && !m_endsWithNewLine) {
        // The last line had no line end; give it the file's own. A lone CR
        // there is already half of it.
        if (m_crlf && !m_lines.empty() && !m_lines.back().endsWith('\r'))
            m_lines.back().append('\r');
        m_endsWithNewLine = true;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    return true;
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile(QString* reason) const
{
    auto fail = [this, reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    const QString kept = QStringLiteral("\"%1\" is left as it was: %2").arg(m_fileName);
    if (!m_keepReason.isEmpty())
        return fail(kept.arg(m_keepReason));
    // The rename would get round a read-only file; respect it instead, even
    // where the user's rights would allow writing it.
    const QFileInfo info(m_fileName);
    if (info.exists() && (!info.isFile() || !info.isWritable() ||
                          !info.permissions().testFlag(QFileDevice::WriteOwner)))
        return fail(kept.arg(QStringLiteral("it is read-only")));

    QByteArray data = m_bom;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        data += m_lines[i];
        if (i + 1 < m_lines.size() || m_endsWithNewLine)
            data += '\n';
    }
    const QString cannot = QStringLiteral("Cannot write \"%1\": %2").arg(m_fileName);
    QSaveFile file(m_fileName);
    // Unbuffered, so that a write the disk refuses fails here: commit() does
    // not report a failure of the flush it does itself, and would put an
    // empty file in place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(cannot.arg(file.errorString()));
    qsizetype done = 0;
    while (done < data.size()) {
        const qint64 step = file.write(data.constData() + done, data.size() - done);
        if (step <= 0)
            break;
        done += step;
    }
    if (done != data.size() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(cannot.arg(why));
    }
    if (!file.commit())
        return fail(cannot.arg(file.errorString()));
    return true;
}
