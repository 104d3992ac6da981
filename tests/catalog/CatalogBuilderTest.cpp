/*
 * Tests TCatalogBuilder, which brings a catalogue database in line with folders of download files.
 * The fixture gives each test a fresh temporary folder with data/ for Catalog.db and a Downloads
 * folder. Build runs one whole pass and returns its result, Listed reads the catalogue back, and
 * Expected reads every download file afresh, so a catalogue can be compared with its files. Tests
 * change files between passes and check which paths each pass reads, removes or names missing,
 * that a cancelled or killed pass leaves only whole entries, and that depth log rows stay through
 * rebuilds.
 */
#include "catalog/CatalogBuilder.h"
#include "CatalogTestSupport.h"
#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogFiles.h"
#include "catalog/CatalogScan.h"
#include "catalog/DepthLogStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <random>

namespace {

using State = TCatalogBuilder::TState;

class CatalogBuilderTest : public ::testing::Test
{
protected:
    // The data folder is made in SetUp, so the catalogue's file can be created there on the first
    // pass.
    QString DbPath() const { return m_dir.filePath(QStringLiteral("data/Catalog.db")); }
    QString Downloads() const { return m_dir.filePath(QStringLiteral("Downloads")); }

    void SetUp() override
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
        QDir().mkpath(Downloads());
    }

    // Each call uses a new builder on the same database path; Wait blocks until the pass ends, so
    // the result is final.
    TCatalogBuilder::TResult Build()
    {
        TCatalogBuilder builder(DbPath());
        EXPECT_TRUE(builder.Start(Downloads()));
        builder.Wait();
        return builder.Result();
    }

    // What a catalogue of the files as they are now must hold, read afresh.
    std::vector<TCatalogDownloadEntry> Expected(const QStringList& folders) const
    {
        // Each file is read as the builder would read it, giving the catalogue a whole pass must
        // leave.
        std::vector<TCatalogDownloadEntry> entries;
        for (const TCatalogFile& file : ListDownloadFiles(folders))
            entries.push_back(ReadCatalogEntry(file));
        return entries;
    }

    // A new database connection each time, so what is read is what earlier passes stored, not
    // anything a builder still holds.
    std::vector<TCatalogDownloadEntry> Listed() const
    {
        const TCatalogDatabase database(DbPath());
        return ReadCatalogDownloads(database);
    }

    QTemporaryDir m_dir;
};

// Result lists and entries hold absolute paths, so expectations are made absolute before they are
// compared.
QString Absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

