/*
 * Table-driven test of TClearMemoryGuard. Each case starts with a connect of ECM8-017 at 09:30,
 * replays its events, and then at 12:00 compares Question, IsSafeToClear and Reason with the case.
 * An empty question means the memory may be cleared without asking; otherwise the question names
 * the latest event since which the unit's memory has not been saved.
 */
#include "session/ClearMemoryGuard.h"
#include "model/QtPrinters.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Seconds are 5, and the questions show only minutes; the day defaults to that of the 12:00 `now`,
// so only an event on another day brings a date into the question.
QDateTime at(int hour, int minute, int day = 17)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, 5));
}

const QString kSerial = QStringLiteral("ECM8-017");

struct GuardCase
{
    const char* name;
    // Events replayed after the 09:30 connect.
    std::function<void(TClearMemoryGuard&)> events; // after a connect at 09:30
    QString question;                               // empty: safe to clear
};

// Prints the case's name when gtest shows a parameter.
void PrintTo(const GuardCase& c, std::ostream* out)
{
    *out << c.name;
}

// In DownloadEnded a false third flag gives "was cut short" and a false fourth "could not be
// saved". Only a download with both flags true, of the unit on the line, removes the question,
// until a later survey, connect, reconnect, failed identify or another unit on the line makes it
// stale again.
const GuardCase kGuardCases[] = {
    {"NoDownload", [](TClearMemoryGuard&) {},
     "The unit's memory has not been downloaded since it was connected at 09:30.\n"
     "Clear it anyway?"},
    {"DownloadCutShort",
     [](TClearMemoryGuard& g) { g.DownloadEnded(kSerial, at(9, 41), false, true); },
     "The unit's memory has not been downloaded since the download at 09:41 was cut short.\n"
     "Clear it anyway?"},
    {"SurveyAfterASavedDownload",
     [](TClearMemoryGuard& g) {
         g.DownloadEnded(kSerial, at(9, 41), true, true);
         g.SurveyStarted(at(10, 12));
     },
     "The unit's memory has not been downloaded since the survey at 10:12.\nClear it anyway?"},
    {"CompleteAndSaved",
     [](TClearMemoryGuard& g) {
         g.SurveyStarted(at(10, 12));
         g.DownloadEnded(kSerial, at(10, 20), true, true);
     },
     ""},
    {"CompleteButNotSaved",
     [](TClearMemoryGuard& g) { g.DownloadEnded(kSerial, at(9, 41), true, false); },
     "The unit's memory has not been downloaded since the download at 09:41 could not be "
     "saved.\nClear it anyway?"},
    {"CutShortAfterASavedOneChangesNothing",
     [](TClearMemoryGuard& g) {
         g.DownloadEnded(kSerial, at(9, 41), true, true);
         // A later cut-short download leaves the earlier saved one standing.
         g.DownloadEnded(kSerial, at(9, 50), false, true);
     },
     ""},
    {"CutShortAfterASurvey",
     [](TClearMemoryGuard& g) {
         g.SurveyStarted(at(10, 12));
         // After a survey, a download that was cut short still leaves the question.
         g.DownloadEnded(kSerial, at(10, 30), false, true);
     },
     "The unit's memory has not been downloaded since the download at 10:30 was cut short.\n"
     "Clear it anyway?"},
    {"DownloadOfAnotherUnitCountsForNothing",
     [](TClearMemoryGuard& g) { g.DownloadEnded("ECM8-018", at(9, 41), true, true); },
     "The unit's memory has not been downloaded since it was connected at 09:30.\n"
     "Clear it anyway?"},
    {"ClearedMemoryHasNothingToLose", [](TClearMemoryGuard& g) { g.MemoryCleared(); }, ""},
    {"ConnectingAgainStartsOver",
     [](TClearMemoryGuard& g) {
         g.DownloadEnded(kSerial, at(9, 41), true, true);
         g.Connected(kSerial, at(11, 2));
     },
     "The unit's memory has not been downloaded since it was connected at 11:02.\n"
     "Clear it anyway?"},
    // The cable moved to another unit on the same port: what was saved is
    // the other unit's memory.
    {"AnotherUnitOnTheLineAfterASavedDownload",
     [](TClearMemoryGuard& g) {
         g.DownloadEnded(kSerial, at(9, 41), true, true);
         // Another serial is identified on the line, and the saved download was of ECM8-017.
         g.Identified("ECM8-018", at(10, 2));
     },
     "The unit's memory has not been downloaded since ECM8-018 took the place of ECM8-017 at "
     "10:02.\nClear it anyway?"},
    {"TheSameUnitOnTheLineKeepsItsSavedDownload",
     [](TClearMemoryGuard& g) {
         g.DownloadEnded(kSerial, at(9, 41), true, true);
         g.Identified(kSerial, at(10, 2));
     },
     ""},
    {"SavedDownloadOfTheUnitThatTookThePlace",
     [](TClearMemoryGuard& g) {
         g.Identified("ECM8-018", at(10, 2));
         g.DownloadEnded("ECM8-018", at(10, 5), true, true);
     },
     ""},
    // Back through the watch: it may have been used on its own meanwhile.
    {"ReconnectedAfterASavedDownload",
     [](TClearMemoryGuard& g) {
         g.DownloadEnded(kSerial, at(9, 41), true, true);
         g.Reconnected(kSerial, at(10, 40));
     },
     "The unit's memory has not been downloaded since it was reconnected at 10:40.\n"
     "Clear it anyway?"},
    {"ConnectThatIdentifiedNoUnit",
     [](TClearMemoryGuard& g) {
         g.DownloadEnded(kSerial, at(9, 41), true, true);
         g.NotIdentified(at(10, 50));
         // Identifying the same unit afterwards does not undo the failed Connect.
         g.Identified(kSerial, at(10, 55));
     },
     "The unit's memory has not been downloaded since a Connect at 10:50 could not identify "
     "it.\nClear it anyway?"},
    {"EventOnAnotherDayCarriesItsDate",
     [](TClearMemoryGuard& g) { g.Connected(kSerial, at(23, 58, 16)); },
     "The unit's memory has not been downloaded since it was connected at 23:58 on 26-12-16.\n"
     "Clear it anyway?"},
};

class ClearMemory : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(ClearMemory, AsksOnlyWhenTheMemoryIsNotSaved)
{
    TClearMemoryGuard guard;
    // Every case starts from a connect of kSerial at 09:30 and is judged at 12:00.
    guard.Connected(kSerial, at(9, 30));
    GetParam().events(guard);
    const QDateTime now = at(12, 0);
    EXPECT_EQ(guard.Question(now), GetParam().question);
    // Question, IsSafeToClear and Reason must agree on whether anything is unsaved.
    EXPECT_EQ(guard.IsSafeToClear(), GetParam().question.isEmpty());
    EXPECT_EQ(guard.Reason(now).isEmpty(), GetParam().question.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearMemory, ::testing::ValuesIn(kGuardCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
