#include "handoff.h"

#include "mail_links.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

int OpenLinkWithDesktop(const QUrl &Url)
{
    // by name (helper): opens the address its caller gives with the desktop's program
    return Url.isValid() && !Url.isEmpty() && QDesktopServices::openUrl(Url) ? HandOverDone : HandOverNotFound;
}

int OpenLinkWithDesktop(const QString &Link)
{
    // by name (helper): as above
    return OpenLinkWithDesktop(QUrl(Link, QUrl::TolerantMode));
}

int StartProgramWith(const QString &Program, const QStringList &Arguments)
{
    if (Program.trimmed().isEmpty())
        return HandOverNotFound;
    // by name (helper): starts the program its caller names with an argument list
    return StartDetachedProgram(Program, Arguments) ? HandOverDone : HandOverNotFound;
}

int HandOverMailLink(const QString &Link, const QString &MailProgram, bool *ToClipboard)
{
    if (ToClipboard)
        *ToClipboard = false;
    if (MailProgram.isEmpty())
        // by name (helper): opens the mail address its caller gives with the desktop's program
        return OpenLinkWithDesktop(Link);
    if (MailProgram.toLower().contains(QLatin1String("pellucard"))) {
        // QFileInfo follows a symbolic link; a folder of that name does not count.
        const QFileInfo marker(PellucardMarkerPath(IniFileName));
        // by name (private): the marker file in the settings folder
        if (marker.exists() && marker.isFile()) {
            if (ToClipboard)
                *ToClipboard = true;
            return PutTextOnClipboard(PellucardClipboardText(Link)) ? HandOverDone : HandOverNotFound;
        }
    }
    // by name (helper): starts the mail program its caller names with the address
    return StartProgramWith(MailProgram, {Link});
}

bool PutTextOnClipboard(const QString &Text, int Attempts, int PauseMs)
{
    QClipboard *clip = QApplication::clipboard();
    for (int i = 0; i < Attempts; ++i) {
        if (i > 0)
            WaitMs(unsigned(PauseMs), true);
        clip->setText(Text);
        if (clip->text() == Text)
            return true;
    }
    return false;
}

QString ProgramStartFailedText(const QString &Program)
{
    return ExpandMsgPlaceholders(QStringLiteral("Das Programm <tx1> konnte nicht gestartet werden."), {Program});
}

QString LinkOpenFailedText(const QString &Link)
{
    return ExpandMsgPlaceholders(QStringLiteral("Die Adresse <tx1> konnte nicht geöffnet werden."), {Link});
}

QString ComposeMailtoFailedText(const QString &Link)
{
    return MailtoFailedText + QStringLiteral("\r\r") +
           QStringLiteral("Die Mailto-Funktion kann an einige Mailprogramme maximal 460 Zeichen oder weniger übergeben (Hier "
                          "betrugen alle Zeichen insgesamt ") +
           QString::number(Link.size()) + QStringLiteral(" Zeichen)") + QStringLiteral("\r\r") +
           QStringLiteral("Reduzieren Sie die Anzahl der Empfänger oder kürzen Sie Betreff und Text der Mail.") +
           QStringLiteral("\r\r") +
           QStringLiteral("Benutzen Sie die MAPI-Funktion (Extras, Optionen, Register e-Mail), wenn Sie diese "
                          "Einschränkungen umgehen möchten.");
}
