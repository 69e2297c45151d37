#pragma once
// Texts handed to other programs: "mailto:" links, the numbers a dialer gets, web addresses
// for the browser and the clipboard text for the invoicing program. Pure functions, no window.
#include <QString>
#include <QStringList>

class QUrl;
struct TAdresse;

// ---------------------------------------------------------------- e-mail links
// A value percent-encoded as UTF-8 for a link: letters, digits, "-", ".", "_", "~" and "@" stay,
// everything else (blanks, "&", "?", "#", "%", "<", ">", umlauts) becomes "%XX".
QString EncodeLinkValue(const QString &Value);

// The recipient's name: Vorname + " " + Name, or Name alone without a first name.
QString MailDisplayName(const TAdresse *Adr);

// The link of the main window's mail commands: "mailto:" + address part + body, where the
// address part is the recipient (WithNames: DisplayName + " <" + recipient + ">") and the body is
// "?body=" + salutation + "," when the salutation is filled. Both parts are encoded with
// EncodeLinkValue, so a "&" or "?" in a name or salutation cannot cut the body or add a header.
QString MainWindowMailLink(const QString &Recipient, const QString &DisplayName, const QString &Salutation,
                           bool WithNames);

// What the compose window sends.
struct TComposeMail {
    QString To, Cc, Bcc; // several recipients separated by ","
    QString Subject;
    QString Body;        // lines separated by line feeds
    QStringList Attachments;
};
// The compose window's link. Recipients are split at ",", trimmed and joined again by ","
// (leading empty entries vanish); "?cc=", "&bcc=" / "?bcc=", "&subject=" / "?subject=" and
// "&body=" / "?body=" follow as far as filled; line feeds of the body become "%0D%0A", blanks
// "%20" and double quotes "%22". In every value "%" becomes "%25", "#" "%23", "&" "%26", "?"
// "%3F" and other control characters "%XX", so the mail program gets the text as typed.
// Attachments follow as "attachment=" with the quoted paths, one per line ("%0A").
QString ComposeMailLink(const TComposeMail &Mail);

// The compose window's list of recipients of one field: split at ",", each entry trimmed of
// characters up to code 32, joined by "," (an empty entry before the first filled one vanishes).
QString JoinRecipients(const QString &Field);

// The marker file of the secure-mail program: the folder of the settings file with a trailing
// "/", "PLIsRunnging.info", and every "Quillmap" of that path replaced by "Pellucard".
QString PellucardMarkerPath(const QString &IniFileName);
// The clipboard text handed to the secure-mail program.
QString PellucardClipboardText(const QString &Link);

// ---------------------------------------------------------------- dialing
// The entries of the dial window's number list for an address: Telefon1 + " < Tel. 1 >",
// Telefon2 + " < Tel. 2 >", Handy + " < Handy >", Handy2 + " < Handy2 >", then every extra field
// beginning with "tel" (any case) and holding a ":": the text after the ":" and, when the label
// between "tel" and ":" is filled, " < " + label + " >".
QStringList PhoneEntries(const TAdresse *Adr);

// The number shown while choosing: the entry up to its first "<" (an entry without "<" gives
// nothing), without letters and the characters "()[].?,;/\}{"; Removed receives what was taken out.
QString DialDisplayNumber(const QString &Entry, QString &Removed);

// The number handed to the dialer: the entry cut before its first "<"; when that is a number of a
// certain country (ParsePhoneNumber: international, or a national one of Region as it is dialled
// there), "+" and its digits with ";ext=" before an extension. Any other
// text: without KeepPunctuation every "-", "/", "(", ")" and "+" removed; every letter a blank;
// trimmed of blanks.
QString CleanDialNumber(const QString &Entry, bool KeepPunctuation, const QString &Region);

// ---------------------------------------------------------------- web address
// The address of an address card as a web link. Only "http", "https" and "ftp" are accepted; a
// text without a scheme ("www.example.de", "example.de/seite") gets "http://". Anything else (a
// "file:" address, a local path, another scheme, no host) is refused: False.
bool WebAddressUrl(const QString &Text, QUrl &Url);

// ---------------------------------------------------------------- invoicing program
inline const QString InvoiceBillMarker = QStringLiteral("=TBQNEW-BILL=");
inline const QString InvoiceOrderMarker = QStringLiteral("=TBQNEW-ORDER=");
// Marker, then (for an address) one line per field of the field-name list: name + ":" + value as
// stored; joined by line feeds and trimmed of blanks and control characters at both ends.
QString InvoiceClipboardText(const QString &Marker, const TAdresse *Adr);
