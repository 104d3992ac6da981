/*
 * Checks TDownloadWriter. It creates a file in the data folder's Downloads folder, named from the
 * start time and the serial with unsafe characters replaced. The name says incomplete until
 * Finish(true) renames it. Appended bytes reach the disk while the download goes on. A taken name,
 * even a dangling symlink, is never overwritten; the next number is used instead. Failures to
 * create the folder or file are reported at construction with the path and the system's reason.
 * Bytes a size-limited disk refuses are reported by WriteError and Finish. A writer killed with
 * SIGKILL keeps all but its last second.
 */
#include "store/DownloadWriter.h"
#include "StoreTestSupport.h"
#include "Unprivileged.h"
#include "model/QtPrinters.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono;

class DownloadWriterTest : public ::testing::Test
{
protected:
    QString DataDir() const { return m_dir.path(); }
    QString Downloads(const QString& name = {}) const
    {
        // With no name this gives the Downloads folder itself; otherwise it gives a path inside
        // it.
        return name.isEmpty() ? m_dir.filePath("Downloads") : m_dir.filePath("Downloads/" + name);
    }
    QStringList Files() const
    {
        // Hidden and system entries are listed too, so a stray entry of any kind would make the
        // expected lists differ.
        return QDir(Downloads()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }
    void Put(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(Downloads()));
        ASSERT_TRUE(WriteWholeFile(Downloads(name), bytes));
    }

    QTemporaryDir m_dir;
    const QDateTime m_started{QDate(2026, 12, 17), QTime(9, 30, 15)};
    // The names the writer must give for m_started and the serial used below: the complete one and
    // the one used until then.
    const QString m_name = QStringLiteral("26-12-17 093015#ECM8-017.ecmdump");
    const QString m_partName = QStringLiteral("26-12-17 093015#ECM8-017 incomplete.ecmdump");
};

// A dump as a unit may send it: CR LF and LF-only ends, blanks, empty lines,
// Latin-1 bytes, a NUL, and afterwards every byte value once.
QByteArray awkwardDump()
{
    QByteArray bytes = "\r\n*********************************\r\n"
                       "Name............: M\xF6rk\xB5\r\n"
                       "ECM Serial......: ECM8-017 (3.02)\n"
                       "  Date............: 26/12/17 09:30:15 (1797500000)  \r\n"
                       "\r\n   \r\n"
                       "Battery (V).....: 12.5 (1288)\n";
    // The explicit size 31 keeps the NUL and the CR LF after it, which a C string would cut at the
    // NUL.
    bytes += QByteArray("Temperature (C).: -15.2 (77)\0\r\n", 31);
    bytes += "Output (V)......: 1.2 (4023)\r\n0.000, 1.5,  0, 8713925, 3\n";
    for (int value = 0; value < 256; ++value)
        bytes += char(value);
    bytes += "\r\nEnd of memory!\r\n>";
    return bytes;
}

TEST_F(DownloadWriterTest, FileNamedAfterTheStartAndTheSerialHoldsEveryByteAsReceived)
{
    const QByteArray dump = awkwardDump();
    TDownloadWriter writer(DataDir(), "ECM8-017", m_started);
    // Named incomplete from its first byte, until it is whole on the disk.
    EXPECT_EQ(writer.Path(), Downloads(m_partName));
    EXPECT_EQ(Files(), QStringList{m_partName});
    // In the small pieces a serial port hands over.
    for (qsizetype at = 0, size = 1; at < dump.size(); at += size, size = size % 17 + 1)
        writer.Append(Piece(dump, at, size));
    EXPECT_EQ(writer.BytesAppended(), dump.size());
    EXPECT_EQ(writer.Finish(true), Downloads(m_name));
    EXPECT_EQ(writer.Path(), Downloads(m_name));
    EXPECT_EQ(writer.WriteError(), "");
    EXPECT_EQ(Files(), QStringList{m_name});
    // The file must equal the input byte for byte, with no line rules applied.
    EXPECT_EQ(ReadWholeFile(Downloads(m_name)), dump);
}

