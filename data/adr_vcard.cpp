/*
 * Converts addresses to vCard 2.1 lines and fills addresses from parsed cards. AdrToVCard appends
 * one card to a list of lines, and VCardFileBytes joins those lines into the bytes of a file. In
 * the other direction VCardToAdr picks properties from a TVCard and distributes them over the
 * record, with small helpers tidying names, dates, numbers and countries. The two directions share
 * the order of the name and address parts and the use of HOME and WORK for first and second
 * numbers, so a change on one side has to be matched on the other.
 */
#include "adr_vcard.h"

#include "adr_lists.h"
#include "tw_codepage.h"
#include "tw_tools.h"

#include <QDate>

namespace {

const QChar LineBreak(0x0002);

// One-line values: control characters become blanks, the ends are trimmed.
QString clean(QString S)
{
    for (QChar &c : S)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return S.trimmed();
}

// Cards may leave out trailing parts, so an index past the end counts as an empty component.
QString component(const QStringList &Parts, int Index)
{
    return Index < Parts.size() ? clean(Parts.at(Index)) : QString();
}

// Case and the dot matter: "Dr. med." is taken as a title, "Dr" and "dr." are not.
bool hasTitleWord(const QString &S)
{
    return S.contains(QLatin1String("Dr.")) || S.contains(QLatin1String("Prof."));
}

// "19850315", "1985-03-15", "1985-03-15T10:00:00Z" as "dd.mm.yyyy"; a date without year
// ("--0315", "--03-15") or anything unreadable gives no birthday.
QString birthday(const QString &Value)
{
    QString v = Value.trimmed();
    if (v.startsWith(QLatin1String("--")))
        return QString();
    const qsizetype t = v.indexOf(QLatin1Char('T'));
    // The time part has to go before the hyphens are removed and the length is checked, otherwise
    // its characters would count towards the eight digits.
    if (t >= 0)
        v = v.left(t);
    v.remove(QLatin1Char('-'));
    if (v.size() != 8)
        return QString();
    // Eight characters alone are not enough: "19850230" fails here because that day does not
    // exist.
    const QDate d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
        return QString();
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// Strips the "tel:" of URI values but leaves "+" and punctuation alone; unlike the export, the
// import does not pass numbers through CleanPhoneNumber.
QString phoneValue(const TVCardProperty &P)
{
    QString v = P.Text().trimmed();
    if (v.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        v = v.mid(4);
    return clean(v);
}

// Knows only three German country names, in any letter case. For any other text the result is
// empty, which the caller takes as "leave Land as it is".
QString landOf(const QString &Staat)
{
    const QString s = Staat.toLower();
    if (s == QLatin1String("deutschland"))
        return QStringLiteral("D");
    if (s == QString::fromUtf8("österreich"))
        return QStringLiteral("A");
    if (s == QLatin1String("schweiz"))
        return QStringLiteral("CH");
    return QString();
}

} // namespace

// Reduces a number to what can be dialled and turns "+" into "00": "+49 (170) 123-45" becomes
// "0049 170 12345". Blanks inside stay, those at the ends go, including blanks left over when a
// word such as "Tel" is removed.
QString CleanPhoneNumber(const QString &Number)
{
    static const QString letters =
        QString::fromUtf8("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZäöüÄÖÜß");
    QString r;
    r.reserve(Number.size() + 2);
    for (QChar c : Number) {
        if (c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('(') || c == QLatin1Char(')'))
            continue;
        if (c == QLatin1Char('+')) {
            r += QLatin1String("00");
            continue;
        }
        if (letters.contains(c))
            continue;
        r += c;
    }
    while (!r.isEmpty() && r.front() == QLatin1Char(' '))
        r.remove(0, 1);
    while (!r.isEmpty() && r.back() == QLatin1Char(' '))
        r.chop(1);
    return r;
}

// Adr must not be null. Empty fields still produce their line; on reading, empty TEL entries are
// skipped.
void AdrToVCard(QStringList &Lines, const TAdresse *Adr)
{
    // Name and address parts are ";"-separated: a ";" or "\" inside a value is escaped so the
    // parts do not shift when the card is read.
    auto part = [](const QString &S) { return EscapeVCardText(S); };
    Lines << QStringLiteral("BEGIN:VCARD") << QStringLiteral("VERSION:2.1");
    // The salutation sits in the fourth part, where VCardToAdr looks for the prefix: Abel, Eva and
    // Frau give "Abel;Eva;;Frau".
    Lines << QStringLiteral("N;CHARSET=ISO-8859-1:") + part(Adr->Name) + QLatin1Char(';') + part(Adr->Vorname) +
                 QStringLiteral(";;") + part(Adr->AnredeKopf);
    Lines << QStringLiteral("FN;CHARSET=ISO-8859-1:") + AdrDisplayName(Adr, {adTitel, adVorname, adName}, QStringLiteral(" "));
    Lines << QStringLiteral("URL:") + Adr->Internet;
    Lines << QStringLiteral("EMAIL;PREF;TYPE=INTERNET:") + Adr->eMail;
    Lines << QStringLiteral("EMAIL;TYPE=INTERNET:") + Adr->eMail2;
    Lines << QStringLiteral("TEL;VOICE;HOME;PREF:") + CleanPhoneNumber(Adr->Telefon1);
    Lines << QStringLiteral("TEL;VOICE;WORK:") + CleanPhoneNumber(Adr->Telefon2);
    Lines << QStringLiteral("TEL;FAX;HOME;PREF:") + CleanPhoneNumber(Adr->Fax);
    Lines << QStringLiteral("TEL;FAX;WORK:") + CleanPhoneNumber(Adr->Fax2);
    Lines << QStringLiteral("TEL;CELL;HOME;PREF:") + CleanPhoneNumber(Adr->Handy);
    Lines << QStringLiteral("TEL;CELL;WORK:") + CleanPhoneNumber(Adr->Handy2);
    QString kat = Adr->Kategorie;
    kat.replace(QLatin1Char('+'), QLatin1Char(','));
    Lines << QStringLiteral("CATEGORIES;CHARSET=ISO-8859-1:") + kat;
    // The two parts before the street and the one between town and postcode stay empty, so
    // Strasse, Ort, Plz and Staat land at positions 2, 3, 5 and 6, the ones the import reads.
    Lines << QStringLiteral("ADR;CHARSET=ISO-8859-1;HOME:;;") + part(Adr->Strasse) + QLatin1Char(';') + part(Adr->Ort) +
                 QStringLiteral(";;") + part(Adr->Plz) + QLatin1Char(';') + part(Adr->Staat);
    if (!Adr->Info.isEmpty()) {
        QString info = Adr->Info;
        // Info holds its line breaks as U+0002; the card gets real line feeds, which the encoding
        // below then escapes so that the note stays on one line.
        info.replace(LineBreak, QLatin1Char('\n'));
        // Every byte outside printable ASCII, "=" included, is escaped, so any text comes back.
        Lines << QStringLiteral("NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:") +
                     QString::fromLatin1(EncodeQuotedPrintableBytes(UnicodeToAnsi(info)));
    }
    // The fixed positions cut below rely on the form "dd.mm.yyyy", so the date is checked first:
    // "15.03.1985" becomes "19850315". Without a valid date the line is left out.
    if (IsValidDate(Adr->Geboren)) {
        const QString &g = Adr->Geboren;
        Lines << QStringLiteral("BDAY:") + g.mid(6, 4) + g.mid(3, 2) + g.left(2);
    }
    Lines << QStringLiteral("END:VCARD");
}

QByteArray VCardFileBytes(const QStringList &Lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &l : Lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString &l : Lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    // The conversion happens once for the whole text; the note passes through it unchanged, as it
    // is already plain ASCII.
    return UnicodeToAnsi(text);
}

// Writes into an existing record. Name, birthday, mail, organisation, address and the like are
// touched only when the card has the property, but Info is replaced in every case, even by an
// empty text. The target decides how line breaks are stored and whether default category, time
// stamps and the mark are set.
void VCardToAdr(const TVCard &Card, TVCardTarget Target, TAdresse *Adr, const QString &DefaultCategory,
                const QString &Now)
{
    const bool file = Target == TVCardTarget::FileImport;
    const QString breakText = file ? QString(LineBreak) : QStringLiteral("\n");

    if (const TVCardProperty *n = Card.Find(QStringLiteral("N"))) {
        const QStringList c = n->Components();
        Adr->Name = component(c, 0);
        Adr->Vorname = component(c, 1);
        const QString prefix = component(c, 3);
        if (hasTitleWord(prefix))
            Adr->Titel = prefix;
        else
            Adr->AnredeKopf = prefix;
    }
    QString title;
    if (const TVCardProperty *t = Card.Find(QStringLiteral("TITLE")))
        title = clean(t->Text());
    // TITLE serves as the academic title only if the name prefix gave none. It is then emptied, so
    // that the same text does not appear again in Zusatz.
    if (Adr->Titel.isEmpty() && hasTitleWord(title)) {
        Adr->Titel = title;
        title.clear();
    }
    if (const TVCardProperty *b = Card.Find(QStringLiteral("BDAY")))
        Adr->Geboren = birthday(b->Text());

    const auto mails = Card.All(QStringLiteral("EMAIL"));
    if (!mails.isEmpty())
        Adr->eMail = clean(mails.at(0)->Text());
    if (mails.size() > 1)
        Adr->eMail2 = clean(mails.at(1)->Text());

    if (const TVCardProperty *o = Card.Find(QStringLiteral("ORG"))) {
        const QString org = clean(o->Components().join(QLatin1Char(' ')));
        if (!org.isEmpty()) {
            Adr->Name2 = org;
            if (const TVCardProperty *r = Card.Find(QStringLiteral("ROLE")))
                Adr->Name3 = clean(r->Text());
            Adr->Zusatz = title;
        }
    }

    const auto adrs = Card.All(QStringLiteral("ADR"));
    if (!adrs.isEmpty()) {
        QStringList c = adrs.at(0)->Components();
        // If the first address has no street, the second replaces it as a whole; parts of two
        // addresses are never mixed.
        if (component(c, 2).isEmpty() && adrs.size() > 1)
            c = adrs.at(1)->Components();
        Adr->Strasse = component(c, 2);
        Adr->Ort = component(c, 3);
        Adr->Plz = component(c, 5);
        Adr->Staat = component(c, 6);
    }
    const QString land = landOf(Adr->Staat);
    if (!land.isEmpty())
        Adr->Land = land;

    // Telephone entries in file order; later entries overwrite earlier ones.
    for (const TVCardProperty *t : Card.All(QStringLiteral("TEL"))) {
        const QString number = phoneValue(*t);
        if (number.isEmpty())
            continue;
        const QStringList types = t->Types();
        const bool home = types.contains(QLatin1String("HOME"));
        const bool work = types.contains(QLatin1String("WORK"));
        const bool voice = types.contains(QLatin1String("VOICE"));
        const bool fax = types.contains(QLatin1String("FAX"));
        const bool cell = types.contains(QLatin1String("CELL")) || types.contains(QLatin1String("MOBILE")) ||
                          types.contains(QLatin1String("IPHONE"));
        // One entry may fill several fields: HOME, VOICE and CELL together set Telefon1 and Handy.
        // The tests are therefore separate, and this flag records whether one of them applied.
        bool placed = false;
        if (home && voice) {
            Adr->Telefon1 = number;
            placed = true;
        }
        // Work counts as a phone number unless the entry is purely a fax, and mobiles are kept
        // out: WORK with FAX goes to Fax2 only, WORK with CELL to Handy2 only.
        if (work && (voice || !fax) && !cell) {
            Adr->Telefon2 = number;
            placed = true;
        }
        if (fax) {
            if (home) {
                Adr->Fax = number;
                placed = true;
            } else if (work) {
                Adr->Fax2 = number;
                placed = true;
            }
        }
        if (cell) {
            // The second mobile number is the work one, as the export writes it.
            if (work)
                Adr->Handy2 = number;
            else
                Adr->Handy = number;
            placed = true;
        }
        // A number no kind placed (a home number of another kind, or one without kind).
        if (!placed && !fax) {
            // Fills only free fields, so it does not overwrite a number placed earlier. A later
            // entry with a clear kind may still replace what was put here.
            if (Adr->Telefon1.isEmpty())
                Adr->Telefon1 = number;
            else if (Adr->Telefon2.isEmpty())
                Adr->Telefon2 = number;
        }
    }

    if (const TVCardProperty *k = Card.Find(QStringLiteral("CATEGORIES"))) {
        QString kat = k->Text();
        if (!file) {
            // The pair must be replaced before the single line feed, or the carriage return would
            // stay behind and end up as a blank in front of the "+". "Kunde,Verein" finally
            // becomes "Kunde+Verein", the joined form Kategorie uses.
            kat.replace(QLatin1String("\r\n"), QLatin1String("+"));
            kat.replace(QLatin1Char('\n'), QLatin1Char('+'));
        }
        kat.replace(QLatin1Char(','), QLatin1Char('+'));
        Adr->Kategorie = clean(kat);
    }
    if (file && Adr->Kategorie.isEmpty())
        Adr->Kategorie = DefaultCategory;

    const auto urls = Card.All(QStringLiteral("URL"));
    if (!urls.isEmpty()) {
        QString u = urls.at(0)->Text();
        u.remove(QLatin1String("HOME:"));
        Adr->Internet = clean(u);
        // The second address is used only when nothing is left of the first after cleaning.
        if (Adr->Internet.isEmpty() && urls.size() > 1) {
            u = urls.at(1)->Text();
            u.remove(QLatin1String("WORK:"));
            Adr->Internet = clean(u);
        }
    }

    QString note;
    if (const TVCardProperty *nt = Card.Find(QStringLiteral("NOTE"))) {
        note = nt->Text();
        // Brings all line ends to a single line feed, pairs first so that they do not count twice.
        // The loop then blanks other control characters, including any U+0002 from the card, and
        // only afterwards are the real breaks turned into the target's form.
        note.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        note.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (QChar &c : note)
            if (c.unicode() < 32 && c != QLatin1Char('\n'))
                c = QLatin1Char(' ');
        note.replace(QLatin1Char('\n'), breakText);
    }
    QString photo;
    for (const TVCardProperty *p : Card.All(QStringLiteral("PHOTO"))) {
        if (p->IsBinary())
            continue; // inline picture data is not kept
        const QString v = clean(p->Text());
        // Only a picture given as a web address is kept, the first one found, cut to 255
        // characters. It goes in front of the note in Info.
        if (v.toLower().contains(QLatin1String("http"))) {
            photo = v.left(255);
            break;
        }
    }
    if (!photo.isEmpty())
        Adr->Info = note.isEmpty() ? photo : photo + breakText + note;
    else
        Adr->Info = note;

    if (file) {
        // A record that already has a creation time keeps both stamps.
        if (Adr->CreateTime.isEmpty()) {
            Adr->CreateTime = Now;
            Adr->LastTime = Now;
        }
        Adr->Markiert = true;
    }
}

bool LooksLikeWebPage(const QByteArray &Bytes)
{
    // Lower-casing the whole text makes the two marker searches independent of case; one hit is
    // enough.
    const QString t = DecodeTextBytes(Bytes).toLower();
    return t.contains(QLatin1String("src=\"http://")) || t.contains(QLatin1String("language=\"javascript"));
}

QString NoValidVCardText(const QString &FileName)
{
    return QStringLiteral("Die Datei \r\r") + FileName + QStringLiteral("\r\r") +
           QString::fromUtf8("scheint keine gültige VCard-Datei zu sein.");
}
