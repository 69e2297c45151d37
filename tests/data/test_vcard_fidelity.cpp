// What the vCard export writes is read exactly as it was: each rule shown by the smallest value,
// read once by a strict reader written here from the vCard 2.1 and quoted-printable standards
// (not the program's own import, which forgives more), and once through the program's own
// export and import.
#include "test_adr_support.h"
#include "adr_lists.h"
#include "adr_vcard.h"
#include "phone_numbers.h"

#include <QMap>

namespace {

// Sends small addresses through AdrToVCard and VCardFileBytes and compares two readings of the
// bytes. strictCardOf uses strictRead, which unfolds the lines, decodes each value by its labels
// and collects faults in an error list that has to stay empty. ownTrip hands the bytes to
// ParseVCards and VCardToAdr and returns a new address to set against the first. Some tests also
// feed handwritten cards to ParseVCards, to fix how versions 2.1, 3.0 and 4.0 differ. Br is the
// line break as stored in Info; the strict reader gets it as a single line feed.
const QChar Br(0x0002);

// ---------------------------------------------------------------- a strict 2.1 reader
struct TStrictProperty {
    QString Name;
    QMap<QString, QString> Params; // names upper case; a bare parameter under its kind
    QString Value;                 // decoded by ENCODING and CHARSET; no escape undone
    // The parts of a compound value (N, ADR, ORG): split at ";", "\;" being a ";" of the part.
    QStringList Parts() const
    {
        // Starts with one empty part, so last() is valid from the first character on and an empty
        // value yields one empty part.
        QStringList parts{QString()};
        for (qsizetype i = 0; i < Value.size(); ++i) {
            // Only a backslash directly before ";" is an escape. In "1\\;2" the first backslash is
            // followed by another and stays, the second turns ";" into text, and the part reads
            // "1\;2". A backslash at the very end is kept, too.
            if (Value.at(i) == QLatin1Char('\\') && i + 1 < Value.size() && Value.at(i + 1) == QLatin1Char(';'))
                parts.last() += Value.at(++i);
            else if (Value.at(i) == QLatin1Char(';'))
                parts << QString();
            else
                parts.last() += Value.at(i);
        }
        return parts;
    }
};

using TStrictCard = QList<TStrictProperty>;

// RFC 2045: the encoded lines, each without trailing blanks; "=" at a line end is a soft break;
// "=XX" a byte. Anything else after "=" is an error.
QByteArray strictQuotedPrintable(const QList<QByteArray> &Lines, QStringList &Errors)
{
    QByteArray out;
    for (int l = 0; l < Lines.size(); ++l) {
        QByteArray line = Lines.at(l);
        // Blanks at the end go before the test for "=", so "= " still counts as a soft break. A
        // blank that belongs to the text must therefore be written as "=20" at a line end.
        while (line.endsWith(' ') || line.endsWith('\t'))
            line.chop(1);
        bool soft = false;
        if (line.endsWith('=')) {
            line.chop(1);
            soft = true;
        }
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) != '=') {
                out += line.at(i);
                continue;
            }
            bool ok = false;
            const int b = line.mid(i + 1, 2).toInt(&ok, 16);
            // The length test is needed next to ok: "=4" at the end of a line leaves only "4",
            // which would convert without complaint. After an error the rest of this line is
            // skipped.
            if (!ok || i + 2 >= line.size()) {
                Errors << QStringLiteral("bad escape in ") + QString::fromLatin1(line);
                break;
            }
            // Collects bytes, not characters: "ü" in UTF-8 arrives as the two escapes "=C3=BC" and
            // only becomes one letter when the caller applies the charset.
            out += char(b);
            // Together with the loop's own step this passes the three characters of "=XX".
            i += 2;
        }
        // "a=" and "b" join to "ab", while "a" and "b" without the mark become two lines. Nothing
        // is added after the last line.
        if (!soft && l + 1 < Lines.size())
            out += "\r\n";
    }
    return out;
}