TEST_F(CatalogBuilderTest, ListsEveryDownloadWithItsCores)
{
    const qint64 key = 1704103200; // 2024-01-01 10:00:00 UTC
    const QString complete = Downloads() + u'/' + DownloadFileName(key);
    // The complete download's name comes from its key, and its second core has 0 points.
    ASSERT_TRUE(WriteFileBytes(
        complete,
        DownloadText({{"ICE-1", key, 30}, {"ICE-2", key + 60, 0}, {"ICE-3", key + 120, 12}})));
    // The incomplete download's time and serial are taken from this file name, not from its core.
    const QString incomplete =
        Downloads() + QStringLiteral("/24-01-02 080000#ECM8-017 (2) incomplete.ecmdump");
    ASSERT_TRUE(WriteFileBytes(incomplete, DownloadText({{"ICE-4", key + 86400, 5}}, false)));
    const QString notADownload = Downloads() + QStringLiteral("/notes.ecmdump");
    ASSERT_TRUE(WriteFileBytes(notADownload, "shopping list\r\n"));
    // Download text in a .txt file: only .ecmdump files count, so this one is never read.
    ASSERT_TRUE(
        WriteFileBytes(Downloads() + QStringLiteral("/other.txt"), DownloadText({{"X", key, 3}})));

    const TCatalogBuilder::TResult result = Build();
    ASSERT_EQ(result.state, State::Done) << result.problem.toStdString();
    // Four files written, three read: the complete and incomplete downloads and notes.ecmdump;
    // other.txt is skipped.
    EXPECT_EQ(result.read.size(), 3);

    const std::vector<TCatalogDownloadEntry> listed = Listed();
    ASSERT_EQ(listed.size(), 3u);
    const TCatalogDownloadEntry& first = listed[0];
    EXPECT_EQ(first.path, Absolute(complete));
    EXPECT_EQ(first.serial, "ECM03117");
    EXPECT_EQ(first.started, key);
    EXPECT_TRUE(first.complete);
    EXPECT_TRUE(first.problem.isEmpty());
    EXPECT_EQ(first.stamp.size, QFileInfo(complete).size());
    ASSERT_EQ(first.cores.size(), 3u);
    EXPECT_EQ(first.cores[0].name, "ICE-1");
    EXPECT_EQ(first.cores[0].recorded, key);
    EXPECT_EQ(first.cores[0].points, 30);
    EXPECT_TRUE(first.cores[0].marks.isEmpty());
    EXPECT_EQ(first.cores[0].positionMax, 0.058);
    // A core recorded with 0 points carries the NoPoints mark instead of being dropped.
    EXPECT_EQ(first.cores[1].marks, QStringList{"NoPoints"});
    EXPECT_EQ(first.cores[2].points, 12);

    const TCatalogDownloadEntry& second = listed[1];
    EXPECT_EQ(second.serial, "ECM8-017");
    // The name's 24-01-02 080000 gives key + 86400 - 7200, two hours before its one core, which is
    // recorded at key + 86400.
    EXPECT_EQ(second.started, key + 86400 - 7200);
    EXPECT_FALSE(second.complete);
    ASSERT_EQ(second.cores.size(), 1u);

    const TCatalogDownloadEntry& third = listed[2];
    // A .ecmdump that is not a download is still listed, with a problem and no cores.
    EXPECT_EQ(third.path, Absolute(notADownload));
    EXPECT_FALSE(third.problem.isEmpty());
    EXPECT_TRUE(third.cores.empty());
}

TEST_F(CatalogBuilderTest, OnlyNewOrChangedFilesAreReadAgain)
{
    const QStringList paths = WriteSeason(Downloads(), 6, 3, 20);
    ASSERT_EQ(paths.size(), 6);
    ASSERT_EQ(Build().read.size(), 6);

    const TCatalogBuilder::TResult unchanged = Build();
    EXPECT_EQ(unchanged.state, State::Done);
    // With nothing changed, a second pass reads and removes nothing.
    EXPECT_TRUE(unchanged.read.isEmpty());
    EXPECT_TRUE(unchanged.removed.isEmpty());

    // Grown by a core; the same size but a new time; gone; new; a file that
    // is not a download is not read again while it stays as it is.
    ASSERT_TRUE(WriteFileBytes(
        paths[1], DownloadText({{"S-3", 1704103200 + 1800, 20}, {"S-NEW", 1704200000, 7}})));
    // Only the modification time moves, by 5 seconds, with the size unchanged; that alone makes
    // the file read again.
    QFile touched(paths[2]);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QFileInfo(paths[2]).lastModified().addSecs(5),
                                    QFileDevice::FileModificationTime));
    touched.close();
    ASSERT_TRUE(QFile::remove(paths[4]));
    const QString added = Downloads() + QStringLiteral("/sub/") + DownloadFileName(1705000000);
    ASSERT_TRUE(WriteFileBytes(added, DownloadText({{"LATE", 1705000000, 9}})));
    ASSERT_TRUE(WriteFileBytes(Downloads() + QStringLiteral("/junk.ecmdump"), "junk"));

    const TCatalogBuilder::TResult second = Build();
    ASSERT_EQ(second.state, State::Done);
    QStringList read = second.read;
    read.sort();
    QStringList expected = {Absolute(paths[1]), Absolute(paths[2]), Absolute(added),
                            Absolute(Downloads() + QStringLiteral("/junk.ecmdump"))};
    expected.sort();
    // Read again: the rewritten file, the touched one, the new one in a subfolder and the new junk
    // file.
    EXPECT_EQ(read, expected);
    EXPECT_EQ(second.removed, QStringList{Absolute(paths[4])});
    // A third pass reads nothing, so junk.ecmdump, though not a download, is not read again while
    // it stays as it is.
    EXPECT_TRUE(Build().read.isEmpty());

    EXPECT_EQ(Listed(), Expected({Downloads()}));
}

