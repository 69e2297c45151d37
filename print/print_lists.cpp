/*
 * Draws the telephone, address and birthday lists page by page and registers their renderers by
 * print kind. A renderer takes its records from the list in Preview() and its fonts and margins
 * from PrintChoices().ListLayout. It then fills a page until its height or line budget is used up,
 * and TPageLoop::EndPage decides whether another page follows. Where a page breaks depends on
 * positions and counters that advance whether or not the page is drawn, so the counting pass and
 * the drawing pass must take the same path. Lengths are tenths of a millimetre.
 */
#include "print_lists.h"

#include "print_frame.h"
#include "print_sheets.h"
#include "print_userlists.h"

#include "adr_record.h"
#include "options.h"
#include "print_country.h"
#include "print_state.h"
#include "qlm_error.h"
#include "tw_tools.h"

#include <QColor>

namespace {

const QColor Silver(0xC0, 0xC0, 0xC0);

// One line for each number that is filled in: three numbers at a LineH of 65 give 195. The result
// 0 tells PrintTelefonListe to leave the address out.
int NumbersHeight(const TAdresse *a, int LineH)
{
    int n = 0;
    for (const bool empty : {a->Telefon1.isEmpty(), a->Telefon2.isEmpty(), a->Fax.isEmpty(), a->Fax2.isEmpty(),
                             a->Handy.isEmpty(), a->Handy2.isEmpty()})
        if (!empty)
            ++n;
    return LineH * n;
}

} // namespace

// Text wider than Width is handed to FitText. Otherwise dots are added until the text plus two
// blanks reaches Width; a text that fills the width up to those blanks comes back without dots.
QString FitTextWithDots(const QString &Text, int Width, TPrintCanvas &Canvas)
{
    if (Text.isEmpty())
        return QString();
    if (Canvas.TextWidth(Text) > Width)
        return FitText(Text, Width, Canvas);
    // Dot leaders: estimate the count from the width of one dot, then settle it by measuring.
    QString s = Text;
    const int dot = qMax(1, Canvas.TextWidth(QStringLiteral(".")));
    const int room = Width - Canvas.TextWidth(s + QStringLiteral("  "));
    if (room > 0) {
        // Starts two dots short of the estimate: a room of 400 and a dot of 10 give 38. The loops
        // below correct the guess in either direction, because the width of a run of dots need not
        // be a multiple of one dot.
        const int guess = qMax(0, room / dot - 2);
        s += QString(guess, QLatin1Char('.'));
        while (s.size() > Text.size() && Canvas.TextWidth(s + QStringLiteral("  ")) >= Width)
            s.chop(1);
    }
    while (Canvas.TextWidth(s + QStringLiteral("  ")) < Width)
        s += QLatin1Char('.');
    return s;
}

// Walks A to Z with a single cursor into Letters, so a letter is marked only if those before it
// were matched; Letters has to be in ascending order without repeats. Leaves brush, font colour
// and weight as the list renderers expect them, but not the font height.
void DrawIndexRegister(TPrintCanvas &Ziel, int Top, int Height, const QString &Letters, int FontHeight)
{
    const int PW = Preview().PageWidthMM * 10;
    // Rounded down so that 26 steps never exceed Height: a Height of 2600 gives 100, which puts M,
    // the 13th letter, at Top + 1200.
    const int step = int(Height / 26.0);
    Ziel.SetBrushColor(Silver);
    Ziel.FillRect(QRect(PW - 50, Top, 44, Height));
    Ziel.SetBold(true);
    Ziel.SetFontHeight(FontHeight);
    int j = 0;
    for (int k = 1; k <= 26; ++k) {
        // 64 + k is the character code of the k-th capital letter: k = 1 gives 65, "A".
        if (j < Letters.size() && Letters.at(j) == QChar(64 + k)) {
            const int ly = Top + (k - 1) * step;
            const QString t(Letters.at(j));
            Ziel.SetBrushColor(Qt::black);
            Ziel.FillRect(QRect(PW - 50, ly, Ziel.TextWidth(t), Ziel.TextHeight()));
            Ziel.SetFontColor(Qt::white);
            Ziel.TextOut(PW - 50, ly, t);
            Ziel.SetFontColor(Qt::black);
            ++j;
        }
    }
    Ziel.SetBrushColor(Qt::white);
    Ziel.SetBold(false);
}

