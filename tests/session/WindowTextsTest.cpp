#include "session/WindowTexts.h"
#include "model/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase
{
    const char* name;
    QString file;
    bool complete;
    QString description;
    QString title;
};

void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << c.name;
}

const TitleCase kTitleCases[] = {
    {"Nothing", "", true, "", "ECM Control software"},
    {"File", "/data/Downloads/a.ecmdump", true, "", "ECM Control software - a.ecmdump"},
    {"IncompleteFile", "/d/b incomplete.ecmdump", false, "",
     "ECM Control software - b incomplete.ecmdump (incomplete)"},
    {"RunPort", "", true, "simulated unit", "ECM Control software - simulated unit"},
    // Connecting on the run's port keeps the file shown, and the other way round.
    {"FileAndRunPort", "/d/c.ecmdump", false, "simulated unit",
     "ECM Control software - c.ecmdump (incomplete) - simulated unit"},
    // A name's line breaks and other control characters never split the title.
    {"FileNameWithControlCharacters", "/d/a\nb\r\x1b\tc.ecmdump", true, "",
     QStringLiteral("ECM Control software - a\uFFFDb\uFFFD\uFFFD\uFFFDc.ecmdump")},
};

class Title : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(Title, KeepsEveryFact)
{
    const TitleCase& c = GetParam();
    EXPECT_EQ(MainWindowTitle(c.file, c.complete, c.description), c.title);
}

INSTANTIATE_TEST_SUITE_P(Cases, Title, ::testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortLabel, NamesThePortThatIsOpen)
{
    EXPECT_EQ(PortLabelText(false, "/dev/ttyUSB0", "", ""), "Not connected.");
    EXPECT_EQ(PortLabelText(true, "/dev/ttyUSB0", "", ""), "Connected on /dev/ttyUSB0");
    // The run's port, described.
    EXPECT_EQ(PortLabelText(true, "/dev/pts/4", "/dev/pts/4", "simulated unit"),
              "Connected on simulated unit");
    // Another port is still open while the run's port waits for a Connect.
    EXPECT_EQ(PortLabelText(true, "/dev/ttyUSB0", "/dev/pts/4", "simulated unit"),
              "Connected on /dev/ttyUSB0");
}

} // namespace
