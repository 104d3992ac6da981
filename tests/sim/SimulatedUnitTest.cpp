/*
 * Drives SimulatedUnit through its serial commands under a clock moved by hand: send feeds bytes
 * at the current time, wait moves the time on and calls advance, and both return whatever the unit
 * queued. Helpers read the memory dump as lines up to the first holding '!' or '>', cut into cores
 * at "**" lines, and CheckCore checks each core's six header lines and data rows. The tests cover
 * identification, battery and temperature, setting the clock, the numbered survey
 * acknowledgements, stopping, clearing memory and dropping half-typed input. The unit starts with
 * three cores, so dump counts are three plus the surveys taken.
 */
#include "sim/SimulatedUnit.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;

namespace {

// Concatenates the queued messages in order; an empty list gives an empty array.
QByteArray Joined(const QList<QByteArray>& messages)
{
    QByteArray all;
    for (const QByteArray& message : messages) {
        all += message;
    }
    return all;
}

// Drives a unit with a hand-moved clock; the unit's wall clock moves with it.
class UnitFixture : public ::testing::Test
{
protected:
    // Seconds since the epoch that the unit's wall clock reads at m_start.
    static constexpr qint64 kWallStart = 1765000000; // 2025-12-06 05:46:40 UTC

    // Rebuilds the unit; tests call it again to switch model. The wall clock adds the whole
    // seconds elapsed since m_start, truncated by duration_cast: after wait(2900ms) it still reads
    // kWallStart + 2.
    void build(bool oldModel = false, int cores = 3)
    {
        SimulatedUnit::Options options;
        options.oldModel = oldModel;
        options.initialCores = cores;
        // Delays the tests wait out: 3 s per survey phase, 1 s to erase, 10 s before half-typed
        // input is dropped.
        options.surveyDelay = 3s;
        options.clearDelay = 1s;
        options.entryTimeout = 10s;
        // Captures this, so the unit must not outlive the fixture; m_unit, a member, ensures that.
        options.wallClock = [this] {
            return kWallStart +
                   std::chrono::duration_cast<std::chrono::seconds>(m_now - m_start).count();
        };
        m_unit = std::make_unique<SimulatedUnit>(options);
    }

    void SetUp() override { build(); }

    QByteArray send(const QByteArray& bytes)
    {
        // Time does not move here: replies carry the current m_now.
        m_unit->receive(bytes, m_now);
        return Joined(m_unit->takeOutput());
    }

    QByteArray wait(std::chrono::milliseconds time)
    {
        m_now += time;
        // Output from timed events appears only here, once the clock has passed their time.
        m_unit->advance(m_now);
        return Joined(m_unit->takeOutput());
    }

    // Takes the unit through a whole survey under name; returns everything it sent.
    QByteArray survey(const QByteArray& name)
    {
        QByteArray all = send("*");
        all += send("6");
        all += send(name);
        // A ten-byte name ends the entry by itself, so '#' is sent only for shorter ones; the two
        // waits cover the voltage and collection phases.
        if (name.size() < 10) {
            all += send("#");
        }
        all += wait(3s);
        all += wait(3s);
        return all;
    }

    // The dump as the program keeps it: lines up to the first containing
    // "!" or ">", trimmed, empty ones left out.
    QList<QByteArray> dumpLines()
    {
        const QByteArray dump = send("F");
        // Every dump ends with the "!" line and then the prompt, with no line break after it.
        EXPECT_TRUE(dump.endsWith("!\r\n>")) << dump.left(200).constData();
        QList<QByteArray> kept;
        for (const QByteArray& raw : dump.split('\n')) {
            // Each line together with its newline must stay under 300 bytes.
            EXPECT_LT(raw.size() + 1, 300) << raw.constData();
            const QByteArray line = raw.trimmed();
            // The first such line ends the dump even mid-way, so a '!' or '>' inside a core would
            // cut it short.
            if (line.contains('!') || line.contains('>')) {
                break;
            }
            if (!line.isEmpty()) {
                kept << line;
            }
        }
        return kept;
    }

    // The cores of the dump, cut at lines starting with "**".
    QList<QList<QByteArray>> dumpCores()
    {
        // Starts with one piece to catch text before the first "**"; that piece must be empty and
        // is dropped, so N separators give N cores and an empty dump none.
        QList<QList<QByteArray>> pieces(1);
        for (const QByteArray& line : dumpLines()) {
            if (line.startsWith("**")) {
                pieces.append(QList<QByteArray>());
            } else {
                pieces.back().append(line);
            }
        }
        EXPECT_TRUE(pieces.front().isEmpty()) << "text before the first separator";
        pieces.removeFirst();
        return pieces;
    }