// ---------------------------------------------------------------- telephone list
void PrintTelefonListe(TPrintCanvas &Ziel, int Nr)
{
    TPreviewState &p = Preview();
    const TListLayout &L = PrintChoices().ListLayout;
    const int PW = p.PageWidthMM * 10, PH = p.PageHeightMM * 10;
    const int X0 = L.Left * 10;
    const int PWid = PW - (L.Left + L.Right) * 10;
    const int PHgt = PH - (L.Top + L.Bottom) * 10;
    // The line height drives the whole layout, and text is set 10 smaller to leave a gap. A
    // FontSize in the layout overrides the paper's default: 12 gives 48.
    int lineH = (L.PaperSize == QLatin1String("DIN A4") || L.PaperSize == QLatin1String("DIN A3")) ? 65 : 53;
    if (L.FontSize != 0)
        lineH = L.FontSize * 4;
    // Budget for entries, compared with the variable used. The page head takes about two and a
    // half of the four lines held back. With 10 mm margins on A4, PHgt is 2770 and a line height
    // of 65 leaves 2510.
    const int BodyH = PHgt - 4 * lineH;
    const int Foot = PH - L.Bottom * 10;
    // Either option turns on the letter boxes; IndexNewPage also starts a new page for a new
    // letter.
    const bool indexed = L.IndexOnPage || L.IndexNewPage;
    Ziel.SetFontName(L.FontName.isEmpty() ? Options().OptPrintFontname : L.FontName);
    // Done once before the loop, since at most one of the pages laid out below is drawn.
    Ziel.FillRect(QRect(0, 0, PW, PH));

    const int count = p.PrintList.Count();
    TPageLoop loop(Ziel, Nr, count);
    // A drawn page that begins in the middle of a letter must know that letter, or it would draw a
    // box the counting pass did not have and its entries would shift. In the counting pass the
    // variable itself carries the letter from page to page.
    QString current = loop.CarriedLetter();
    // Measured from the paper's edge, not from X0, which is why the name column is C2 - X0 wide.
    const int C2 = (PWid / 3) * 2;
    do {
        // Page head.
        Ziel.SetFontHeight(lineH - 10);
        int y = L.Top * 10;
        Ziel.TextOut(X0, y, HeadText());
        y += lineH + lineH / 2;
        Rule(Ziel, X0, y, X0 + PWid);
        y += lineH;
        int used = 0;
        bool placed = false;
        QString letters;
        // Keeps an entry that is taller than the rest of the page from running into the foot.
        Ziel.SetClipBottom(Foot);
        while (loop.Pos <= count) {
            const TAdresse *a = PrintAdr(loop.Pos);
            const int numbersH = NumbersHeight(a, lineH);
            // An address without numbers is passed over before its letter is looked at, so it can
            // neither open a box nor count as placed.
            if (numbersH == 0) {
                ++loop.Pos;
                continue;
            }
            // Builds "Muster, Dr., Eva"; the title appears only together with a first name.
            QString entry = a->Name;
            if (!a->Vorname.isEmpty()) {
                if (!a->Titel.isEmpty())
                    entry += QStringLiteral(", ") + a->Titel;
                entry += QStringLiteral(", ") + a->Vorname;
            }
            if (!a->Name2.isEmpty())
                entry += QStringLiteral(", ") + a->Name2;
            if (!a->Name3.isEmpty())
                entry += QStringLiteral(", ") + a->Name3;
            const QString letter = entry.left(1).toUpper();
            if (indexed) {
                // Leaving the loop here does not advance Pos, so the entry that did not fit opens
                // the next page.
                if (letter == current) {
                    // An entry is never pushed off a page that has none yet.
                    if (placed && y + numbersH >= Foot)
                        break;
                } else {
                    // A new letter needs four lines: three for the gap and the box, one for its
                    // first entry. At a line height of 65, y must stay more than 260 above Foot.
                    if (placed && (y + 4 * lineH >= Foot || (L.IndexNewPage && used > 0)))
                        break;
                    letters += letter;
                    current = letter;
                    Ziel.SetFontHeight(qRound(lineH * 1.5));
                    Ziel.SetBold(true);
                    y += lineH;
                    Ziel.SetBrushColor(Qt::black);
                    Ziel.Rectangle(X0, y, X0 + 2 * lineH, y + 2 * lineH);
                    Ziel.SetFontColor(Qt::white);
                    Ziel.TextOut(X0, y, QStringLiteral(" ") + letter + QStringLiteral(" "));
                    Ziel.SetBrushColor(Qt::white);
                    Ziel.SetFontColor(Qt::black);
                    Ziel.SetFontHeight(lineH - 10);
                    Ziel.SetBold(false);
                    y += 2 * lineH;
                    // Matches the one line of gap and two lines of box that y has moved.
                    used += 3 * lineH;
                }
            } else if (letter != current) {
                // Without boxes the letters are still collected, for the index register and for
                // EndPage.
                letters += letter;
                current = letter;
            }
            // A page that continues a letter adds nothing to letters at its first entry. The
            // carried letter is put in here so that the register marks it too.
            if (letters.isEmpty())
                letters = current;
            // Fitting the dots takes many measurements and does not move y, so a page that is
            // merely measured can skip it.
            if (Ziel.Drawing)
                Ziel.TextOut(X0, y, FitTextWithDots(entry, C2 - X0, Ziel));
            int printed = 0;
            // The width of a sample text sets the column, so the numbers line up whatever their
            // label.
            const int numX = C2 + Ziel.TextWidth(QStringLiteral("Telefon12"));
            const std::pair<const char *, QString> numbers[] = {
                {"Tel1.", a->Telefon1}, {"Tel2.", a->Telefon2}, {"Handy1", a->Handy},
                {"Handy2", a->Handy2},  {"Fax", a->Fax},        {"Fax2", a->Fax2}};
            for (const auto &[label, value] : numbers) {
                if (value.isEmpty())
                    continue;
                // The first number shares the line with the name and later ones move down. Fax2 is
                // recognised by its address in the array and takes a new line even when it is the
                // sole number.
                if (printed > 0 || &value == &numbers[5].second) {
                    y += lineH;
                    used += lineH;
                }
                Ziel.TextOut(C2, y, QString::fromLatin1(label));
                Ziel.TextOut(numX, y, value);
                ++printed;
            }
            y += lineH;
            ++loop.Pos;
            placed = true;
            // Adds the entry's last line and the half line of space below it. With three numbers
            // at 65 an entry adds 130 + 97 = 227.
            used += lineH + lineH / 2;
            y += lineH / 2;
            if (used >= BodyH)
                break;
        }
        // The page number stands below Foot, so the clip has to be lifted first.
        Ziel.SetClipBottom(-1);
        // Page foot.
        y = Foot;
        Rule(Ziel, X0, y, X0 + PWid);
        y += 20;
        Ziel.TextOut(X0, y, QStringLiteral("Seite ") + QString::number(loop.Page));
        // Index register.
        if (L.IndexRight && Ziel.Drawing)
            DrawIndexRegister(Ziel, L.Top * 10 + lineH, PHgt - lineH, letters, lineH + 10);
    } while (loop.EndPage(current));
}

