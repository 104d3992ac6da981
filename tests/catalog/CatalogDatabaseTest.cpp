/*
 * Checks the catalogue database through its own calls and through the file on disk. A new or empty
 * file gets the schema version in its SQLite header and keeps the downloads and depth log rows
 * written to it. Two objects on one file use separate connections but see each other's writes.
 * Damaged, foreign or newer files are refused with a message naming the path, and the file and its
 * folder are left exactly as they were. A failed batch of depth log rows leaves the earlier rows
 * whole.
 */
#include "catalog/CatalogDatabase.h"
#include "CatalogTestSupport.h"
#include "catalog/CatalogFiles.h"
#include "catalog/DepthLogStore.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs statements on a connection of the test's own, outside the catalogue class.
void RawSql(const QString& path, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        db.close();
    }
    // The QSqlDatabase handle lives in the inner block so it is destroyed before removeDatabase,
    // and no copy of the connection is still in use when the name is dropped.
    QSqlDatabase::removeDatabase("raw");
}

// Reads the SQLite user_version straight from the header, where it is a big-endian four-byte
// integer at offset 60, so the check does not go through SQLite at all. A file shorter than 64
// bytes, such as an empty one, gives -1.
int UserVersion(const QString& path)
{
    const QByteArray bytes = FileBytes(path);
    if (bytes.size() < 64)
        return -1;
    return (uchar(bytes[60]) << 24) | (uchar(bytes[61]) << 16) | (uchar(bytes[62]) << 8) |
           uchar(bytes[63]);
}

// A catalogue with a download, its cores and a depth log row, closed again.
void WriteFilledCatalogue(const QString& path)
{
    TCatalogDatabase database(path);
    TCatalogDownloadEntry entry;
    entry.path = QStringLiteral("/season/a.ecmdump");
    entry.stamp = {1234, 5678};
    entry.serial = QStringLiteral("ECM03117");
    entry.complete = true;
    for (int i = 0; i < 200; ++i)
        entry.cores.push_back(
            {i, QStringLiteral("CORE-%1").arg(i), 1704103200 + i, 100 + i, {}, 0.0, 1.5});
    PutCatalogDownload(database, entry);
    PutDepthLogRow(database, LogRow(QStringLiteral("CORE-1"), 10.5, TWandDirection::Down, 1.0, 5, 5,
                                    QStringLiteral("first")));
}

// Each test gets a fresh temporary folder. Entries lists everything in it, hidden files included,
// so a journal or side file left behind by a refused open would show up.
class CatalogDatabaseTest : public ::testing::Test
{
protected:
    QString Path() const { return m_dir.filePath(QStringLiteral("Catalog.db")); }
    QStringList Entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(CatalogDatabaseTest, NewCatalogueCarriesTheSchemaVersionAndKeepsWhatWasWritten)
{
    WriteFilledCatalogue(Path());
    EXPECT_EQ(UserVersion(Path()), TCatalogDatabase::SchemaVersion);

    const TCatalogDatabase database(Path());
    const std::vector<TCatalogDownloadEntry> downloads = ReadCatalogDownloads(database);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].cores.size(), 200u);
    EXPECT_EQ(downloads[0].cores[7].name, "CORE-7");
    EXPECT_EQ(downloads[0].cores[7].positionMax, 1.5);
    ASSERT_EQ(ReadDepthLog(database).size(), 1u);
    EXPECT_EQ(ReadDepthLog(database)[0].Note, "first");
}

TEST_F(CatalogDatabaseTest, AnEmptyFileBecomesANewCatalogue)
{
    ASSERT_TRUE(WriteFileBytes(Path(), {}));
    {
        const TCatalogDatabase database(Path());
    }
    // UserVersion gives -1 for the zero-byte file, so reaching SchemaVersion shows that the open
    // wrote a new catalogue instead of refusing the file as damaged.
    EXPECT_EQ(UserVersion(Path()), TCatalogDatabase::SchemaVersion);
}

