/*
 * Checks saved downloads. Bytes written through TDownloadWriter in small pieces must come back
 * from ReadDownloadLines and OpenSavedDownload with the same lines, cores, summaries and CSV
 * exports as a live download of the same bytes from a fake unit. Completeness must follow both the
 * end line and the file name. HostileFile cases give OpenSavedDownload things that are not
 * downloads: empty, binary, oversized, folders, pipes, devices and missing paths. Each must fail
 * with a set message within 5 s. Further tests cover the line cap, a file removed while it is
 * read, and a file its user may not read.
 */
#include "store/DownloadReader.h"
#include "DumpText.h"
#include "FakeUnit.h"
#include "StoreTestSupport.h"
#include "Unprivileged.h"
#include "link/ECMCommunicator.h"
#include "link/SerialPort.h"
#include "model/SampleDump.h"
#include "platform/Exception.h"
#include "store/DownloadWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono;

// Everything the window shows and exports of a collection, for comparing two.
struct Shown
{
    QStringList names;
    // Row to core key, as FillCoreList fills it; the keys pick the cores whose summaries and CSV
    // files are gathered.
    std::map<int32_t, int32_t> index;
    QStringList summaries;
    std::map<QString, QByteArray> csvFiles; // path under the export folder -> bytes

    bool operator==(const Shown&) const = default;
};

// For each listed core, gathers its summary and CSV export once metric and once not. CSV paths are
// stored relative to the export folder, so two collections exported to different folders compare
// equal. Both sides get the same fixed last argument to ExportCsv.
Shown shownOf(const TECMData& data, const QString& exportFolder)
{
    Shown shown;
    data.FillCoreList(shown.names, shown.index);
    for (const auto& [row, key] : shown.index) {
        for (const bool metric : {true, false}) {
            QStringList summary;
            data.GetSummary(key, summary, metric);
            shown.summaries += summary;
            const QString path = data.GetCore(key).ExportCsv(exportFolder, metric, 1798000000);
            shown.csvFiles[QDir(exportFolder).relativeFilePath(path)] = ReadWholeFile(path);
        }
    }
    return shown;
}

class SavedDownloadTest : public ::testing::Test
{
protected:
    // Saves bytes as a download does, in the small pieces a port hands over.
    QString Save(const QByteArray& bytes, bool complete)
    {
        TDownloadWriter writer(m_dir.path(), "ECM8-017", QDateTime::currentDateTime());
        // Piece sizes run 1, 2, …, 23, then wrap to 1, since 23 % 23 + 1 = 1; this mixes cuts
        // inside lines and inside CR LF pairs.
        for (qsizetype at = 0, size = 1; at < bytes.size(); at += size, size = size % 23 + 1)
            writer.Append(Piece(bytes, at, size));
        return writer.Finish(complete);
    }

    QString Folder(const char* name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// The lines a live download keeps, sent with everything the line rules
// remove: blanks and control characters around them, empty and blank lines,
// CR LF and LF-only ends; and bytes after the end line.
QByteArray asSent(const QStringList& lines)
{
    QByteArray bytes = "\r\n";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % 3 == 0)
            bytes += " \t ";
        bytes += lines[i].toLatin1();
        if (i % 4 == 1)
            bytes += " \x01";
        bytes += i % 2 ? "\r\n" : "\n";
        if (i % 5 == 2)
            bytes += i % 2 ? "\r\n" : "   \t\n";
    }
    // The leading "\r\n", the end line and ">junk after the end" must all stay out of the lines
    // read back.
    return bytes + "End of memory!\r\n>junk after the end\r\n";
}

TEST_F(SavedDownloadTest, ReadsBackTheLinesCoresAndCsvFilesOfTheLiveDownload)
{
    // Names with Latin-1 bytes and with an inner NUL must survive the trip through the file
    // unchanged.
    const QString latin1Name = QString::fromLatin1("M\xF6rk\xB5");
    const QString nulName = QString("A") + QChar(0) + "B";
    // Five core texts go in, but only four cores are expected to load: the names below leave out
    // "broken".
    const QStringList live = dumpOf({sampleCoreLines(), coreLines(latin1Name, "1547494000"),
                                     coreLines("broken", "1547490000", {"0.1, 2"}),
                                     coreLines(nulName, "1547495978"), coreLines("33R25", "-")});
    const QString path = Save(asSent(live), true);

    QStringList lines;
    const TDownloadReadInfo info =
        ReadDownloadLines(path, [&lines](const QString& line) { lines.append(line); });
    EXPECT_EQ(lines, live);
    EXPECT_TRUE(info.Complete());

    const TSavedDownload saved = OpenSavedDownload(path);
    EXPECT_EQ(saved.path, path);
    EXPECT_TRUE(saved.complete);
    EXPECT_EQ(saved.lineCount, live.size());
    TECMData loaded;
    loaded.LoadDump(live);
    EXPECT_EQ(saved.data.CoreCount(), 4u);
    const Shown fromFile = shownOf(saved.data, Folder("file"));
    EXPECT_TRUE(fromFile == shownOf(loaded, Folder("live")));
    EXPECT_EQ(fromFile.names, QStringList({"33R25", latin1Name, "33R71", nulName}));
    // Four cores, each exported once metric and once not.
    EXPECT_EQ(fromFile.csvFiles.size(), 8u);
}