// ---------------------------------------------------------------- address list
int BuildAddressLines(int Position, bool WithTel)
{
    // Refills the shared LineList, so the lines hold until the next call. Position counts from 0,
    // while PrintAdr and TPageLoop::Pos count from 1.
    TStringList &lines = Preview().LineList;
    lines.Clear();
    // The object stored with a PrintList entry is the index of the address in AdrList.
    const TAdresse *a = Session().AdrList.Items(Preview().PrintList.Objects(Position));
    // Dropping empty fields closes the address up without gaps and keeps the returned count equal
    // to the lines printed.
    auto add = [&lines](const QString &s) {
        if (!s.isEmpty())
            lines.Add(s);
    };
    add(a->AnredeKopf);
    if (!a->Name.isEmpty() || !a->Vorname.isEmpty()) {
        QString n;
        if (!a->Titel.isEmpty())
            n += a->Titel + QLatin1Char(' ');
        if (!a->Vorname.isEmpty())
            n += a->Vorname + QLatin1Char(' ');
        add(n + a->Name);
    }
    add(a->Name2);
    add(a->Name3);
    if (PrintChoices().ListPrintZusatz)
        add(a->Zusatz);
    add(a->Strasse);
    // A place abroad that its country writes otherwise than "PLZ Ort" stands as on the envelope
    // ("Washington, DC 20500", "VEREINIGTE STAATEN"); every other one as "Land-PLZ Ort" and Staat.
    if (const QStringList abroad = PlaceInCountryOrder(a, true, HomeCountryIso()); !abroad.isEmpty()) {
        for (const QString &l : abroad)
            add(l);
    } else {
        // Gives "D-10115 Berlin"; the hyphen is set only between a country code and a postal code.
        if (!a->Land.isEmpty() || !a->Plz.isEmpty() || !a->Ort.isEmpty()) {
            QString place = a->Land;
            if (!a->Land.isEmpty() && !a->Plz.isEmpty())
                place += QLatin1Char('-');
            place += a->Plz;
            if (!a->Ort.isEmpty())
                place += QLatin1Char(' ') + a->Ort;
            add(place);
        }
        add(a->Staat);
    }
    if (WithTel) {
        const std::pair<QString, const char *> tel[] = {
            {a->Telefon1, " (Tel1)"}, {a->Telefon2, " (Tel2)"}, {a->Handy, " (Hdy1)"},
            {a->Handy2, " (Hdy2)"},   {a->Fax, " (Fax)"},       {a->Fax2, " (Fax2)"},
            {a->eMail, " (e-mail)"},  {a->eMail2, " (e-mail2)"}};
        for (const auto &[value, suffix] : tel)
            if (!value.isEmpty())
                lines.Add(value + QString::fromLatin1(suffix));
    }
    return lines.Count();
}

