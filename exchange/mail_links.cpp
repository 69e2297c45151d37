/*
 * Turns addresses and typed text into strings that other programs take over: "mailto:" links, dial
 * numbers, a browser address and clipboard texts. The functions keep no state between calls. Two
 * ways of escaping live side by side: EncodeLinkValue encodes a whole value in one go, while
 * ComposeMailLink escapes value by value, sets the "?" and "&" between them and then converts line
 * feeds, blanks and quotes in later passes, whose order matters. For dialing, PhoneEntries appends
 * a label after "<", and DialDisplayNumber and CleanDialNumber both cut the entry there again.
 */
#include "mail_links.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "phone_numbers.h"
#include "tw_tools.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Two hexadecimal digits in upper case after a "%": a tab (code 9) gives "%09", code 127 gives
// "%7F". In the pattern the first "%" stays as text and "%1" is the place of the number.
QString HexEscape(QChar C)
{
    return QStringLiteral("%%1").arg(C.unicode(), 2, 16, QLatin1Char('0')).toUpper();
}

// The compose window's escaping of one value: "%" first (so nothing already escaped is read as
// an escape by the mail program), then "#" and control characters, then the delimiters "&", "?".
// A line feed is left to the caller.
QString EscapeComposeValue(const QString &S)
{
    // One pass over the characters, so a "%" written by an escape is never escaped a second time:
    // "50% & more" becomes "50%25 %26 more". Blanks and double quotes pass through unchanged as
    // well; ComposeMailLink converts them.
    QString r;
    r.reserve(S.size() + 8);
    for (QChar c : S) {
        const char16_t u = c.unicode();
        if (u == '%')
            r += QStringLiteral("%25");
        else if (u == '#')
            r += QStringLiteral("%23");
        else if (u == '&')
            r += QStringLiteral("%26");
        else if (u == '?')
            r += QStringLiteral("%3F");
        else if ((u < 32 && u != '\n') || u == 127)
            r += HexEscape(c);
        else
            r += c;
    }
    return r;
}

} // namespace

QString EncodeLinkValue(const QString &Value)
{
    // The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(Value, QByteArrayLiteral("@")));
}

QString MailDisplayName(const TAdresse *Adr)
{
    return AdrDisplayName(Adr, TAdrpart{adVorname, adName}, QStringLiteral(" "));
}

QString MainWindowMailLink(const QString &Recipient, const QString &DisplayName, const QString &Salutation,
                           bool WithNames)
{
    // "?body=" is put in front after the encoding, so its "?" stays a delimiter. The comma belongs
    // to the salutation: "Hallo" gives "?body=Hallo%2C", and an empty salutation gives neither
    // comma nor body.
    const QString body = Salutation.isEmpty() ? QString() : QStringLiteral("?body=") + EncodeLinkValue(Salutation + QLatin1Char(','));
    const QString address = WithNames ? DisplayName + QStringLiteral(" <") + Recipient + QLatin1Char('>') : Recipient;
    return QStringLiteral("mailto:") + EncodeLinkValue(address) + body;
}

QString JoinRecipients(const QString &Field)
{
    QString list;
    // The comma depends on what has been collected so far, not on the entry itself. ",a,,b,"
    // therefore becomes "a,,b,": the leading empty entry vanishes, later ones keep their place.
    for (const QString &part : Field.split(QLatin1Char(','))) {
        const QString entry = TrimControlChars(part);
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += entry;
    }
    return list;
}

