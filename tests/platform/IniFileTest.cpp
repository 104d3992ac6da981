/*
 * Tests TIniFile reading: section and key lookup ignoring case, trimming, CR LF, byte-order mark,
 * Latin-1 lines, and integer and flag conversion. Writes gather in memory until UpdateFile. A save
 * updates existing lines in place, adds new keys to their section and new sections at the end,
 * keeps other bytes and line ends, and refuses values that could not be read back. Files that
 * cannot be read as text, or cannot be replaced, are left as they were. The fixture owns a
 * temporary folder; Entries shows that no stray file is left beside ECM.ini.
 */
#include "platform/IniFile.h"

#include "fixtures/Unprivileged.h"
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every byte of a literal, NULs included, without the terminating one.
template <size_t N> QByteArray Bytes(const char (&text)[N])
{
    // N counts the terminating NUL, so N - 1 keeps every byte before it, embedded NULs included,
    // where a plain const char* would stop at the first NUL.
    return QByteArray(text, qsizetype(N - 1));
}

class IniFileTest : public ::testing::Test
{
protected:
    QString Path(const QString& name = QStringLiteral("ECM.ini")) const
    {
        // Names resolve inside the fixture's own temporary folder, ECM.ini by default.
        return m_dir.filePath(name);
    }

    void Put(const QByteArray& bytes, const QString& name = QStringLiteral("ECM.ini")) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A short write fails the test here, so the content is known to be on disk in full.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray Get(const QString& name = QStringLiteral("ECM.ini")) const
    {
        QFile file(Path(name));
        // No expected content equals this marker, so a missing file fails any byte comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList Entries() const
    {
        // Hidden entries are listed too, so a leftover temporary file beside ECM.ini would show
        // up.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
};

struct TReadCase
{
    const char* What;
    QByteArray Content;
    const char* Section;
    const char* Key;
    std::optional<QString> Expected;
};

TEST_F(IniFileTest, ReadsValuesAsWritten)
{
    // Section and key names match ignoring case and surrounding blanks, and values keep
    // backslashes, quotes and later = signs. Of two equal keys the first wins, but a section given
    // twice is searched again, so k=3 is found under [a]. A NUL in the file, as in the binary
    // case, gives no values at all.
    const TReadCase cases[] = {
        {"backslashes kept", "[General]\nDataDir=C:\\Data\\new\\\n", "General", "DataDir",
         QStringLiteral("C:\\Data\\new\\")},
        {"names ignore case", "[general]\ndataDIR=x\n", "General", "DataDir", QStringLiteral("x")},
        {"blanks trimmed", "[ Display ]\n  Metric =  0 \t\n", "display", "metric",
         QStringLiteral("0")},
        {"CR LF", "[Display]\r\nMetric=0\r\n", "Display", "Metric", QStringLiteral("0")},
        {"no final line end", "[A]\nk=v", "A", "k", QStringLiteral("v")},
        {"byte-order mark", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", QStringLiteral("1")},
        {"empty value", "[Connection]\nComPort=\n", "Connection", "ComPort", QString()},
        {"quotes and = kept", "[A]\nk=\"a=b\"\n", "A", "k", QStringLiteral("\"a=b\"")},
        {"UTF-8", "[A]\nk=Caf\xC3\xA9\n", "A", "k", QString::fromUtf8("Caf\xC3\xA9")},
        {"Latin-1 line", "[A]\nk=Caf\xE9\n", "A", "k", QString::fromUtf8("Caf\xC3\xA9")},
        {"first of two keys", "[A]\nk=1\nK=2\n", "A", "k", QStringLiteral("1")},
        {"section given twice", "[A]\nx=1\n[B]\nk=2\n[a]\nk=3\n", "A", "k", QStringLiteral("3")},
        {"commented out", "[Display]\n;Metric=0\n#Metric=0\n", "Display", "Metric", std::nullopt},
        {"other section", "[Other]\nMetric=0\n[Display]\n", "Display", "Metric", std::nullopt},
        {"before any section", "Metric=0\n[Display]\n", "Display", "Metric", std::nullopt},
        {"no key name", "[A]\n=1\n", "A", "", std::nullopt},
        {"garbled text", "\x01\x7F[[\xFF==\n]]]Metric=0\n[Display\nMetric=0\n", "Display", "Metric",
         std::nullopt},
        {"binary", QByteArray("[Display]\nMetric=0\n\0\0\0", 22), "Display", "Metric",
         std::nullopt},
        {"empty file", "", "Display", "Metric", std::nullopt},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case overwrites the same file and reads it with a fresh TIniFile.
        Put(c.Content);
        const TIniFile ini(Path());
        EXPECT_EQ(ini.Value(QString::fromLatin1(c.Section), QString::fromLatin1(c.Key)),
                  c.Expected);
    }
}

TEST_F(IniFileTest, ConvertsIntegersAndFlags)
{
    // Only whole decimal numbers that fit int32 convert, with a sign and blanks allowed; hex,
    // fractions, words, empty values, too large numbers and missing keys all give the default -1.
    Put("[N]\nplain=9600\nblanks= 12 \nneg=-3\nplus=+7\nword=abc\nhex=0x10\nbig=99999999999\n"
        "empty=\nfrac=1.5\nzero=0\ntwo=2\n");
    const TIniFile ini(Path());
    const struct
    {
        const char* Key;
        int32_t Expected;
    } integers[] = {{"plain", 9600}, {"blanks", 12}, {"neg", -3}, {"plus", 7},
                    {"word", -1},    {"hex", -1},    {"big", -1}, {"empty", -1},
                    {"frac", -1},    {"zero", 0},    {"two", 2},  {"missing", -1}};
    for (const auto& c : integers)
        EXPECT_EQ(ini.ReadInteger("N", c.Key, -1), c.Expected) << c.Key;

    // Nonzero reads as true and zero as false; word is not a number, so it gives the default.
    EXPECT_TRUE(ini.ReadBool("N", "two", false));
    EXPECT_FALSE(ini.ReadBool("N", "zero", true));
    EXPECT_TRUE(ini.ReadBool("N", "word", true));
    EXPECT_FALSE(ini.ReadBool("N", "missing", false));
    EXPECT_EQ(ini.ReadString("N", "missing", "dflt"), "dflt");
    // A present but empty value comes back empty, not replaced by the default.
    EXPECT_EQ(ini.ReadString("N", "empty", "dflt"), "");
}

TEST_F(IniFileTest, NewFileHoldsOnlyWhatWasWritten)
{
    // The file does not exist yet; writes are held in memory until UpdateFile.
    TIniFile ini(Path());
    EXPECT_FALSE(ini.Value("General", "DataDir"));
    EXPECT_TRUE(ini.WriteString("General", "DataDir", "C:\\Users\\user\\Desktop\\ECM\\"));
    EXPECT_TRUE(ini.WriteString("Connection", "ComPort", ""));
    EXPECT_TRUE(ini.WriteInteger("Connection", "BaudRate", 19200));
    EXPECT_TRUE(ini.WriteBool("Display", "Metric", true));
    ASSERT_TRUE(ini.UpdateFile());
    // Sections appear in order of first write, with LF line ends, and a true flag is written as 1.
    EXPECT_EQ(Get(), "[General]\n"
                     "DataDir=C:\\Users\\user\\Desktop\\ECM\\\n"
                     "[Connection]\n"
                     "ComPort=\n"
                     "BaudRate=19200\n"
                     "[Display]\n"
                     "Metric=1\n");
    // After the save only ECM.ini is in the folder.
    EXPECT_EQ(Entries(), QStringList{"ECM.ini"});
    EXPECT_EQ(TIniFile(Path()).Value("general", "datadir"), "C:\\Users\\user\\Desktop\\ECM\\");
}

TEST_F(IniFileTest, UpdatesInPlaceAndKeepsEverythingElse)
{
    Put("; settings\r\n"
        "[Other]\r\n"
        "Keep=me\r\n"
        "\r\n"
        "[general]\r\n"
        "dataDir = C:\\old\r\n"
        "Unknown=1\r\n"
        "\r\n"
        "; about connection\r\n"
        "[Connection]\r\n"
        "ComPort=ttyUSB0\r\n"
        "# trailing comment\r\n"
        "[Tail]\r\n"
        "x=1");
    TIniFile ini(Path());
    EXPECT_TRUE(ini.WriteString("General", "DataDir", "/home/u/Desktop/ECM/"));
    EXPECT_TRUE(ini.WriteString("General", "Added", "a"));
    EXPECT_TRUE(ini.WriteString("Connection", "ComPort", "ttyACM0"));
    EXPECT_TRUE(ini.WriteInteger("Connection", "BaudRate", 9600));
    EXPECT_TRUE(ini.WriteBool("Display", "Metric", false));
    ASSERT_TRUE(ini.UpdateFile());
    // The existing key keeps its spelling and blanks and only its value changes. New keys go after
    // the last key of their section, before blank and comment lines, and the missing Display
    // section is appended at the end. New lines and the unterminated last line take the file's CR
    // LF.
    EXPECT_EQ(Get(), "; settings\r\n"
                     "[Other]\r\n"
                     "Keep=me\r\n"
                     "\r\n"
                     "[general]\r\n"
                     "dataDir = /home/u/Desktop/ECM/\r\n"
                     "Unknown=1\r\n"
                     "Added=a\r\n"
                     "\r\n"
                     "; about connection\r\n"
                     "[Connection]\r\n"
                     "ComPort=ttyACM0\r\n"
                     "BaudRate=9600\r\n"
                     "# trailing comment\r\n"
                     "[Tail]\r\n"
                     "x=1\r\n"
                     "[Display]\r\n"
                     "Metric=0\r\n");
}

TEST_F(IniFileTest, KeepsOtherLinesByteForByte)
{
    const QByteArray latin1Line("Name=Caf\xE9 \t\n");
    // The byte-order mark and the Latin-1 line are written back unchanged while the changed key is
    // written as UTF-8.
    Put("\xEF\xBB\xBF[A]\n" + latin1Line + "k=1\n");
    TIniFile ini(Path());
    EXPECT_TRUE(ini.WriteString("A", "k", QString::fromUtf8("\xC3\xA9")));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), "\xEF\xBB\xBF[A]\n" + latin1Line + "k=\xC3\xA9\n");
}

TEST_F(IniFileTest, RefusesWhatCouldNotBeReadBack)
{
    Put("[A]\nk=1\n");
    TIniFile ini(Path());
    // Each refused write returns false and changes nothing: line breaks or NUL in a value, '=', a
    // leading ';' or an empty key, and ']' or a leading blank in a section name.
    EXPECT_FALSE(ini.WriteString("A", "k", "2\n[B]\nx=1"));
    EXPECT_FALSE(ini.WriteString("A", "k", "2\r"));
    EXPECT_FALSE(ini.WriteString("A", "k", QString(QChar(0))));
    EXPECT_FALSE(ini.WriteString("A", "k=j", "2"));
    EXPECT_FALSE(ini.WriteString("A", ";k", "2"));
    EXPECT_FALSE(ini.WriteString("A", "", "2"));
    EXPECT_FALSE(ini.WriteString("A]", "k", "2"));
    EXPECT_FALSE(ini.WriteString(" A", "k", "2"));
    // The save still succeeds, and the file keeps its one original key.
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), "[A]\nk=1\n");
}