QList<TStrictCard> strictRead(const QByteArray &Bytes, QStringList &Errors)
{
    // Each line feed must belong to a CR LF pair, so one bare line feed makes the two counts
    // differ.
    if (Bytes.contains('\n') && Bytes.count('\n') != Bytes.count("\r\n"))
        Errors << QStringLiteral("a line not ended by CR LF");
    QList<QByteArray> physical = Bytes.split('\n');
    // The split leaves the CR at the end of each line; it has to go before the tests for a
    // trailing "=" below.
    for (QByteArray &l : physical)
        if (l.endsWith('\r'))
            l.chop(1);
    QList<TStrictCard> cards;
    for (int i = 0; i < physical.size(); ++i) {
        // Also skips the empty piece that the split leaves after the last CR LF.
        if (physical.at(i).isEmpty())
            continue;
        // Folding: CR LF followed by a blank stands for that blank.
        QList<QByteArray> lines{physical.at(i)};
        // The blank itself stays in the value, as version 2.1 wants. This runs before the encoding
        // is known, so it also joins a line to a first line that ends in a quoted-printable soft
        // break; the export has to avoid a blank at the start of that next line.
        while (i + 1 < physical.size() && (physical.at(i + 1).startsWith(' ') || physical.at(i + 1).startsWith('\t')))
            lines.last() += physical.at(++i);
        // The first colon ends the head; later ones, as in a web address, belong to the value.
        const qsizetype colon = lines.first().indexOf(':');
        if (colon < 0) {
            Errors << QStringLiteral("no property: ") + QString::fromLatin1(lines.first());
            continue;
        }
        TStrictProperty p;
        const QList<QByteArray> head = lines.first().left(colon).split(';');
        p.Name = QString::fromLatin1(head.first()).toUpper();
        for (int h = 1; h < head.size(); ++h) {
            const QString param = QString::fromLatin1(head.at(h)).toUpper();
            // A bare QUOTED-PRINTABLE is filed like "ENCODING=QUOTED-PRINTABLE", so one lookup
            // serves both forms. Other bare words get a key of their own: WORK and VOICE become
            // "TYPE:WORK" and "TYPE:VOICE" and do not overwrite each other.
            const qsizetype eq = param.indexOf(QLatin1Char('='));
            if (eq >= 0)
                p.Params.insert(param.left(eq), param.mid(eq + 1));
            else
                p.Params.insert(param == QLatin1String("QUOTED-PRINTABLE") ? QStringLiteral("ENCODING") : QStringLiteral("TYPE:") + param,
                                param);
        }
        // The head is cut off only now, after name and parameters were read from it, so that the
        // decoder sees nothing but the value.
        lines.first() = lines.first().mid(colon + 1);
        QByteArray bytes;
        if (p.Params.value(QStringLiteral("ENCODING")) == QLatin1String("QUOTED-PRINTABLE")) {
            // Looks at the line added last, so a value may run over many soft breaks. The bound on
            // i stops it when the bytes end in "=".
            while (lines.last().endsWith('=') && i + 1 < physical.size())
                lines << physical.at(++i);
            bytes = strictQuotedPrintable(lines, Errors);
        } else {
            bytes = lines.first();
        }
        const QString charset = p.Params.value(QStringLiteral("CHARSET"));
        if (charset == QLatin1String("UTF-8")) {
            p.Value = QString::fromUtf8(bytes);
            // fromUtf8 replaces bad bytes instead of failing, so encoding the text again shows
            // whether the bytes were valid.
            if (p.Value.toUtf8() != bytes)
                Errors << p.Name + QStringLiteral(": not UTF-8");
        } else if (charset == QLatin1String("ISO-8859-1")) {
            // Each byte has a character in this set, so a wrong label cannot fail here. It shows
            // in the check for control characters below.
            p.Value = QString::fromLatin1(bytes);
        } else {
            // The default character set of version 2.1 is ASCII.
            for (char c : bytes)
                if (uchar(c) >= 0x80)
                    Errors << p.Name + QStringLiteral(": 8-bit value without CHARSET");
            p.Value = QString::fromLatin1(bytes);
        }
        // Catches Windows-1252 bytes labelled ISO-8859-1: "€" is byte 0x80 there and would be read
        // as the control character U+0080. A Br left in the output, U+0002, is reported as well.
        for (QChar c : p.Value)
            if ((c.unicode() < 32 && c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char('\t')) ||
                (c.unicode() >= 0x80 && c.unicode() < 0xA0))
                Errors << p.Name + QStringLiteral(": control character U+") + QString::number(c.unicode(), 16);
        // BEGIN opens a card and is not stored, nor is END. Properties before the first BEGIN are
        // dropped without an error.
        if (p.Name == QLatin1String("BEGIN"))
            cards << TStrictCard();
        else if (p.Name != QLatin1String("END") && !cards.isEmpty())
            cards.last() << p;
    }
    return cards;
}

// The one card of the address, read strictly.
TStrictCard strictCardOf(const TAdresse &A)
{
    QStringList lines;
    AdrToVCard(lines, &A);
    QStringList errors;
    const QList<TStrictCard> cards = strictRead(VCardFileBytes(lines), errors);
    // Comparing the joined texts prints the errors themselves on a failure, not just their number.
    EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(cards.size(), 1);
    // value(0) gives an empty card when none was read, so the test goes on after the failed count
    // above.
    return cards.value(0);
}

