/*
 * Tests the command functions that talk to a unit over a TSerialPort, each against a TFakeUnit
 * script, mostly through the LinkTest fixture's m_unit, m_port, OpenAndStart, FinishUnit and its
 * log readers. A parameterized table covers single exchanges: what is sent, what is returned, and
 * which outputs are filled. Further tests cover the ack wait's slices and event hook, a port that
 * vanishes mid-exchange, the abort flag, the clock text sent at a second's edge, and the memory
 * download with its packets log. The download tests write that log through a TLogFile and read it
 * back once its writer is done.
 */
#include "link/ECMCommunicator.h"
#include "LinkTestSupport.h"
#include "platform/LocaleFormat.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono;
using TMs = TFakeUnit::TMs;

// Expected to yield serial "ECM03117" and version "3.02" in the tests below.
const QByteArray IdentifyReply = "\r\nECM V3.02 #ECM03117\r\n>";
const QByteArray BatteryReply =
    "\r\nBattery (V).....: 5.9 (608)\r\nTemperature (C).: 12.1 (350)\r\n>";

// Bytes of a literal, NULs included.
template <std::size_t N> QByteArray Bytes(const char (&text)[N])
{
    // N - 1 drops only the literal's closing NUL; NULs inside it stay. For example, Bytes("\0>")
    // is two bytes.
    return QByteArray(text, N - 1);
}

milliseconds elapsedSince(steady_clock::time_point start)
{
    return duration_cast<milliseconds>(steady_clock::now() - start);
}

// The two out texts of an exchange, preset so that untouched ones show.
struct Outs
{
    // Both start as "unset", so an output the call never writes differs from one set to "".
    QString first = "unset";
    QString second = "unset";
    bool operator==(const Outs&) const = default;
};

// gtest finds this by argument lookup and prints both texts on a mismatch.
void PrintTo(const Outs& outs, std::ostream* os)
{
    *os << '"' << outs.first.toStdString() << "\", \"" << outs.second.toStdString() << '"';
}

// Lines of a log written with LogText only, without the writer's markers.
QStringList plainLines(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // Log lines end in CR LF; "+", "-" and empty lines are dropped, all of them, wherever they
    // stand.
    QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    lines.removeAll("+");
    lines.removeAll("-");
    lines.removeAll("");
    return lines;
}

// Restores the empty hook when a test ends, whatever happened.
struct HookGuard
{
    explicit HookGuard(std::function<void()> hook) { SetProcessEventsHook(std::move(hook)); }
    // Clearing the hook keeps later tests from running a hook whose captured locals are gone.
    ~HookGuard() { SetProcessEventsHook({}); }
};

} // namespace

// One exchange of the command table against a scripted unit.
struct ExchangeCase
{
    const char* name;
    // Sets up the unit's script before the port opens.
    std::function<void(TFakeUnit&)> script;
    // Runs the command and fills the outputs it returns.
    std::function<bool(TSerialPort&, Outs&)> call;
    bool result;
    // The exact bytes the unit must have received.
    QByteArray sent;
    Outs outs;
};

void PrintTo(const ExchangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Exchange : public LinkTest, public ::testing::WithParamInterface<ExchangeCase>
{
};

TEST_P(Exchange, SendsExpectsAndReturns)
{
    const ExchangeCase& c = GetParam();
    // The script goes in before OpenAndStart, so the unit runs it from the start.
    c.script(m_unit);
    OpenAndStart();
    Outs outs;
    EXPECT_EQ(c.call(*m_port, outs), c.result);
    // The unit is finished before Received and Failure are read.
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), c.sent);
    EXPECT_EQ(m_unit.Failure(), "");
    EXPECT_EQ(outs, c.outs);
    // No exchange may leave the abort flag set.
    EXPECT_FALSE(m_port->bAborted());
}

