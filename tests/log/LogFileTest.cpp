/*
 * Tests TLogFile, a writer that takes lines from any thread through LogText, LogInfo, LogError and
 * LogTrace into a queue and writes them to a file on its own thread once Open names the path. The
 * expected files show the framing: a "+\r\n" start marker, each line ended by "\r\n", and a "-"
 * end marker with no line ending, written after every queued line once Terminate and WaitFor
 * return. The helpers read files back and use WaitUntil to poll for what the writer thread does
 * later. The cases cover ordering, levels, empty text, rolling over to numbered files at
 * MaxFileSize, the backlog cap, files that cannot be written, and the ways a writer is stopped or
 * destroyed.
 */
#include "log/LogFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An unreadable or absent file reads as empty, so a poll for the start marker keeps waiting until
// the writer has created the file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls for a condition that another thread brings about; the deadline is
// generous so that a loaded machine does not fail the test.
bool WaitUntil(const std::function<bool()>& condition)
{
    // Checks the condition first and then every 2 ms, giving up with false after 30 s so that
    // callers can ASSERT on the result instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void Stop(TLogFile& writer)
{
    // Terminate only asks the thread to stop; WaitFor then blocks until it has written the queue
    // and the end marker, and every file comparison after Stop relies on that.
    writer.Terminate();
    writer.WaitFor();
}

class LogFileWriter : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // The fixture does not create the "Logs" folder, so the tests that use this path expect the
    // writer to create it.
    QString LogPath() const { return Path("Logs/log.txt"); }

    // Removed with everything in it when the fixture is destroyed, so each test starts with an
    // empty folder.
    QTemporaryDir m_dir;
};

TEST_F(LogFileWriter, LineQueuedBeforeOpenFollowsStartMarker)
{
    // A line logged before Open is held, not lost, and is written after the start marker and ahead
    // of lines logged later.
    TLogFile writer;
    writer.LogText("early");
    writer.Open(LogPath());
    writer.LogText("late");
    Stop(writer);
    EXPECT_EQ(ReadAll(LogPath()), "+\r\nearly\r\nlate\r\n-");
}

TEST_F(LogFileWriter, TerminateWritesEveryQueuedLineThenEndMarker)
{
    TLogFile writer;
    writer.Open(LogPath());
    QByteArray expected = "+\r\n";
    // 200 lines are queued faster than the writer drains them, so Stop must keep writing after the
    // stop request until the queue is empty.
    for (int i = 0; i < 200; ++i) {
        writer.LogText(QString("line %1").arg(i));
        expected += "line " + QByteArray::number(i) + "\r\n";
    }
    Stop(writer);
    EXPECT_EQ(ReadAll(LogPath()), expected + "-");
    EXPECT_EQ(writer.QueuedLines(), 0u);
}

// The writer is asleep on an empty queue when the last line and the stop request come.
TEST_F(LogFileWriter, LineQueuedByIdleWriterJustBeforeStopIsWritten)
{
    TLogFile writer;
    writer.Open(LogPath());
    // Seeing exactly the start marker means the writer has started and found its queue empty, so
    // the next line and the stop request arrive while it sleeps.
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(LogPath()) == "+\r\n"; }));
    writer.LogText("Finished With Serial Port.");
    Stop(writer);
    EXPECT_EQ(ReadAll(LogPath()), "+\r\nFinished With Serial Port.\r\n-");
}

