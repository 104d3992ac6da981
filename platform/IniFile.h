#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A small INI file reader-writer that edits the file the way a person would:
// section and key names match without regard to case, values are taken as
// written (no quotes or escapes, so "C:\Data\new" survives), a key is updated
// on its own line and every other line, comment and section stays byte for
// byte, each line in the encoding it was read in. Reading never fails: a file
// that is missing holds no values; one that cannot be read as it stands
// (unreadable, binary) holds none either and is never replaced.
class TIniFile
{
public:
    // Reads the file at once; later changes to it are not seen.
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return m_fileName; }

    // The value with blanks around it removed, or nothing when the key is absent.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // A value that is not a decimal 32-bit integer counts as absent.
    int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const;
    // An integer, nonzero meaning true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Changes the value in memory: the first line holding the key, else a new
    // line at the end of the section, else a new section at the end of the
    // file. False, and nothing changed, when the value holds a line break or
    // NUL (it could not be read back) or a name could not be written.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int32_t value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    // Writes the file atomically (a temporary file renamed over it). False when
    // it could not be written, or when an existing file could not be read as
    // it stands or is read-only: that file is then left as it was, and reason,
    // when given, says why.
    bool UpdateFile(QString* reason = nullptr) const;

private:
    struct TSectionRange
    {
        size_t Header;
        size_t End;
    };

    std::vector<TSectionRange> Sections(const QString& section) const;
    std::optional<size_t> FindKey(const QString& section, const QString& key) const;
    QByteArray NewLine(const QString& text) const;

    QString m_fileName;
    // Raw lines without "\n"; a "\r" before it stays part of the line.
    std::vector<QByteArray> m_lines;
    QByteArray m_bom;
    bool m_crlf = false;
    bool m_endsWithNewLine = true;
    // Why the file as found must not be replaced; empty when it may be.
    QString m_keepReason;
};
