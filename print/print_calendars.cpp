/*
 * Prints the address list in columns, either as three framed cards per page or as plain columns
 * under a headline. CalendarEntryLines collects the lines of one address in the preview's shared
 * LineList and DrawEntry draws them from there, so nothing may change that list in between.
 * FillSlots repeats this down one column and moves the page loop's position on, which lets the
 * next column or page continue where the last one stopped.
 */
#include "print_calendars.h"

#include "adr_record.h"
#include "options.h"
#include "print_country.h"
#include "print_frame.h"
#include "print_state.h"

#include <cmath>

// Replaces the contents of LineList with the lines of one address and returns their number.
// Position counts from zero, PrintAdr from one. Empty values are skipped, so a missing field takes
// up no line.
int CalendarEntryLines(int Position)
{
    TStringList &lines = Preview().LineList;
    lines.Clear();
    const TAdresse *a = PrintAdr(Position + 1);
    auto add = [&lines](const QString &s) {
        if (!s.isEmpty())
            lines.Add(s);
    };
    if (!a->Name.isEmpty() || !a->Vorname.isEmpty()) {
        // Joining only the filled parts avoids stray commas: without a title the line reads "Name,
        // Vorname". A title alone gets no line.
        QStringList parts;
        for (const QString &s : {a->Name.value(), a->Titel.value(), a->Vorname.value()})
            if (!s.isEmpty())
                parts << s;
        add(parts.join(QStringLiteral(", ")));
    }
    add(a->Name2);
    add(a->Name3);
    if (PrintChoices().CalendarPrintZusatz)
        add(a->Zusatz);
    add(a->Strasse);
    // A place that its country writes otherwise than "PLZ Ort" stands in that country's order, as
    // on labels ("Toronto ON  M5H 2S6"); the state in it is not printed again.
    if (const QStringList ordered = Options().OptLabelLkz ? CountryPlaceLines(a) : QStringList(); !ordered.isEmpty()) {
        for (const QString &l : ordered)
            add(l);
        if (Options().OptLabelPrintState && !StateInPlaceLine(a))
            add(a->Staat);
    } else {
        // With OptLabelLkz off the country leads, so "D", "12345" and "Ort" give "D-12345 Ort";
        // without a postcode it is "D Ort". With the option on, the line starts at the postcode.
        QString place = Options().OptLabelLkz ? QString() : a->Land;
        if (!a->Plz.isEmpty())
            place += place.isEmpty() ? a->Plz : QLatin1Char('-') + a->Plz;
        if (!a->Ort.isEmpty())
            place += place.isEmpty() ? a->Ort : QLatin1Char(' ') + a->Ort;
        add(place);
        if (Options().OptLabelPrintState)
            add(a->Staat);
    }
    const std::pair<const char *, QString> tel[] = {
        {"[T1] ", a->Telefon1}, {"[T2] ", a->Telefon2}, {"[HY1] ", a->Handy}, {"[HY2] ", a->Handy2},
        {"[F1] ", a->Fax},      {"[F2] ", a->Fax2},     {"[E1] ", a->eMail},  {"[E2] ", a->eMail2},
        {"[I] ", a->Internet}};
    for (const auto &[prefix, value] : tel)
        if (!value.isEmpty())
            lines.Add(QString::fromLatin1(prefix) + value);
    // Further fields chosen by name in a "#"-separated list; they come last and so are the first
    // to be lost when a long entry is cut.
    for (const QString &field : Options().OptPrintFields.split(QLatin1Char('#'), Qt::SkipEmptyParts))
        add(GetAdrFieldValue(field.trimmed(), a));
    return lines.Count();
}

namespace {

// Draws the lines of LineList from (X, Y), the first bold, at most Max of them; the y after them.
int DrawEntry(TPrintCanvas &C, int X, int Y, int Pitch, int Max)
{
    const TStringList &lines = Preview().LineList;
    for (int i = 0; i < lines.Count() && i < Max; ++i) {
        C.SetBold(i == 0);
        C.TextOut(X, Y, lines[i]);
        Y += Pitch;
    }
    C.SetBold(false);
    return Y;
}

// Fills one card or column of S slots from (X, Y) with the next addresses: each takes its lines
// and a gap of one slot; an address fits while it has at most Room - k + 1 lines from slot k.
// An address too long even for the empty card is printed there, cut at the last slot.
void FillSlots(TPrintCanvas &C, TPageLoop &Loop, int X, int Y, int Pitch, int Gap, int S, int Room)
{
    // k is the next free slot, counted from 1. With S and Room at 44 and addresses of 5 lines it
    // runs 1, 7, 13 up to 43; there 43 + 5 - 1 = 47 exceeds 44, so the column ends after seven
    // addresses.
    int k = 1;
    while (k <= S && !Loop.Done()) {
        const int n = CalendarEntryLines(Loop.Pos - 1);
        if (k + n - 1 > Room) {
            // Without this case an address longer than a column would never advance Pos and would
            // be tried again in each following column.
            if (k == 1) {
                DrawEntry(C, X, Y, Pitch, S);
                ++Loop.Pos;
            }
            return;
        }
        Y = DrawEntry(C, X, Y, Pitch, n) + Gap;
        // The gap counts as a full slot even where Gap is smaller than Pitch.
        k += n + 1;
        ++Loop.Pos;
    }
}

} // namespace