TEST_F(LogFileWriter, EachProducerKeepsItsOrder)
{
    constexpr int Producers = 4;
    constexpr int LinesEach = 250; // stays within the backlog cap however slow the disk
    TLogFile writer;
    writer.Open(LogPath());
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p) {
        // Each thread captures its own index p by value and the shared writer by reference; lines
        // from different threads may interleave in the file, so only each thread's own sequence is
        // checked.
        producers.emplace_back([&writer, p] {
            for (int i = 0; i < LinesEach; ++i)
                writer.LogTrace(QString("%1 %2").arg(p).arg(i), "TProducer::Run");
        });
    }
    for (auto& producer : producers)
        producer.join();
    Stop(writer);

    // The file is split on '\n' only, so each line keeps its '\r', the first element is "+\r" and
    // the last is the unterminated end marker "-".
    const QList<QByteArray> lines = ReadAll(LogPath()).split('\n');
    std::vector<int> next(Producers, 0);
    // A trace line is the time stamp, '#', the method name without its leading 'T' padded to 23
    // characters ("Producer::Run" is 13 plus 10 blanks), then the text; the two captures are the
    // producer and its counter.
    const QRegularExpression trace(
        R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}#Producer::Run {10}(\d) (\d+)\r$)");
    int traced = 0;
    for (const QByteArray& line : lines) {
        const auto match = trace.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const int p = match.captured(1).toInt();
        // Each producer's counters must arrive as 0, 1, 2 and so on, with none skipped or
        // reordered.
        EXPECT_EQ(match.captured(2).toInt(), next[p]) << "producer " << p;
        // Continuing from the value read keeps one misplaced line from reporting every later line
        // of that producer as wrong too.
        next[p] = match.captured(2).toInt() + 1;
        ++traced;
    }
    // 4 producers times 250 lines gives 1000 traces; fewer means lines were lost or garbled.
    EXPECT_EQ(traced, Producers * LinesEach);
    EXPECT_EQ(lines.front(), "+\r");
    EXPECT_EQ(lines.back(), "-");
}

TEST_F(LogFileWriter, InfoLinesFollowTheLevelErrorLinesAlwaysQueue)
{
    const struct
    {
        TLogLevel level;
        bool infoWritten;
    } cases[] = {
        {llError, false}, {llWarning, false}, {llInfo, true}, {llVerbose, true}, {llAll, true}};
    for (const auto& c : cases) {
        // Each level writes its own file, named by the level's number, so the cases cannot see
        // each other's lines.
        const QString path = Path(QString("level%1.txt").arg(c.level));
        TLogFile writer;
        EXPECT_EQ(writer.Level(), llInfo);
        writer.SetLevel(c.level);
        // Both lines are queued after SetLevel and before Open; with llError or llWarning the info
        // line is not written, while the error line is written at every level listed.
        writer.LogInfo("an info", "fMain", 10);
        writer.LogError("an error", "fMain", 11);
        writer.Open(path);
        Stop(writer);
        const QString text = QString::fromUtf8(ReadAll(path));
        // Info and error lines show the line number as five digits in parentheses and the function
        // name padded to 16 characters ("fMain" plus 11 blanks), then a four-letter tag such as
        // "Info" or "Erro".
        EXPECT_EQ(text.contains(QRegularExpression(R"(#\(00010\)fMain {11}:Info:an info\r\n)")),
                  c.infoWritten)
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(R"(#\(00011\)fMain {11}:Erro:an error\r\n)")))
            << text.toStdString();
        // Changing the level writes a line of its own in the same 16-character name column
        // ("LogFile" plus 9 blanks), even when info lines are filtered out.
        EXPECT_TRUE(text.contains("LogFile         Log Level Changed: ")) << text.toStdString();
    }
}

TEST_F(LogFileWriter, EmptyTextIsDroppedBlankTextWrittenEmpty)
{
    TLogFile writer;
    // Empty text is dropped, while text of only blanks and line breaks, as in the next call, is
    // written as an empty line.
    writer.LogText("");
    writer.LogText(" \t\r\n");
    // Info lines follow the same rule: the empty one is dropped and the blank one that follows is
    // written with empty text.
    writer.LogInfo("", "fMain", 1);
    writer.LogInfo(" \r\n", "fMain", 2);
    // An empty trace is dropped too, so the expected file holds only the blank line and the second
    // info line between the markers.
    writer.LogTrace("", "TSerialPort::bTxChar");
    writer.Open(LogPath());
    Stop(writer);
    const QString text = QString::fromUtf8(ReadAll(LogPath()));
    EXPECT_TRUE(
        QRegularExpression(
            R"(^\+\r\n\r\n\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}#\(00002\)fMain {11}:Info:\r\n-$)")
            .match(text)
            .hasMatch())
        << text.toStdString();
}

TEST_F(LogFileWriter, TextIsWrittenAsUtf8)
{
    TLogFile writer;
    writer.Open(LogPath());
    // The text is built from UTF-8 bytes, and the file must hold the very same bytes.
    writer.LogText(QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                     "e \xE2\x9D\x84 \xC2\xB5S"));
    Stop(writer);
    EXPECT_EQ(ReadAll(LogPath()), "+\r\nGr\xC3\xB6\xC3\x9F"
                                  "e \xE2\x9D\x84 \xC2\xB5S\r\n-");
}

