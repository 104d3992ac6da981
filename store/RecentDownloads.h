#pragma once

#include <QString>
#include <QStringList>

// The downloads opened or saved last, most recent first, kept in a small
// file of their own in the program-data folder. It is written at every
// change, so the list survives a program that does not end normally, and
// ECM.ini stays as it is.
class TRecentDownloads
{
public:
    static constexpr int MaxEntries = 5;
    static constexpr QLatin1StringView FileName{"RecentDownloads.txt"};

    // Reads the list kept in `folder` (the program-data folder); a missing
    // or unreadable list is an empty one.
    explicit TRecentDownloads(const QString& folder);

    // Puts the file first (as an absolute path, once) and writes the list.
    // Returns false when the list could not be written; it still holds the
    // file until the program ends, and writes it with the next change that
    // can be written.
    bool Add(const QString& path);

    // The files of the list that still exist, most recent first.
    QStringList Entries() const;
    // The list as kept, missing files included.
    const QStringList& Kept() const { return m_paths; }
    QString ListPath() const { return m_listPath; }

private:
    // False when a list is there but cannot be read: m_paths stays as it was.
    bool Read();
    bool Write() const;

    QString m_listPath;
    QStringList m_paths;
    // Added in this run but not yet in the file, most recent first.
    QStringList m_unwritten;
};