TEST_F(CatalogBuilderTest, TheDepthLogOutlivesEveryRebuild)
{
    const QStringList paths = WriteSeason(Downloads(), 2, 2, 10);
    ASSERT_EQ(Build().state, State::Done);
    {
        const TCatalogDatabase database(DbPath());
        // One row names a core that no download holds; it must stay too.
        PutDepthLogRows(database, {LogRow(QStringLiteral("S-0"), 100.0, TWandDirection::Up, 1.0, 12,
                                          3, QStringLiteral("brittle")),
                                   LogRow(QStringLiteral("NOT-MEASURED"), 101.0)});
    }
    for (const QString& path : paths)
        ASSERT_TRUE(QFile::remove(path));
    // With every download gone the list empties, yet the depth log rows must not go with it.
    const TCatalogBuilder::TResult emptied = Build();
    EXPECT_EQ(emptied.removed.size(), 2);
    EXPECT_TRUE(Listed().empty());

    WriteSeason(Downloads(), 2, 2, 10);
    EXPECT_EQ(Build().read.size(), 2);
    const TCatalogDatabase database(DbPath());
    const std::vector<TDepthLogRow> rows = ReadDepthLog(database);
    // Both rows come back after a full rebuild, fields intact.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].CoreName, "S-0");
    EXPECT_EQ(rows[0].Direction, TWandDirection::Up);
    EXPECT_EQ(rows[0].TrimTopMm, 12);
    EXPECT_EQ(rows[0].Note, "brittle");
}

TEST_F(CatalogBuilderTest, FoldersTheOperatorAddedAreCatalogued)
{
    const QString extra = m_dir.filePath(QStringLiteral("field laptop/2024"));
    WriteSeason(Downloads(), 1, 2, 10);
    const QString there = extra + QStringLiteral("/deep/") + DownloadFileName(1706000000);
    ASSERT_TRUE(WriteFileBytes(there, DownloadText({{"FAR", 1706000000, 4}})));
    {
        const TCatalogDatabase database(DbPath());
        // A folder is added through the catalogue database itself, not through Start, which is
        // given only Downloads.
        AddCatalogFolder(database, extra);
    }
    // Two read: one from Downloads and the one in the added folder's deep subfolder.
    ASSERT_EQ(Build().read.size(), 2);
    EXPECT_EQ(Listed(), Expected({Downloads(), extra}));

    {
        const TCatalogDatabase database(DbPath());
        RemoveCatalogFolder(database, extra);
    }
    // Once its folder is removed, the added folder's download is taken off the list on the next
    // pass.
    EXPECT_EQ(Build().removed, QStringList{Absolute(there)});
}