// The pointers lead into Card, which has to live as long as the returned list is used.
QList<const TStrictProperty *> all(const TStrictCard &Card, const char *Name)
{
    QList<const TStrictProperty *> r;
    for (const TStrictProperty &p : Card)
        if (p.Name == QLatin1String(Name))
            r << &p;
    return r;
}

QString valueOf(const TStrictCard &Card, const char *Name)
{
    const auto props = all(Card, Name);
    return props.isEmpty() ? QStringLiteral("<none>") : props.first()->Value;
}

// The address after the program's own export and import.
TAdresse ownTrip(const TAdresse &A)
{
    QStringList lines;
    AdrToVCard(lines, &A);
    const QList<TVCard> cards = ParseVCards(VCardFileBytes(lines));
    EXPECT_EQ(cards.size(), 1);
    TAdresse b;
    // first() must not be called on an empty list; b then stays a blank address and the
    // comparisons in the test fail.
    if (!cards.isEmpty())
        VCardToAdr(cards.first(), TVCardTarget::FileImport, &b, QString(), QStringLiteral("20260101120000"));
    return b;
}

TAdresse named(const QString &Name = QStringLiteral("Berg"))
{
    TAdresse a;
    a.Name = Name;
    return a;
}

} // namespace

class VCardFidelity : public adrtest::DataTest {};

TEST_F(VCardFidelity, PhoneNumbersStayTheSameNumber)
{
    struct Case {
        QString written, land, staat;
        QString tel; // the TEL value
    };
    // The "(0)" goes away and "987654-0" closes up to "9876540". Either Land ("A") or Staat
    // ("Schweiz") can supply the country for a national number. Without one, and with words behind
    // it, the number goes out as it was typed.
    const std::vector<Case> cases = {
        {QStringLiteral("+49 (0)30 987654-0"), QString(), QString(), QStringLiteral("+49 30 9876540")},
        {QStringLiteral("030 987654-0"), QStringLiteral("D"), QString(), QStringLiteral("+49 30 9876540")},
        {QStringLiteral("+1-418-656-9254;ext=102"), QString(), QString(), QStringLiteral("+1 418-656-9254 ext. 102")},
        {QStringLiteral("0171 2345678 (nur abends)"), QString(), QString(), QStringLiteral("0171 2345678 (nur abends)")},
        {QStringLiteral("+49 MOBIL"), QString(), QString(), QStringLiteral("+49 MOBIL")},
        // The address's country reads a national number: Vienna, not a German one.
        {QStringLiteral("01 58858-0"), QStringLiteral("A"), QString(), QStringLiteral("+43 1 588580")},
        {QStringLiteral("044 668 18 00"), QString(), QStringLiteral("Schweiz"), QStringLiteral("+41 44 668 18 00")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.written.toStdString());
        TAdresse a = named();
        a.Telefon1 = k.written;
        a.Land = k.land;
        a.Staat = k.staat;
        EXPECT_EQ(valueOf(strictCardOf(a), "TEL").toStdString(), k.tel.toStdString());
        const TAdresse b = ownTrip(a);
        const QString region = PhoneRegionOf(&a);
        // Own export and import may change the spelling, so both sides are compared in canonical
        // form. They must use the same region, or a national number could be read differently on
        // each side.
        EXPECT_EQ(PhoneCanonical(b.Telefon1.view(), region).toStdString(), PhoneCanonical(k.written, region).toStdString());
        if (!ParsePhoneNumber(k.written, region).IsNumber)
            EXPECT_EQ(b.Telefon1, k.written); // text stays text
    }
}

TEST_F(VCardFidelity, CharsetLabelsTellTheTruth)
{
    // Of these names only "Müller" fits into ISO 8859-1. "€", "œ" and the typographic quotes exist
    // in Windows-1252 as well, where a wrong label is easily overlooked; "ť" and "ı" are in
    // neither set.
    for (const QString &name : {QStringLiteral("„Zitat“ – …"), QStringLiteral("5 € für O’Neil"), QStringLiteral("Šťastný Žák"),
                                QStringLiteral("Cœur"), QStringLiteral("Müller"), QStringLiteral("Yılmaz")}) {
        SCOPED_TRACE(name.toStdString());
        const TStrictCard card = strictCardOf(named(name));
        const auto n = all(card, "N");
        ASSERT_EQ(n.size(), 1);
        EXPECT_EQ(n.first()->Parts().value(0), name);
        EXPECT_EQ(ownTrip(named(name)).Name, name);
    }
    // A value all in ISO 8859-1 keeps that label.
    EXPECT_EQ(all(strictCardOf(named(QStringLiteral("Müller"))), "N").first()->Params.value(QStringLiteral("CHARSET")),
              QStringLiteral("ISO-8859-1"));
}

