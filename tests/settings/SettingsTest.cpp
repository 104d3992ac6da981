/*
 * Checks the settings store against a throwaway home: the fixture points XDG_DATA_HOME, HOME and
 * XDG_CONFIG_HOME into a temporary folder, writes or reads the ini file there, and puts the
 * variables back afterwards. Each test builds TSettings objects, which read the file when
 * constructed and, as the expected file contents show, write it when destroyed, so the braces
 * around them mark when a save happens. The cases cover default folders, loading that tolerates
 * broken files, saves that keep unknown text, write failures that are swallowed, and a per-run
 * port that is used but never written. Permission cases run their check through
 * AsUnprivilegedUser.
 */
#include "settings/Settings.h"

#include "fixtures/Unprivileged.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Points the program's folders into a temporary home: XDG_DATA_HOME holds the
// settings folder, HOME the desktop.
class SettingsTest : public ::testing::Test
{
protected:
    // Saves each variable's value and whether it was set before overwriting it, so TearDown can
    // tell an unset variable from one set to an empty string.
    void SetUp() override
    {
        // QTemporaryDir can fail to create its folder; stopping here keeps the environment from
        // being pointed at a path that does not exist.
        ASSERT_TRUE(m_root.isValid());
        for (const char* name : {"XDG_DATA_HOME", "HOME", "XDG_CONFIG_HOME"})
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath("data")));
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        // With XDG_CONFIG_HOME under the fake home, a user-dirs.dirs written there, as
        // DefaultFoldersAndNames does, is the one the desktop lookup meets instead of the real
        // user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath("home/.config")));
    }

    void TearDown() override
    {
        // Variables that were absent are removed again rather than set empty, so later tests see
        // the environment exactly as it was before SetUp.
        for (const TSavedVariable& v : m_saved) {
            if (v.Set)
                qputenv(v.Name, v.Value);
            else
                qunsetenv(v.Name);
        }
    }

    // Ends in '/', as the paths returned by the code under test do; IniPath appends the file name
    // directly.
    QString SettingsFolder() const { return m_root.filePath("data/Tarnwick/ECM/"); }
    QString IniPath() const { return SettingsFolder() + "ECM.ini"; }
    QString Desktop() const { return m_root.filePath("home/Desktop/"); }

    // ASSERT in a void helper only leaves the helper; the calling test goes on after a failure,
    // with the failure already recorded.
    void MakeSettingsFolder() const { ASSERT_TRUE(QDir().mkpath(SettingsFolder())); }

    void PutIni(const QByteArray& bytes) const
    {
        MakeSettingsFolder();
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // QFile::write returns the number of bytes written, or -1; comparing with the size catches
        // a short write as well as an error.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray GetIni() const
    {
        QFile file(IniPath());
        // A missing or unreadable file reads as the text "<missing>", so tests can tell it apart
        // from an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Removed with all its contents when the fixture is destroyed, after TearDown.
    QTemporaryDir m_root;

private:
    struct TSavedVariable
    {
        const char* Name;
        QByteArray Value;
        // False when the variable did not exist, so TearDown unsets it rather than restoring an
        // empty value.
        bool Set;
    };
    std::vector<TSavedVariable> m_saved;
};

TEST_F(SettingsTest, DefaultFoldersAndNames)
{
    EXPECT_EQ(IniFileName, "ECM.ini");
    EXPECT_EQ(DefaultDataName(), "Core-1");
    EXPECT_EQ(DefaultSettingsFolder(), SettingsFolder());
    EXPECT_EQ(DefaultDataDir(), Desktop() + "ECM/");

    // A trailing slash in XDG_DATA_HOME gives no doubled slash: the folder is the same as without
    // it.
    qputenv("XDG_DATA_HOME", m_root.filePath("data/").toUtf8());
    EXPECT_EQ(DefaultSettingsFolder(), SettingsFolder());
    const QString fallback = m_root.filePath("home/.local/share/Tarnwick/ECM/");
    // Unset, or set to a relative path as below, XDG_DATA_HOME is passed over for
    // $HOME/.local/share.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultSettingsFolder(), fallback);
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(DefaultSettingsFolder(), fallback);

    // The desktop the user's folder settings name, as the file manager shows it.
    ASSERT_TRUE(QDir().mkpath(m_root.filePath("home/.config")));
    QFile dirs(m_root.filePath("home/.config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME in the file stands for the fake home, so the data folder becomes
    // home/Schreibtisch/ECM/ instead of home/Desktop/ECM/.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    EXPECT_EQ(DefaultDataDir(), m_root.filePath("home/Schreibtisch/ECM/"));
}

// Reading with no ini creates nothing: neither the file nor the desktop folder exists while the
// object lives, and only its destruction writes the file.
TEST_F(SettingsTest, FirstRunStartsFromDefaultsAndWritesThem)
{
    MakeSettingsFolder();
    {
        const TSettings settings;
        EXPECT_EQ(settings.SettingsFolder(), SettingsFolder());
        EXPECT_EQ(settings.IniFilePath(), IniPath());
        EXPECT_EQ(settings.DataDir(), Desktop() + "ECM/");
        EXPECT_TRUE(settings.DataName().isEmpty());
        EXPECT_TRUE(settings.ComPort().isEmpty());
        EXPECT_EQ(settings.BaudRate(), 19200);
        EXPECT_EQ(settings.DisplayUnit(), duMetric);
        const std::map<QString, int32_t> rates{{"19200", 19200}, {"9600", 9600}};
        EXPECT_EQ(settings.BaudRates(), rates);
        EXPECT_FALSE(QFileInfo::exists(IniPath()));
        EXPECT_FALSE(QFileInfo::exists(Desktop()));
    }
    // Written at destruction in the order General, Connection, Display; the data name stays in
    // memory only and never appears in the file.
    EXPECT_EQ(GetIni(), "[General]\n"
                        "DataDir=" +
                            (Desktop() + "ECM/").toUtf8() +
                            "\n"
                            "[Connection]\n"
                            "ComPort=\n"
                            "BaudRate=19200\n"
                            "[Display]\n"
                            "Metric=1\n");
}

// One load case: the file content and the values expected from it; fields left empty stand for the
// defaults.
struct TLoadCase
{
    const char* What;
    QByteArray Content;
    QString DataDir; // empty: the default
    QString ComPort;
    int32_t BaudRate;
    TDisplayUnit DisplayUnit;
};

TEST_F(SettingsTest, LoadsWhatTheFileHoldsAndDefaultsTheRest)
{
    // The cases show the reading rules: a file with NUL bytes is ignored as a whole, so even its
    // Metric=0 has no effect; malformed lines are skipped; section and key names match in any
    // case; BaudRate must be one of the offered names and Metric only 0 or 1, else the default
    // stays; keys count only in their own section.
    const TLoadCase cases[] = {
        {"empty file", "", {}, {}, 19200, duMetric},
        {"only blank lines", "\n\r\n\n", {}, {}, 19200, duMetric},
        {"binary", QByteArray("[Display]\nMetric=0\n\0\xFF\0", 22), {}, {}, 19200, duMetric},
        {"garbled",
         "\xFF\xFE[Dis\x01play\n=\n[[]]\nMetric==0\nBaudRate9600\n",
         {},
         {},
         19200,
         duMetric},
        {"all keys",
         "[General]\nDataDir=C:\\Data\\new\\\n[Connection]\nComPort=ttyUSB0\nBaudRate=9600\n"
         "[Display]\nMetric=0\n",
         "C:\\Data\\new\\", "ttyUSB0", 9600, duImperial},
        {"names in other case",
         "[DISPLAY]\nmetric=0\n[connection]\nbaudrate=9600\n",
         {},
         {},
         9600,
         duImperial},
        {"rate not offered", "[Connection]\nBaudRate=4800\n", {}, {}, 19200, duMetric},
        {"rate not a number", "[Connection]\nBaudRate=abc\n", {}, {}, 19200, duMetric},
        {"rate blank", "[Connection]\nBaudRate=\n", {}, {}, 19200, duMetric},
        {"metric 2", "[Display]\nMetric=2\n", {}, {}, 19200, duMetric},
        {"metric -1", "[Display]\nMetric=-1\n", {}, {}, 19200, duMetric},
        {"metric not a number", "[Display]\nMetric=no\n", {}, {}, 19200, duMetric},
        {"keys in wrong section", "[General]\nMetric=0\nComPort=ttyS9\n", {}, {}, 19200, duMetric},
        {"path with spaces",
         "[General]\nDataDir=/home/u/My Data/\n",
         "/home/u/My Data/",
         {},
         19200,
         duMetric},
        {"empty port", "[Connection]\nComPort=\n", {}, {}, 19200, duMetric},
    };
    // Each pass writes a fresh file and builds a fresh object; what that object saves on
    // destruction is replaced by the next PutIni, so cases do not leak into each other.
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.What);
        PutIni(c.Content);
        const TSettings settings;
        EXPECT_EQ(settings.DataDir(), c.DataDir.isEmpty() ? Desktop() + "ECM/" : c.DataDir);
        EXPECT_EQ(settings.ComPort(), c.ComPort);
        EXPECT_EQ(settings.BaudRate(), c.BaudRate);
        EXPECT_EQ(settings.DisplayUnit(), c.DisplayUnit);
        // The data name never comes from the file, whatever it holds.
        EXPECT_TRUE(settings.DataName().isEmpty());
    }
}

TEST_F(SettingsTest, UnusableFileGivesDefaults)
{
    {
        SCOPED_TRACE("no settings folder");
        const TSettings settings;
        EXPECT_EQ(settings.BaudRate(), 19200);
    }
    // Saving at destruction does not create a missing settings folder.
    EXPECT_FALSE(QFileInfo::exists(m_root.filePath("data")));
    {
        SCOPED_TRACE("folder in place of the file");
        // mkpath makes a folder at the ini's own path, so there is no file to read or write.
        ASSERT_TRUE(QDir().mkpath(IniPath()));
        const TSettings settings;
        EXPECT_EQ(settings.DataDir(), Desktop() + "ECM/");
    }
    // The folder survives the save; it is not replaced by a file.
    EXPECT_TRUE(QFileInfo(IniPath()).isDir());
    ASSERT_TRUE(QDir().rmdir(IniPath()));
    {
        SCOPED_TRACE("unreadable file");
        PutIni("[Connection]\nComPort=ttyUSB0\n");
        // Mode 0222 lets the file be written but not read.
        ASSERT_EQ(chmod(QFile::encodeName(IniPath()).constData(), 0222), 0);
        // The temporary folder is created for its owner only; 0755 lets the unprivileged user
        // reach the file below it.
        ASSERT_EQ(chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
        EXPECT_TRUE(AsUnprivilegedUser([] {
            const TSettings settings;
            return settings.ComPort().isEmpty() && settings.BaudRate() == 19200;
        }));
        ASSERT_EQ(chmod(QFile::encodeName(IniPath()).constData(), 0644), 0);
        // The settings that could not be read were not overwritten with defaults when the object
        // was destroyed.
        EXPECT_EQ(GetIni(), "[Connection]\nComPort=ttyUSB0\n");
    }
}

TEST_F(SettingsTest, SaveKeepsTheRestOfTheFile)
{
    // A hand-edited file: a comment line, an unknown key, a blank line, an unknown section, and
    // the Display section and its key in other case.
    PutIni("; written by hand\n"
           "[General]\n"
           "DataDir=/old\n"
           "Operator=Kim\n"
           "\n"
           "[Survey]\n"
           "Site=North\n"
           "[display]\n"
           "METRIC=1\n");
    {
        TSettings settings;
        EXPECT_EQ(settings.DataDir(), "/old");
        settings.SetDataDir("C:\\Data\\new\\");
        settings.SetComPort("/dev/serial/by-id/usb-ECM");
        settings.SetBaudRateByName("9600");
        settings.SetDisplayUnit(duImperial);
        settings.SetDataName("Core-7");
    }
    // Everything unknown keeps its place and text; known keys change where they stand, even under
    // other case, and the missing Connection section is appended at the end. The data name is not
    // written.
    EXPECT_EQ(GetIni(), "; written by hand\n"
                        "[General]\n"
                        "DataDir=C:\\Data\\new\\\n"
                        "Operator=Kim\n"
                        "\n"
                        "[Survey]\n"
                        "Site=North\n"
                        "[display]\n"
                        "METRIC=0\n"
                        "[Connection]\n"
                        "ComPort=/dev/serial/by-id/usb-ECM\n"
                        "BaudRate=9600\n");

    // A fresh object reads back each saved value, backslashes included; the data name again starts
    // empty.
    const TSettings again;
    EXPECT_EQ(again.DataDir(), "C:\\Data\\new\\");
    EXPECT_EQ(again.ComPort(), "/dev/serial/by-id/usb-ECM");
    EXPECT_EQ(again.BaudRate(), 9600);
    EXPECT_EQ(again.DisplayUnit(), duImperial);
    EXPECT_TRUE(again.DataName().isEmpty());
}

TEST_F(SettingsTest, FolderNameCannotAddLinesToTheFile)
{
    PutIni("[General]\nDataDir=/data/ok/\n");
    {
        TSettings settings;
        // A folder name may hold a line break on this system; stored as it is,
        // it would add keys of its own.
        settings.SetDataDir("/data/x\n[Display]\nMetric=0");
        settings.SetComPort("ttyUSB0");
    }
    // The old DataDir stays, so the folder name with line breaks was not stored, while ComPort and
    // the missing sections are still written.
    EXPECT_EQ(GetIni(), "[General]\n"
                        "DataDir=/data/ok/\n"
                        "[Connection]\n"
                        "ComPort=ttyUSB0\n"
                        "BaudRate=19200\n"
                        "[Display]\n"
                        "Metric=1\n");
}

TEST_F(SettingsTest, SaveThatCannotWriteIsSwallowed)
{
    {
        SCOPED_TRACE("no settings folder");
        TSettings settings;
        settings.SetComPort("ttyUSB0");
        // Save with no folder to write into neither throws nor creates one.
        EXPECT_NO_THROW(settings.Save());
    }
    EXPECT_FALSE(QFileInfo::exists(m_root.filePath("data")));
    {
        SCOPED_TRACE("read-only file");
        PutIni("[Connection]\nComPort=ttyS1\n");
        // With the file read-only, the destruction at the end of this block must leave its text as
        // it was.
        ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::ReadOwner));
        TSettings settings;
        settings.SetComPort("ttyUSB0");
    }
    EXPECT_EQ(GetIni(), "[Connection]\nComPort=ttyS1\n");
    ASSERT_TRUE(QFile::remove(IniPath()));
    {
        SCOPED_TRACE("read-only folder");
        // Each folder on the way down gets 0755 so the unprivileged user can reach the settings
        // folder.
        for (const QString& folder : {m_root.path(), m_root.filePath("data"),
                                      m_root.filePath("data/Tarnwick"), SettingsFolder()})
            ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
        // Read and search but no write: no file can be created in the settings folder.
        ASSERT_EQ(chmod(QFile::encodeName(SettingsFolder()).constData(), 0555), 0);
        EXPECT_TRUE(AsUnprivilegedUser([] {
            TSettings settings;
            settings.SetComPort("ttyUSB0");
            settings.Save();
            return true;
        }));
        // Hidden entries are listed too, so no file of any kind was left behind.
        EXPECT_EQ(QDir(SettingsFolder())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
}

// A file holding a NUL byte cannot be taken as it stands: its other sections
// and comments survive the run, and the save says why it wrote nothing.
TEST_F(SettingsTest, FileThatCannotBeReadSurvivesTheRun)
{
    const char text[] = "; by hand\n[Survey]\nSite=North\n[Connection]\nComPort=ttyS3\0\n";
    // sizeof text - 1 drops only the literal's closing NUL; the NUL inside is kept, where the
    // const char* constructor would stop at it.
    const QByteArray content(text, sizeof text - 1);
    PutIni(content);
    {
        TSettings settings;
        // Nothing from the file is taken, not even the readable ComPort line.
        EXPECT_TRUE(settings.ComPort().isEmpty());
        settings.SetComPort("ttyUSB0");
        QString reason;
        EXPECT_FALSE(settings.Save(&reason));
        // The reason names the file in quotes and says why it was not written.
        EXPECT_EQ(reason, "\"" + IniPath() + "\" is left as it was: it holds NUL bytes");
    }
    // Neither Save nor the destruction touched the file.
    EXPECT_EQ(GetIni(), content);
}

// The window saves at close to log the outcome; the end of the run then
// writes only what changed since.
TEST_F(SettingsTest, DestructionWritesOnlyWhatSaveHasNot)
{
    MakeSettingsFolder();
    {
        TSettings settings;
        settings.SetComPort("ttyUSB0");
        QString reason = "untouched";
        // A successful Save leaves the reason untouched.
        EXPECT_TRUE(settings.Save(&reason));
        EXPECT_EQ(reason, "untouched");
        // The file is changed behind the object's back; since nothing changed after Save, the
        // destruction below writes nothing and this text stays.
        PutIni("[Connection]\nComPort=changed elsewhere\n");
    }
    EXPECT_EQ(GetIni(), "[Connection]\nComPort=changed elsewhere\n");
    {
        TSettings settings;
        EXPECT_TRUE(settings.Save());
        // A change made after Save is written at destruction, as the fresh object below reads
        // back.
        settings.SetComPort("ttyACM0");
    }
    EXPECT_EQ(TSettings().ComPort(), "ttyACM0");
}

TEST_F(SettingsTest, SettersKeepTheirLimits)
{
    TSettings settings;
    // Data names are cut to 10 bytes; a single Latin-1 byte counts as one byte and is kept.
    settings.SetDataName("ABCDEFGHIJKL");
    EXPECT_EQ(settings.DataName(), "ABCDEFGHIJ");
    settings.SetDataName("Caf\xE9");
    EXPECT_EQ(settings.DataName(), "Caf\xE9");

    settings.SetBaudRateByName("9600");
    EXPECT_EQ(settings.BaudRate(), 9600);
    EXPECT_EQ(settings.GetBaudRateText(), "9600");
    // Names must match an offered rate exactly: an unknown rate, empty text and a leading space
    // all leave 9600 in place.
    for (const char* ignored : {"4800", "", " 19200", "abc"}) {
        settings.SetBaudRateByName(ignored);
        EXPECT_EQ(settings.BaudRate(), 9600) << ignored;
    }

    QStringList names{"stale"};
    settings.FillBaudRates();
    // GetBaudRateNames replaces the list's contents, and the names come in std::map order, by
    // text: "19200" sorts before "9600" since '1' < '9'.
    settings.GetBaudRateNames(names);
    EXPECT_EQ(names, (QStringList{"19200", "9600"}));

    settings.SetDataDir("/tmp/x");
    settings.SetComPort("ttyACM0");
    settings.SetDisplayUnit(duImperial);
    // SetDefaults resets the saved settings but, as the last check shows, leaves the data name as
    // it was.
    settings.SetDefaults();
    EXPECT_EQ(settings.DataDir(), Desktop() + "ECM/");
    EXPECT_TRUE(settings.ComPort().isEmpty());
    EXPECT_EQ(settings.BaudRate(), 19200);
    EXPECT_EQ(settings.DisplayUnit(), duMetric);
    EXPECT_EQ(settings.DataName(), "Caf\xE9");
}

} // namespace

// One run-port case: what is done after the run port is set, and the port expected in use, in run
// mode and in the file.
struct TRunPortCase
{
    const char* What;
    std::function<void(TSettings&)> During;
    QString ComPort; // in use at the end of the run
    bool RunPort;    // still the port of this run
    // The ComPort value expected in the file and in a fresh object.
    QByteArray Saved;
};

// A run port replaces ComPort in memory while the file keeps the port saved before; only choosing
// a different port through SetComPort ends run mode and gets saved. Setting the same port, reading
// again or an explicit Save keeps both as they were.
TEST_F(SettingsTest, PortOfThisRunIsUsedButNeverSaved)
{
    const QByteArray file = "[Connection]\nComPort=ttyUSB0\n";
    const std::vector<TRunPortCase> cases{
        {"run port only", [](TSettings&) {}, "/dev/pts/9", true, "ttyUSB0"},
        {"a second run port", [](TSettings& s) { s.SetRunComPort("/dev/pts/4"); }, "/dev/pts/4",
         true, "ttyUSB0"},
        {"Setup keeps the same port", [](TSettings& s) { s.SetComPort("/dev/pts/9"); },
         "/dev/pts/9", true, "ttyUSB0"},
        {"Setup chooses another port", [](TSettings& s) { s.SetComPort("ttyACM1"); }, "ttyACM1",
         false, "ttyACM1"},
        {"settings read again", [](TSettings& s) { s.Load(); }, "/dev/pts/9", true, "ttyUSB0"},
        {"explicit save", [](TSettings& s) { s.Save(); }, "/dev/pts/9", true, "ttyUSB0"},
    };
    for (const TRunPortCase& c : cases) {
        SCOPED_TRACE(c.What);
        PutIni(file);
        {
            TSettings settings;
            EXPECT_FALSE(settings.HasRunComPort());
            settings.SetRunComPort("/dev/pts/9");
            EXPECT_TRUE(settings.HasRunComPort());
            EXPECT_EQ(settings.ComPort(), "/dev/pts/9");
            c.During(settings);
            EXPECT_EQ(settings.ComPort(), c.ComPort);
            EXPECT_EQ(settings.HasRunComPort(), c.RunPort);
        }
        // The leading newline ties the match to the start of a line, so the text found is the
        // ComPort key itself.
        EXPECT_TRUE(GetIni().contains("\nComPort=" + c.Saved + "\n")) << GetIni().constData();
        // No run port, a /dev/pts path in every case, may reach the file.
        EXPECT_FALSE(GetIni().contains("pts")) << GetIni().constData();
        const TSettings next;
        EXPECT_EQ(next.ComPort(), QString::fromUtf8(c.Saved));
    }
}
