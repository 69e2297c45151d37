#pragma once
// Mail templates: one small INI file per template in the data folder ("Mailvorlage" + N +
// ".Txt", section "Inhalt" with "Bezeichnung", "Betreff" and "Text", line feeds of the text
// stored as "##"), and the filling of their placeholders from an address.
#include <QDate>
#include <QList>
#include <QString>

struct TAdresse;
class TAdrList;

struct TMailTemplate {
    QString FileName; // without folder
    QString Name;     // "Bezeichnung"; the file name when the file has none
    QString Subject;
    QString Text;     // with line feeds
};

// Every file of Folder matching "Mailvorlage*.*" (any extension), with its name, sorted by name
// without regard to letter case. Subject and text are not read.
QList<TMailTemplate> ListMailTemplates(const QString &Folder);
// Reads a template file; a file that cannot be read gives empty texts. "##" becomes a line feed.
TMailTemplate ReadMailTemplate(const QString &Folder, const QString &FileName);
// Writes the three keys (a line feed of the text as "##") through a work file. False when the
// file could not be written.
bool WriteMailTemplate(const QString &Folder, const TMailTemplate &Template);
// "Mailvorlage" + the smallest N from 0 upward whose ".Txt" file does not exist in Folder.
QString NextMailTemplateFileName(const QString &Folder);

// The first recipient of the compose window: the first ","-separated entry of To, else of Cc,
// else of Bcc, reduced to the text between "<" and ">" when it holds both, trimmed.
QString FirstMailRecipient(const QString &To, const QString &Cc, const QString &Bcc);

// The placeholders of a template (case-insensitive): "##" a line feed, "<Heute>", "<Morgen>",
// "<Gestern>" the dates "dd.mm.yyyy"; with an address also "<" + field name + ">" for the 59 fields
// (time stamps as "dd.mm.yyyy", line breaks of a value as line feeds, table cells as blanks).
// Subject (when given) receives the field placeholders only, and not those of "DocFiles",
// "PicturePath" and "Info".
void FillMailTemplate(QString &Text, QString *Subject, const TAdresse *Adr, const QDate &Today);

// The address a template is filled from: Current when given; else the first live address of
// List whose eMail or eMail2 equals Recipient exactly. nullptr for an empty recipient or none.
const TAdresse *MailTemplateAdr(const TAdresse *Current, const TAdrList &List, const QString &Recipient);
