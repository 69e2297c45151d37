#include "qlm_error.h"

#include <cerrno>
#include <cstring>

static QString SystemErrorText(int code)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char *text = strerror_r(code, buf, sizeof buf);
    return QStringLiteral("Systemfehler. Code: %1.\n%2").arg(code).arg(QString::fromLocal8Bit(text));
}

EOSError::EOSError(int errorCode, const QString &context)
    : Exception(SystemErrorText(errorCode) + context), m_errorCode(errorCode)
{
}

void RaiseLastOSError(const QString &context)
{
    throw EOSError(errno, context);
}
