#pragma once

#include "FakeUnit.h"
#include "link/SerialPort.h"
#include "log/LogFile.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A fake unit, a communication log in a temporary folder and a port opened
// on the unit. Lines() stops the port (and with it the log's writer) and
// gives the log's lines without their time stamps.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the port on the fake unit and starts its script.
    void OpenAndStart();
    // Ends the fake's script and collects what the program sent.
    void FinishUnit();
    // Destroys the port, which stops the log, and reads the log back: trace
    // and level lines without the time stamp up to "#" ("SerialPort::bTxChar
    //     :SND>>:H"), start and end markers left out.
    QStringList Lines();
    // Only the trace lines, from the first "(" or ":" of the text on.
    QStringList Traces();

    QTemporaryDir m_dir;
    TFakeUnit m_unit;
    TLogFile m_log;
    std::unique_ptr<TSerialPort> m_port;
    QString m_logPath;
};

// Reads a log file into lines without time stamps; fails the test on a line
// whose head does not have the expected form.
QStringList ReadLogLines(const QString& path);

// "SerialPort::bTxChar    :SND>>:H" for a trace of that function and text.
QString TraceLine(const char* function, const QString& text);
// "(00066)SerialPort      :Info:Opening Port: ..." for a line of the port.
QString InfoLine(int lineNumber, const QString& text);
QString ErrorLine(int lineNumber, const QString& text);
