#pragma once
// The main window's commands that hand the current address to other programs: e-mail (a link,
// the secure-mail program or the compose window), the dial window, the web address, the
// invoicing program and the call monitor.
#include <QString>

class QObject;
struct TAdresse;


// A new letter with the word processor of that index. Without any, when SayWhenNone: LibreOffice
// is offered when installed (and stored as the first word processor when taken), else a message
// says where to name one.
void NewLetter(int WordProcessorIndex, bool SayWhenNone);

// Registers the commands. Once at start.
void InstallMailCommands();

// The general mail command: Sender is the toolbar button bnMail (the recipient is the current
// address's e-mail field, or its second one when only that is filled) or an item whose caption is
// the recipient.
void Action_sendmail(QObject *Sender);
// The detail pane's "Senden an: <address>" items: always a link, never the compose window.
void Action_MailTo(QObject *Sender);
// Opens the current address's web address in the browser.
void Action_Internet();
// The dial window for the current address; with Number, the entry holding it is preselected.
void ShowPhoneDialog(const QString &Number = QString());
// The invoicing program's clipboard text for the current row of the name list.
void CopyAdrForInvoice(const QString &Marker);
// What the status bar says after the address went to the clipboard for the invoicing program
// (Adr nullptr: no address was chosen, only the marker went).
QString InvoiceCopiedText(const QString &Marker, const TAdresse *Adr);
inline constexpr int InvoiceNoticeMs = 10000;
// The LibreOffice program on PATH ("soffice", then "libreoffice"); empty when there is none.
QString FindLibreOffice();
