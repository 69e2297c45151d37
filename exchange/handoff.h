#pragma once
// Handing something to another program: a link to the desktop's handler, a program started with
// an argument list (never through a shell), a text on the clipboard. Every call runs on the main
// thread and reports whether it worked; the German messages for a failure are here too.
#include <QString>
#include <QStringList>

class QUrl;

// Result codes of a hand-over: 0 done, 2 the target was not found.
enum : int { HandOverDone = 0, HandOverNotFound = 2 };

// Opens a link with the desktop's handler for its scheme.
int OpenLinkWithDesktop(const QUrl &Url);
int OpenLinkWithDesktop(const QString &Link);
// Starts Program with Arguments (StartDetachedProgram); an empty program is not found.
int StartProgramWith(const QString &Program, const QStringList &Arguments);

// Hands a "mailto:" link over by the mail program setting: no program: the desktop opens it; a
// program whose name contains "pellucard" while its marker file exists: the link goes to the
// clipboard (ToClipboard receives true); any other program: started with the link.
int HandOverMailLink(const QString &Link, const QString &MailProgram, bool *ToClipboard = nullptr);

// Puts Text on the clipboard; up to Attempts tries, PauseMs apart, until the clipboard holds it.
bool PutTextOnClipboard(const QString &Text, int Attempts = 1, int PauseMs = 0);

// "Die Mailto-Funktion konnte nicht ausgeführt werden!"
inline const QString MailtoFailedText = QStringLiteral("Die Mailto-Funktion konnte nicht ausgeführt werden!");
// "Das Programm <tx1> konnte nicht gestartet werden." with the program filled in.
QString ProgramStartFailedText(const QString &Program);
// "Die Adresse <tx1> konnte nicht geöffnet werden." for a web or telephone link.
QString LinkOpenFailedText(const QString &Link);
// The compose window's long message for a link that could not be handed over.
QString ComposeMailtoFailedText(const QString &Link);