QString ComposeMailLink(const TComposeMail &Mail)
{
    // Each value is escaped before any delimiter is added, so the "?" and "&" in the finished link
    // are those set here.
    const QString to = EscapeComposeValue(JoinRecipients(Mail.To));
    const QString cc = EscapeComposeValue(JoinRecipients(Mail.Cc));
    const QString bcc = EscapeComposeValue(JoinRecipients(Mail.Bcc));
    // Whichever part comes first opens the query with "?", the following ones use "&". Each later
    // part must therefore know whether an earlier one was written.
    const QString ccPart = cc.isEmpty() ? QString() : QStringLiteral("?cc=") + cc;
    const QString bccPart = bcc.isEmpty() ? QString() : (cc.isEmpty() ? QStringLiteral("?bcc=") : QStringLiteral("&bcc=")) + bcc;
    const QString subject = EscapeComposeValue(Mail.Subject);
    QString subjectPart;
    if (!cc.isEmpty() || !bcc.isEmpty())
        subjectPart = QStringLiteral("&subject=") + subject;
    else if (!subject.isEmpty())
        subjectPart = QStringLiteral("?subject=") + subject;
    QString body = Mail.Body;
    // Without this step a "\r\n" would end up as "%0D%0D%0A", because the "\r" is escaped as a
    // control character and the "\n" is then replaced by "%0D%0A".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The line feeds are replaced after the escaping; done before it, the "%" of "%0D%0A" would
    // turn into "%25".
    body = EscapeComposeValue(body).replace(QLatin1Char('\n'), QStringLiteral("%0D%0A"));
    QString bodyPart;
    if (!body.isEmpty())
        bodyPart = (ccPart.isEmpty() && bccPart.isEmpty() && subjectPart.isEmpty() ? QStringLiteral("?body=") : QStringLiteral("&body=")) + body;
    QString link = QStringLiteral("mailto:") + to + ccPart + bccPart + subjectPart + bodyPart;
    // Runs before the attachments are appended, so blanks within the quoted paths stay as they
    // are.
    link.replace(QLatin1Char(' '), QStringLiteral("%20"));
    if (!Mail.Attachments.isEmpty()) {
        QStringList lines;
        for (const QString &path : Mail.Attachments)
            lines << QStringLiteral(" \"") + path + QLatin1Char('"');
        // Trimming takes the leading blank off the first path only; each further line keeps the
        // blank before its quote. The line feeds survive EscapeComposeValue and become "%0A" in
        // the next step.
        QString att = EscapeComposeValue(lines.join(QLatin1Char('\n')).trimmed());
        att.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
        // Without any "?" before it the attachment would be read as part of the recipient.
        link += (link.contains(QLatin1Char('?')) ? QStringLiteral("&attachment=") : QStringLiteral("?attachment=")) + att;
    }
    // Last of all, so that one pass covers the quotes typed in the fields and those set around the
    // attachment paths.
    link.replace(QLatin1Char('"'), QStringLiteral("%22"));
    return link;
}

QString PellucardMarkerPath(const QString &IniFileName)
{
    // A settings file directly below the root has the folder "/", which must not get a second
    // slash. "/home/u/Quillmap/q.ini" leads to "/home/u/Pellucard/PLIsRunnging.info".
    QString folder = QFileInfo(IniFileName).path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString path = folder + QStringLiteral("PLIsRunnging.info");
    path.replace(QStringLiteral("Quillmap"), QStringLiteral("Pellucard"), Qt::CaseSensitive);
    return path;
}

QString PellucardClipboardText(const QString &Link)
{
    return QStringLiteral("==PELLUCARD_PARAINFO==") + Link;
}

// ---------------------------------------------------------------- dialing

QStringList PhoneEntries(const TAdresse *Adr)
{
    QStringList r;
    if (!Adr)
        return r;
    const std::pair<QString, const char *> fixed[] = {{Adr->Telefon1, " < Tel. 1 >"},
                                                      {Adr->Telefon2, " < Tel. 2 >"},
                                                      {Adr->Handy, " < Handy >"},
                                                      {Adr->Handy2, " < Handy2 >"}};
    for (const auto &[value, label] : fixed)
        if (!value.isEmpty())
            r << value + QString::fromUtf8(label);
    // Extra fields come after the four fixed numbers, in the order Feld1 to Feld16. A field
    // without a ":" is passed over even if it begins with "tel".
    for (int i = 1; i <= 16; ++i) {
        const QString v = GetAdrFieldValue(QStringLiteral("Feld%1").arg(i), Adr);
        const qsizetype colon = v.indexOf(QLatin1Char(':'));
        if (!v.startsWith(QLatin1String("tel"), Qt::CaseInsensitive) || colon < 0)
            continue;
        // At most 255 characters after the colon are taken.
        QString entry = v.mid(colon + 1, 255).trimmed();
        // The label starts after "tel" and one more character: "Tel Büro: 0123" has its colon at
        // position 8, so "Büro" is cut out and the entry reads "0123 < Büro >". "Tel: 0123" and
        // "Tel.: 0123" have no room for a label and give "0123".
        const QString label = colon > 4 ? v.mid(4, colon - 4).trimmed() : QString();
        if (!label.isEmpty())
            entry += QStringLiteral(" < ") + label + QStringLiteral(" >");
        r << entry;
    }
    return r;
}