// Prints a bold name, a rule and the lines of BuildAddressLines for each address. Pages are filled
// by counting lines, not by comparing y with the foot.
void PrintAnschriftenListe(TPrintCanvas &Ziel, int Nr, int Spalten, bool PrintTelData)
{
    Q_UNUSED(Spalten);
    TPreviewState &p = Preview();
    const TListLayout &L = PrintChoices().ListLayout;
    const int PW = p.PageWidthMM * 10, PH = p.PageHeightMM * 10;
    int lineH = L.PaperSize == QLatin1String("DIN A4") ? 68 : 56;
    if (L.FontSize != 0)
        lineH = L.FontSize * 4;
    Ziel.SetFontName(L.FontName.isEmpty() ? QStringLiteral("Arial") : L.FontName);
    Ziel.FillRect(QRect(0, 0, PW, PH));
    // 250 is held back for head and foot: on A4, (2970 - 250) / 68 gives 40 lines.
    const int MaxLines = (PH - 250) / lineH;
    const int Foot = PH - 100;

    const int count = p.PrintList.Count();
    TPageLoop loop(Ziel, Nr, count);
    do {
        Ziel.SetFontHeight(56);
        Ziel.TextOut(200, 80, HeadText());
        int y = 80 + lineH + lineH / 2;
        Rule(Ziel, 200, y, PW - 200);
        y += lineH;
        Ziel.SetFontHeight(lineH - 10);
        // An address adds n + 2 to this count: its heading, its n lines and a blank one.
        int lines = 1;
        bool placed = false;
        Ziel.SetClipBottom(Foot);
        while (loop.Pos <= count && lines <= MaxLines) {
            // The drawing loop below reads the LineList filled here, so nothing may refill it in
            // between. With 40 lines to a page, 34 used and n = 6, the sum is 41 and the address
            // moves to the next page.
            const int n = BuildAddressLines(loop.Pos - 1, PrintTelData);
            // An address longer than a whole page still gets its own page, cut at the foot.
            if (placed && lines + n + 1 > MaxLines)
                break;
            const TAdresse *a = PrintAdr(loop.Pos);
            Ziel.SetBold(true);
            Ziel.TextOut(200, y, a->Name + QLatin1Char(' ') + a->Vorname);
            y += lineH;
            Rule(Ziel, 200, y - 3, PW - 200);
            lines += 1;
            Ziel.SetBold(false);
            for (int i = 0; i < p.LineList.Count(); ++i) {
                Ziel.TextOut(200, y, p.LineList[i]);
                y += lineH;
            }
            y += lineH;
            lines += n;
            ++loop.Pos;
            placed = true;
            lines += 1;
        }
        Ziel.SetClipBottom(-1);
        y = Foot;
        Rule(Ziel, 200, y, PW - 200);
        y += 20;
        Ziel.TextOut(200, y, QStringLiteral("Seite ") + QString::number(loop.Page));
    } while (loop.EndPage());
}

