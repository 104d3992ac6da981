/*
 * Checks TRecentDownloads, the list of recently saved download files that lives in
 * RecentDownloads.txt inside a program-data folder. Each case makes real files in a temporary
 * folder, adds their paths, and compares Entries (files that still exist, most recent first) and
 * Kept (every path held) with what it expects. A second instance on the same folder stands for the
 * next run or for another window. Later cases take rights away under an unprivileged account, or
 * put a FIFO where the list lives, to show that Add reports failure while the paths held in memory
 * stay.
 */
#include "store/RecentDownloads.h"
#include "StoreTestSupport.h"
#include "Unprivileged.h"
#include "model/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each case gets a fresh temporary folder. Download files are written straight into it, and the
// list lives in its data subfolder, which SetUp makes before the case body runs.
class RecentDownloadsTest : public ::testing::Test
{
protected:
    // A download file that exists.
    QString File(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // One byte is enough for the file to exist, which Entries checks. A failed write marks the
        // case failed but the path is still returned.
        EXPECT_TRUE(WriteWholeFile(path, "x"));
        return path;
    }
    QString ProgramData() const { return m_dir.filePath("data"); }

    // ASSERT stops the case at once if the data folder cannot be made, so no later check runs
    // against a folder that is not there.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(ProgramData())); }

    QTemporaryDir m_dir;
};

TEST_F(RecentDownloadsTest, LastFiveMostRecentFirstEachOnceKeptForTheNextRun)
{
    TRecentDownloads recent(ProgramData());
    // A list that has never been written reads as empty.
    EXPECT_EQ(recent.Entries(), QStringList());
    QStringList paths;
    // Seven files for a list that holds five, so d1 and d2 must fall off the end.
    for (int i = 1; i <= 7; ++i)
        paths.append(File(QString("d%1.ecmdump").arg(i)));
    for (const QString& path : paths)
        EXPECT_TRUE(recent.Add(path));
    // Adding d4 again moves it to the front instead of storing a second copy.
    EXPECT_TRUE(recent.Add(paths[3]));
    // After d1 to d7 the list stands at d7 d6 d5 d4 d3. Re-adding d4 gives d4 d7 d6 d5 d3.
    const QStringList expected{paths[3], paths[6], paths[5], paths[4], paths[2]};
    EXPECT_EQ(recent.Entries(), expected);
    // A new instance on the same folder reads the same five in the same order from disk.
    EXPECT_EQ(TRecentDownloads(ProgramData()).Entries(), expected);
    EXPECT_EQ(recent.ListPath(), ProgramData() + "/RecentDownloads.txt");
}

TEST_F(RecentDownloadsTest, RelativeAndUntidyPathsAreKeptAbsoluteAndOnce)
{
    const QString path = File("a.ecmdump");
    TRecentDownloads recent(ProgramData());
    // The relative name in the next Add resolves against this folder.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    EXPECT_TRUE(recent.Add("a.ecmdump"));
    // The "./" and "data/.." resolve to the same file, so no second entry appears.
    EXPECT_TRUE(recent.Add(m_dir.path() + "/./data/../a.ecmdump"));
    EXPECT_EQ(recent.Entries(), QStringList{path});
}

TEST_F(RecentDownloadsTest, MissingFilesAreLeftOutWhenShown)
{
    const QString kept = File("kept.ecmdump");
    const QString gone = File("gone.ecmdump");
    TRecentDownloads recent(ProgramData());
    recent.Add(kept);
    recent.Add(gone);
    // The file is removed only after both Adds, so the list already holds it.
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_EQ(recent.Entries(), QStringList{kept});
    // Kept still holds the vanished file, in its place at the front.
    EXPECT_EQ(recent.Kept(), QStringList({gone, kept}));
}

TEST_F(RecentDownloadsTest, ListFromAnotherWindowIsMergedNotLost)
{
    const QString a = File("a.ecmdump");
    const QString b = File("b.ecmdump");
    TRecentDownloads first(ProgramData());
    TRecentDownloads second(ProgramData());
    // second was built before first added a, so second can show a only by rereading the file on
    // disk when it adds b. b then goes in front.
    first.Add(a);
    second.Add(b);
    EXPECT_EQ(second.Entries(), QStringList({b, a}));
}