QString DialDisplayNumber(const QString &Entry, QString &Removed)
{
    Removed.clear();
    const qsizetype lt = Entry.indexOf(QLatin1Char('<'));
    if (lt < 0)
        return {};
    // Compared in lower case, so capital letters are taken out too, while Removed keeps them as
    // typed. Blanks, "+" and "-" are not in the list: "(030) 12-34 < Tel. 1 >" shows "030 12-34 "
    // and Removed gets "()".
    static const QString strip = QStringLiteral("abcdefghijklmnopqrstuvwxyzäüöß()[].?,;/\\}{");
    QString number;
    for (QChar c : Entry.left(lt)) {
        if (strip.contains(c.toLower()))
            Removed += c;
        else
            number += c;
    }
    return number;
}

QString CleanDialNumber(const QString &Entry, bool KeepPunctuation, const QString &Region)
{
    QString n = Entry;
    const qsizetype lt = n.indexOf(QLatin1Char('<'));
    if (lt >= 0)
        n.truncate(lt);
    // A number goes to the dialer as the number it is ("+" and digits, ";ext=" before an
    // extension), so that the country code keeps its "+" and a trunk "(0)" is no digit.
    if (const TPhoneNumber p = ParsePhoneNumber(n, Region, false); p.IsNumber)
        return p.Canonical;
    // Reached only by text that was not recognised as a phone number; for a recognised one
    // KeepPunctuation has no effect.
    if (!KeepPunctuation)
        for (QChar c : {u'-', u'/', u'(', u')', u'+'})
            n.remove(c);
    // Letters become blanks instead of vanishing, so digit groups on both sides of a word do not
    // run together.
    static const QString umlauts = QStringLiteral("äöüÄÖÜß");
    for (QChar &c : n)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || umlauts.contains(c))
            c = u' ';
    // Cuts plain blanks at both ends, not tabs. For a text of blanks alone b meets e and the
    // result is empty.
    qsizetype b = 0, e = n.size();
    while (b < e && n.at(b) == u' ')
        ++b;
    while (e > b && n.at(e - 1) == u' ')
        --e;
    return n.mid(b, e - b);
}

// ---------------------------------------------------------------- web address

bool WebAddressUrl(const QString &Text, QUrl &Url)
{
    // Cleared first, so that a refused text never leaves an earlier address in Url.
    Url = QUrl();
    QString t = Text.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1Char('~')) || t.startsWith(QLatin1Char('.')) ||
        t.startsWith(QLatin1Char('\\')))
        return false;
    // "name:" is a scheme unless it is a host with a port ("example.de:8080/x").
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d+(/|$))"));
    const QRegularExpressionMatch m = scheme.match(t);
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        if (s != QLatin1String("http") && s != QLatin1String("https") && s != QLatin1String("ftp"))
            return false;
    } else {
        t.prepend(QStringLiteral("http://"));
    }
    const QUrl u(t, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    Url = u;
    return true;
}

// ---------------------------------------------------------------- invoicing program

QString InvoiceClipboardText(const QString &Marker, const TAdresse *Adr)
{
    // Without an address the marker alone is the result. A field with an empty value still gets
    // its line, "name:", so the number of lines does not depend on the address.
    QString text = Marker;
    if (Adr)
        for (const QString &name : AdrFieldNamesText.split(QLatin1Char(';')))
            text += QLatin1Char('\n') + name + QLatin1Char(':') + GetAdrFieldValue(name, Adr);
    return TrimControlChars(text);
}
