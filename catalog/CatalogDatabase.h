#pragma once

#include "platform/Exception.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

// The catalogue file was not taken into use: it is damaged, not a catalogue,
// or made by a newer program. The file stays exactly as it was.
class ECatalogRefused : public Exception
{
public:
    using Exception::Exception;
};

// One SQLite connection to the season catalogue, under a connection name of
// its own, so that each thread and each user holds a separate one.
class TCatalogDatabase
{
public:
    static constexpr int SchemaVersion = 1;
    static constexpr QLatin1StringView FileName{"Catalog.db"};

    // Opens the catalogue at path, creating it when there is none, and brings
    // its schema up to SchemaVersion in one transaction. Raises ECatalogRefused
    // for a file it must not touch, Exception when it cannot be opened.
    explicit TCatalogDatabase(const QString& path);
    ~TCatalogDatabase();

    TCatalogDatabase(const TCatalogDatabase&) = delete;
    TCatalogDatabase& operator=(const TCatalogDatabase&) = delete;

    QSqlDatabase Db() const;
    const QString& Path() const { return m_path; }

    // A prepared statement with its values bound in order, run at once.
    // Raises Exception with the database's reason when it fails.
    QSqlQuery Run(const QString& sql, std::initializer_list<QVariant> values = {}) const;
    // The first value of the first row, or null when there is none.
    QVariant Scalar(const QString& sql, std::initializer_list<QVariant> values = {}) const;

private:
    void CheckFile() const;
    void CheckContents();
    void Migrate();

    QString m_path;
    QString m_connection;
};

// Everything done while it lives is one transaction: committed by Commit,
// rolled back when it is left without.
class TCatalogTransaction
{
public:
    explicit TCatalogTransaction(const TCatalogDatabase& database);
    ~TCatalogTransaction();

    TCatalogTransaction(const TCatalogTransaction&) = delete;
    TCatalogTransaction& operator=(const TCatalogTransaction&) = delete;

    void Commit();

private:
    const TCatalogDatabase& m_database;
    bool m_open = false;
};

// A text column's value: an empty text, never NULL, for a null QString.
inline QVariant TextValue(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// The catalogue's place: the program-data folder, where ECM.ini is kept.
QString CatalogPath(const QString& programDataFolder);