// A folder that is away (a disk not mounted, a folder moved) takes none of
// its downloads off the list, and is named; back again, nothing is read anew.
TEST_F(CatalogBuilderTest, AFolderThatIsAwayKeepsItsDownloadsListed)
{
    const QString extra = m_dir.filePath(QStringLiteral("usb disk"));
    WriteSeason(Downloads(), 2, 2, 10);
    ASSERT_TRUE(WriteFileBytes(extra + QStringLiteral("/") + DownloadFileName(1706000000),
                               DownloadText({{"FAR", 1706000000, 4}})));
    {
        const TCatalogDatabase database(DbPath());
        AddCatalogFolder(database, extra);
    }
    ASSERT_EQ(Build().read.size(), 3);
    const std::vector<TCatalogDownloadEntry> listed = Listed();

    const QString moved = m_dir.filePath(QStringLiteral("Downloads moved"));
    const QString unplugged = m_dir.filePath(QStringLiteral("usb disk unplugged"));
    ASSERT_TRUE(QDir().rename(Downloads(), moved));
    ASSERT_TRUE(QDir().rename(extra, unplugged));
    const TCatalogBuilder::TResult away = Build();
    EXPECT_EQ(away.state, State::Done);
    EXPECT_TRUE(away.removed.isEmpty());
    // Both folders are named missing, Downloads first, while their entries stay listed unchanged.
    EXPECT_EQ(away.missing, (QStringList{Absolute(Downloads()), Absolute(extra)}));
    EXPECT_EQ(Listed(), listed);

    ASSERT_TRUE(QDir().rename(moved, Downloads()));
    ASSERT_TRUE(QDir().rename(unplugged, extra));
    const TCatalogBuilder::TResult back = Build();
    // With the folders back and their files untouched, no file is read again.
    EXPECT_TRUE(back.read.isEmpty());
    EXPECT_TRUE(back.missing.isEmpty());
    EXPECT_EQ(Listed(), listed);
}

// A Downloads folder not made yet (nothing saved so far) is nothing to tell.
TEST_F(CatalogBuilderTest, NoDownloadsFolderYetIsNoProblem)
{
    ASSERT_TRUE(QDir(Downloads()).removeRecursively());
    const TCatalogBuilder::TResult first = Build();
    // Unlike the renamed Downloads above, a folder that never held listed downloads is not put in
    // missing.
    EXPECT_EQ(first.state, State::Done);
    EXPECT_TRUE(first.missing.isEmpty());
}