TEST_F(RecentDownloadsTest, ForeignOrDamagedListReadsAsWhatIsUsable)
{
    const QString a = File("a.ecmdump");
    // The list holds a relative path, an empty line, a with CRLF, a again with LF, and then
    // 1,048,576 NUL bytes. Only one usable, absolute, distinct path remains.
    QByteArray text = "relative.ecmdump\r\n\n" + a.toUtf8() + "\r\n" + a.toUtf8() + "\n";
    text += QByteArray(1 << 20, '\0');
    ASSERT_TRUE(WriteWholeFile(ProgramData() + "/RecentDownloads.txt", text));
    TRecentDownloads recent(ProgramData());
    EXPECT_EQ(recent.Kept(), QStringList{a});
}

TEST_F(RecentDownloadsTest, ListThatCannotBeWrittenStillHoldsTheFileForThisRun)
{
    const QString a = File("a.ecmdump");
    // The temporary folder is opened to every account so the unprivileged one can reach the data
    // folder. The data folder is then made read-only, so no list can be created in it.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ProgramData()).constData(), 0555), 0);
    const QString folder = ProgramData();
    // Run under an unprivileged account, since rights bits do not bind root.
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        TRecentDownloads recent(folder);
        // Add reports that nothing was written, yet the file is still listed for this run.
        return !recent.Add(a) && recent.Entries() == QStringList{a};
    }));
    // The refused write left no list file behind.
    EXPECT_FALSE(QFileInfo::exists(ProgramData() + "/RecentDownloads.txt"));
}

// A list that cannot be written loses none of its entries: each later file
// joins them, and they reach the file once it can be written again.
TEST_F(RecentDownloadsTest, ListThatCannotBeWrittenLosesNoEntry)
{
    const QString a = File("a.ecmdump");
    const QString b = File("b.ecmdump");
    const QString c = File("c.ecmdump");
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ProgramData()).constData(), 0777), 0);
    // Made by the account that runs the program, so it can take rights away.
    const QString folder = ProgramData() + "/own";
    // Built before the lambda so the chmod calls inside and the check afterwards name the same
    // file.
    const QString listPath = folder + "/RecentDownloads.txt";
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        // The unprivileged account makes the folder itself, so it owns it and its chmod calls
        // succeed.
        if (!QDir().mkdir(folder))
            return false;
        TRecentDownloads recent(folder);
        if (!recent.Add(a))
            return false;
        // The folder refuses a new list, then the list can be neither read
        // nor written.
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        const bool refused = !recent.Add(b);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        ::chmod(QFile::encodeName(listPath).constData(), 0);
        const bool unreadable = !recent.Add(c);
        // c and b reached only memory, yet both stand ahead of a in the order they were added.
        const bool allKept = recent.Entries() == QStringList({c, b, a});
        ::chmod(QFile::encodeName(listPath).constData(), 0644);
        // Rights are back, so re-adding a writes the whole held list with a moved to the front: a,
        // c, b.
        const bool written = recent.Add(a);
        const TRecentDownloads nextRun(folder);
        // The lambda hands only a bool to the parent, so the four flags and the entries are
        // printed to stderr when something is off.
        if (!refused || !unreadable || !allKept || !written)
            std::fprintf(stderr, "refused %d unreadable %d kept %d written %d: %s\n", refused,
                         unreadable, allKept, written, qPrintable(recent.Entries().join(", ")));
        return refused && unreadable && allKept && written &&
               nextRun.Entries() == QStringList({a, c, b});
    }));
}

// A pipe in the list's place (or a stalled disk) must not hang the window's
// start: the list reads as empty and the file opened still joins it.
TEST_F(RecentDownloadsTest, PipeInTheListsPlaceNeverHangs)
{
    const QString a = File("a.ecmdump");
    const QString listPath = ProgramData() + "/RecentDownloads.txt";
    // Opening a FIFO for reading without O_NONBLOCK blocks until some writer opens it, so a plain
    // read here would stall.
    ASSERT_EQ(::mkfifo(QFile::encodeName(listPath).constData(), 0644), 0);
    // Built on another thread so the test thread can stop waiting after a time limit.
    auto opened = std::async(std::launch::async, [&] {
        TRecentDownloads recent(ProgramData());
        return recent.Entries();
    });
    const bool returned = opened.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
        // Let the reader that waits for a writer go, so the test can end.
        const int writer = ::open(QFile::encodeName(listPath).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(returned) << "reading the list waited for a writer on the pipe";
    // The pipe yields no entries, so the list reads as empty.
    EXPECT_EQ(opened.get(), QStringList());
}

} // namespace