// A file the reader cannot take line by line as it stands holds the user's
// own text: saving must not put a file of our few keys in its place.
TEST_F(IniFileTest, TextThatCannotBeReadAsItStandsIsLeftAlone)
{
    // Each content holds text this reader does not take line by line: NULs, UTF-16 with its
    // byte-order mark, or a CR not followed by LF.
    const struct
    {
        const char* What;
        QByteArray Content;
        const char* Why;
    } cases[] = {
        {"all NUL", QByteArray(64, '\0'), "NUL"},
        {"one NUL among settings", Bytes("; mine\n[Survey]\nSite=North\n[Display]\nMetric=0\0\n"),
         "NUL"},
        {"UTF-16 little-endian",
         Bytes("\xFF\xFE[\0A\0]\0\n\0k\0=\0"
               "1\0\n\0"),
         "UTF-16"},
        {"UTF-16 big-endian",
         Bytes("\xFE\xFF\0[\0A\0]\0\n\0k\0=\0"
               "1\0\n"),
         "UTF-16"},
        {"lone CR line ends", "[A]\rk=1\r[Survey]\rSite=North\r", "lone CR"},
        {"one lone CR inside", "[A]\r\nk=1\rj=2\r\n", "lone CR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Put(c.Content);
        TIniFile ini(Path());
        // Nothing is read, even where [A] k=1 appears.
        EXPECT_FALSE(ini.Value("A", "k"));
        EXPECT_TRUE(ini.WriteInteger("Connection", "BaudRate", 9600));
        QString reason;
        // The write is accepted in memory, but the save fails and explains itself in reason,
        // naming the cause given in Why.
        EXPECT_FALSE(ini.UpdateFile(&reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("is left as it was")) &&
                    reason.contains(QString::fromLatin1(c.Why)))
            << reason.toStdString();
        // The file keeps its exact bytes, and no other file is left.
        EXPECT_EQ(Get(), c.Content);
        EXPECT_EQ(Entries(), QStringList{"ECM.ini"});
    }
}

// A line read as Latin-1 keeps Latin-1, so a value does not change from one
// save to the next; a value Latin-1 cannot hold (or one that would read back
// as UTF-8) turns the whole line into UTF-8.
TEST_F(IniFileTest, ALineKeepsOneEncoding)
{
    const QString donnees = QString::fromUtf8("Donn\xC3\xA9"
                                              "es");
    const struct
    {
        const char* What;
        QByteArray Line;
        QString Value;
        QByteArray Written;
    } cases[] = {
        {"Latin-1 blank before the key, same value",
         "\xA0"
         "DataDir=Donn\xE9"
         "es\n",
         donnees,
         "\xA0"
         "DataDir=Donn\xE9"
         "es\n"},
        {"Latin-1 value, new Latin-1 value",
         "DataDir=Donn\xE9"
         "es\r\n",
         QString::fromUtf8("Caf\xC3\xA9"), "DataDir=Caf\xE9\r\n"},
        {"Latin-1 line, value beyond Latin-1",
         "\xA0"
         "DataDir=x\n",
         QString::fromUtf8("\xCE\x94"),
         "\xC2\xA0"
         "DataDir=\xCE\x94\n"},
        {"Latin-1 line, value that would read as UTF-8", "DataDir=Caf\xE9\n",
         QString::fromUtf8("\xC3\x83\xC2\xA9"), "DataDir=\xC3\x83\xC2\xA9\n"},
        {"UTF-8 line stays UTF-8", "DataDir=Caf\xC3\xA9\n", donnees,
         "DataDir=Donn\xC3\xA9"
         "es\n"},
        {"ASCII line takes UTF-8", "DataDir=x\n", donnees,
         "DataDir=Donn\xC3\xA9"
         "es\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Put("[General]\n" + c.Line);
        // Three saves in a row, each from a fresh read, must give the same bytes, so a value never
        // changes encoding from one save to the next.
        for (int save = 1; save <= 3; ++save) {
            TIniFile ini(Path());
            EXPECT_TRUE(ini.WriteString("General", "DataDir", c.Value));
            ASSERT_TRUE(ini.UpdateFile());
            EXPECT_EQ(Get(), "[General]\n" + c.Written) << "save " << save;
            // The written line must read back as the same value.
            EXPECT_EQ(TIniFile(Path()).Value("General", "DataDir"), c.Value);
        }
    }
}

// The keys the program writes, as at the end of a run.
void WriteSettingsKeys(TIniFile& ini)
{
    EXPECT_TRUE(ini.WriteString("General", "DataDir", "/data/"));
    EXPECT_TRUE(ini.WriteString("Connection", "ComPort", "ttyUSB0"));
    EXPECT_TRUE(ini.WriteInteger("Connection", "BaudRate", 19200));
    EXPECT_TRUE(ini.WriteBool("Display", "Metric", true));
}

TEST_F(IniFileTest, SavingTwiceGivesTheSameBytes)
{
    // A last line ending in a lone CR gets LF after it. New lines use CR LF when the file already
    // has CR LF, and LF otherwise.
    const struct
    {
        const char* What;
        QByteArray Content;
        QByteArray FirstSave;
    } cases[] = {
        {"CR LF file, last line ends in a lone CR", "[General]\r\nDataDir=/old/\r",
         "[General]\r\nDataDir=/data/\r\n[Connection]\r\nComPort=ttyUSB0\r\nBaudRate=19200\r\n"
         "[Display]\r\nMetric=1\r\n"},
        {"section of its own after a lone CR", "[Other]\r\nx=1\r",
         "[Other]\r\nx=1\r\n[General]\r\nDataDir=/data/\r\n[Connection]\r\nComPort=ttyUSB0\r\n"
         "BaudRate=19200\r\n[Display]\r\nMetric=1\r\n"},
        {"LF file, last line ends in a lone CR", "[Display]\nMetric=0\nx=1\r",
         "[Display]\nMetric=1\nx=1\r\n[General]\nDataDir=/data/\n[Connection]\nComPort=ttyUSB0\n"
         "BaudRate=19200\n"},
        {"one line ending in a lone CR", "[Display]\r",
         "[Display]\r\nMetric=1\n[General]\nDataDir=/data/\n[Connection]\nComPort=ttyUSB0\n"
         "BaudRate=19200\n"},
        {"no line end at all", "[Display]\r\nMetric=0",
         "[Display]\r\nMetric=1\r\n[General]\r\nDataDir=/data/\r\n[Connection]\r\n"
         "ComPort=ttyUSB0\r\nBaudRate=19200\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Put(c.Content);
        QByteArray saved;
        for (int save = 1; save <= 2; ++save) {
            TIniFile ini(Path());
            WriteSettingsKeys(ini);
            ASSERT_TRUE(ini.UpdateFile());
            if (save == 1)
                saved = Get();
        }
        EXPECT_EQ(saved, c.FirstSave);
        EXPECT_EQ(Get(), saved);
        // A doubled CR would mean that a CR was added to a line end that already had one.
        EXPECT_FALSE(saved.contains("\r\r"));
    }
}

TEST_F(IniFileTest, LeavesAloneWhatItCouldNotRead)
{
    {
        SCOPED_TRACE("folder in place of the file");
        // A folder named ECM.ini: nothing is read, the save fails and the folder stays.
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("ECM.ini"));
        TIniFile ini(Path());
        EXPECT_FALSE(ini.Value("A", "k"));
        EXPECT_TRUE(ini.WriteString("A", "k", "1"));
        EXPECT_FALSE(ini.UpdateFile());
        EXPECT_TRUE(QFileInfo(Path()).isDir());
        ASSERT_TRUE(QDir(m_dir.path()).rmdir("ECM.ini"));
    }
    {
        SCOPED_TRACE("oversized file");
        // Just over 2 MiB: even the small [A] k=1 at the top is not read, and the save fails
        // without touching the file.
        const QByteArray big = "[A]\nk=1\n" + QByteArray(2 << 20, 'x');
        Put(big);
        TIniFile ini(Path());
        EXPECT_FALSE(ini.Value("A", "k"));
        EXPECT_TRUE(ini.WriteString("A", "k", "2"));
        EXPECT_FALSE(ini.UpdateFile());
        EXPECT_EQ(Get(), big);
    }
    {
        SCOPED_TRACE("read-only file");
        Put("[A]\nk=1\n");
        // Owner and group can read but not write; the save must fail without replacing the file or
        // leaving a temporary one.
        ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        TIniFile ini(Path());
        EXPECT_EQ(ini.Value("A", "k"), "1");
        EXPECT_TRUE(ini.WriteString("A", "k", "2"));
        EXPECT_FALSE(ini.UpdateFile());
        EXPECT_EQ(Get(), "[A]\nk=1\n");
        EXPECT_EQ(Entries(), QStringList{"ECM.ini"});
        ASSERT_TRUE(QFile::remove(Path()));
    }
}

TEST_F(IniFileTest, DoesNotBlockOnAPipe)
{
    // A named pipe in place of the file: the test only returns if neither reading nor saving waits
    // for a writer on the pipe.
    ASSERT_EQ(mkfifo(QFile::encodeName(Path()).constData(), 0600), 0);
    TIniFile ini(Path());
    EXPECT_FALSE(ini.Value("A", "k"));
    EXPECT_FALSE(ini.UpdateFile());
}

TEST_F(IniFileTest, UnreadableFileGivesNoValuesAndIsKept)
{
    Put("[A]\nk=1\n");
    // Writable but not readable: only the failed read keeps it.
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0222), 0);
    // The folder is writable by everyone, so the failure can come only from the unreadable file.
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    const QString path = Path();
    // Root ignores file modes, so the check runs through AsUnprivilegedUser, and the lambda's
    // result must be true.
    EXPECT_TRUE(AsUnprivilegedUser([&path] {
        TIniFile ini(path);
        return !ini.Value("A", "k") && ini.WriteString("A", "k", "2") && !ini.UpdateFile();
    }));
    // Read permission is restored so that Get can confirm the bytes.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(Get(), "[A]\nk=1\n");
}