// A unit's dump of 40 cores through the real link from the fake unit, and
// the same bytes saved and opened: the same cores, points and CSV files.
// A file still named incomplete (killed between its end line and its
// rename) opens as incomplete, though its end line is there.
TEST_F(SavedDownloadTest, FileStillNamedIncompleteOpensAsIncomplete)
{
    const QByteArray bytes = asSent(dumpOf({sampleCoreLines()}));
    const QString whole = Save(bytes, true);
    // "incomplete" sits before the extension, after a number, and before a number. Each copy of
    // the complete file must open as incomplete, so the name alone decides, though its end line is
    // there.
    for (const QString name :
         {"a incomplete.ecmdump", "a incomplete (2).ecmdump", "a (2) incomplete.ecmdump"}) {
        const QString path = Folder("x") + "/" + name;
        ASSERT_TRUE(QDir().mkpath(Folder("x")));
        ASSERT_TRUE(QFile::copy(whole, path));
        EXPECT_FALSE(OpenSavedDownload(path).complete) << name.toStdString();
    }
    EXPECT_TRUE(OpenSavedDownload(whole).complete);
}

TEST_F(SavedDownloadTest, SameAsTheLinkDownloadedFromAUnit)
{
    // Each of the 40 cores gets its own name and its own numbers for UnitCoreText; the dump ends
    // with the end line and a prompt, as from a unit.
    QByteArray dump = "\r\n";
    for (int core = 0; core < 40; ++core)
        dump += UnitCoreText("C" + QByteArray::number(core), 1700000000 + core * 3600,
                             20 + core * 3, 0.001 * (1 + core % 3));
    dump += "End of memory!\r\n>";

    TFakeUnit unit;
    unit.Expect("F").Answer(dump);
    TSerialPort port(nullptr);
    ASSERT_TRUE(port.bOpen(unit.PortPath()));
    unit.Start();
    QStringList live;
    TDownloadResult result;
    bDownloadMemory(port, live, nullptr, result);
    unit.Finish();
    TECMData downloaded;
    downloaded.LoadDump(live);
    ASSERT_EQ(downloaded.CoreCount(), 40u);

    // The same bytes, saved in pieces and opened, must show exactly what the live download showed.
    const TSavedDownload saved = OpenSavedDownload(Save(dump, true));
    EXPECT_TRUE(saved.complete);
    EXPECT_TRUE(shownOf(saved.data, Folder("file")) == shownOf(downloaded, Folder("live")));
}

// The unit falls silent a third of the way in: the file holds the same
// cores as the live download, and says that it is incomplete.
TEST_F(SavedDownloadTest, CutShortDownloadOpensWithItsCoresAsIncomplete)
{
    QByteArray dump = "\r\n";
    for (int core = 0; core < 6; ++core)
        dump += UnitCoreText("C" + QByteArray::number(core), 1700000000 + core * 3600, 30, 0.002);
    // Integer division keeps the first third, cut wherever that falls, so the last core is left
    // unfinished.
    const QByteArray part = dump.left(dump.size() / 3);

    TFakeUnit unit;
    unit.Expect("F").Answer(part);
    TSerialPort port(nullptr);
    ASSERT_TRUE(port.bOpen(unit.PortPath()));
    unit.Start();
    QStringList live;
    TDownloadResult result;
    bDownloadMemory(port, live, nullptr, result);
    unit.Finish();
    TECMData downloaded;
    downloaded.LoadDump(live);

    const QString path = Save(part, false);
    // Finish(false) keeps the incomplete name that OpenSavedDownload reads as incomplete.
    EXPECT_TRUE(path.endsWith(" incomplete.ecmdump"));
    const TSavedDownload saved = OpenSavedDownload(path);
    EXPECT_FALSE(saved.complete);
    EXPECT_GT(saved.data.CoreCount(), 0u);
    EXPECT_TRUE(shownOf(saved.data, Folder("file")) == shownOf(downloaded, Folder("live")));
}

struct HostileCase
{
    const char* name;
    // Makes the file in the folder and returns its path.
    std::function<QString(const QString& folder)> make;
    // %1 is the path.
    QString message;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

QString put(const QString& folder, const QByteArray& bytes)
{
    const QString path = folder + "/file.ecmdump";
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
}

// A file of `size` NUL bytes that takes no room on the disk.
QString sparse(const QString& folder, qint64 size)
{
    // Resizing the empty file extends it with zero bytes without writing them.
    const QString path = folder + "/sparse.ecmdump";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    return path;
}

QByteArray noise(qsizetype size)
{
    // A fixed seed makes the same bytes on every run. quint32 arithmetic wraps modulo 2^32, and
    // each byte is the top 8 bits of the state.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 24);
    }
    return bytes;
}

