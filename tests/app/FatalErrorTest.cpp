// The program's exit status: what its body returns, or a failure when an
// exception ends the run.
#include "app/FatalError.h"

#include "platform/Exception.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

TEST(FatalError, AnEscapingExceptionEndsTheRunWithAFailure)
{
    struct TCase
    {
        const char* Name;
        std::function<int()> Body;
        int Status;
        QStringList Reported;
    };
    const std::vector<TCase> cases{
        {"normal end", [] { return 0; }, 0, {}},
        {"the loop's own status", [] { return 3; }, 3, {}},
        {"program's exception", []() -> int { throw Exception("Out of disk"); }, 1,
         {"Out of disk"}},
        {"standard exception", []() -> int { throw std::runtime_error("bad state"); }, 1,
         {"bad state"}},
        {"anything else", []() -> int { throw 7; }, 1, {QString()}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList reported;
        const int status =
            RunUntilFatal(c.Body, [&reported](const QString& message) { reported << message; });
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(reported, c.Reported);
    }
}