TEST_F(IniFileTest, SaveFailsCleanlyWhereNoFileCanBeWritten)
{
    {
        SCOPED_TRACE("missing folder");
        TIniFile ini(Path("missing/ECM.ini"));
        EXPECT_TRUE(ini.WriteString("A", "k", "1"));
        EXPECT_FALSE(ini.UpdateFile());
        // The save does not create the missing folder.
        EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    }
    {
        SCOPED_TRACE("file in place of the folder");
        Put("x", "plain");
        TIniFile ini(Path("plain/ECM.ini"));
        EXPECT_TRUE(ini.WriteString("A", "k", "1"));
        EXPECT_FALSE(ini.UpdateFile());
        // A plain file sits where the folder should be; it keeps its content.
        EXPECT_EQ(Get("plain"), "x");
    }
    {
        SCOPED_TRACE("read-only folder");
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("ro"));
        Put("[A]\nk=1\n", "ro/ECM.ini");
        ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
        ASSERT_EQ(chmod(QFile::encodeName(Path("ro")).constData(), 0555), 0);
        // The folder is read-only while the file itself is writable; the test expects the save to
        // fail anyway and to leave no other file.
        ASSERT_EQ(chmod(QFile::encodeName(Path("ro/ECM.ini")).constData(), 0666), 0);
        const QString path = Path("ro/ECM.ini");
        EXPECT_TRUE(AsUnprivilegedUser([&path] {
            TIniFile ini(path);
            return ini.Value("A", "k") == "1" && ini.WriteString("A", "k", "2") &&
                   !ini.UpdateFile();
        }));
        EXPECT_EQ(Get("ro/ECM.ini"), "[A]\nk=1\n");
        EXPECT_EQ(QDir(Path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"ECM.ini"});
    }
}