TEST_F(LogFileWriter, TwoRunsAppendToTheSameFile)
{
    for (const char* text : {"first run", "second run"}) {
        TLogFile writer;
        writer.Open(LogPath());
        writer.LogText(text);
        Stop(writer);
    }
    // The second run appends instead of truncating; "-+" appears because the end marker has no
    // line ending.
    EXPECT_EQ(ReadAll(LogPath()), "+\r\nfirst run\r\n-+\r\nsecond run\r\n-");
}

// Creates a file of the given size without writing it out (sparse).
void MakeFile(const QString& path, qint64 size, const QByteArray& tail = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing to size minus the tail and then writing the tail leaves the file exactly size bytes
    // long and ending in the tail; size must be at least the tail's length.
    ASSERT_TRUE(file.resize(size - tail.size()));
    ASSERT_TRUE(file.seek(size - tail.size()));
    ASSERT_EQ(file.write(tail), tail.size());
}

// What was written to a file beyond its first bytes.
QByteArray Added(const QString& path, qint64 from)
{
    QFile file(path);
    // An absent file gives an empty result, which is what the cases expect for files the writer
    // never touched.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    return file.readAll();
}

QByteArray Tail(const QString& path, qint64 bytes)
{
    QFile file(path);
    // The start is clamped to 0, so a file shorter than the requested count is returned whole.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, file.size() - bytes)))
        return {};
    return file.readAll();
}