namespace {

auto checkAck(int code)
{
    // These helpers fit commands of different signatures into the table's one call type.
    return [code](TSerialPort& port, Outs&) { return bCheckAck(port, code); };
}

auto identify()
{
    return [](TSerialPort& port, Outs& o) { return bIdentify(port, o.first, o.second); };
}

auto battery()
{
    return [](TSerialPort& port, Outs& o) { return bReadBatteryTemp(port, o.first, o.second); };
}

auto surveyName(QByteArray name)
{
    return [name](TSerialPort& port, Outs&) { return bSendSurveyName(port, name); };
}

// For each command whose only argument is the port.
template <bool (*F)(TSerialPort&)> auto plain()
{
    return [](TSerialPort& port, Outs&) { return F(port); };
}

// Expects the command and answers an acknowledgement.
auto ack(const char* command, const char* answer)
{
    return [=](TFakeUnit& u) { u.Expect(command).Answer(answer); };
}

const Outs unset;

// Cases per command; the identify cases show the version as the four characters after "V" ("2.1 "
// keeps its space) and the serial as up to eight after "#", running into the prompt when the reply
// is short.
const ExchangeCase exchangeCases[] = {
    // Acknowledgements.
    {"AckMatches", [](TFakeUnit& u) { u.Answer("*\r\n[202]"); }, checkAck(202), true, "", unset},
    {"AckOtherCode", [](TFakeUnit& u) { u.Answer("[201]"); }, checkAck(202), false, "", unset},
    {"AckLongerCode", [](TFakeUnit& u) { u.Answer("[2020]"); }, checkAck(202), false, "", unset},
    {"AckAfterNoise", [](TFakeUnit& u) { u.Answer("x[9] [202]"); }, checkAck(202), false, "",
     unset},
    {"AckAfterANul", [](TFakeUnit& u) { u.Answer(Bytes("\0\r\n[202]")); }, checkAck(202), true, "",
     unset},
    {"WaitAckAfterANul", [](TFakeUnit& u) { u.Answer(Bytes("\r\n[2\0") + "[205]"); },
     plain<bWaitForVoltage>(), true, "", unset},
    {"WaitAckOtherCodeEndsIt", [](TFakeUnit& u) { u.Answer("[206]"); }, plain<bWaitForVoltage>(),
     false, "", unset},
    {"WaitForVoltage", [](TFakeUnit& u) { u.Delay(TMs(500)).Answer("\r\n[205]"); },
     plain<bWaitForVoltage>(), true, "", unset},
    {"WaitAckAcrossSlices", [](TFakeUnit& u) { u.Answer("\r\n[20").Delay(TMs(700)).Answer("5]"); },
     plain<bWaitForVoltage>(), true, "", unset},
    {"WaitForSurveyEnd", [](TFakeUnit& u) { u.Answer("[206]"); }, plain<bWaitForSurveyEnd>(), true,
     "", unset},
    // Identification.
    {"Identify",
     [](TFakeUnit& u) { u.Expect("H").Answer(IdentifyReply); },
     identify(),
     true,
     "H",
     {"ECM03117", "3.02"}},
    {"IdentifySerialRunsIntoPrompt",
     [](TFakeUnit& u) { u.Expect("H").Answer("ECM V3.02 #A7\r\n>"); },
     identify(),
     true,
     "H",
     {"A7\r\n>", "3.02"}},
    {"IdentifyWithoutModel", [](TFakeUnit& u) { u.Expect("H").Answer("\r\n#ECM03117\r\n>"); },
     identify(), false, "H", unset},
    {"IdentifyWithoutSerial", [](TFakeUnit& u) { u.Expect("H").Answer("\r\nECM V3.02\r\n>"); },
     identify(), false, "H", unset},
    // Every byte of a reply is text: a NUL neither ends nor cuts it.
    {"IdentifyNulIsText",
     [](TFakeUnit& u) { u.Expect("H").Answer(Bytes("ECM V2.1 #\0>")); },
     identify(),
     true,
     "H",
     {QString(QChar(0)) + ">", "2.1 "}},
    {"IdentifyAfterANul",
     [](TFakeUnit& u) { u.Expect("H").Answer(Bytes("\0") + IdentifyReply); },
     identify(),
     true,
     "H",
     {"ECM03117", "3.02"}},
    {"IdentifyGarbage", [](TFakeUnit& u) { u.Expect("H").Garbage(200).Answer(">"); }, identify(),
     false, "H", unset},
    // The identification waits longer than the usual 2 s.
    {"IdentifySlowUnit",
     [](TFakeUnit& u) { u.Expect("H").Delay(TMs(2500)).Answer(IdentifyReply); },
     identify(),
     true,
     "H",
     {"ECM03117", "3.02"}},
    // Battery and temperature; a missing ".: " starts the rest at the third character.
    {"Battery",
     [](TFakeUnit& u) {
         u.Expect("A").Answer(
             "\r\nBattery (V).....: 5.9 (608)\r\nTemperature (C).: 12.1 (350)\r\n>");
     },
     battery(),
     true,
     "A",
     {"5.9 ", "12.1 "}},
    {"BatteryAfterANul",
     [](TFakeUnit& u) { u.Expect("A").Answer(Bytes("\0") + BatteryReply); },
     battery(),
     true,
     "A",
     {"5.9 ", "12.1 "}},
    {"BatteryPromptOnly",
     [](TFakeUnit& u) { u.Expect("A").Answer(">"); },
     battery(),
     true,
     "A",
     {"", ""}},
    {"BatteryOneField",
     [](TFakeUnit& u) { u.Expect("A").Answer("Battery (V).....: 5.9 (608)\r\n>"); },
     battery(),
     true,
     "A",
     {"5.9 ", "9 "}},
    {"BatteryNoPrompt", [](TFakeUnit& u) { u.Expect("A").Answer("Battery (V).....: 5.9"); },
     battery(), false, "A", unset},
    // Clearing the memory.
    {"Clear",
     [](TFakeUnit& u) {
         // Clearing is three steps: "*" with [202], "C" with [201], then "Y" and a closing prompt.
         u.Expect("*")
             .Answer("\r\n[202]")
             .Expect("C")
             .Answer("[201]")
             .Expect("Y")
             .Answer("\r\nCleared\r\n>");
     },
     plain<bClearMemory>(), true, "*CY", unset},
    {"ClearWithoutFirstAck", ack("*", "[203]"), plain<bClearMemory>(), false, "*", unset},
    {"ClearWithoutSecondAck",
     [](TFakeUnit& u) { u.Expect("*").Answer("[202]").Expect("C").Answer("[202]"); },
     plain<bClearMemory>(), false, "*C", unset},
    // The prompt after clearing may take up to 10 s.
    {"ClearSlowPrompt",
     [](TFakeUnit& u) {
         u.Expect("*")
             .Answer("[202]")
             .Expect("C")
             .Answer("[201]")
             .Expect("Y")
             .Delay(TMs(6500))
             .Answer(">");
     },
     plain<bClearMemory>(), true, "*CY", unset},
    // Survey.
    {"StartSurvey", ack("*", "\r\n[202]"), plain<bStartSurvey>(), true, "*", unset},
    {"StartSurveyOtherAck", ack("*", "\r\n[201]"), plain<bStartSurvey>(), false, "*", unset},
    {"SurveyName",
     [](TFakeUnit& u) {
         // The name is sent with a closing "#", echoed, then acknowledged [204].
         u.Expect("6").Answer("[203]").Expect("33R71#").Answer("33R71").Answer("\r\n[204]");
     },
     surveyName("33R71"), true, "633R71#", unset},
    {"SurveyNameCut",
     [](TFakeUnit& u) {
         // A name longer than ten is cut to ten and sent without "#"; a name of exactly ten also
         // goes without it.
         u.Expect("6").Answer("[203]").Expect("ABCDEFGHIJ").Answer("ABCDEFGHIJ").Answer("[204]");
     },
     surveyName("ABCDEFGHIJKL"), true, "6ABCDEFGHIJ", unset},
    {"SurveyNameOfTen",
     [](TFakeUnit& u) {
         u.Expect("6").Answer("[203]").Expect("0123456789").Answer("0123456789").Answer("[204]");
     },
     surveyName("0123456789"), true, "60123456789", unset},
    {"SurveyNameEchoDiffers",
     [](TFakeUnit& u) { u.Expect("6").Answer("[203]").Expect("33R71#").Answer("33R72[204]"); },
     surveyName("33R71"), false, "633R71#", unset},
    {"SurveyNameShortEcho",
     [](TFakeUnit& u) { u.Expect("6").Answer("[203]").Expect("33R71#").Answer("33R7"); },
     surveyName("33R71"), false, "633R71#", unset},
    {"SurveyNameWithoutAck203", ack("6", "[202]"), surveyName("33R71"), false, "6", unset},
    {"SurveyNameWithoutAck204",
     [](TFakeUnit& u) { u.Expect("6").Answer("[203]").Expect("33R71#").Answer("33R71[205]"); },
     surveyName("33R71"), false, "633R71#", unset},
    {"StopSurvey", ack("*", "\r\n>"), plain<bStopSurvey>(), true, "*", unset},
    {"StopSurveyWithoutPrompt", ack("*", "\r\n[202]"), plain<bStopSurvey>(), false, "*", unset},
};

} // namespace

