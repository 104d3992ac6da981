/*
 * Checks that reading a dump and writing CSV do not depend on the process locale, while summary
 * text uses the user's decimal mark. expectedSeparator works out from LANG which mark to expect,
 * and UserDecimalSeparator must agree with it before anything else is checked.
 */
#include "model/ECMData.h"

#include "SampleDump.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs under the C locale and again under German (decimal comma): the unit's
// numbers and the CSV files must not change with the locale, the shown texts must.
namespace {

QChar expectedSeparator()
{
    // Only a LANG beginning with de_DE expects a comma; any other value, including an unset one,
    // expects a point.
    return qgetenv("LANG").startsWith("de_DE") ? u',' : u'.';
}

TEST(LocaleMend, DumpReadsTheSameAndShowsUserSeparator)
{
    ASSERT_EQ(UserDecimalSeparator(), expectedSeparator());
    TECMData data;
    data.LoadDump(dumpOf(
        {sampleCoreLines(), coreLines("33R92", "1547494000"), coreLines("33R25", "1547495978")}));
    QStringList names;
    std::map<int32_t, int32_t> index;
    data.FillCoreList(names, index);
    EXPECT_EQ(names, (QStringList{"33R92", "33R71", "33R25"}));

    QStringList summary;
    // True selects metric, so positions match the dump's values and the temperature stays in
    // Celsius.
    data.GetSummary(1547494978, summary, true);
    QStringList expected{"33R71",
                         "****************",
                         " 19-01-14 19:42:58",
                         " Battery:      5.9 V",
                         " Temperature:  12.1 C",
                         " Output:       2634.6 V",
                         " 3 data points",
                         "****************",
                         "0.000  1.900  ",
                         "0.001  1.900  ",
                         "0.002  1.900  "};
    // Header readings and point rows take the user's mark; the three lines before index 3 hold no
    // '.' to replace.
    for (qsizetype i = 3; i < expected.size(); ++i)
        expected[i].replace(u'.', expectedSeparator());
    EXPECT_EQ(summary, expected);
}

TEST(LocaleMend, CsvIsTheSameInEveryLocale)
{
    TECMData data;
    data.LoadDump(dumpOf({sampleCoreLines()}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An imperial export, so the converted values must also keep a point as decimal mark and a
    // comma between columns.
    const QString path = data.GetCore(1547494978).ExportCsv(dir.path(), false, 1548253530);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("33R71\r\n"
                                         "19-01-14 19:42:58\r\n"
                                         "Battery,5.9 V\r\n"
                                         "Temperature,53.8 F\r\n"
                                         "Output,2634.6 V\r\n"
                                         "Position(ft),Current(uA)\r\n"
                                         "0.000,1.900\r\n"
                                         "0.003,1.900\r\n"
                                         "0.007,1.900\r\n"));
}

} // namespace
