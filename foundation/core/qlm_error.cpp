#include "qlm_error.h"

#include <QIODevice>

#include <cerrno>
#include <cstring>

static QString SystemErrorText(int code)
{
    return QStringLiteral("Systemfehler. Code: %1.\n%2").arg(code).arg(OsErrorText(code));
}

namespace {

// The program's own German words for an error number; empty for one it has none for.
QString ownWordsFor(int Code)
{
    switch (Code) {
    case ENOSPC:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");
    case EDQUOT:
        // A quota is the user's share of the disk, not the disk: others may still have room there.
        return QStringLiteral("Der Speicherplatz, der Ihnen auf diesem Datenträger zusteht (Quota), ist aufgebraucht.");
    case EIO:
        return QStringLiteral("Beim Zugriff auf den Datenträger ist ein Ein-/Ausgabefehler aufgetreten.");
    case EACCES:
        return QStringLiteral("Zugriff verweigert: Sie haben keine Berechtigung für diese Datei oder diesen Ordner.");
    case EPERM:
        return QStringLiteral("Der Vorgang ist nicht erlaubt: Ihnen fehlt die Berechtigung dafür.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOENT:
        return QStringLiteral("Die Datei oder der Ordner existiert nicht.");
    case EEXIST:
        return QStringLiteral("Die Datei existiert bereits.");
    case EISDIR:
        return QStringLiteral("Der Name bezeichnet einen Ordner, keine Datei.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
    case ENOTEMPTY:
        return QStringLiteral("Der Ordner ist nicht leer.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname oder Pfad ist zu lang.");
    case ELOOP:
        return QStringLiteral("Der Pfad enthält zu viele Verknüpfungen (eine Verknüpfung verweist möglicherweise auf sich selbst).");
    case EMFILE:
        return QStringLiteral("Das Programm hat zu viele Dateien gleichzeitig geöffnet.");
    case ENFILE:
        return QStringLiteral("Im System sind zu viele Dateien gleichzeitig geöffnet.");
    case EXDEV:
        return QStringLiteral("Die Datei kann nicht auf einen anderen Datenträger umbenannt werden.");
    case EBUSY:
        return QStringLiteral("Die Datei oder das Gerät wird gerade verwendet.");
    case ETXTBSY:
        return QStringLiteral("Die Datei wird gerade ausgeführt und kann nicht geändert werden.");
    case EFBIG:
        return QStringLiteral("Die Datei ist zu groß.");
    case ENOMEM:
        return QStringLiteral("Es ist nicht genügend Arbeitsspeicher vorhanden.");
    case EAGAIN:
        return QStringLiteral("Die Datei ist vorübergehend nicht verfügbar. Bitte versuchen Sie es später noch einmal.");
    case EINTR:
        return QStringLiteral("Der Vorgang wurde unterbrochen.");
    case ECANCELED:
        return QStringLiteral("Der Vorgang wurde abgebrochen, weil das Programm beendet wird.");
    case EINVAL:
        return QStringLiteral("Der Vorgang ist mit diesen Angaben nicht möglich.");
    case EBADF:
        return QStringLiteral("Die Datei ist nicht (mehr) geöffnet.");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Das Gerät ist nicht vorhanden oder nicht bereit.");
    case ESTALE:
        return QStringLiteral("Die Datei auf dem Netzlaufwerk ist nicht mehr erreichbar (sie wurde dort verschoben oder gelöscht).");
    case ENOLCK:
        return QStringLiteral("Die Datei kann nicht gesperrt werden.");
    case EOPNOTSUPP:
        return QStringLiteral("Der Vorgang wird von diesem Datenträger nicht unterstützt.");
    case ETIMEDOUT:
        return QStringLiteral("Beim Zugriff ist eine Zeitüberschreitung aufgetreten.");
    case ECONNREFUSED:
        return QStringLiteral("Die Verbindung wurde abgelehnt.");
    case ECONNRESET:
        return QStringLiteral("Die Verbindung wurde von der Gegenseite getrennt.");
    case ENETUNREACH:
    case EHOSTUNREACH:
        return QStringLiteral("Der Rechner ist über das Netzwerk nicht erreichbar.");
    case NotOwnFileError:
        return QStringLiteral("An dieser Stelle steht eine Verknüpfung, eine benannte Pipe, ein Gerät, ein Ordner oder eine "
                              "Datei eines anderen Benutzers, nicht eine Datei, die das Programm selbst angelegt hat. Sie "
                              "bleibt unverändert; das Programm schreibt nicht hindurch und liest sie nicht.");
    case NameSwappedError:
        return QStringLiteral("Der Name der Datei wurde während des Vorgangs von einem anderen Programm oder Benutzer "
                              "umbenannt, entfernt oder ersetzt: unter ihm steht nicht mehr die Datei, die das Programm "
                              "geprüft und geschrieben hat. Das Programm ändert über diesen Namen nichts mehr.");
    default:
        break;
    }
    return QString();
}

} // namespace

QString OsErrorText(int Code)
{
    if (QString words = ownWordsFor(Code); !words.isEmpty())
        return words;
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char *text = strerror_r(Code, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}

EOSError::EOSError(int errorCode, const QString &context)
    : Exception(context.isEmpty() ? SystemErrorText(errorCode) : SystemErrorText(errorCode) + QLatin1Char('\n') + context),
      m_errorCode(errorCode)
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
        // One wording for one cause, whichever message names it.
        reason = OsErrorText(Code);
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
        reason = OsErrorText(Code);
        break;
    }
    // Where the program has its own words for the error, they say it; only the system's own
    // text, which is English, gets its number, so that it can be looked up.
    if (!ownWordsFor(Code).isEmpty())
        return reason;
    return reason + QStringLiteral(" (Fehlercode ") + QString::number(Code) + QLatin1Char(')');
}

QString DeviceErrorText(const QIODevice &Device, int SavedErrno)
{
    return SavedErrno != 0 ? OsErrorText(SavedErrno) : Device.errorString();
}
