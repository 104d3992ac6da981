/*
 * Sets up a fake unit, a communication log in a temporary folder and a port on that log, then
 * reads the log back for comparison. SetUp builds the port on the log; OpenAndStart opens it on
 * the unit's path and starts the unit. Lines and Traces destroy the port before reading, so the
 * file is complete. ReadLogLines strips each line's time head, and TraceLine, InfoLine and
 * ErrorLine build the stripped lines a test expects, so no comparison depends on the clock.
 */
#include "LinkTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

void LinkTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_logPath = m_dir.filePath(QStringLiteral("Communication.txt"));
    m_log.Open(m_logPath);
    // The port keeps a pointer to m_log, so the port is always reset before the log goes: in
    // TearDown, in Lines, or by member order.
    m_port = std::make_unique<TSerialPort>(&m_log);
}

void LinkTest::TearDown()
{
    m_unit.Finish();
    m_port.reset();
}

void LinkTest::OpenAndStart()
{
    ASSERT_TRUE(m_port->bOpen(m_unit.PortPath()));
    m_unit.Start();
}

void LinkTest::FinishUnit()
{
    m_unit.Finish();
}

QStringList LinkTest::Lines()
{
    // After this m_port is null, so nothing may use the port once Lines or Traces has run; a
    // second call reads the same finished file again.
    m_port.reset();
    return ReadLogLines(m_logPath);
}

QStringList LinkTest::Traces()
{
    QStringList traces;
    // Level lines begin with "(" and are dropped; only lines in TraceLine's form are kept.
    for (const QString& line : Lines()) {
        if (line.startsWith(QLatin1String("SerialPort::")))
            traces.append(line);
    }
    return traces;
}

QStringList ReadLogLines(const QString& path)
{
    QFile file(path);
    // If the file cannot be opened, the text is empty, and its one empty piece is skipped below,
    // so the result is an empty list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression head(
        QStringLiteral("^\\d\\d\\D\\d\\d\\D\\d\\d \\d\\d\\D\\d\\d\\D\\d\\d\\.\\d\\d\\d#"));
    QStringList lines;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        // "+" and "-" are the log's start and end markers; the empty piece is what follows the
        // last CRLF.
        if (line == QLatin1String("+") || line == QLatin1String("-") || line.isEmpty())
            continue;
        const auto match = head.match(line);
        EXPECT_TRUE(match.hasMatch()) << "unexpected log line: " << line.toStdString();
        // Without a match capturedLength is 0, so an unexpected line is kept whole after the
        // failed expectation.
        lines.append(line.mid(match.capturedLength()));
    }
    return lines;
}

QString TraceLine(const char* function, const QString& text)
{
    // The written head is the time (21 characters), "#", and the function
    // name without its first letter, padded to 45 characters.
    const QString source = QString::fromLatin1(function).mid(1, 20);
    // For function "TSerialPort::bTxChar" the source is "SerialPort::bTxChar", 19 characters,
    // padded with four spaces to 23, then the text; mid keeps at most 20 characters, and longer
    // names are not cut.
    return source.leftJustified(45 - 22, u' ') + text;
}

namespace {

QString levelLine(int lineNumber, const char* tag, const QString& text)
{
    const QString head = QStringLiteral("(%1)SerialPort").arg(lineNumber, 5, 10, QChar(u'0'));
    return head.leftJustified(45 - 22, u' ') + QLatin1String(tag) + text;
}

} // namespace

QString InfoLine(int lineNumber, const QString& text)
{
    return levelLine(lineNumber, ":Info:", text);
}

QString ErrorLine(int lineNumber, const QString& text)
{
    return levelLine(lineNumber, ":Erro:", text);
}

int main(int argc, char** argv)
{
    // The serial layer wants an application object for its notifiers.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
