/*
 * Opens one SQLite connection to the catalogue file and refuses files it must not touch before
 * anything can write to them. A new file, or an empty one, gets the schema through Migrate. Every
 * other file first has its raw header checked, then a quick_check and a version check once open.
 * Run and Scalar execute prepared statements that raise on failure, and TCatalogTransaction wraps
 * work in BEGIN IMMEDIATE, rolling back unless Commit succeeds.
 */
#include "catalog/CatalogDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QtEndian>
#include <atomic>

namespace {

const QByteArray SqliteMagic("SQLite format 3\0", 16);
constexpr int kHeaderBytes = 100;
constexpr int kUserVersionOffset = 60;

// Each call returns a fresh name from a process-wide atomic counter, so every TCatalogDatabase, on
// any thread, registers a Qt connection of its own.
QString NextConnectionName()
{
    static std::atomic<quint64> next{1};
    return QStringLiteral("ecm-catalog-%1").arg(next.fetch_add(1));
}

QString Damaged(const QString& path, const QString& why)
{
    return QStringLiteral("The season catalogue \"%1\" is damaged (%2). It is left as it is and "
                          "not used; move it away and a new one is built from the downloads.")
        .arg(path, why);
}

QString Newer(const QString& path, int version)
{
    return QStringLiteral("The season catalogue \"%1\" was made by a newer version of the program "
                          "(schema %2; this version knows up to %3). It is left as it is and not "
                          "used.")
        .arg(path)
        .arg(version)
        .arg(TCatalogDatabase::SchemaVersion);
}

// Each step brings the schema from its index to the next version.
const char* const Migrations[] = {
    // 0 -> 1
    "CREATE TABLE folders (path TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE downloads ("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL UNIQUE,"
    " size INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " serial TEXT NOT NULL DEFAULT '',"
    " started INTEGER,"
    " complete INTEGER NOT NULL,"
    " problem TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE cores ("
    " download_id INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
    " core_key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " recorded INTEGER NOT NULL,"
    " points INTEGER NOT NULL,"
    " marks TEXT NOT NULL DEFAULT '',"
    " position_min REAL,"
    " position_max REAL,"
    " PRIMARY KEY (download_id, core_key));"
    "CREATE INDEX cores_name ON cores(name);"
    "CREATE TABLE depth_log ("
    " name TEXT PRIMARY KEY NOT NULL,"
    " top_depth_m REAL NOT NULL,"
    " direction TEXT NOT NULL CHECK (direction IN ('down', 'up')),"
    " length_m REAL,"
    " trim_top_mm REAL NOT NULL DEFAULT 0,"
    " trim_bottom_mm REAL NOT NULL DEFAULT 0,"
    " note TEXT NOT NULL DEFAULT '');",
};
static_assert(std::size(Migrations) == TCatalogDatabase::SchemaVersion);

} // namespace

TCatalogDatabase::TCatalogDatabase(const QString& path)
    : m_path(path), m_connection(NextConnectionName())
{
    // Nothing may reach a file that is refused: its header is read first.
    CheckFile();
    {
        // Scoped so this QSqlDatabase handle is gone before any removeDatabase call; Qt expects no
        // handles to a connection to remain when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
    }
    try {
        QSqlDatabase db = Db();
        if (!db.open())
            throw Exception(QStringLiteral("Cannot open the season catalogue \"%1\": %2")
                                .arg(path, db.lastError().text()));
        CheckContents();
        // Foreign keys are set per connection in SQLite and are off by default. Without this, the
        // ON DELETE CASCADE of cores would not fire, and deleting a download would leave its cores
        // behind.
        Run(QStringLiteral("PRAGMA foreign_keys = ON"));
        Migrate();
    } catch (...) {
        // The connection is closed and unregistered before rethrowing, because the destructor
        // never runs for a constructor that throws.
        Db().close();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

TCatalogDatabase::~TCatalogDatabase()
{
    Db().close();
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase TCatalogDatabase::Db() const
{
    // Passing false returns the registered connection without trying to open it.
    return QSqlDatabase::database(m_connection, false);
}

QSqlQuery TCatalogDatabase::Run(const QString& sql, std::initializer_list<QVariant> values) const
{
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw Exception(QStringLiteral("The season catalogue \"%1\" could not be read: %2")
                            .arg(m_path, query.lastError().text()));
    int i = 0;
    // Values bind to positions 0, 1, … in list order, matching the ? placeholders.
    for (const QVariant& value : values)
        query.bindValue(i++, value);
    if (!query.exec())
        throw Exception(QStringLiteral("The season catalogue \"%1\" could not be written: %2")
                            .arg(m_path, query.lastError().text()));
    return query;
}

void TCatalogDatabase::CheckFile() const
{
    const QFileInfo info(m_path);
    // A missing file passes, because opening it creates it.
    if (!info.exists())
        return;
    if (!info.isFile())
        throw ECatalogRefused(Damaged(m_path, QStringLiteral("it is not a file")));
    // An empty file is also taken as new and gets the schema from Migrate.
    if (info.size() == 0)
        return;
    // A program killed while writing leaves a journal that puts the file
    // back together on opening; until then its header may be half written.
    if (QFileInfo(m_path + QStringLiteral("-journal")).size() > 0)
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open the season catalogue \"%1\": %2")
                            .arg(m_path, file.errorString()));
    // A header shorter than kHeaderBytes, or one not starting with SqliteMagic, means the file is
    // damaged. Otherwise the version is the big-endian 32-bit value at kUserVersionOffset, refused
    // when it is above SchemaVersion or negative.
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() < kHeaderBytes || !header.startsWith(SqliteMagic))
        throw ECatalogRefused(Damaged(m_path, QStringLiteral("it is not an SQLite database")));
    const auto version = qFromBigEndian<qint32>(reinterpret_cast<const uchar*>(header.constData()) +
                                                kUserVersionOffset);
    if (version > SchemaVersion || version < 0)
        throw ECatalogRefused(Newer(m_path, version));
}

