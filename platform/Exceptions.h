#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's own error type. Every error that the user should see travels as an Exception
// (or a class derived from it) up to the guard of the handler entry point that started the
// operation (ErrorGuard.h), which shows its message.
class Exception : public std::exception {
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by the profile file when a write is refused.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};
