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

// Raised by a decode that refuses a picture for its size. ForMemory: it would fit the pixel
// budget with more memory free (it is within the pixel limit), so releasing other pictures
// may make room for it.
class EPictureTooLarge : public Exception {
public:
    EPictureTooLarge(QString message, bool forMemory)
        : Exception(std::move(message))
        , m_forMemory(forMemory)
    {
    }
    bool ForMemory() const noexcept { return m_forMemory; }

private:
    bool m_forMemory;
};

// Raised by the profile file when a write is refused.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};