void PrintKalender(TPrintCanvas &Ziel, int Nr, int kBreite, int kHoehe)
{
    TPreviewState &p = Preview();
    const int PW = p.PageWidthMM * 10, PH = p.PageHeightMM * 10;
    // Lengths are in tenths of a millimetre. Three cards and two gaps of 2 are centred: for cards
    // of 800 on a 297 mm wide page (2970 - 2404) / 2 = 283, less the left unprintable margin in
    // whole millimetres.
    const int L = (PW - (3 * kBreite + 4)) / 2 - int(std::trunc(p.UnprintableLeftMM)) * 10;
    const int T = (PH - kHoehe) / 2 - (int(std::trunc(p.UnprintableTopMM)) * 10) / 2;
    const int S = kHoehe / 28;
    const int count = p.PrintList.Count();
    TPageLoop loop(Ziel, Nr, count);
    // The test stands at the end, so an empty list still prints one page with frames and headline.
    do {
        Ziel.FillRect(QRect(0, 0, PW, PH));
        Ziel.SetFontName(QStringLiteral("Arial"));
        for (int c = 1; c <= 3; ++c) {
            const int left = L + (c - 1) * (kBreite + 2);
            Ziel.SetBrushClear(true);
            Ziel.Rectangle(left, T, left + kBreite, T + kHoehe);
            Ziel.SetBrushColor(Qt::white);
        }
        Ziel.SetFontHeight(40);
        Ziel.TextOut(L, 100,
                     PrintChoices().PrintHeadLine + QStringLiteral(", ") + QString::number(kBreite / 10) +
                         QStringLiteral(" mm x ") + QString::number((kHoehe - 200) / 10) + QStringLiteral(" mm ") +
                         p.PrintStamp);
        Rule(Ziel, L, 100 + 40 + 20, PW - L);
        Ziel.SetFontHeight(18);
        for (int c = 1; c <= 3 && !loop.Done(); ++c) {
            FillSlots(Ziel, loop, L + (c - 1) * (kBreite + 2) + 100, T + 5, 28, 14, S, S);
        }
        const int y = PH - 150;
        Rule(Ziel, L, y, PW - L);
        Ziel.TextOut(L, y + 20, QStringLiteral("Seite ") + QString::number(loop.Page));
    } while (loop.EndPage());
}

void PrintListeA4Hoch3Spalten(TPrintCanvas &Ziel, int Nr, int Spalten)
{
    TPreviewState &p = Preview();
    const int PW = p.PageWidthMM * 10, PH = p.PageHeightMM * 10;
    // 250 units stay free for headline and foot: a page 297 mm high has (2970 - 250) / 32 = 85
    // slots.
    const int S = (PH - 250) / 32;
    const int count = p.PrintList.Count();
    TPageLoop loop(Ziel, Nr, count);
    do {
        Ziel.FillRect(QRect(0, 0, PW, PH));
        Ziel.SetFontName(QStringLiteral("Arial"));
        Ziel.SetFontHeight(40);
        Ziel.TextOut(200, 80, HeadText());
        int top = 80 + 40 + 20;
        Rule(Ziel, 200, top, PW - 200);
        top += 32;
        Ziel.SetFontHeight(22);
        for (int c = 1; c <= Spalten && !loop.Done(); ++c) {
            // Multiplying before dividing keeps the rounding loss below one unit: on a 210 mm page
            // two columns start at 200 and 1150. Room is S - 1, so only an address too long for
            // the column reaches the last slot.
            FillSlots(Ziel, loop, 200 + (c - 1) * (PW - 200) / Spalten, top, 32, 32, S, S - 1);
        }
        const int y = PH - 100;
        Rule(Ziel, 200, y, PW - 200);
        Ziel.TextOut(200, y + 20, QStringLiteral("Seite ") + QString::number(loop.Page));
    } while (loop.EndPage());
}

// Binds the four forms to two layouts that differ only in their numbers: card width and height
// (800 x 1250 is 80 x 125 mm) or the number of columns. It has to run before one of these forms is
// printed.
void RegisterCalendarRenderers()
{
    SetRenderer(KalenderKurz, [](TPrintCanvas &c, int nr) { PrintKalender(c, nr, 800, 1250); });
    SetRenderer(KalenderLang, [](TPrintCanvas &c, int nr) { PrintKalender(c, nr, 850, 1400); });
    SetRenderer(KalenderA5Hoch1Spalten15x21, [](TPrintCanvas &c, int nr) { PrintListeA4Hoch3Spalten(c, nr, 1); });
    SetRenderer(KalenderA5Hoch2Spalten15x21, [](TPrintCanvas &c, int nr) { PrintListeA4Hoch3Spalten(c, nr, 2); });
}
