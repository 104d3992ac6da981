// The program's exit status after a fatal error: a failure, with the
// exception's message reported.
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
        std::function<void()> Body;
        QString Reported;
    };
    const std::vector<TCase> cases{
        {"program's exception", [] { throw Exception("Out of disk"); }, "Out of disk"},
        {"standard exception", [] { throw std::runtime_error("bad state"); }, "bad state"},
        {"empty message", [] { throw Exception(QString()); }, "fatal error"},
        {"anything else", [] { throw 7; }, "fatal error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList reported;
        int status = -1;
        try {
            c.Body();
        } catch (...) {
            status = ReportFatalError(std::current_exception(),
                                      [&reported](const QString& message) { reported << message; });
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(reported, QStringList{c.Reported});
    }
}