// Test names come from the case names, which must be unique and valid gtest names.
INSTANTIATE_TEST_SUITE_P(Commands, Exchange, ::testing::ValuesIn(exchangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Commands = LinkTest;

TEST_F(Commands, AckWaitGivesUpAfterTwoSeconds)
{
    // The unit never answers, so the ack wait ends on its own time-out, between 1950 and 4000 ms.
    OpenAndStart();
    const auto start = steady_clock::now();
    EXPECT_FALSE(bCheckAck(*m_port, 202));
    EXPECT_GE(elapsedSince(start), milliseconds(1950));
    EXPECT_LT(elapsedSince(start), milliseconds(4000));
}

TEST_F(Commands, IdentifyTracesTheExchange)
{
    m_unit.Expect("H").Answer(IdentifyReply);
    OpenAndStart();
    QString serial;
    QString version;
    EXPECT_TRUE(bIdentify(*m_port, serial, version));
    // Control characters show as <0x..> in the traced reply; the numbers in InfoLine come from the
    // fixture's log format.
    EXPECT_EQ(Lines(),
              QStringList({InfoLine(112, "Baud Rate Changed: 19200"),
                           InfoLine(66, "Opening Port: " + m_unit.PortPath()),
                           TraceLine("TSerialPort::bTxChar", ":SND>>:H"),
                           TraceLine("TSerialPort::bRxUntilChar",
                                     ":<<RCV:<0x0D><0x0A>ECM V3.02 #ECM03117<0x0D><0x0A>>"),
                           InfoLine(29, "Finished With Serial Port.")}));
}

TEST_F(Commands, NulIsTracedAndKeptInTheReply)
{
    // The literal is split so "\0" is not read together with the following digits as one octal
    // escape.
    m_unit.Expect("H").Answer(Bytes("\0\r\nECM V3.02 #ECM\0"
                                    "0117\r\n>"));
    OpenAndStart();
    QString serial;
    QString version;
    EXPECT_TRUE(bIdentify(*m_port, serial, version));
    EXPECT_EQ(serial, QString("ECM") + QChar(0) + "0117");
    EXPECT_EQ(version, "3.02");
    EXPECT_EQ(Traces().last(),
              TraceLine("TSerialPort::bRxUntilChar",
                        ":<<RCV:<0x00><0x0D><0x0A>ECM V3.02 #ECM<0x00>0117<0x0D><0x0A>>"));
}

TEST_F(Commands, StaleInputIsDroppedBeforeTheCommand)
{
    // The unit sends stale text before expecting "A"; its ten bytes match the WaitPending count.
    m_unit.Answer("old [205]>").Expect("A").Answer("Temperature (C).: 12.1 (350)\r\n>");
    OpenAndStart();
    ASSERT_TRUE(m_unit.WaitPending(10));
    QString battery;
    QString temperature;
    // The stale text is dropped and traced by iRxInput before "A" goes, so only the temperature
    // reply is parsed and the battery field takes 12.1.
    EXPECT_TRUE(bReadBatteryTemp(*m_port, battery, temperature));
    EXPECT_EQ(battery, "12.1 ");
    const QStringList traces = Traces();
    // Three traces: the drop, the send, and the reply.
    ASSERT_EQ(traces.size(), 3);
    EXPECT_EQ(traces[0], TraceLine("TSerialPort::iRxInput", ":<<RCV:old [205]>"));
    EXPECT_EQ(traces[1], TraceLine("TSerialPort::bTxChar", ":SND>>:A"));
}

// The window's events are taken in short steps while a slice waits; the
// slices themselves stay as they were: 400 ms each, one receive each.
TEST_F(Commands, AckWaitProcessesEventsWhileASliceWaits)
{
    int passes = 0;
    HookGuard hook([&passes] { ++passes; });
    // An answer 900 ms after the start lands in the third 400 ms slice.
    m_unit.Delay(TMs(900)).Answer("[205]");
    OpenAndStart();
    const auto start = steady_clock::now();
    EXPECT_TRUE(bWaitForVoltage(*m_port));
    EXPECT_GE(elapsedSince(start), milliseconds(850));
    // Every 20 ms or so; once a slice, as before, would be 3.
    EXPECT_GE(passes, 10);
    // Slices of 400 ms: the answer comes in the third.
    const QStringList traces = Traces();
    // Two or three receive traces: one per slice that saw bytes.
    EXPECT_GE(traces.size(), 2);
    EXPECT_LE(traces.size(), 3);
    EXPECT_EQ(traces.last(), TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:[205]"));
}

namespace {

double processCpuSeconds()
{
    // CPU time of the whole process, in seconds.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

// The survey's open-ended waits end soon after the port goes away, and sleep
// in the read meanwhile: the process stays idle.
TEST_F(Commands, AckWaitEndsWhenThePortVanishes)
{
    // Both open-ended waits, each against its own unit that hangs up after 1500 ms.
    const std::pair<const char*, std::function<bool(TSerialPort&)>> waits[] = {
        {"step 3", bWaitForVoltage}, {"step 4", bWaitForSurveyEnd}};
    for (const auto& [name, wait] : waits) {
        SCOPED_TRACE(name);
        TFakeUnit unit;
        unit.Delay(TMs(1500)).HangUp();
        // Opened by hand because each pass has its own unit, not the fixture's.
        ASSERT_TRUE(m_port->bOpen(unit.PortPath()));
        int passes = 0;
        HookGuard hook([&passes] { ++passes; });
        unit.Start();
        const auto start = steady_clock::now();
        const double cpuStart = processCpuSeconds();
        EXPECT_FALSE(wait(*m_port));
        const double cpu = processCpuSeconds() - cpuStart;
        const milliseconds wall = elapsedSince(start);
        EXPECT_GE(wall, milliseconds(1400));
        EXPECT_LT(wall, milliseconds(1500 + 2000));
        // Under a quarter of the wall time in CPU shows the wait sleeps in the read instead of
        // spinning.
        EXPECT_LT(cpu, 0.25 * double(wall.count()) / 1000.0) << cpu << " s of CPU";
        // A pass about every 20 ms, not a spin.
        EXPECT_GE(passes, 10);
        // At most one hook pass per 10 ms of wall time.
        EXPECT_LE(passes, int(wall.count() / 10));
        EXPECT_FALSE(m_port->bIsOpen());
        // Both waits report their failure under the one name bWaitAck.
        EXPECT_EQ(m_port->FailedExchange(), "bWaitAck");
    }
}

TEST_F(Commands, AckWaitOnAClosedPortEndsAtOnce)
{
    int passes = 0;
    HookGuard hook([&passes] { ++passes; });
    const auto start = steady_clock::now();
    // m_port is never opened here, so the wait fails at once and never calls the hook.
    EXPECT_FALSE(bWaitForVoltage(*m_port));
    EXPECT_LT(elapsedSince(start), milliseconds(100));
    EXPECT_EQ(passes, 0);
}

// Each exchange cut short by the port going away says what to do again.
TEST_F(Commands, AnExchangeCutShortSaysWhatToRedo)
{
    // Each case's unit takes its command, waits 100 ms and hangs up, so the exchange fails
    // mid-way.
    struct Case
    {
        const char* exchange;
        // Empty for bWaitAck, which sends nothing before waiting.
        QByteArray command; // what the unit receives before it goes
        std::function<bool(TSerialPort&)> run;
        QString redo;
    };
    const QString survey = "Then run the survey again with Start: it was cut short.";
    const Case cases[] = {
        {"bDownloadMemory", "F",
         [](TSerialPort& port) {
             QStringList lines;
             TDownloadResult result;
             return bDownloadMemory(port, lines, nullptr, result);
         },
         "Then Collect Data again: the download was cut short."},
        {"bStartSurvey", "*", bStartSurvey, survey},
        {"bSendSurveyName", "6", [](TSerialPort& port) { return bSendSurveyName(port, "CORE-1"); },
         survey},
        {"bWaitAck", "", bWaitForVoltage, survey},
        {"bClearMemory", "*", bClearMemory,
         "Whether the unit's memory was cleared is not known: once the unit is back, Collect Data "
         "to see what it holds."},
        {"bSetClock", "S", bSetClock, "Then Set Clock again."},
        {"bReadBatteryTemp", "A",
         [](TSerialPort& port) {
             QString battery;
             QString temperature;
             return bReadBatteryTemp(port, battery, temperature);
         },
         "Then Check Bat again."},
        {"bIdentify", "H",
         [](TSerialPort& port) {
             QString serial;
             QString version;
             return bIdentify(port, serial, version);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange);
        TFakeUnit unit;
        unit.Expect(c.command).Delay(TMs(100)).HangUp();
        ASSERT_TRUE(m_port->bOpen(unit.PortPath()));
        unit.Start();
        EXPECT_FALSE(c.run(*m_port));
        EXPECT_FALSE(m_port->bIsOpen());
        EXPECT_EQ(m_port->FailedExchange(), c.exchange);
        // The redo text is looked up by the exchange's failure name.
        EXPECT_EQ(RedoAfterFailureText(m_port->FailedExchange()), c.redo);
        unit.Finish();
        // The unit received just what it expected before it went.
        EXPECT_EQ(unit.Failure(), "");
    }
}

// The clock is set to the computer's local time in the unit's fixed form.
using SetClock = LinkTest;

namespace {

void clockScript(TFakeUnit& unit, int echoed, bool confirm)
{
    // The unit takes "S", answers [901], then takes the 17-character clock text; it echoes only
    // the first `echoed` characters when that is under 17, otherwise the full text followed by a
    // second copy or by "OK".
    unit.Expect("S").Answer("\r\n[901]").Receive(17).Answer([echoed, confirm](const QByteArray& r) {
        const QByteArray text = r.right(17);
        if (echoed < text.size())
            return text.left(echoed);
        return text + (confirm ? "\r\n" + text + "\r\n>" : QByteArray("\r\nOK\r\n>"));
    });
}

// A unit that takes the clock, echoes and confirms it, and notes when the
// text arrived.
struct TClockArrival
{
    // Same exchange as clockScript with full echo and confirmation, also noting the arrival time.
    void Serve(TFakeUnit& unit)
    {
        unit.Expect("S").Answer("\r\n[901]").Receive(17).Answer([this](const QByteArray& r) {
            {
                // The lock guards Arrived between the unit's answer callback and When.
                const std::lock_guard guard(Lock);
                Arrived = QDateTime::currentDateTime();
            }
            const QByteArray text = r.right(17);
            return text + "\r\n" + text + "\r\n>";
        });
    }
    QDateTime When()
    {
        const std::lock_guard guard(Lock);
        return Arrived;
    }

    std::mutex Lock;
    QDateTime Arrived;
};

} // namespace

TEST_F(SetClock, SendsLocalTimeWithFixedSeparators)
{
    // The German locale check only runs when LANG asks for it.
    if (qgetenv("LANG").startsWith("de_DE")) {
        // The locale really has other separators, or this run proves nothing.
        ASSERT_EQ(UserDateSeparator(), QChar(u'.'));
    }
    clockScript(m_unit, 17, true);
    OpenAndStart();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_TRUE(bSetClock(*m_port));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    FinishUnit();
    const QByteArray sent = m_unit.Received();
    // "S" plus the 17-character text.
    ASSERT_EQ(sent.size(), 18);
    ASSERT_TRUE(
        QRegularExpression("^S\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(sent).hasMatch())
        << sent.toStdString();
    const QString text = QString::fromLatin1(sent.mid(1));
    // Qt reads "yy" as a year in the 1900s, hence the added hundred years.
    QDateTime sentTime = QDateTime::fromString(text, "yy/MM/dd HH:mm:ss").addYears(100);
    // The sent text has no milliseconds, so the lower bound is cut to its whole second.
    EXPECT_GE(sentTime, before.addMSecs(-before.time().msec()));
    EXPECT_LE(sentTime, after);
    // The offset from the second's edge, as sent, among the exchange's lines.
    const QString note = TraceLine("TSetClock", ":Clock sent ");
    // Exactly one note line about the second's edge.
    const QStringList notes = Lines().filter(QRegularExpression("^SetClock "));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith(note) &&
                QRegularExpression("^\\d+\\.\\d ms after its second began$")
                    .match(notes[0].mid(note.size()))
                    .hasMatch())
        << notes[0].toStdString();
    const QStringList traces = Traces();
    // The unit's echo and confirmation are each traced in full.
    EXPECT_EQ(traces,
              QStringList({TraceLine("TSerialPort::bTxChar", ":SND>>:S"),
                           TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:<0x0D><0x0A>[901]"),
                           TraceLine("TSerialPort::bTxString", ":SND>>:" + text),
                           TraceLine("TSerialPort::iRxNumChars", ":<<RCV:" + text),
                           TraceLine("TSerialPort::bRxUntilChar",
                                     ":<<RCV:<0x0D><0x0A>" + text + "<0x0D><0x0A>>")}));
}

// The text names the second the unit receives it in: it is sent as that
// second begins, not somewhere within the one before.
TEST_F(SetClock, TextNamesTheSecondItArrivesIn)
{
    // Three runs, with the hook sleeping 0, 15 and 30 ms and the start 150, 450 and 750 ms before
    // an edge.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        TFakeUnit unit;
        TClockArrival clock;
        clock.Serve(unit);
        TSerialPort port(nullptr);
        ASSERT_TRUE(port.bOpen(unit.PortPath()));
        unit.Start();
        // A window takes its events while the edge is awaited, some of them
        // slow: the text still goes at the edge.
        int hookCalls = 0;
        // The hook is installed on the port for this run only.
        const TSerialPort::TWaitHook live(port, [&hookCalls, run] {
            ++hookCalls;
            std::this_thread::sleep_for(milliseconds(15 * run));
        });
        // Begun late in a second, where sending at once would name it.
        const auto now = std::chrono::system_clock::now();
        // NextSecondEdge of now plus 900 ms lies more than 900 ms ahead, so the sleep target is
        // never in the past; e.g. now 12.3 s gives edge 14.0 s, run 0 wakes at 13.85 s.
        std::this_thread::sleep_until(NextSecondEdge(now + milliseconds(900)) -
                                      milliseconds(150 + 300 * run));
        EXPECT_TRUE(bSetClock(port));
        unit.Finish();
        EXPECT_GT(hookCalls, 0);
        // The sent text must name the second the unit received it in.
        EXPECT_EQ(QString::fromLatin1(unit.Received().mid(1)), ClockText(clock.When()));
    }
}

// A wait hook that holds the wait past the edge (a dialog another window
// opened runs its own loop inside it): the text waits for the next edge
// instead of going late in its second.
TEST_F(SetClock, WaitHeldPastTheEdgeWaitsForTheNext)
{
    TClockArrival clock;
    clock.Serve(m_unit);
    OpenAndStart();
    // Begun 700 ms before an edge; the unit acknowledges at once, so a call
    // of the hook 200 ms on is in the wait for the edge, and holds it until
    // some 800 ms past it.
    const auto begun = NextSecondEdge(std::chrono::system_clock::now()) + milliseconds(300);
    bool held = false;
    const TSerialPort::TWaitHook live(*m_port, [&held, begun] {
        // Only one call holds the wait, and none in its first 200 ms.
        if (held || std::chrono::system_clock::now() < begun + milliseconds(200))
            return;
        held = true;
        std::this_thread::sleep_for(milliseconds(1300));
    });
    std::this_thread::sleep_until(begun);
    EXPECT_TRUE(bSetClock(*m_port));
    FinishUnit();
    EXPECT_TRUE(held);
    const QDateTime arrived = clock.When();
    EXPECT_EQ(QString::fromLatin1(m_unit.Received().mid(1)), ClockText(arrived));
    // The text went at the next edge, not late in the missed one, so it arrived early in its
    // second.
    EXPECT_LT(arrived.time().msec(), 300) << arrived.toString("hh:mm:ss.zzz").toStdString();
}

// Stopped (the window closing) while it waits for the second's edge: nothing
// more is sent.
TEST_F(SetClock, AbortWhileWaitingForTheEdgeSendsNoTime)
{
    m_unit.Expect("S").Answer("\r\n[901]");
    OpenAndStart();
    // The first hook pass during the edge wait sets the abort flag.
    const TSerialPort::TWaitHook live(*m_port, [this] { m_port->vAbort(); });
    // Far enough from the edge that the wait takes its events.
    std::this_thread::sleep_until(
        NextSecondEdge(std::chrono::system_clock::now() + milliseconds(800)) - milliseconds(700));
    // Only "S" is sent: the [901] came, but no clock text follows.
    EXPECT_FALSE(bSetClock(*m_port));
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "S");
}

TEST(ClockEdge, NextSecondEdgeIsTheNextWholeSecond)
{
    using TWall = std::chrono::system_clock;
    // A fixed whole second; at 0 ms into it, the next edge is a full second on, not the second
    // itself.
    const TWall::time_point second{std::chrono::seconds(1700000000)};
    const struct
    {
        milliseconds into;
        milliseconds wait;
    } cases[] = {{milliseconds(0), milliseconds(1000)},
                 {milliseconds(1), milliseconds(999)},
                 {milliseconds(500), milliseconds(500)},
                 {milliseconds(999), milliseconds(1)}};
    for (const auto& c : cases)
        EXPECT_EQ(NextSecondEdge(second + c.into) - (second + c.into), c.wait) << c.into.count();
}

TEST_F(SetClock, ShortEchoFails)
{
    clockScript(m_unit, 12, true);
    OpenAndStart();
    EXPECT_FALSE(bSetClock(*m_port));
    FinishUnit();
    // All 18 bytes went out: the short echo fails the exchange afterwards.
    EXPECT_EQ(m_unit.Received().size(), 18);
}

TEST_F(SetClock, ConfirmationWithoutTheTimeFails)
{
    // "OK" instead of the repeated time fails the confirmation.
    clockScript(m_unit, 17, false);
    OpenAndStart();
    EXPECT_FALSE(bSetClock(*m_port));
}

TEST_F(SetClock, SendsNothingAfterAWrongAck)
{
    m_unit.Expect("S").Answer("[900]");
    OpenAndStart();
    // A [900] ack stops the exchange before the text.
    EXPECT_FALSE(bSetClock(*m_port));
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "S");
}

TEST(ClockText, IsFixedWhateverTheLocale)
{
    // Two-digit fields with leading zeros, always in this order.
    EXPECT_EQ(ClockText(QDateTime(QDate(2019, 1, 23), QTime(7, 5, 42))), "19/01/23 07:05:42");
    EXPECT_EQ(ClockText(QDateTime(QDate(2031, 12, 3), QTime(23, 59, 9))), "31/12/03 23:59:09");
}

// The memory download.
class Download : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        m_packetsPath = m_dir.filePath("Packets.txt");
        // The packets log lives in the test's directory.
        m_packets.Open(m_packetsPath);
    }

    QStringList PacketLines()
    {
        // Ends the log's writer and waits for it, so every queued line is in the file when it is
        // read.
        m_packets.Terminate();
        m_packets.WaitFor();
        return plainLines(m_packetsPath);
    }

    TLogFile m_packets;
    QString m_packetsPath;
};

// The rules around each download in the packets log.
const QString DashRule(40, u'-');
const QString EqualsRule(40, u'=');

TEST_F(Download, CollectsTrimmedLinesUntilTheEndMark)
{
    // Lines are trimmed, the blank one is dropped, and the "!" end line is not kept.
    const QByteArray dump = "**ECM 17\r\n\r\n  Date: 1548237342 \r\n0.010,1.25\r\n!\r\n";
    m_unit.Expect("F").Answer(dump);
    OpenAndStart();
    QStringList lines{"earlier"};
    TDownloadResult result;
    EXPECT_TRUE(bDownloadMemory(*m_port, lines, &m_packets, result));
    // New lines are appended to what the list already held.
    EXPECT_EQ(lines, QStringList({"earlier", "**ECM 17", "Date: 1548237342", "0.010,1.25"}));
    EXPECT_EQ(result.End, deComplete);
    // Lines counts only the three new lines; Bytes counts the whole dump, end line included.
    EXPECT_EQ(result.Lines, 3);
    EXPECT_EQ(result.Bytes, dump.size());
    EXPECT_EQ(DownloadEndText(result), "");
    EXPECT_EQ(PacketLines(),
              QStringList({DashRule, "Collecting New Data", "earlier", "**ECM 17",
                           "Date: 1548237342", "0.010,1.25", "Done Collecting Data", EqualsRule}));
    EXPECT_EQ(Traces(),
              QStringList(
                  {TraceLine("TSerialPort::bTxChar", ":SND>>:F"),
                   TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:**ECM 17<0x0D><0x0A>"),
                   TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:<0x0D><0x0A>"),
                   TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:  Date: 1548237342 <0x0D><0x0A>"),
                   TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:0.010,1.25<0x0D><0x0A>"),
                   TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:!<0x0D><0x0A>")}));
}

TEST_F(Download, StopsAtThePrompt)
{
    // A line holding ">" ends it, so "b >" is not kept.
    m_unit.Expect("F").Answer("a\r\nb >\r\n");
    OpenAndStart();
    QStringList lines;
    TDownloadResult result;
    EXPECT_TRUE(bDownloadMemory(*m_port, lines, &m_packets, result));
    EXPECT_EQ(lines, QStringList("a"));
    EXPECT_EQ(result.End, deComplete);
}

// The end line is there once its "!" or ">" is, with or without a line end.
TEST_F(Download, PromptWithoutLineEndEndsIt)
{
    m_unit.Expect("F").Answer("a\r\nEnd of memory\r\n>");
    OpenAndStart();
    QStringList lines;
    TDownloadResult result;
    QStringList seen;
    TDownloadHooks hooks;
    hooks.LineReceived = [&](const QString& line) { seen.append(line); };
    EXPECT_TRUE(bDownloadMemory(*m_port, lines, &m_packets, result, hooks));
    EXPECT_EQ(result.End, deComplete);
    EXPECT_EQ(lines, QStringList({"a", "End of memory"}));
    // The hook sees the ">" end line, which the list leaves out.
    EXPECT_EQ(seen, QStringList({"a", "End of memory", ">"}));
    EXPECT_EQ(PacketLines(), QStringList({DashRule, "Collecting New Data", "a", "End of memory",
                                          "Done Collecting Data", EqualsRule}));
}

// A download that ends without its end line is not complete: it says how it
// ended, keeps every line that came, and the packets log shows the cut.
struct CutCase
{
    const char* name;
    std::function<void(TFakeUnit&)> script;
    TDownloadEnd end;
    QStringList lines;
    QString unfinished;
    QString endText;
    // Lower and upper bounds on the time the download takes to give up.
    std::chrono::milliseconds atLeast;
    std::chrono::milliseconds below;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutDownload : public Download, public ::testing::WithParamInterface<CutCase>
{
};

TEST_P(CutDownload, IsAFailureThatKeepsWhatCame)
{
    const CutCase& c = GetParam();
    c.script(m_unit);
    OpenAndStart();
    QStringList lines;
    TDownloadResult result;
    const auto start = steady_clock::now();
    EXPECT_FALSE(bDownloadMemory(*m_port, lines, &m_packets, result));
    EXPECT_GE(elapsedSince(start), c.atLeast);
    EXPECT_LT(elapsedSince(start), c.below);
    EXPECT_EQ(result.End, c.end);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(result.Lines, c.lines.size());
    EXPECT_EQ(result.UnfinishedLine, c.unfinished);
    EXPECT_EQ(DownloadEndText(result), c.endText);
    // The expected log: opening lines, the lines received, any unfinished line, the incomplete
    // note, then the closing lines.
    QStringList expected{DashRule, "Collecting New Data"};
    expected += c.lines;
    if (!c.unfinished.isEmpty())
        expected += c.unfinished;
    expected += "Download incomplete - " + c.endText +
                (c.unfinished.isEmpty() ? "" : "; the line above has no line end");
    expected += QStringList{"Done Collecting Data", EqualsRule};
    EXPECT_EQ(PacketLines(), expected);
}

namespace {

const CutCase cutCases[] = {
    {"SilentMidLine",
     [](TFakeUnit& u) { u.Expect("F").Answer("a\r\nb"); },
     deSilent,
     {"a"},
     "b",
     "The unit stopped sending before the end of its memory",
     milliseconds(1950),
     milliseconds(6000)},
    {"SilentBetweenLines",
     [](TFakeUnit& u) { u.Expect("F").Answer("a\r\nb\r\n"); },
     deSilent,
     {"a", "b"},
     "",
     "The unit stopped sending before the end of its memory",
     milliseconds(1950),
     milliseconds(6000)},
    {"LineWithoutLineEnd",
     [](TFakeUnit& u) { u.Expect("F").Answer("a\r\n").Flood(8 << 20); },
     deLineTooLong,
     {"a"},
     QString(299, u'x'),
     "The unit sent 299 bytes without a line end, more than any line of its memory holds",
     milliseconds(0),
     milliseconds(2000)},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Download, CutDownload, ::testing::ValuesIn(cutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Download, VanishedPortIsAPortFailureWithALoggedError)
{
    // The line hangs up 500 ms after two lines.
    m_unit.Expect("F").Answer("a\r\nb\r\n").Delay(TMs(500)).HangUp();
    OpenAndStart();
    QStringList lines;
    TDownloadResult result;
    const auto start = steady_clock::now();
    EXPECT_FALSE(bDownloadMemory(*m_port, lines, &m_packets, result));
    // Half a second of lines, then the failure at once: no line time-out.
    EXPECT_LT(elapsedSince(start), milliseconds(2500));
    EXPECT_EQ(result.End, dePortFailed);
    EXPECT_FALSE(m_port->bIsOpen());
    EXPECT_EQ(m_port->FailedExchange(), "bDownloadMemory");
    EXPECT_EQ(result.PortError, "Read failed: the device was disconnected");
    EXPECT_EQ(DownloadEndText(result),
              "The connection to the unit failed before the end of its memory (Read failed: the "
              "device was disconnected)");
    // Bytes still queued when the line hangs up are lost with it.
    EXPECT_TRUE(QStringList({"a", "b"}).mid(0, lines.size()) == lines);
    EXPECT_EQ(PacketLines().mid(2, lines.size() + 1),
              lines + QStringList{"Download incomplete - " + DownloadEndText(result)});
    QString serial;
    QString version;
    // After the failure the port is closed, so identification fails without sending "H".
    EXPECT_FALSE(bIdentify(*m_port, serial, version));
    // Closing an already closed port still reports success.
    EXPECT_TRUE(m_port->bClose());
    const QStringList log = Lines();
    // The port error is logged once only, not again by later calls.
    EXPECT_EQ(log.count(ErrorLine(180, "Port Error: Read failed: the device was disconnected")), 1)
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(":SND>>:H").isEmpty());
}

// The abort flag ends a download part way; the link works afterwards.
TEST_F(Download, AbortEndsItAsAborted)
{
    // The rest of the memory comes 3 s later, so a prompt end shows the abort, not the unit, ended
    // it.
    m_unit.Expect("F").Answer("a\r\nb\r\n").Delay(TMs(3000)).Answer("c\r\n!\r\n");
    m_unit.Expect("H").Answer(IdentifyReply);
    OpenAndStart();
    QStringList lines;
    TDownloadResult result;
    TDownloadHooks hooks;
    hooks.LineReceived = [this](const QString& line) {
        if (line == "b")
            m_port->vAbort();
    };
    const auto start = steady_clock::now();
    EXPECT_FALSE(bDownloadMemory(*m_port, lines, &m_packets, result, hooks));
    EXPECT_LT(elapsedSince(start), milliseconds(2000));
    EXPECT_EQ(result.End, deAborted);
    EXPECT_EQ(lines, QStringList({"a", "b"}));
    EXPECT_EQ(DownloadEndText(result),
              "The download was stopped before the end of the unit's memory");
    // The download clears the flag as it ends.
    EXPECT_FALSE(m_port->bAborted());
    // The rest of the memory waits in the line; the next command drops it.
    ASSERT_TRUE(m_unit.WaitPending(6));
    QString serial;
    QString version;
    EXPECT_TRUE(bIdentify(*m_port, serial, version));
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "FH");
}

// Every byte of the download reaches the observer once, in order and as it
// came: NULs and line ends. What follows the end line is counted but is no
// part of the download, and stale input from before the command is neither.
TEST_F(Download, HandsEveryRawByteOfTheDownloadToTheObserver)
{
    // The bytes after the end line, ">tail", must not reach the observer.
    const QByteArray dump = Bytes("a\r\n\0b\x01\xff\r\n\r\n!\r\n>tail");
    m_unit.Answer("stale>").Expect("F").Answer(dump);
    OpenAndStart();
    ASSERT_TRUE(m_unit.WaitPending(6));
    QStringList lines;
    TDownloadResult result;
    TDownloadHooks hooks;
    QByteArray raw;
    int chunks = 0;
    hooks.BytesReceived = [&](QByteArrayView bytes) {
        raw.append(bytes);
        ++chunks;
    };
    EXPECT_TRUE(bDownloadMemory(*m_port, lines, &m_packets, result, hooks));
    // The observer saw everything up to and including "!\r\n"; the stale prompt is excluded.
    EXPECT_EQ(raw, dump.chopped(5));
    // One chunk per line received: "a", the NUL line, the blank line and the end line.
    EXPECT_EQ(chunks, 4);
    // The tail is counted in Bytes though not passed on.
    EXPECT_EQ(result.Bytes, dump.size());
    // A line is trimmed of control characters at its ends, a leading NUL too.
    EXPECT_EQ(lines, QStringList({"a", QString("b\x01") + QChar(0xFF)}));
}

// A NUL inside a dump line is part of the line: in the list, the packets log
// and the trace.
TEST_F(Download, NulInsideALineIsKept)
{
    m_unit.Expect("F").Answer(Bytes("0.010,\0 1.25\r\n!\r\n"));
    OpenAndStart();
    QStringList lines;
    TDownloadResult result;
    EXPECT_TRUE(bDownloadMemory(*m_port, lines, &m_packets, result));
    // The NUL stays inside the line because it is not at an end.
    const QString line = QString("0.010,") + QChar(0) + " 1.25";
    EXPECT_EQ(lines, QStringList(line));
    EXPECT_EQ(PacketLines().mid(2, 1), QStringList(line));
    EXPECT_EQ(Traces().at(1),
              TraceLine("TSerialPort::bRxUntilChar", ":<<RCV:0.010,<0x00> 1.25<0x0D><0x0A>"));
}

// Each line is queued for the packets log as it arrives, so a program that
// dies part way keeps what came up to then.
TEST_F(Download, LinesReachThePacketsLogAsTheyArrive)
{
    m_unit.Expect("F").Answer("first\r\nsecond\r\nthird\r\n!\r\n");
    OpenAndStart();
    QStringList lines;
    TDownloadResult result;
    TDownloadHooks hooks;
    bool writtenBeforeTheEnd = false;
    hooks.LineReceived = [&](const QString& line) {
        if (line != "third")
            return;
        // Polls the packets file for up to 20 s while the third line is being handled.
        const auto deadline = steady_clock::now() + seconds(20);
        while (!writtenBeforeTheEnd && steady_clock::now() < deadline) {
            QFile file(m_packetsPath);
            writtenBeforeTheEnd =
                file.open(QIODevice::ReadOnly) &&
                file.readAll().contains("Collecting New Data\r\nfirst\r\nsecond\r\n");
            std::this_thread::sleep_for(milliseconds(5));
        }
    };
    EXPECT_TRUE(bDownloadMemory(*m_port, lines, &m_packets, result, hooks));
    EXPECT_TRUE(writtenBeforeTheEnd);
}

// The survey dialog's Abort: it runs inside the pending acknowledgement
// wait, sets the flag and sends the stop command.
using Abort = LinkTest;

TEST_F(Abort, StopReachesTheUnitAndTheLinkWorksAfterwards)
{
    m_unit.Expect("*").Answer("\r\n>").Expect("H").Answer(IdentifyReply);
    OpenAndStart();
    int passes = 0;
    bool stopped = false;
    // On the first pass only, the hook aborts and sends the stop, as the survey dialog does.
    HookGuard hook([&] {
        if (++passes == 1) {
            m_port->vAbort();
            stopped = bStopSurvey(*m_port);
        }
    });
    // The abort ends the wait after that one pass.
    EXPECT_FALSE(bWaitForVoltage(*m_port));
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(stopped);
    // The flag is cleared once the wait ends.
    EXPECT_FALSE(m_port->bAborted());
    QString serial;
    QString version;
    EXPECT_TRUE(bIdentify(*m_port, serial, version));
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "*H");
    EXPECT_EQ(m_unit.Failure(), "");
}

TEST_F(Abort, FailsTheNextCommandWithoutSendingThenClears)
{
    m_unit.Expect("H").Answer(IdentifyReply);
    OpenAndStart();
    QString serial;
    QString version;
    QStringList lines;
    TDownloadResult result;
    // Each command runs with the abort flag set.
    const std::function<bool()> commands[] = {
        [&] { return bIdentify(*m_port, serial, version); },
        [&] { return bWaitForSurveyEnd(*m_port); },
        [&] { return bSendSurveyName(*m_port, "33R71"); },
        [&] { return bDownloadMemory(*m_port, lines, nullptr, result); },
    };
    for (const auto& command : commands) {
        m_port->vAbort();
        const auto start = steady_clock::now();
        EXPECT_FALSE(command());
        // It fails without waiting and clears the flag for the next command.
        EXPECT_LT(elapsedSince(start), milliseconds(1000));
        EXPECT_FALSE(m_port->bAborted());
    }
    EXPECT_TRUE(bIdentify(*m_port, serial, version));
    FinishUnit();
    // None of the aborted commands sent anything; only the last identification did.
    EXPECT_EQ(m_unit.Received(), "H");
    // An aborted download ends as not sent.
    EXPECT_EQ(result.End, deNotSent);
}

TEST_F(Abort, StopSurveyGoesThroughASetFlag)
{
    m_unit.Expect("*").Answer(">");
    OpenAndStart();
    m_port->vAbort();
    // The stop command goes out despite the flag and clears it.
    EXPECT_TRUE(bStopSurvey(*m_port));
    EXPECT_FALSE(m_port->bAborted());
    FinishUnit();
    EXPECT_EQ(m_unit.Received(), "*");
}

// A whole session against the fake unit's ready-made exchanges, as the
// window tests use them.
TEST_F(Commands, WholeSessionWithAWorkingUnit)
{
    // The ready-made exchanges are queued in the order the session calls them.
    m_unit.ServeIdentify()
        .ServeSetClock()
        .ServeBatteryTemp()
        .ServeStartSurvey()
        .ServeSurveyName("33R71")
        .ServeAck(205)
        .ServeAck(206)
        .ServeDownload("**ECM 1\r\nName: 33R71\r\n0.000, 1.9,  0, 8713925, 3\r\n")
        .ServeClearMemory();
    OpenAndStart();
    QString serial;
    QString version;
    QString battery;
    QString temperature;
    QStringList lines;
    TDownloadResult result;
    EXPECT_TRUE(bIdentify(*m_port, serial, version));
    EXPECT_TRUE(bSetClock(*m_port));
    EXPECT_TRUE(bReadBatteryTemp(*m_port, battery, temperature));
    EXPECT_TRUE(bStartSurvey(*m_port));
    EXPECT_TRUE(bSendSurveyName(*m_port, "33R71"));
    EXPECT_TRUE(bWaitForVoltage(*m_port));
    EXPECT_TRUE(bWaitForSurveyEnd(*m_port));
    EXPECT_TRUE(bDownloadMemory(*m_port, lines, nullptr, result));
    EXPECT_TRUE(bClearMemory(*m_port));
    FinishUnit();
    EXPECT_EQ(m_unit.Failure(), "");
    EXPECT_TRUE(m_unit.Done());
    EXPECT_EQ(serial, "ECM03117");
    EXPECT_EQ(version, "3.02");
    EXPECT_EQ(battery, "5.9 ");
    EXPECT_EQ(temperature, "12.1 ");
    EXPECT_EQ(lines, QStringList({"**ECM 1", "Name: 33R71", "0.000, 1.9,  0, 8713925, 3"}));
}
