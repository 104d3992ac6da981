/*
 * Checks that SafeFileNamePart maps texts to exactly the expected characters, compared as UTF-8
 * bytes. It also checks that WriteNewFile and RenameNoReplace never overwrite what already exists.
 * The file tests work in a temporary folder, and a dangling symlink shows that a link is neither
 * replaced nor followed.
 */
#include "platform/Exception.h"
#include "platform/FileSync.h"
#include "platform/NewFile.h"
#include "platform/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct NameCase
{
    const char* name;
    QString text;
    QString safe;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class SafeName : public ::testing::TestWithParam<NameCase>
{
};

// The exact text the core folders, the CSV files and the saved downloads
// have always been named with.
TEST_P(SafeName, GivesTheSameBytesAsEver)
{
    // Comparing as UTF-8 makes any difference in a code unit fail, surrogates included.
    EXPECT_EQ(SafeFileNamePart(GetParam().text).toUtf8(), GetParam().safe.toUtf8());
}

// Reserved characters become underscores one for one. In Controls, CR, LF and TAB give three
// underscores before b, and DEL and NUL give two after. The cut keeps 64 code units, and a
// surrogate pair that would straddle the cut becomes one underscore, as a lone surrogate does.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeName,
    ::testing::Values(NameCase{"Plain", "CORE-17 b", "CORE-17 b"},
                      NameCase{"Reserved", "../a\\b:c*?\"<|>", ".._a_b_c______"},
                      NameCase{"Controls", QString("a\r\n\tb") + QChar(0x7F) + QChar(0), "a___b__"},
                      NameCase{"Latin1AndBeyondKept", QString::fromUtf8("M\xC3\xB6rk \xE2\x82\xAC"),
                               QString::fromUtf8("M\xC3\xB6rk \xE2\x82\xAC")},
                      NameCase{"LoneSurrogate", QString(QChar(0xD800)) + "x", "_x"},
                      NameCase{"CutAt64", QString(70, u'n'), QString(64, u'n')},
                      NameCase{"PairCutInHalf",
                               QString(63, u'n') + QString::fromUtf8("\xF0\x9F\x98\x80"),
                               QString(63, u'n') + "_"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NewFile, NeverReplacesAFileOrALink)
{
    QTemporaryDir dir;
    const QString taken = dir.filePath("taken.csv");
    const QString link = dir.filePath("link.csv");
    const QString fresh = dir.filePath("fresh.csv");
    {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // The link points to a name that does not exist, so following it would create that file; the
    // test checks that it never appears.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(WriteNewFile(taken, "new"));
    EXPECT_FALSE(WriteNewFile(link, "new"));
    EXPECT_TRUE(WriteNewFile(fresh, "new"));
    QFile old(taken);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere")));
    // A missing folder is reported by throwing Exception with a message that starts with the path,
    // not by returning false.
    try {
        WriteNewFile(dir.filePath("no folder/x.csv"), "x");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message().startsWith("Cannot create file \"" + dir.filePath("no folder/x.csv")))
            << e.what();
    }
}

TEST(RenameNoReplace, LeavesWhatIsThere)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("a");
    const QString to = dir.filePath("b");
    ASSERT_TRUE(WriteNewFile(from, "a"));
    ASSERT_TRUE(WriteNewFile(to, "b"));
    // The return is an errno value: EEXIST while the target exists, and 0 once it is gone and the
    // rename is done.
    EXPECT_EQ(RenameNoReplace(from, to), EEXIST);
    EXPECT_TRUE(QFile::exists(from));
    ASSERT_TRUE(QFile::remove(to));
    EXPECT_EQ(RenameNoReplace(from, to), 0);
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_TRUE(SyncFolder(dir.path()));
}

} // namespace