TEST_F(VCardFidelity, FoldingKeepsEveryCharacter)
{
    // A blank and a tab at every place around the soft break of the first and second line.
    for (int at = 50; at < 160; ++at) {
        for (const QChar gap : {QLatin1Char(' '), QLatin1Char('\t')}) {
            SCOPED_TRACE(at);
            TAdresse a = named();
            // Apart from the moving gap, the text has a blank right after the line break and
            // another at its very end, the two places where folding and quoted-printable reading
            // can lose one.
            a.Info = QString(at, QLatin1Char('x')) + gap + QStringLiteral("umbrechen muss") + Br + QStringLiteral(" 20457 Hamburg ");
            QString want = a.Info;
            want.replace(Br, QLatin1Char('\n'));
            // ASSERT ends the test at the first bad position; otherwise one mistake could be
            // reported for up to 220 combinations.
            ASSERT_EQ(valueOf(strictCardOf(a), "NOTE").toStdString(), want.toStdString());
            ASSERT_EQ(ownTrip(a).Info.toStdString(), a.Info.toStdString());
        }
    }
    // Files of others: a quoted-printable soft break before a blank keeps it; a 2.1 fold keeps
    // its blank, a 3.0 fold takes it out.
    const QList<TVCard> cards = ParseVCards("BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:PLZ=\r\n 20457\r\n"
                                            "TITLE:Leiter\r\n  Einkauf\r\nEND:VCARD\r\n"
                                            "BEGIN:VCARD\r\nVERSION:3.0\r\nTITLE:Leiter\r\n  Einkauf\r\nEND:VCARD\r\n");
    ASSERT_EQ(cards.size(), 2);
    // Here the blank starts the line after the soft break and belongs to the text: "PLZ=" and "
    // 20457" give "PLZ 20457".
    EXPECT_EQ(cards.at(0).Find(QStringLiteral("NOTE"))->Text(), QStringLiteral("PLZ 20457"));
    // The second line starts with two blanks. Version 2.1 keeps both, version 3.0 below takes the
    // first one as the fold mark and leaves one.
    EXPECT_EQ(cards.at(0).Find(QStringLiteral("TITLE"))->Text(), QStringLiteral("Leiter  Einkauf"));
    EXPECT_EQ(cards.at(1).Find(QStringLiteral("TITLE"))->Text(), QStringLiteral("Leiter Einkauf"));
}

TEST_F(VCardFidelity, BackslashesComeBackAsWritten)
{
    TAdresse a = named(QStringLiteral("Berg\\Tal"));
    // Backslash and "n" look like the escape for a line break; reading them as such would turn the
    // path into two lines.
    a.Zusatz = QStringLiteral("C:\\neu");
    a.Internet = QStringLiteral("\\\\server\\freigabe");
    a.eMail = QStringLiteral("a\\b@example.org");
    a.Titel = QStringLiteral("\\n");
    // The hardest case for a compound value: the stored backslash stands directly before a
    // semicolon, which must neither split the part nor swallow the backslash.
    a.Strasse = QStringLiteral("Weg 1\\;2");
    a.Info = QStringLiteral("C:\\neu") + Br + QStringLiteral("\\\\server");
    const TStrictCard card = strictCardOf(a);
    // Zusatz goes out as TITLE, whereas Titel is placed before the name in FN.
    EXPECT_EQ(valueOf(card, "TITLE"), a.Zusatz);
    EXPECT_EQ(valueOf(card, "URL"), a.Internet);
    EXPECT_EQ(valueOf(card, "EMAIL"), a.eMail);
    EXPECT_EQ(valueOf(card, "FN"), QStringLiteral("\\n Berg\\Tal"));
    EXPECT_EQ(valueOf(card, "NOTE"), QStringLiteral("C:\\neu\n\\\\server"));
    EXPECT_EQ(all(card, "N").first()->Parts().value(0), a.Name);
    EXPECT_EQ(all(card, "ADR").first()->Parts().value(2), a.Strasse);
    const TAdresse b = ownTrip(a);
    // Compares by field name, and the streamed name tells which field was changed on the way.
    for (const char *field : {"Name", "Zusatz", "Internet", "eMail", "Titel", "Strasse", "Info"})
        EXPECT_EQ(GetAdrFieldValue(QString::fromLatin1(field), &b), GetAdrFieldValue(QString::fromLatin1(field), &a)) << field;

    // Cards of others: 3.0 escapes its backslashes, 2.1 knows only "\;".
    const QList<TVCard> cards = ParseVCards("BEGIN:VCARD\r\nVERSION:3.0\r\nTITLE:C:\\\\neu\\, a\\;b\\nc\r\nEND:VCARD\r\n"
                                            "BEGIN:VCARD\r\nVERSION:2.1\r\nTITLE:C:\\neu\\, a\\;b\r\nEND:VCARD\r\n");
    ASSERT_EQ(cards.size(), 2);
    // In 3.0 the doubled backslash becomes one, "\," a comma, "\;" a semicolon and "\n" a line
    // break.
    EXPECT_EQ(cards.at(0).Find(QStringLiteral("TITLE"))->Text(), QStringLiteral("C:\\neu, a;b\nc"));
    // In 2.1 "\n" and "\," keep their backslash, and only "\;" is resolved.
    EXPECT_EQ(cards.at(1).Find(QStringLiteral("TITLE"))->Text(), QStringLiteral("C:\\neu\\, a;b"));
}