// A full disk: the write of the new file fails, the old file stays whole and
// the save says so. Mounting the small disk needs root.
TEST_F(IniFileTest, FullDiskKeepsTheOldFileWhole)
{
    // Mounting needs root, so other runs skip the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs as a full disk";
    const QString disk = Path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const QByteArray diskPath = QFile::encodeName(disk);
    // A 64 KiB tmpfs without setuid or device files; if the mount fails, the test is skipped
    // rather than failed.
    if (mount("tmpfs", diskPath.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    // The detached unmount runs on every way out of the test, even while files are still open.
    const auto unmount = qScopeGuard([&diskPath] { umount2(diskPath.constData(), MNT_DETACH); });

    const QByteArray old = "; kept\n[Survey]\nSite=North\n[Connection]\nComPort=ttyUSB0\n";
    Put(old, "disk/ECM.ini");
    {
        // Fill what is left of the disk.
        QFile fill(Path("disk/fill"));
        // Unbuffered writes reach the file system directly, so the loop stops once a write reports
        // no room.
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (fill.write(block) > 0) {
        }
    }
    TIniFile ini(Path("disk/ECM.ini"));
    EXPECT_EQ(ini.Value("Connection", "ComPort"), "ttyUSB0");
    // 8000 characters make the new content larger than any space the filler left.
    EXPECT_TRUE(ini.WriteString("General", "DataDir", QString(8000, u'd')));
    QString reason;
    EXPECT_FALSE(ini.UpdateFile(&reason));
    // The reason names the path and the system's error text.
    EXPECT_TRUE(reason.startsWith("Cannot write \"" + Path("disk/ECM.ini") + "\": ") &&
                reason.contains("No space left on device"))
        << reason.toStdString();
    EXPECT_EQ(Get("disk/ECM.ini"), old);
    // The old file is whole, and no temporary file is left beside it.
    EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"ECM.ini", "fill"}));

    // With room again the same save goes through.
    ASSERT_TRUE(QFile::remove(Path("disk/fill")));
    // The same TIniFile, still holding its pending value, saves once there is room, so a failed
    // save keeps what was written to it.
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TIniFile(Path("disk/ECM.ini")).Value("General", "DataDir"), QString(8000, u'd'));
}

TEST_F(IniFileTest, ReplacingKeepsTheFilesPermissions)
{
    Put("[A]\nk=1\n");
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(Path(), mode));
    TIniFile ini(Path());
    EXPECT_TRUE(ini.WriteString("A", "k", "2"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(), "[A]\nk=2\n");
    struct stat info = {};
    ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &info), 0);
    // The replaced file must keep the old file's mode, 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

} // namespace