TEST_F(LogFileWriter, FullFileMovesOnToNumberedSuccessor)
{
    constexpr qint64 Max = TLogFile::MaxFileSize;
    // The cases show that a file takes a write while its size is at most Max and is passed over
    // once it exceeds Max: from Max - 9 the 9 bytes "+\r\nnew\r\n-" end exactly at Max, while from
    // Max the start marker still fits but leaves Max + 3, so "new" goes on to "log(1).txt".
    const QString names[] = {"log.txt", "log(1).txt", "log(2).txt"};
    const struct
    {
        const char* name;
        qint64 sizes[2]; // of "log.txt" and "log(1).txt" beforehand; 0: absent
        // The bytes expected after the old contents of "log.txt", "log(1).txt" and "log(2).txt",
        // in that order.
        const char* added[3];
    } cases[] = {
        {"room for every line", {Max - 9, 0}, {"+\r\nnew\r\n-", "", ""}},
        {"full after the start marker", {Max, 0}, {"+\r\n", "new\r\n-", ""}},
        {"over the limit", {Max + 1, 0}, {"", "+\r\nnew\r\n-", ""}},
        {"successor also full", {Max + 1, Max + 1}, {"", "", "+\r\nnew\r\n-"}},
        {"successor has room", {Max + 1, 10}, {"", "+\r\nnew\r\n-", ""}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        for (int i = 0; i < 2; ++i) {
            if (c.sizes[i] > 0)
                MakeFile(dir.filePath(names[i]), c.sizes[i], "old\r\n");
        }
        TLogFile writer;
        writer.Open(dir.filePath(names[0]));
        writer.LogText("new");
        Stop(writer);
        for (int i = 0; i < 3; ++i) {
            // "log(2).txt" never exists beforehand, so everything in it was written by this run.
            const qint64 before = i < 2 ? c.sizes[i] : 0;
            EXPECT_EQ(Added(dir.filePath(names[i]), before), c.added[i])
                << c.name << ": " << names[i].toStdString();
        }
    }
}

// The writer's own lines push the file over the limit; it stays on the successor.
TEST_F(LogFileWriter, RollsOverWhenItsOwnLinesFillTheFile)
{
    const QString base = Path("log.txt");
    // Starting at Max - 5, the start marker leaves Max - 2, still within the limit, so the 12-byte
    // "0123456789\r\n" is written there too and the file ends at Max + 10; every later line, and
    // the end marker, go to "log(1).txt".
    MakeFile(base, TLogFile::MaxFileSize - 5);
    TLogFile writer;
    writer.Open(base);
    writer.LogText("0123456789");
    writer.LogText("next");
    writer.LogText("after");
    Stop(writer);
    // The 15 bytes are the start marker (3) and the long line (12).
    EXPECT_EQ(Tail(base, 15), "+\r\n0123456789\r\n");
    EXPECT_EQ(QFileInfo(base).size(), TLogFile::MaxFileSize + 10);
    EXPECT_EQ(ReadAll(Path("log(1).txt")), "next\r\nafter\r\n-");
}

// More than 1000 lines left after a removal are all discarded, and the file
// says how many went, where they went; a writer told to keep its backlog
// writes them all.
TEST_F(LogFileWriter, BacklogOverTheCapIsDiscardedAndCounted)
{
    const struct
    {
        int queued;
        bool drops;
        int written;
    } cases[] = {{1001, true, 1001}, {1002, true, 1}, {3000, true, 1}, {3000, false, 3000}};
    for (const auto& c : cases) {
        const QString path = Path(QString("backlog%1-%2.txt").arg(c.queued).arg(c.drops));
        TLogFile writer;
        writer.SetDropsBacklog(c.drops);
        // The getter reports what was set, so the case with false really runs with the cap off.
        EXPECT_EQ(writer.DropsBacklog(), c.drops);
        for (int i = 0; i < c.queued; ++i)
            writer.LogText(QString::number(i));
        writer.Open(path);
        // Waiting for an empty queue first keeps "later" out of the backlog that the cap judges.
        ASSERT_TRUE(WaitUntil([&] { return writer.QueuedLines() == 0; }));
        writer.LogText("later");
        Stop(writer);
        QByteArray expected = "+\r\n";
        for (int i = 0; i < c.written; ++i)
            expected += QByteArray::number(i) + "\r\n";
        // The notice follows the lines written and gives the number discarded, e.g. 3000 queued
        // and 1 written gives 2999.
        if (c.written < c.queued)
            expected += "====== " + QByteArray::number(c.queued - c.written) +
                        " LINES DROPPED: THE LOG FELL BEHIND ======\r\n";
        EXPECT_EQ(ReadAll(path), expected + "later\r\n-") << c.queued;
    }
}

// A stopped writer is waited for while it writes what is queued; one that
// makes no progress is given up on after the given time.
TEST_F(LogFileWriter, WaitForDrainedWritesTheQueueOrGivesUpOnAStall)
{
    TLogFile writer;
    // Keeping the backlog makes all 5000 lines reach the file, so the drained wait has real work
    // to wait for.
    writer.SetDropsBacklog(false);
    writer.Open(LogPath());
    QByteArray expected = "+\r\n";
    for (int i = 0; i < 5000; ++i) {
        writer.LogText(QString::number(i));
        expected += QByteArray::number(i) + "\r\n";
    }
    writer.Terminate();
    // Terminate was called first; WaitForDrained returns true once the thread has written
    // everything and the end marker within the given time.
    EXPECT_TRUE(writer.WaitForDrained(std::chrono::seconds(20)));
    EXPECT_EQ(ReadAll(LogPath()), expected + "-");

    // A file nobody reads from blocks the writer, as a dead disk would.
    const QString stuck = Path("stuck.txt");
    // Nothing reads this FIFO, so the writer's output to it cannot complete until a reader opens
    // it.
    ASSERT_EQ(mkfifo(QFile::encodeName(stuck).constData(), 0600), 0);
    auto blocked = std::make_unique<TLogFile>();
    blocked->Open(stuck);
    blocked->LogText("waiting");
    blocked->Terminate();
    const auto start = std::chrono::steady_clock::now();
    // With no progress, WaitForDrained returns false after about the given 300 ms; the upper bound
    // shows it does not wait on the stuck thread itself.
    EXPECT_FALSE(blocked->WaitForDrained(300ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 10s);
    // Set before destruction so that reset returns without waiting for a thread that is still
    // stuck.
    blocked->SetFreeOnTerminate(true);
    blocked.reset();
    // Once something reads, the writer finishes on its own.
    const int reader = ::open(QFile::encodeName(stuck).constData(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets this open return at once and makes each read return at once when nothing has
    // arrived, so the poll below loops until the end marker shows up.
    ASSERT_GE(reader, 0);
    QByteArray got;
    EXPECT_TRUE(WaitUntil([&] {
        char buffer[256];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        return got.endsWith('-');
    }));
    ::close(reader);
    // The stuck writer had not lost its line: the reader gets the whole output, both markers
    // included.
    EXPECT_EQ(got, "+\r\nwaiting\r\n-");
}

// A line that cannot be written is lost; the writer goes on with the next one.
TEST_F(LogFileWriter, SurvivesAFileItCannotWrite)
{
    // Two ways to make the path unwritable: a folder where the file should be, or a file where its
    // "Logs" folder should be.
    const struct
    {
        const char* name;
        const char* logPath;
        const char* obstacle;
        bool obstacleIsFolder;
    } cases[] = {
        {"folder in place of the file", "Logs/log.txt", "Logs/log.txt", true},
        {"file in place of the folder", "Logs/log.txt", "Logs", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString obstacle = dir.filePath(c.obstacle);
        if (c.obstacleIsFolder)
            ASSERT_TRUE(QDir().mkpath(obstacle));
        else
            MakeFile(obstacle, 3);
        TLogFile writer;
        writer.Open(dir.filePath(c.logPath));
        writer.LogText("lost");
        // The queue emptying shows the writer has tried "lost", and the start marker before it,
        // and gone on.
        ASSERT_TRUE(WaitUntil([&] { return writer.QueuedLines() == 0; })) << c.name;
        // With the obstacle gone, the next line goes to a newly created file; the expected text
        // has no start marker, as that was lost along with "lost".
        ASSERT_TRUE(c.obstacleIsFolder ? QDir(obstacle).removeRecursively()
                                       : QFile::remove(obstacle));
        writer.LogText("kept");
        Stop(writer);
        EXPECT_EQ(ReadAll(dir.filePath(c.logPath)), "kept\r\n-") << c.name;
    }
}

TEST_F(LogFileWriter, SurvivesAFullDisk)
{
    // /dev/full is the Linux device whose writes fail for lack of space; the test is skipped where
    // it does not exist.
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TLogFile writer;
    writer.Open("/dev/full");
    for (int i = 0; i < 10; ++i)
        writer.LogText("nowhere to go");
    Stop(writer);
    // Lines that fail to write are not left queued; Stop returns and the queue is empty.
    EXPECT_EQ(writer.QueuedLines(), 0u);
}

TEST_F(LogFileWriter, FileHeldOpenByAnotherProgram)
{
    // Removing "Logs/" gives the path of "log.txt" at the top of the test folder, the same file as
    // Path("log.txt"), created empty.
    MakeFile(LogPath().replace("Logs/", ""), 0);
    const QString path = Path("log.txt");
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    TLogFile writer;
    writer.Open(path);
    writer.LogText("while held");
    Stop(writer);
    // The other handle is still at position 0, so reading from it returns everything the writer
    // put into the shared file.
    EXPECT_EQ(other.readAll(), "+\r\nwhile held\r\n-");
}

TEST_F(LogFileWriter, DisabledWriterDropsItsLines)
{
    TLogFile writer;
    // Disabled before Open, the writer drops "dropped" and writes a notice instead; re-enabling
    // writes a second notice, spelled with two blanks so both notices have the same length.
    writer.SetDisabled(true);
    writer.LogText("dropped");
    writer.Open(LogPath());
    // Waiting for an empty queue lets the writer handle the disabled state before it is switched
    // back.
    ASSERT_TRUE(WaitUntil([&] { return writer.QueuedLines() == 0; }));
    writer.SetDisabled(false);
    writer.LogText("kept");
    Stop(writer);
    EXPECT_EQ(ReadAll(LogPath()), "+\r\n====== LOGGING DISABLED ======\r\n"
                                  "====== LOGGING  ENABLED ======\r\nkept\r\n-");
}

TEST_F(LogFileWriter, NeverStartedWriterWritesNothing)
{
    {
        TLogFile writer;
        writer.LogText("never written");
        // Terminate and WaitFor on a writer that was never opened return without starting a
        // thread.
        writer.Terminate();
        writer.WaitFor();
        EXPECT_FALSE(writer.Started());
    }
    // Nothing at all, not even a folder, appears in the test's folder.
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
}

// Without the free-on-terminate switch, destruction stops the thread and waits.
TEST_F(LogFileWriter, DestructionWaitsForTheWriter)
{
    {
        // Leaving the scope without Terminate still writes both lines and the end marker before
        // the destructor returns, as the check right after the scope shows.
        TLogFile writer;
        writer.Open(LogPath());
        writer.LogText("one");
        writer.LogText("two");
    }
    EXPECT_EQ(ReadAll(LogPath()), "+\r\none\r\ntwo\r\n-");
}

// With the switch set, destruction returns at once and the thread finishes alone.
TEST_F(LogFileWriter, FreeOnTerminateFinishesWithoutTheOwner)
{
    auto writer = std::make_unique<TLogFile>();
    writer->Open(LogPath());
    QByteArray expected = "+\r\n";
    for (int i = 0; i < 300; ++i) {
        writer->LogText(QString::number(i));
        expected += QByteArray::number(i) + "\r\n";
    }
    // With the switch set before Terminate, reset returns while the thread may still be writing
    // the 300 lines; the poll then waits for the end marker.
    writer->SetFreeOnTerminate(true);
    writer->Terminate();
    writer.reset();
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(LogPath()).endsWith('-'); }));
    EXPECT_EQ(ReadAll(LogPath()), expected + "-");
}

// Stopping a writer that was already stopped and waited for changes nothing.
TEST_F(LogFileWriter, StoppingAgainHasNoEffect)
{
    auto writer = std::make_unique<TLogFile>();
    writer->Open(LogPath());
    writer->LogText("once");
    Stop(*writer);
    // The switch is set only after the thread has finished, and the second Terminate and WaitFor
    // must return without writing anything, leaving a single end marker.
    writer->SetFreeOnTerminate(true);
    writer->Terminate();
    writer->WaitFor();
    writer.reset();
    EXPECT_EQ(ReadAll(LogPath()), "+\r\nonce\r\n-");
}

} // namespace

// Closing waits for a writer only while it gets on; one stuck on its disk is
// given up on once, and a second wait for it returns at once.
TEST_F(LogFileWriter, DrainIsBoundedOnAStalledDisk)
{
    // Drain waits at most DrainPatience for a writer that makes no progress, then returns false
    // and sets its free-on-terminate switch, so destroying it later does not block.
    const QString stuck = Path("stalled.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(stuck).constData(), 0600), 0);
    // A second writer on the same stalled disk, stuck as long as the first.
    const QString alsoStuck = Path("also stalled.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(alsoStuck).constData(), 0600), 0);
    auto start = std::chrono::steady_clock::now();
    auto blocked = std::make_unique<TLogFile>();
    blocked->Open(stuck);
    blocked->LogText("waiting");
    auto alsoBlocked = std::make_unique<TLogFile>();
    alsoBlocked->Open(alsoStuck);
    alsoBlocked->LogText("waiting too");
    EXPECT_FALSE(blocked->Drain());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, TLogFile::DrainPatience);
    EXPECT_LT(waited, TLogFile::DrainPatience + 10s);
    start = std::chrono::steady_clock::now();
    // A second Drain of a writer already given up on returns within a second.
    EXPECT_FALSE(blocked->Drain());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(blocked->FreeOnTerminate());
    // Its patience ran out while the first was waited for: closing waits once.
    start = std::chrono::steady_clock::now();
    // The second writer was stalled through the whole first wait, so its Drain returns false
    // within a second and it too is switched to free-on-terminate.
    EXPECT_FALSE(alsoBlocked->Drain());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(alsoBlocked->FreeOnTerminate());
    // Both are destroyed while still stuck; the switch set by Drain lets reset return.
    blocked.reset();
    alsoBlocked.reset();
    // Let the stuck writers finish, so they do not outlive the test's folder.
    for (const QString& fifo : {stuck, alsoStuck}) {
        // Reading each FIFO lets its thread write its line and end marker and finish.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        QByteArray got;
        EXPECT_TRUE(WaitUntil([&] {
            char buffer[256];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            return got.endsWith('-');
        }));
        ::close(reader);
    }

    // A writer that gets on is waited for to its end.
    TLogFile writer;
    writer.Open(LogPath());
    writer.LogText("last");
    // A writer that gets on is drained to the end, so the file is complete, end marker included,
    // when Drain returns true.
    EXPECT_TRUE(writer.Drain());
    EXPECT_EQ(ReadAll(LogPath()), "+\r\nlast\r\n-");
}