// ---------------------------------------------------------------- birthday list
QString MonthName(const QString &MonthText)
{
    // The names are stored as UTF-8 because of "März" and have to be converted as such.
    static const char *const names[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // Text that is no number becomes 0 and so yields an empty name, for which PrintBirthDayList
    // prints no heading. "07" gives names[6], "Juli".
    const int m = StrToIntDef(MonthText, 0);
    return (m >= 1 && m <= 12) ? QString::fromUtf8(names[m - 1]) : QString();
}

// Joins the columns with "|" for PrintBirthDayList to split again, as in "12.03.1960|Muster,
// Eva|(1) 123|(2) 456". The date must stay in front, because the month is cut from a fixed place.
// Without a first number the second one moves up to the third field.
QString BuildBirthdayLine(int Position)
{
    const TStringList &birth = Preview().BirthList;
    // Unlike PrintList, BirthList wraps the address index in an object.
    const auto *o = static_cast<const TIObject *>(birth.Objects(Position));
    const TAdresse *a = Session().AdrList.Items(o->I);
    QString s = a->Geboren + QLatin1Char('|') + a->Name;
    if (!a->Vorname.isEmpty())
        s += QStringLiteral(", ") + a->Vorname;
    s += QLatin1Char('|');
    if (!a->Telefon1.isEmpty())
        s += QStringLiteral("(1) ") + a->Telefon1 + QLatin1Char('|');
    if (!a->Telefon2.isEmpty())
        s += QStringLiteral("(2) ") + a->Telefon2;
    return s;
}

// A heading is printed whenever the month changes from one line to the next, so BirthList must be
// in month order for a month to stay under one heading. Every page begins afresh with the heading
// of its first line, so nothing has to be carried over from the counting pass.
void PrintBirthDayList(TPrintCanvas &Ziel, int Nr)
{
    TPreviewState &p = Preview();
    const TListLayout &L = PrintChoices().ListLayout;
    const int PW = p.PageWidthMM * 10, PH = p.PageHeightMM * 10;
    const int lineH = L.FontSize != 0 ? L.FontSize * 4 : 33;
    Ziel.SetFontName(L.FontName.isEmpty() ? QStringLiteral("Arial") : L.FontName);
    Ziel.FillRect(QRect(0, 0, PW, PH));
    // At least one slot, so even a page too small for a line takes one and the list ends.
    const int MaxLines = qMax(1, (PH - 400) / lineH);
    const int Foot = PH - 150;

    const int count = p.BirthList.Count();
    TPageLoop loop(Ziel, Nr, count);
    do {
        Ziel.SetFontHeight(40);
        Ziel.TextOut(150, 100, HeadText());
        int y = 160;
        Rule(Ziel, 150, y, PW - 150);
        y += lineH;
        Ziel.SetFontHeight(lineH - 8);
        Ziel.SetClipBottom(Foot);
        QString prevMonth;
        bool first = true;
        // Counts line slots, not birthdays, since headings use some as well.
        int c = 0;
        for (;;) {
            ++c;
            if (c > MaxLines || loop.Pos > count)
                break;
            const QString line = BuildBirthdayLine(loop.Pos - 1);
            // Characters 4 and 5 of the line: "12.03.1960" gives "03".
            const QString month = line.mid(3, 2);
            if (first || month != prevMonth) {
                const QString heading = MonthName(month);
                if (!heading.isEmpty()) {
                    y += lineH;
                    // A heading takes two extra lines. The one at the top of a page is not
                    // charged, as the 400 held back in MaxLines leaves room for it. The limit is
                    // tested before a heading is drawn, so a heading is not parted from its first
                    // line.
                    if (c != 1)
                        c += 2;
                    Ziel.SetBold(true);
                    Ziel.TextOut(150, y, heading);
                    Ziel.SetBold(false);
                    y += lineH;
                }
            }
            first = false;
            prevMonth = month;
            const QStringList f = SplitSepFields(QLatin1Char('|'), line);
            const int xs[] = {150, 350, 750, 1050};
            // Stops at the shorter of the two, as a line may have fewer than four fields.
            for (int i = 0; i < 4 && i < f.size(); ++i)
                Ziel.TextOut(xs[i], y, f.at(i));
            y += lineH;
            ++loop.Pos;
        }
        Ziel.SetClipBottom(-1);
        y = Foot;
        Rule(Ziel, 150, y, PW - 150);
        y += 20;
        Ziel.TextOut(150, y, QStringLiteral("Seite ") + QString::number(loop.Page));
    } while (loop.EndPage());
}

// The A4 and A5 kinds share a function because the renderers read the page size from Preview() and
// the layout from PrintChoices().
void RegisterListRenderers()
{
    SetRenderer(TelefonListeA4, [](TPrintCanvas &c, int nr) { PrintTelefonListe(c, nr); });
    SetRenderer(TelefonListeA5, [](TPrintCanvas &c, int nr) { PrintTelefonListe(c, nr); });
    SetRenderer(AnschriftenListeA4, [](TPrintCanvas &c, int nr) { PrintAnschriftenListe(c, nr, 3, false); });
    SetRenderer(AnschriftenListeA5, [](TPrintCanvas &c, int nr) { PrintAnschriftenListe(c, nr, 3, false); });
    // The last argument adds the telephone numbers and e-mail addresses to the same address
    // layout.
    SetRenderer(AnschriftenUndTelefonListeA4, [](TPrintCanvas &c, int nr) { PrintAnschriftenListe(c, nr, 3, true); });
    SetRenderer(AnschriftenUndTelefonListeA5, [](TPrintCanvas &c, int nr) { PrintAnschriftenListe(c, nr, 3, true); });
    SetRenderer(BirthdayList, [](TPrintCanvas &c, int nr) { PrintBirthDayList(c, nr); });
    SetRenderer(BirthdayListA5, [](TPrintCanvas &c, int nr) { PrintBirthDayList(c, nr); });
    SetRenderer(AnwenderListe, [](TPrintCanvas &c, int nr) { PrintAnwenderListe(c, nr); });
}