TEST_F(CatalogDatabaseTest, ConnectionsOfOneFileAreSeparate)
{
    const TCatalogDatabase first(Path());
    const TCatalogDatabase second(Path());
    // Qt keeps one connection per name, so two objects under one name would replace each other's
    // connection.
    EXPECT_NE(first.Db().connectionName(), second.Db().connectionName());
    AddCatalogFolder(first, QStringLiteral("/season/extra"));
    // A folder added through one object is read back through the other, so both address the same
    // file.
    EXPECT_EQ(CatalogFolders(second), QStringList{QStringLiteral("/season/extra")});
}

TEST_F(CatalogDatabaseTest, DamagedOrNewerCataloguesAreRefusedAndKeptByteForByte)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> make;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"not SQLite at all",
         [](const QString& path) {
             QByteArray bytes;
             for (int i = 0; i < 8192; ++i)
                 bytes += char((i * 37) & 0xFF);
             WriteFileBytes(path, bytes);
         },
         "damaged"},
        {"cut off inside the header",
         [](const QString& path) {
             // The 16-byte SQLite header string plus two bytes: the file starts like SQLite but
             // ends well before the 100-byte header does.
             WriteFileBytes(path, QByteArray("SQLite format 3\0", 16) + "xx");
         },
         "damaged"},
        {"pages overwritten",
         [](const QString& path) {
             WriteFilledCatalogue(path);
             QByteArray bytes = FileBytes(path);
             // Everything from byte 4096 on is overwritten, while the start of the file still
             // looks like SQLite.
             for (qsizetype i = 4096; i < bytes.size(); ++i)
                 bytes[i] = char((i * 131) & 0xFF);
             WriteFileBytes(path, bytes);
         },
         "damaged"},
        {"cut off after the first page",
         [](const QString& path) {
             WriteFilledCatalogue(path);
             WriteFileBytes(path, FileBytes(path).left(4096 + 100));
         },
         "damaged"},
        {"another program's database",
         [](const QString& path) {
             // A well-formed SQLite file without the catalogue's tables still counts as damaged.
             RawSql(path, {"CREATE TABLE notes (t TEXT)", "INSERT INTO notes VALUES ('x')"});
         },
         "damaged"},
        {"made by a newer version",
         [](const QString& path) {
             WriteFilledCatalogue(path);
             // Only user_version is raised, one above SchemaVersion. The contents stay a valid
             // catalogue, so the expected word changes to newer version.
             RawSql(path, {QStringLiteral("PRAGMA user_version = %1")
                               .arg(TCatalogDatabase::SchemaVersion + 1)});
         },
         "newer version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path());
        c.make(Path());
        const QByteArray before = FileBytes(Path());
        const QStringList entries = Entries();
        ASSERT_FALSE(before.isEmpty());
        try {
            const TCatalogDatabase database(Path());
            ADD_FAILURE() << "opened";
        } catch (const ECatalogRefused& refused) {
            EXPECT_TRUE(refused.Message().contains(Path()));
            EXPECT_TRUE(refused.Message().contains(QLatin1String(c.said)))
                << refused.Message().toStdString();
        }
        // The bytes and the folder listing must match what was there before the open, so a refusal
        // writes nothing and leaves no extra file beside the catalogue.
        EXPECT_EQ(FileBytes(Path()), before);
        EXPECT_EQ(Entries(), entries);
    }
}

TEST_F(CatalogDatabaseTest, AFailedChangeLeavesTheLastStateWhole)
{
    const TCatalogDatabase database(Path());
    PutDepthLogRow(database, LogRow(QStringLiteral("A"), 1.0));
    const std::vector<TDepthLogRow> rows = {
        LogRow(QStringLiteral("A"), 2.0), LogRow(QStringLiteral("B"), 3.0), LogRow(QString(), 4.0)};
    // The third row has no name, so the whole batch throws. The replacement of A and the new row B
    // must not be kept either.
    EXPECT_THROW(PutDepthLogRows(database, rows), Exception);
    const std::vector<TDepthLogRow> kept = ReadDepthLog(database);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].TopDepth, 1.0);
}
