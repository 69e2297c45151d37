#pragma once
// The program's two exception types: its own errors, carrying the German text that the
// operation's caller shows, and operating-system errors, which also carry errno.
#include <QString>
#include <exception>

class QIODevice;

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

class EOSError : public Exception {
public:
    // The message is the system's text for the error number, then the German context on a line of
    // its own.
    EOSError(int errorCode, const QString &context);
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

// Raises EOSError for the current errno with the German context appended.
[[noreturn]] void RaiseLastOSError(const QString &context);

// The system's error for an error number as one German sentence: the common errors of files and
// folders in the program's words (a full quota is told apart from a full disk), any other in the
// system's text.
// The system's texts are English; a German message must not carry them.
QString OsErrorText(int Code);

// Not an error number of the system: in the place of a file the program makes, replaces or reads
// for itself stands a link, something that is no regular file (a named pipe, a device, a folder)
// or a file of another user. The program neither writes through it nor reads it.
constexpr int NotOwnFileError = 0x10000 + 1;
// Not an error number of the system either: a name the program had checked (a file it wrote, a
// file it was about to replace or remove) held another file when it came to act on it: someone
// renamed it meanwhile. The program acts no more through that name.
constexpr int NameSwappedError = 0x10000 + 2;

// The reason a read or write of Device failed, for a message: the system's error in German when
// the call failed in the system (SavedErrno, taken right after it, not 0), else the device's text.
QString DeviceErrorText(const QIODevice &Device, int SavedErrno);

// What an error number means for a save, in German; an error the program has no words of its own
// for keeps the system's text, followed by " (Fehlercode N)": that text is English.
QString GermanOsErrorText(int Code);