TEST_F(DownloadWriterTest, BytesReachTheFileWhileTheDownloadGoesOn)
{
    TDownloadWriter writer(DataDir(), "ECM8-017", m_started);
    const QByteArray first = PacedBytes(0, 5000);
    writer.Append(first);
    const auto deadline = steady_clock::now() + seconds(10);
    // Polls the file's size for up to 10 s, so the first bytes must be on the disk before any
    // further Append or Finish.
    while (QFileInfo(writer.Path()).size() < first.size() && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(ReadWholeFile(writer.Path()), first);
    writer.Append(PacedBytes(5000, 10));
    writer.Finish(true);
    EXPECT_EQ(ReadWholeFile(writer.Path()), PacedBytes(0, 5010));
}

struct SerialCase
{
    const char* name;
    QString serial;
    QString fileName;
};

void PrintTo(const SerialCase& c, std::ostream* out)
{
    *out << c.name;
}

class SerialInName : public DownloadWriterTest, public ::testing::WithParamInterface<SerialCase>
{
};

TEST_P(SerialInName, IsSafeAsPartOfAFileName)
{
    TDownloadWriter writer(DataDir(), GetParam().serial, m_started);
    writer.Finish(true);
    EXPECT_EQ(Files(), QStringList{GetParam().fileName});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialInName,
    ::testing::Values(SerialCase{"Plain", "ECM03117", "26-12-17 093015#ECM03117.ecmdump"},
                      SerialCase{"PathAndReserved", "../a\\b:c*?\"<|",
                                 "26-12-17 093015#.._a_b_c_____.ecmdump"},
                      SerialCase{"ReplyEndInside", "E1\r\n>", "26-12-17 093015#E1___.ecmdump"},
                      SerialCase{"Empty", "", "26-12-17 093015#.ecmdump"},
                      SerialCase{"Latin1Kept",
                                 QString::fromLatin1("\xC9"
                                                     "CM"),
                                 QString::fromLatin1("26-12-17 093015#\xC9"
                                                     "CM.ecmdump")},
                      SerialCase{"LongCut", QString(100, u'S'),
                                 "26-12-17 093015#" + QString(64, u'S') + ".ecmdump"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadWriterTest, NeverReplacesAFileATakenNameGetsANumber)
{
    // Both the existing file and the dangling symlink count as taken names, so the writer must
    // pick (3). The symlink must still point at "nowhere" rather than be followed or replaced.
    Put(m_name, "earlier download");
    ASSERT_EQ(
        ::symlink("nowhere",
                  QFile::encodeName(Downloads("26-12-17 093015#ECM8-017 (2).ecmdump")).constData()),
        0);
    TDownloadWriter writer(DataDir(), "ECM8-017", m_started);
    EXPECT_EQ(writer.Path(), Downloads("26-12-17 093015#ECM8-017 (3) incomplete.ecmdump"));
    writer.Append("new");
    EXPECT_EQ(writer.Finish(true), Downloads("26-12-17 093015#ECM8-017 (3).ecmdump"));
    EXPECT_EQ(ReadWholeFile(Downloads(m_name)), "earlier download");
    EXPECT_EQ(QFileInfo(Downloads("26-12-17 093015#ECM8-017 (2).ecmdump")).symLinkTarget(),
              Downloads("nowhere"));
    EXPECT_EQ(ReadWholeFile(writer.Path()), "new");
}

TEST_F(DownloadWriterTest, DownloadWithoutItsEndLineKeepsItsIncompleteName)
{
    Put(m_partName, "earlier cut short");
    {
        // A complete and an incomplete download of one start share a number.
        TDownloadWriter writer(DataDir(), "ECM8-017", m_started);
        writer.Append("**\r\nName: a\r\n");
        // Only the incomplete form of the plain name exists, yet this writer takes (2): a number
        // counts as taken in either form. Calling Finish(false) again returns the same path.
        EXPECT_EQ(writer.Finish(false),
                  Downloads("26-12-17 093015#ECM8-017 (2) incomplete.ecmdump"));
        EXPECT_EQ(writer.Path(), Downloads("26-12-17 093015#ECM8-017 (2) incomplete.ecmdump"));
        EXPECT_EQ(writer.Finish(false), writer.Path());
    }
    {
        // Left without Finish: the owner could not tell how it ended.
        TDownloadWriter writer(DataDir(), "ECM8-017", m_started);
        // Destroyed without Finish, this writer's file keeps its incomplete name (3) and its byte.
        writer.Append("x");
    }
    {
        TDownloadWriter complete(DataDir(), "ECM8-017", m_started);
        TDownloadWriter cutShort(DataDir(), "ECM8-017", m_started);
        // Both writers exist before either finishes. complete holds (4) from its construction, so
        // cutShort gets (5), and complete still finishes as (4).
        cutShort.Append("y");
        EXPECT_EQ(cutShort.Finish(false),
                  Downloads("26-12-17 093015#ECM8-017 (5) incomplete.ecmdump"));
        complete.Append("z!\n");
        EXPECT_EQ(complete.Finish(true), Downloads("26-12-17 093015#ECM8-017 (4).ecmdump"));
    }
    {
        // The complete name taken meanwhile by another program: the next free one.
        TDownloadWriter writer(DataDir(), "ECM8-017", m_started);
        EXPECT_EQ(writer.Path(), Downloads("26-12-17 093015#ECM8-017 (6) incomplete.ecmdump"));
        // Another program takes (6).ecmdump while the writer still holds "(6) incomplete".
        // Finish(true) must then move to (7) rather than overwrite (6).
        Put("26-12-17 093015#ECM8-017 (6).ecmdump", "other program");
        writer.Append("w!\n");
        EXPECT_EQ(writer.Finish(true), Downloads("26-12-17 093015#ECM8-017 (7).ecmdump"));
    }
    QStringList expected{m_partName,
                         "26-12-17 093015#ECM8-017 (2) incomplete.ecmdump",
                         "26-12-17 093015#ECM8-017 (3) incomplete.ecmdump",
                         "26-12-17 093015#ECM8-017 (4).ecmdump",
                         "26-12-17 093015#ECM8-017 (5) incomplete.ecmdump",
                         "26-12-17 093015#ECM8-017 (6).ecmdump",
                         "26-12-17 093015#ECM8-017 (7).ecmdump"};
    QStringList files = Files();
    expected.sort();
    files.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(ReadWholeFile(Downloads(m_partName)), "earlier cut short");
    EXPECT_EQ(ReadWholeFile(Downloads("26-12-17 093015#ECM8-017 (2) incomplete.ecmdump")),
              "**\r\nName: a\r\n");
    EXPECT_EQ(ReadWholeFile(Downloads("26-12-17 093015#ECM8-017 (3) incomplete.ecmdump")), "x");
    EXPECT_EQ(ReadWholeFile(Downloads("26-12-17 093015#ECM8-017 (5) incomplete.ecmdump")), "y");
    EXPECT_EQ(ReadWholeFile(Downloads("26-12-17 093015#ECM8-017 (4).ecmdump")), "z!\n");
    EXPECT_EQ(ReadWholeFile(Downloads("26-12-17 093015#ECM8-017 (6).ecmdump")), "other program");
    EXPECT_EQ(ReadWholeFile(Downloads("26-12-17 093015#ECM8-017 (7).ecmdump")), "w!\n");
}

TEST_F(DownloadWriterTest, NoDataFolderIsRefused)
{
    try {
        TDownloadWriter writer("", "ECM8-017", m_started);
        FAIL() << "created " << writer.Path().toStdString();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot save the download: no data folder is set");
    }
}

// The failure comes with the path and the system's reason, before any byte.
bool refusedWith(const QString& dataDir, const QString& expected)
{
    // The date and time are built here rather than taken from the fixture, because this is a free
    // function.
    try {
        TDownloadWriter writer(dataDir, "ECM8-017",
                               QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15)));
        std::fprintf(stderr, "created %s\n", qPrintable(writer.Path()));
        return false;
    } catch (const Exception& e) {
        if (e.Message() != expected)
            std::fprintf(stderr, "message: %s\n", e.what());
        return e.Message() == expected;
    }
}

TEST_F(DownloadWriterTest, FolderThatCannotBeWrittenIsReportedAtCreation)
{
    // The data folder is opened to everyone so the unprivileged runs can reach both test folders.
    ASSERT_EQ(::chmod(QFile::encodeName(DataDir()).constData(), 0777), 0);
    const QString readOnlyData = m_dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(readOnlyData));
    // At 0555, an unprivileged user cannot create Downloads inside ro, nor the file inside
    // rw/Downloads.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnlyData).constData(), 0555), 0);
    const QString readOnlyDownloads = m_dir.filePath("rw");
    ASSERT_TRUE(QDir().mkpath(readOnlyDownloads + "/Downloads"));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnlyDownloads).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnlyDownloads + "/Downloads").constData(), 0555), 0);

    EXPECT_TRUE(AsUnprivilegedUser([&] {
        return refusedWith(readOnlyData, "Cannot create folder \"" + readOnlyData +
                                             "/Downloads\": Permission denied");
    }));
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        return refusedWith(readOnlyDownloads, "Cannot create file \"" + readOnlyDownloads +
                                                  "/Downloads/" + m_partName +
                                                  "\": Permission denied");
    }));
    // A refused writer must leave neither a folder nor an empty file behind.
    EXPECT_TRUE(QDir(readOnlyData).isEmpty());
    EXPECT_TRUE(QDir(readOnlyDownloads + "/Downloads").isEmpty());
}

