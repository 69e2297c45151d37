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

QString GermanOsErrorText(int Code)
{
    QString reason;
    switch (Code) {
    case ENOSPC:
    case EDQUOT:
        reason = QStringLiteral("Auf dem Datenträger ist nicht mehr genügend freier Speicherplatz vorhanden.");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("Sie haben keine Berechtigung, in diesen Ordner oder in diese Datei zu schreiben.");
        break;
    case EROFS:
        reason = QStringLiteral("Der Datenträger ist schreibgeschützt.");
        break;
    case ENOENT:
    case ENOTDIR:
        reason = QStringLiteral("Der Ordner der Datei existiert nicht (mehr) oder ist zur Zeit nicht erreichbar.");
        break;
    case EIO:
        reason = QStringLiteral("Beim Schreiben auf den Datenträger ist ein Ein-/Ausgabefehler aufgetreten.");
        break;
    default:
        reason = QStringLiteral("Das Betriebssystem hat das Schreiben der Datei abgelehnt.");
        break;
    }
    return reason + QStringLiteral(" (Fehlercode ") + QString::number(Code) + QLatin1Char(')');
}