    std::unique_ptr<SimulatedUnit> m_unit;
    // One hour after the clock's zero; m_now starts here, so the wall clock reads kWallStart until
    // time moves.
    SimulatedUnit::Clock::time_point m_start = SimulatedUnit::Clock::time_point{} + 1h;
    SimulatedUnit::Clock::time_point m_now = m_start;
};

// Returns up to count bytes after the first marker, all the rest for -1, and an empty array when
// the marker is absent.
QByteArray After(const QByteArray& text, const QByteArray& marker, int count)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? QByteArray() : text.mid(at + marker.size(), count);
}

bool IsFloatText(const QByteArray& text)
{
    // Accepts padding spaces, a sign, forms such as "12", "12." and ".5", and an exponent.
    static const QRegularExpression pattern(R"(^ *[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)? *$)");
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}

bool IsIntText(const QByteArray& text)
{
    // Leading spaces only, at most ten digits; toInt must also succeed, so "2147483648" matches
    // the pattern but is refused.
    static const QRegularExpression pattern(R"(^ *[+-]?\d{1,10}$)");
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok && pattern.match(QString::fromLatin1(text)).hasMatch();
}

QByteArray HeaderValue(const QByteArray& line, const QByteArray& key)
{
    EXPECT_TRUE(line.startsWith(key)) << line.constData();
    // The value is the trimmed text after the first colon; the key is checked only as a prefix.
    const qsizetype colon = line.indexOf(':');
    EXPECT_GT(colon, 0) << line.constData();
    return line.mid(colon + 1).trimmed();
}

// Checks one core the way the program reads it; returns its Date number.
qint64 CheckCore(const QList<QByteArray>& core)
{
    // Six header lines come first: Name, ECM Serial, Date, Battery, Temperature and Output; with
    // fewer it returns -1 instead of indexing past the end.
    EXPECT_GE(core.size(), 6);
    if (core.size() < 6) {
        return -1;
    }
    EXPECT_FALSE(HeaderValue(core[0], "Name").isEmpty());
    EXPECT_FALSE(HeaderValue(core[1], "ECM Serial").isEmpty());

    const QByteArray date = HeaderValue(core[2], "Date");
    // Takes the number between the first '(' and the first ')'.
    const QByteArray number =
        date.mid(date.indexOf('(') + 1, date.indexOf(')') - date.indexOf('(') - 1);
    EXPECT_TRUE(IsIntText(number)) << date.constData();
    // The text before the brackets must be UnitDateText of that same number.
    EXPECT_EQ(date, UnitDateText(number.toLongLong()) + " (" + number + ")");

    for (int i = 3; i < 6; ++i) {
        static const char* const keys[] = {"Battery (V)", "Temperature (C)", "Output (V)"};
        const QByteArray value = HeaderValue(core[i], keys[i - 3]);
        const qsizetype paren = value.indexOf('(');
        // A value needs text before its bracket, and that text must be a float.
        EXPECT_GT(paren, 0) << value.constData();
        EXPECT_TRUE(IsFloatText(value.left(paren))) << value.constData();
    }

    // Rows after the headers, 200 to 400 of them.
    const qsizetype points = core.size() - 6;
    EXPECT_GE(points, 200);
    EXPECT_LE(points, 400);
    for (qsizetype i = 6; i < core.size(); ++i) {
        const QList<QByteArray> fields = core[i].split(',');
        EXPECT_EQ(fields.size(), 5) << core[i].constData();
        if (fields.size() != 5) {
            continue;
        }
        EXPECT_TRUE(IsFloatText(fields[0])) << core[i].constData();
        EXPECT_TRUE(IsFloatText(fields[1])) << core[i].constData();
        EXPECT_TRUE(IsIntText(fields[2])) << core[i].constData();
        EXPECT_TRUE(IsIntText(fields[3])) << core[i].constData();
        EXPECT_TRUE(IsIntText(fields[4])) << core[i].constData();
        // The first field steps by 0.001 per row: the seventh line reads 0, the eighth 0.001.
        EXPECT_NEAR(fields[0].toDouble(), (i - 6) * 0.001, 1e-9) << core[i].constData();
    }
    return number.toLongLong();
}

QByteArray CoreName(const QList<QByteArray>& core)
{
    // Empty for an empty core, without touching core[0].
    return core.isEmpty() ? QByteArray() : HeaderValue(core[0], "Name");
}

} // namespace

// One model's identity and whether its serial is of the kind the program refuses.
struct IdentityCase
{
    bool oldModel;
    const char* serial;
    const char* version;
    bool refused; // the program refuses serials holding "AQT7"
};