TEST_F(VCardFidelity, CompaniesStayCompanies)
{
    TAdresse a;
    a.Name2 = QStringLiteral("Werft Nord GmbH");
    a.Name3 = QStringLiteral("Einkauf");
    const TStrictCard card = strictCardOf(a);
    ASSERT_EQ(all(card, "N").size(), 1);
    // N is written but all its parts are empty, so the joined text is empty. The company stands in
    // FN and, with Name3 as the second part, in ORG.
    EXPECT_EQ(all(card, "N").first()->Parts().join(QString()), QString());
    EXPECT_EQ(valueOf(card, "FN"), a.Name2);
    EXPECT_EQ(all(card, "ORG").first()->Parts(), QStringList({a.Name2, a.Name3}));
    const TAdresse b = ownTrip(a);
    // The company in FN must not end up as a person's name.
    EXPECT_EQ(b.Name, QString());
    EXPECT_EQ(b.Name2, a.Name2);
    EXPECT_EQ(b.Name3, a.Name3);

    // Company cards of other programs.
    for (const char *lines : {"VERSION:4.0\r\nKIND:org\r\nFN:Werft Nord GmbH\r\n",
                              "VERSION:3.0\r\nN:;;;;\r\nFN:Werft Nord GmbH\r\nORG:Werft Nord GmbH;\r\nX-ABShowAs:COMPANY\r\n",
                              "VERSION:3.0\r\nN:\r\nFN:Werft Nord GmbH\r\nORG:Werft Nord GmbH\r\n",
                              "VERSION:2.1\r\nORG:Werft Nord GmbH\r\n"}) {
        SCOPED_TRACE(lines);
        const QList<TVCard> cards = ParseVCards(QByteArray("BEGIN:VCARD\r\n") + lines + "END:VCARD\r\n");
        ASSERT_EQ(cards.size(), 1);
        TAdresse c;
        VCardToAdr(cards.first(), TVCardTarget::FileImport, &c);
        EXPECT_EQ(c.Name, QString());
        EXPECT_EQ(c.Name2, QStringLiteral("Werft Nord GmbH"));
    }
}

TEST_F(VCardFidelity, BirthdaysGoOutValid)
{
    struct Case {
        QString stored, bday;
    };
    // Four spellings of a full date lead to the same BDAY, and a day without a year becomes "--"
    // with month and day. "29.02." is valid without a year; "31.02.1968" exists in no year, so no
    // BDAY is written.
    const std::vector<Case> cases = {
        {QStringLiteral("02.07.1968"), QStringLiteral("19680702")}, {QStringLiteral("2.7.1968"), QStringLiteral("19680702")},
        {QStringLiteral("1968-07-02"), QStringLiteral("19680702")}, {QStringLiteral("19680702"), QStringLiteral("19680702")},
        {QStringLiteral("--03-09"), QStringLiteral("--0309")},      {QStringLiteral("09.03."), QStringLiteral("--0309")},
        {QStringLiteral("9.3."), QStringLiteral("--0309")},         {QStringLiteral("29.02."), QStringLiteral("--0229")},
        {QStringLiteral("irgendwann"), QStringLiteral("<none>")},   {QStringLiteral("31.02.1968"), QStringLiteral("<none>")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.stored.toStdString());
        TAdresse a = named();
        a.Geboren = k.stored;
        EXPECT_EQ(valueOf(strictCardOf(a), "BDAY").toStdString(), k.bday.toStdString());
        // The program's own import gives the birthday back as it was written, a text that is no
        // date included.
        EXPECT_EQ(ownTrip(a).Geboren, k.stored);
    }
}
