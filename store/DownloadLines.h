#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

// The memory download's line rules over the raw bytes the unit sent, so a
// saved download reads back to exactly the lines the live one collected:
// each line runs up to a line feed; it is trimmed of blanks and control
// characters at both ends and kept unless empty; a line holding "!" or ">"
// ends the dump and is not kept, also when the input ends before its line
// feed (the unit's prompt needs none). Bytes 0x00-0xFF are Latin-1 text, a NUL
// included. The link receives a line into a buffer of 300 bytes that keeps
// one for the terminating zero, so 299 bytes without a line feed end the
// download there, as an incomplete one.
class TDownloadLineSplitter
{
public:
    static constexpr qsizetype MaxLineBytes = 299;

    enum class TEnd
    {
        Open,        // more bytes may follow
        EndLine,     // the end line arrived: the download is complete
        LineTooLong, // a line outgrew the link's buffer: the download stopped there
    };

    using TLineSink = std::function<void(const QString& line)>;

    // Reads the bytes that follow those fed before, handing every line the
    // download keeps to lineRead. Returns how many bytes were taken: all of
    // them, unless the download ended within them.
    qsizetype Feed(QByteArrayView bytes, const TLineSink& lineRead);

    // The input ended (the file's end, the unit fell silent, the port failed
    // or the download was stopped): a line still waiting for its line feed
    // ends the download when it holds "!" or ">"; it is never kept.
    TEnd InputEnded();

    TEnd End() const { return m_end; }
    bool Ended() const { return m_end != TEnd::Open; }
    // The line that ended a complete download, trimmed.
    const QString& EndLine() const { return m_endLine; }
    // Bytes of a line still waiting for its line feed.
    qsizetype PendingBytes() const { return m_partial.size(); }
    // Those bytes as a line, trimmed.
    QString PendingLine() const;
    // Lines ended so far, empty ones and the end line included, and the last
    // of them, trimmed.
    qint64 LinesEnded() const { return m_linesEnded; }
    const QString& LastLine() const { return m_lastLine; }

private:
    void TakeLine(QByteArrayView raw, const TLineSink& lineRead);

    QByteArray m_partial;
    QString m_endLine;
    QString m_lastLine;
    qint64 m_linesEnded = 0;
    TEnd m_end = TEnd::Open;
};