TEST_F(DownloadWriterTest, PlainFileInPlaceOfTheFolderIsReported)
{
    // A plain file stands where the Downloads folder should be, so folder creation fails with "Not
    // a directory" and the file stays untouched.
    ASSERT_TRUE(WriteWholeFile(Downloads(), "not a folder"));
    EXPECT_TRUE(
        refusedWith(DataDir(), "Cannot create folder \"" + Downloads() + "\": Not a directory"));
    EXPECT_EQ(ReadWholeFile(Downloads()), "not a folder");
}

// A full disk, made with the file size limit in a child process: the writer
// says so while the download goes on, and Finish tells what is missing.
TEST_F(DownloadWriterTest, BytesTheDiskRefusesAreReportedNeverSilentlyLost)
{
    const QString dataDir = DataDir();
    // A download that misses bytes never takes the complete name.
    const QString path = Downloads(m_partName);
    const QDateTime started = m_started;
    EXPECT_TRUE(InChildProcess([&] {
        // With SIGXFSZ ignored, writing past the 1000-byte soft limit fails with "File too large"
        // instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        TDownloadWriter writer(dataDir, "ECM8-017", started);
        writer.Append(PacedBytes(0, 3000));
        const auto deadline = steady_clock::now() + seconds(10);
        while (writer.WriteError().isEmpty() && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(20));
        const QString reported = writer.WriteError();
        writer.Append(PacedBytes(3000, 500));
        try {
            writer.Finish(true);
            return false;
        } catch (const Exception& e) {
            // 3000 + 500 = 3500 bytes appended, of which only the first 1000 fit under the limit,
            // so 2500 are missing.
            const QString expected = "The download was not saved whole: 2500 of its 3500 bytes are "
                                     "missing from \"" +
                                     path + "\". Cannot write to \"" + path + "\": File too large";
            if (e.Message() != expected)
                std::fprintf(stderr, "message: %s\n", e.what());
            return reported == "Cannot write to \"" + path + "\": File too large" &&
                   e.Message() == expected;
        }
    }));
    EXPECT_EQ(ReadWholeFile(path), PacedBytes(0, 1000));
    EXPECT_EQ(Files(), QStringList{m_partName});
}