const QString kNoCore = "\"%1\" is not an ECM download: no core could be read from it.";
const QString kTooLarge =
    "\"%1\" is not an ECM download: it is larger than 8 MB, more than a unit's memory holds.";

// 7 MB of NULs is under the size cap and is refused for having no core. 8 MB plus one byte (8 <<
// 20 = 8388608, +1) and 100 MB are refused for size. A FIFO or /dev/zero must be refused as not a
// file rather than read.
const HostileCase kHostileCases[] = {
    {"Empty", [](const QString& f) { return put(f, ""); }, kNoCore},
    {"OnlyTheEndLine", [](const QString& f) { return put(f, "\r\nEnd of memory!\r\n>"); }, kNoCore},
    {"Html",
     [](const QString& f) { return put(f, "<!DOCTYPE html>\n<html><body>**\n</body></html>\n"); },
     kNoCore},
    {"Binary", [](const QString& f) { return put(f, noise(1 << 20)); }, kNoCore},
    {"TextWithoutCores",
     [](const QString& f) { return put(f, QByteArray("Name: x\nDate: y\n").repeated(5000)); },
     kNoCore},
    {"OneLineOf7MB", [](const QString& f) { return sparse(f, qint64(7) << 20); }, kNoCore},
    {"LongLineBeforeADump",
     [](const QString& f) {
         // The 299-byte first line hits the line cap, so the core after it is never read and the
         // file has no core.
         return put(f, QByteArray(299, 'x') + "\n" + UnitCoreText("A", 1700000000, 5, 0.001) +
                           "End of memory!\r\n");
     },
     kNoCore},
    {"OneLineOf100MB", [](const QString& f) { return sparse(f, qint64(100) << 20); }, kTooLarge},
    {"OneByteOverTheCap", [](const QString& f) { return sparse(f, (qint64(8) << 20) + 1); },
     kTooLarge},
    {"Folder",
     [](const QString& f) {
         // A folder with the download extension, so only its kind, not its name, can reject it.
         QDir(f).mkdir("folder.ecmdump");
         return f + "/folder.ecmdump";
     },
     "\"%1\" is a folder, not an ECM download."},
    {"Missing", [](const QString& f) { return f + "/missing.ecmdump"; },
     "Cannot open \"%1\": No such file or directory"},
    {"Pipe",
     [](const QString& f) {
         const QString path = f + "/pipe.ecmdump";
         EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         return path;
     },
     "\"%1\" is not an ECM download: it is not a file."},
    {"Device", [](const QString&) { return QStringLiteral("/dev/zero"); },
     "\"%1\" is not an ECM download: it is not a file."},
};

class HostileFile : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileFile, GivesAClearMessage)
{
    QTemporaryDir dir;
    const QString path = GetParam().make(dir.path());
    const auto start = steady_clock::now();
    try {
        const TSavedDownload saved = OpenSavedDownload(path);
        // Reaching here means a hostile input opened; its core count goes into the failure
        // message.
        FAIL() << "opened with " << saved.data.CoreCount() << " cores";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().message.arg(path));
    }
    // Generous on a loaded machine; a hang or a pass over 60 MB takes far longer.
    EXPECT_LT(steady_clock::now() - start, seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 7 MB file of NULs is not read to its end: reading stops after 299 bytes with LineTooLong and
// no lines.
TEST(HostileFileLines, OneLongLineIsLeftAfterTheLinksLineCapacity)
{
    QTemporaryDir dir;
    const TDownloadReadInfo info = ReadDownloadLines(sparse(dir.path(), qint64(7) << 20), {});
    EXPECT_EQ(info.end, TDownloadLineSplitter::TEnd::LineTooLong);
    EXPECT_EQ(info.bytesRead, 299);
    EXPECT_EQ(info.lineCount, 0);
}

// The first line unlinks the file mid-read; the read must still reach its "!" end line with all
// ten lines and count as complete.
TEST(HostileFileLines, FileRemovedWhileBeingReadIsReadToItsEnd)
{
    QTemporaryDir dir;
    const QByteArray dump = UnitCoreText("A", 1700000000, 3, 0.001) + "!\r\n";
    const QString path = put(dir.path(), dump);
    QStringList lines;
    const TDownloadReadInfo info = ReadDownloadLines(path, [&](const QString& line) {
        if (lines.isEmpty())
            QFile::remove(path);
        lines.append(line);
    });
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(info.Complete());
    EXPECT_EQ(lines.size(), 10);
}

TEST(HostileFileLines, UnreadableFileSaysWhy)
{
    QTemporaryDir dir;
    const QString path = put(dir.path(), UnitCoreText("A", 1700000000, 3, 0.001));
    // The folder is opened to everyone so the path can be reached. Mode 0200 lets only the owner
    // write the file and nobody read it, and root would read it regardless, hence the unprivileged
    // run.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
    EXPECT_TRUE(AsUnprivilegedUser([&path] {
        try {
            OpenSavedDownload(path);
            return false;
        } catch (const Exception& e) {
            return e.Message() == "Cannot open \"" + path + "\": Permission denied";
        }
    }));
}

} // namespace