class IdentifyTest : public UnitFixture, public ::testing::WithParamInterface<IdentityCase>
{
};

TEST_P(IdentifyTest, ReplyCarriesSerialAndVersionBeforePrompt)
{
    build(GetParam().oldModel);
    // The serial is the eight bytes after the first '#', the version the four after "ECM V"; a
    // single '>' ends the reply.
    const QByteArray reply = send("H");
    ASSERT_TRUE(reply.endsWith('>'));
    EXPECT_EQ(reply.count('>'), 1);
    EXPECT_EQ(After(reply, "#", 8), GetParam().serial);
    EXPECT_EQ(After(reply, "ECM V", 4), GetParam().version);
    EXPECT_EQ(After(reply, "#", 8).contains("AQT7"), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(Models, IdentifyTest,
                         ::testing::Values(IdentityCase{false, "AQT8-012", "2.04", false},
                                           IdentityCase{true, "AQT7-003", "1.20", true}),
                         [](const auto& info) { return info.param.oldModel ? "Old" : "Current"; });

TEST_F(UnitFixture, BatteryAndTemperatureFollowTheDottedLabels)
{
    const QByteArray reply = send("A").trimmed();
    ASSERT_TRUE(reply.endsWith('>'));
    // Each value runs from its label's ".: " up to and including the next space, as in "6.2 ".
    QByteArray rest = After(reply, ".: ", -1);
    const QByteArray battery = rest.left(rest.indexOf(' ') + 1);
    rest = After(rest, ".: ", -1);
    const QByteArray temperature = rest.left(rest.indexOf(' ') + 1);
    EXPECT_EQ(battery, "6.2 ");
    EXPECT_TRUE(temperature.endsWith(' ')) << temperature.constData();
    EXPECT_TRUE(IsFloatText(temperature)) << temperature.constData();
}

TEST_F(UnitFixture, SetClockEchoesConfirmsAndDatesTheNextCore)
{
    const QByteArray ack = send("S");
    // 'S' is acknowledged with [901] before the clock text is sent.
    EXPECT_TRUE(ack.endsWith("[901]")) << ack.constData();

    const QByteArray text = "26/12/16 21:58:00";
    const QByteArray reply = send(text);
    // The 17 bytes typed are echoed first; a confirmation repeating the text follows.
    EXPECT_EQ(reply.left(17), text);
    EXPECT_TRUE(reply.endsWith('>'));
    EXPECT_TRUE(reply.mid(17).contains(text));

    wait(2s);
    survey("TIMED");
    const QList<QList<QByteArray>> cores = dumpCores();
    ASSERT_EQ(cores.size(), 4);
    // Recorded when the voltage came on: 2 s + 3 s after the clock was set.
    const qint64 expected = QDateTime(QDate(2026, 12, 16), QTime(21, 58, 5)).toSecsSinceEpoch();
    EXPECT_EQ(CheckCore(cores.back()), expected);
    EXPECT_EQ(cores.back()[2],
              "Date............: 26/12/16 21:58:05 (" + QByteArray::number(expected) + ")");
}

TEST_F(UnitFixture, ClockTextWithOtherSeparatorsIsRefused)
{
    // Other separators and a month of 13 are echoed but not confirmed, and the unit keeps its wall
    // clock.
    for (const QByteArray text : {"16.12.26 21.58.00", "26-12-16 21:58:00", "26/13/16 21:58:00"}) {
        send("S");
        const QByteArray reply = send(text);
        EXPECT_EQ(reply.left(17), text);
        EXPECT_TRUE(reply.endsWith('>'));
        EXPECT_FALSE(reply.mid(17).contains(text)) << text.constData();
    }
    survey("UNSET");
    const QList<QList<QByteArray>> cores = dumpCores();
    ASSERT_EQ(cores.size(), 4);
    // The core is dated from the wall clock: the voltage came 3 s into the survey, so kWallStart +
    // 3.
    EXPECT_EQ(CheckCore(cores.back()), kWallStart + 3);
}

TEST_F(UnitFixture, SurveyAcknowledgesEachStepAndRecordsTheCore)
{
    const QByteArray start = send("*");
    // Exact bytes: the echo, CR LF, and the acknowledgement with nothing after it.
    EXPECT_EQ(start, "*\r\n[202]");
    const QByteArray named = send("6");
    // The echo follows straight after the acknowledgement, so nothing may trail it.
    EXPECT_TRUE(named.endsWith("[203]")) << named.constData();

    const QByteArray echo = send("33R71");
    EXPECT_EQ(echo, "33R71");
    const QByteArray accepted = send("#");
    EXPECT_TRUE(accepted.endsWith("[204]")) << accepted.constData();
    // The closing '#' is not echoed.
    EXPECT_FALSE(accepted.contains('#'));

    // Silent until the full 3 s: 2900 ms gives nothing, 100 ms more brings [205] alone.
    EXPECT_EQ(wait(2900ms), "");
    const QByteArray voltage = wait(100ms);
    EXPECT_TRUE(voltage.endsWith("[205]")) << voltage.constData();
    EXPECT_EQ(voltage.count(']'), 1);
    EXPECT_EQ(wait(2900ms), "");
    const QByteArray done = wait(100ms);
    EXPECT_TRUE(done.endsWith("[206]")) << done.constData();
    EXPECT_EQ(done.count(']'), 1);
    // No timed event is left once the survey ends.
    EXPECT_FALSE(m_unit->nextEvent().has_value());

    const QList<QList<QByteArray>> cores = dumpCores();
    ASSERT_EQ(cores.size(), 4);
    EXPECT_EQ(CoreName(cores.back()), "33R71");
    CheckCore(cores.back());
}

TEST_F(UnitFixture, TenCharacterNameEndsWithoutHash)
{
    send("*");
    send("6");
    // The ten bytes are echoed and [204] follows without any '#'.
    const QByteArray reply = send("ABCDEFGHIJ");
    EXPECT_TRUE(reply.startsWith("ABCDEFGHIJ"));
    EXPECT_TRUE(reply.endsWith("[204]")) << reply.constData();
    wait(3s);
    wait(3s);
    EXPECT_EQ(CoreName(dumpCores().back()), "ABCDEFGHIJ");
}

TEST_F(UnitFixture, StopBeforeTheSurveyEndsRecordsNothing)
{
    // Stop while waiting for the voltage, and while collecting.
    for (const auto before : {1s, 4s}) {
        send("*");
        send("6");
        send("LOST#");
        wait(before);
        const QByteArray stopped = send("*");
        EXPECT_TRUE(stopped.endsWith('>')) << stopped.constData();
        // No event left pending fires later.
        EXPECT_EQ(wait(10s), "");
        // 'H' answers with its serial line, the only '#'.
        EXPECT_EQ(send("H").count('#'), 1) << "unit back at its prompt";
    }
    // Neither stopped survey added a core.
    EXPECT_EQ(dumpCores().size(), 3);
}

TEST_F(UnitFixture, ClearMemoryConfirmsThenEmptiesAfterErasing)
{
    EXPECT_EQ(send("*"), "*\r\n[202]");
    // 'C' asks for confirmation with [201].
    EXPECT_TRUE(send("C").endsWith("[201]"));
    const QByteArray erasing = send("Y");
    EXPECT_FALSE(erasing.contains('>'));
    // The prompt comes only after the 1 s erase delay.
    EXPECT_TRUE(wait(1s).endsWith('>'));
    EXPECT_TRUE(dumpCores().isEmpty());

    survey("AFTER");
    const QList<QList<QByteArray>> cores = dumpCores();
    ASSERT_EQ(cores.size(), 1);
    // After clearing, the new survey is the only core.
    EXPECT_EQ(CoreName(cores.front()), "AFTER");
}

TEST_F(UnitFixture, ClearMemoryAnsweredWithoutYesKeepsTheCores)
{
    send("*");
    send("C");
    // Answering 'N' returns to the prompt with the cores kept.
    EXPECT_TRUE(send("N").endsWith('>'));
    EXPECT_EQ(dumpCores().size(), 3);
}

TEST_F(UnitFixture, DumpHoldsWellFormedCoresWithDistinctDates)
{
    survey("33R76");
    survey("33R77");
    const QList<QList<QByteArray>> cores = dumpCores();
    ASSERT_EQ(cores.size(), 5);
    std::set<qint64> dates;
    for (const QList<QByteArray>& core : cores) {
        dates.insert(CheckCore(core));
    }
    // All five dates differ: the three starting cores and the two surveys, taken 6 s apart.
    EXPECT_EQ(dates.size(), 5u);
    EXPECT_EQ(CoreName(cores[3]), "33R76");
    EXPECT_EQ(CoreName(cores[4]), "33R77");
}

TEST_F(UnitFixture, HalfTypedCommandIsDroppedAfterSilence)
{
    send("*");
    send("6");
    send("AB");
    // Once the 10 s entry timeout passes, the partial name is dropped without output.
    EXPECT_EQ(wait(10s), "");
    EXPECT_TRUE(send("H").endsWith('>'));
    // No core was recorded.
    EXPECT_EQ(dumpCores().size(), 3);
}