TEST_F(DownloadWriterTest, DiskTakingBytesAgainGetsTheWholeDownload)
{
    const QString dataDir = DataDir();
    const QDateTime started = m_started;
    EXPECT_TRUE(InChildProcess([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        TDownloadWriter writer(dataDir, "ECM8-017", started);
        writer.Append(PacedBytes(0, 3000));
        const auto deadline = steady_clock::now() + seconds(10);
        while (writer.WriteError().isEmpty() && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(20));
        // The hard limit is unlimited, so the child may raise its soft limit back; this stands for
        // a disk that takes bytes again.
        limit.rlim_cur = RLIM_INFINITY;
        // If no error was ever reported, the limit was never hit, and the child returns false
        // instead of proving the retry.
        if (writer.WriteError().isEmpty() || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        writer.Append(PacedBytes(3000, 500));
        try {
            writer.Finish(true);
        } catch (const Exception& e) {
            std::fprintf(stderr, "message: %s\n", e.what());
            return false;
        }
        return true;
    }));
    // All 3500 bytes under the complete name: the writer must have written the refused bytes once
    // the disk took them again.
    EXPECT_EQ(ReadWholeFile(Downloads(m_name)), PacedBytes(0, 3500));
}

// A program killed (SIGKILL) in the middle of a download keeps at least what
// it had appended a second before, under a name that says it is incomplete.
TEST(KilledWriter, FileKeepsAllButTheLastSecond)
{
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The child prints its file's path on its first line and then, as it goes, counts of bytes
    // appended.
    child.start(STORE_WRITER_CHILD, {dir.path()});
    ASSERT_TRUE(child.waitForStarted(10000));
    const auto deadline = steady_clock::now() + seconds(20);
    while (!child.canReadLine() && steady_clock::now() < deadline)
        child.waitForReadyRead(100);
    const QString path = QFile::decodeName(child.readLine().trimmed());
    ASSERT_TRUE(path.endsWith("#ECM8-017 incomplete.ecmdump"))
        << child.readAllStandardError().toStdString();

    // Waits for output for the given time, then returns the last non-empty piece of stdout as a
    // count, or -1 if none.
    const auto drainFor = [&child](milliseconds time) {
        const auto until = steady_clock::now() + time;
        while (steady_clock::now() < until)
            child.waitForReadyRead(20);
        const QList<QByteArray> counts = child.readAllStandardOutput().split('\n');
        for (auto at = counts.crbegin(); at != counts.crend(); ++at) {
            if (!at->isEmpty() && counts.size() > 1)
                return at->toLongLong();
        }
        return qint64(-1);
    };
    // The first drain discards earlier counts; the second gives the count the child had reached
    // just before the pause.
    drainFor(milliseconds(900));
    // Everything appended up to here must survive the kill a second later.
    const qint64 appended = drainFor(milliseconds(100));
    std::this_thread::sleep_for(milliseconds(1100));
    // QProcess::kill sends SIGKILL on Unix, so the writer gets no chance to finish or rename.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    ASSERT_GT(appended, 0);
    const QByteArray kept = ReadWholeFile(path);
    EXPECT_GE(kept.size(), appended);
    // The file must be an exact prefix of the paced bytes, at least as long as the count read a
    // second before the kill. The folder must hold that file alone, still named incomplete.
    EXPECT_TRUE(kept == PacedBytes(0, kept.size()));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files),
              QStringList{QFileInfo(path).fileName()});
}

} // namespace
