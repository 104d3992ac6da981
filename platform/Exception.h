#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every exception the program raises itself: one message text.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }

    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A key or resource that was asked for is not there.
class EResNotFound : public Exception
{
public:
    using Exception::Exception;
};