TEST_F(CatalogBuilderTest, CancelStopsBetweenFilesAndTheNextPassGoesOn)
{
    WriteSeason(Downloads(), 30, 10, 400);
    TCatalogBuilder builder(DbPath());
    ASSERT_TRUE(builder.Start(Downloads()));
    // A second Start while a pass runs is refused.
    EXPECT_FALSE(builder.Start(Downloads()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until two files are done, the pass stops on its own, or 60 seconds pass, so Cancel
    // lands mid-pass.
    while (builder.Progress().done < 2 && builder.Running() &&
           std::chrono::steady_clock::now() < until)
        QThread::msleep(2);
    builder.Cancel();
    builder.Wait();
    const TCatalogBuilder::TResult cancelled = builder.Result();
    ASSERT_EQ(cancelled.state, State::Cancelled);
    // Between 2 and 29 files read: cancelled after at least two, before the last.
    ASSERT_GE(cancelled.read.size(), 2);
    ASSERT_LT(cancelled.read.size(), 30);
    // The total counts all 30 files found, not just those read before the cancel.
    EXPECT_EQ(builder.Progress().total, 30);

    // What is listed is exactly what was read, each file whole.
    const std::vector<TCatalogDownloadEntry> listed = Listed();
    ASSERT_EQ(qsizetype(listed.size()), cancelled.read.size());
    for (const TCatalogDownloadEntry& entry : listed)
        EXPECT_EQ(entry, ReadCatalogEntry({entry.path, entry.stamp}));

    ASSERT_TRUE(builder.Start(Downloads()));
    builder.Wait();
    EXPECT_EQ(builder.Result().state, State::Done);
    // The next pass reads only the files the cancelled pass did not reach.
    EXPECT_EQ(builder.Result().read.size(), 30 - cancelled.read.size());
    EXPECT_EQ(Listed(), Expected({Downloads()}));
}

TEST_F(CatalogBuilderTest, KilledMidBuildLeavesItWholeAndTheNextStartFinishes)
{
    constexpr int kDownloads = 40;
    WriteSeason(Downloads(), kDownloads, 10, 600);
    std::mt19937 random(17);
    qsizetype listedBefore = 0;
    int kills = 0;
    // Up to six rounds, ending early once 38 or more of the 40 downloads are listed.
    for (int round = 0; round < 6 && listedBefore < kDownloads - 2; ++round) {
        QProcess child;
        child.start(QStringLiteral(CATALOG_BUILD_CHILD), {DbPath(), Downloads()});
        ASSERT_TRUE(child.waitForStarted());
        // Killed at some moment after it began writing: while reading a file,
        // inside a transaction or between two.
        QByteArray said;
        // Waits for the child's line "1", printed after its first file, so the kill comes once
        // writing has begun.
        while (!said.contains("\n1\n") && !said.startsWith("1\n") &&
               child.state() == QProcess::Running)
            if (child.waitForReadyRead(10000))
                said += child.readAllStandardOutput();
            else
                break;
        // A random delay of 0 to 40 ms from a fixed seed varies where the kill lands while keeping
        // runs repeatable.
        QThread::usleep(std::uniform_int_distribution<int>(0, 40000)(random));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // A child that finished before the kill exits normally and is not counted.
        if (child.exitStatus() == QProcess::CrashExit)
            ++kills;

        const std::vector<TCatalogDownloadEntry> listed = Listed();
        for (const TCatalogDownloadEntry& entry : listed)
            EXPECT_EQ(entry, ReadCatalogEntry({entry.path, entry.stamp}))
                << entry.path.toStdString();
        // A killed pass never loses what earlier passes listed.
        EXPECT_GE(qsizetype(listed.size()), listedBefore);
        listedBefore = qsizetype(listed.size());
    }
    EXPECT_GT(kills, 0);
    // On a busy machine a child may list every download before its kill; the
    // next start then has nothing left to read, which is as whole.

    const TCatalogBuilder::TResult finished = Build();
    ASSERT_EQ(finished.state, State::Done) << finished.problem.toStdString();
    // The final pass reads exactly the downloads no killed child listed.
    EXPECT_EQ(finished.read.size(), kDownloads - listedBefore);
    EXPECT_EQ(Listed(), Expected({Downloads()}));
}

TEST_F(CatalogBuilderTest, ARefusedCatalogueIsToldAndLeftAlone)
{
    // 5000 bytes of 'x' where the catalogue should be.
    ASSERT_TRUE(WriteFileBytes(DbPath(), QByteArray(5000, 'x')));
    WriteSeason(Downloads(), 2, 2, 10);
    const TCatalogBuilder::TResult result = Build();
    EXPECT_EQ(result.state, State::Refused);
    EXPECT_TRUE(result.problem.contains("damaged"));
    // The refused file is left byte for byte as it was.
    EXPECT_EQ(FileBytes(DbPath()), QByteArray(5000, 'x'));
}

TEST_F(CatalogBuilderTest, TheDepthLogIsWrittenWhileAPassRuns)
{
    WriteSeason(Downloads(), 20, 10, 300);
    TCatalogBuilder builder(DbPath());
    ASSERT_TRUE(builder.Start(Downloads()));
    {
        const TCatalogDatabase database(DbPath());
        // A second connection writes and reads the depth log 40 times while the pass runs; none of
        // these calls may throw.
        for (int i = 0; i < 40; ++i) {
            ASSERT_NO_THROW(
                PutDepthLogRow(database, LogRow(QStringLiteral("S-%1").arg(i), i * 0.55)));
            ASSERT_NO_THROW(ReadDepthLog(database));
            QThread::msleep(5);
        }
    }
    builder.Wait();
    EXPECT_EQ(builder.Result().state, State::Done) << builder.Result().problem.toStdString();
    // The pass still reads all 20 files, and all 40 rows written meanwhile are kept.
    EXPECT_EQ(builder.Result().read.size(), 20);
    const TCatalogDatabase database(DbPath());
    EXPECT_EQ(ReadDepthLog(database).size(), 40u);
}