void TCatalogDatabase::CheckContents()
{
    QSqlQuery check(Db());
    // quick_check gives a single row "ok" for a sound file and one row per problem otherwise; only
    // the first three problems go into the message.
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        throw ECatalogRefused(Damaged(m_path, check.lastError().databaseText()));
    QStringList problems;
    while (check.next())
        problems << check.value(0).toString();
    if (problems != QStringList{QStringLiteral("ok")})
        throw ECatalogRefused(Damaged(m_path, problems.mid(0, 3).join(QStringLiteral("; "))));

    // The version is checked again after opening, because the header check was skipped for a file
    // with a journal, an empty file or no file at all.
    const int version = Scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version > SchemaVersion || version < 0)
        throw ECatalogRefused(Newer(m_path, version));
}

QVariant TCatalogDatabase::Scalar(const QString& sql, std::initializer_list<QVariant> values) const
{
    QSqlQuery query = Run(sql, values);
    return query.next() ? query.value(0) : QVariant();
}

void TCatalogDatabase::Migrate()
{
    // This quick test runs outside a transaction, so the usual case, an up-to-date file, takes no
    // write lock.
    if (Scalar(QStringLiteral("PRAGMA user_version")).toInt() == SchemaVersion)
        return;
    TCatalogTransaction transaction(*this);
    // Read again under the write lock: another connection may have migrated
    // the file meanwhile.
    const int version = Scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version == SchemaVersion)
        return;
    if (version > SchemaVersion || version < 0)
        throw ECatalogRefused(Newer(m_path, version));
    // Version 0 with any table present means an SQLite file that is not a catalogue; a version-0
    // file with no tables gets the schema.
    if (version == 0 && Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt() > 0)
        throw ECatalogRefused(
            Damaged(m_path, QStringLiteral("it holds tables that are not a season catalogue")));
    // Runs each step from the file's version upward; for example, from 0 with SchemaVersion 1,
    // only Migrations[0] runs.
    for (int step = version; step < SchemaVersion; ++step) {
        // Splitting on ';' means no migration statement may hold a ';' inside a literal or trigger
        // body; the empty piece after the last ';' is skipped.
        for (const QString& statement :
             QString::fromLatin1(Migrations[step]).split(u';', Qt::SkipEmptyParts))
            Run(statement);
    }
    // The version is part of the same transaction: a cut-off migration
    // leaves the old schema and its old number.
    Run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    transaction.Commit();
}

TCatalogTransaction::TCatalogTransaction(const TCatalogDatabase& database) : m_database(database)
{
    // Takes the write lock at once: two connections that each began reading
    // and then both wanted to write could only fail, never wait for each other.
    m_database.Run(QStringLiteral("BEGIN IMMEDIATE"));
    m_open = true;
}

TCatalogTransaction::~TCatalogTransaction()
{
    if (!m_open)
        return;
    // A plain QSqlQuery is used, not Run, so a failing ROLLBACK is ignored instead of throwing
    // from a destructor.
    QSqlQuery rollback(m_database.Db());
    rollback.exec(QStringLiteral("ROLLBACK"));
}

void TCatalogTransaction::Commit()
{
    // A commit that fails leaves the transaction open; the destructor rolls it back.
    m_database.Run(QStringLiteral("COMMIT"));
    m_open = false;
}

QString CatalogPath(const QString& programDataFolder)
{
    // Both "/data" and "/data/" give "/data/Catalog.db".
    return programDataFolder.endsWith(u'/') ? programDataFolder + TCatalogDatabase::FileName
                                            : programDataFolder + u'/' + TCatalogDatabase::FileName;
}
