// The recent downloads kept off the caller's thread: shown at once, written
// in the order given, and a list whose disk stalls holds only the worker.
#include "session/RecentKeeper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono;

QByteArray ReadList(const QString& folder)
{
    QFile file(folder + "/RecentDownloads.txt");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool Touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

class RecentKeeper : public ::testing::Test
{
protected:
    QString File(const QString& name) const { return m_files.filePath(name); }

    QTemporaryDir m_folder;
    QTemporaryDir m_files;
};

// A file shown while a look was under way stays first once the look's answer
// comes; the answer drops a file that is gone; the list is written in the
// order the files came, however they came.
TEST_F(RecentKeeper, ShowsAtOnceAndKeepsTheOrderGiven)
{
    for (const char* name : {"a.ecmdump", "b.ecmdump", "c.ecmdump", "gone.ecmdump"})
        ASSERT_TRUE(Touch(File(name)));
    TRecentKeeper keeper(m_folder.path());
    ASSERT_TRUE(keeper.WaitIdle(seconds(20)));
    EXPECT_TRUE(keeper.Checked());
    EXPECT_EQ(keeper.Shown(), QStringList());

    keeper.Add(File("gone.ecmdump"));
    keeper.Add(File("a.ecmdump"));
    // As a save worker hands a file over, and the window shows it.
    keeper.Writer()(File("b.ecmdump"));
    keeper.Show(File("b.ecmdump"));
    EXPECT_EQ(keeper.Shown(),
              (QStringList{File("b.ecmdump"), File("a.ecmdump"), File("gone.ecmdump")}));
    ASSERT_TRUE(keeper.WaitIdle(seconds(20)));
    ASSERT_TRUE(QFile::remove(File("gone.ecmdump")));
    keeper.Check();
    keeper.Add(File("c.ecmdump"));
    ASSERT_TRUE(keeper.WaitIdle(seconds(20)));
    EXPECT_TRUE(keeper.Checked());
    EXPECT_FALSE(keeper.Checked());
    EXPECT_EQ(keeper.Shown(),
              (QStringList{File("c.ecmdump"), File("b.ecmdump"), File("a.ecmdump")}));
    EXPECT_EQ(ReadList(m_folder.path()),
              QFile::encodeName(File("c.ecmdump") + "\n" + File("b.ecmdump") + "\n" +
                                File("a.ecmdump") + "\n" + File("gone.ecmdump") + "\n"));

    // A new keeper reads what this one wrote, without the file that is gone.
    TRecentKeeper next(m_folder.path());
    ASSERT_TRUE(next.WaitIdle(seconds(20)));
    EXPECT_TRUE(next.Checked());
    EXPECT_EQ(next.Shown(), (QStringList{File("c.ecmdump"), File("b.ecmdump"), File("a.ecmdump")}));
}

// A FIFO nobody writes to in the list's place: it is never opened as the
// list, so neither the caller nor the worker waits for it, and the files given
// are written in order to a plain list that takes its place.
TEST_F(RecentKeeper, ListThatIsAPipeHoldsNobody)
{
    const QString list = m_folder.filePath("RecentDownloads.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    for (const char* name : {"a.ecmdump", "b.ecmdump"})
        ASSERT_TRUE(Touch(File(name)));
    std::atomic<int> notices{0};
    const auto start = steady_clock::now();
    {
        TRecentKeeper keeper(m_folder.path());
        keeper.SetNotice([&notices] { ++notices; });
        keeper.Add(File("a.ecmdump"));
        keeper.Add(File("b.ecmdump"));
        keeper.Check();
        EXPECT_EQ(keeper.Shown(), (QStringList{File("b.ecmdump"), File("a.ecmdump")}));
        ASSERT_TRUE(keeper.WaitIdle(seconds(20)));
        EXPECT_LT(steady_clock::now() - start, seconds(5));
        EXPECT_GE(notices, 1);
        EXPECT_TRUE(keeper.Checked());
        EXPECT_EQ(keeper.Shown(), (QStringList{File("b.ecmdump"), File("a.ecmdump")}));
    }
    struct stat status
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(list).constData(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(ReadList(m_folder.path()),
              QFile::encodeName(File("b.ecmdump") + "\n" + File("a.ecmdump") + "\n"));
}

} // namespace
