/*
 * Draws the printed table of a user-defined list and maintains the settings sections that describe
 * such lists. The renderer takes the column fields, titles and widths from the preview state and
 * margins, font and index options from the print choices, then breaks the rows into pages. It runs
 * for counting as well as for drawing, so its page breaks must come out the same in both passes.
 * The remaining functions read a layout's columns, list the layout names and close gaps in the
 * section numbers, which the name list relies on because it stops at the first gap.
 */
#include "print_userlists.h"

#include "print_frame.h"
#include "print_lists.h"

#include "adr_record.h"
#include "print_state.h"
#include "tw_inifile.h"
#include "tw_settings.h"
#include "tw_textfit.h"
#include "tw_tools.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One row's value: the field looked up by name without regard to case, kept on one line (code 2
// is the line break inside field values).
QString CellText(const QString &Field, const TAdresse *A)
{
    QString v = GetAdrFieldValue(Field, A);
    for (QChar &c : v)
        if (c == QChar(2) || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return v;
}

// Number is meaningful only when this returns true. Digits too large for an int fail in toInt, so
// such a section counts as no user layout.
bool IsUserLayoutSection(const QString &Name, int &Number)
{
    static const QRegularExpression re(QStringLiteral("^UsrListen(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(Name);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    Number = m.captured(1).toInt(&ok);
    return ok;
}

} // namespace

// Measures with the font the canvas has at the moment of the call, so the font height must be set
// before.
QString FitText(const QString &Text, int Width, TPrintCanvas &Canvas)
{
    return CutWithEllipsis(Text, Width, Width, [&Canvas](const QString &T) { return qreal(Canvas.TextWidth(T)); });
}

// The defaults apply key by key: a section with five fields but no FieldNames gets the three
// default titles, and so three columns.
TUserColumns ReadUserColumns(const TIniFile &Ini, const QString &Section)
{
    const QString fields = QStringLiteral("Name@Vorname@Telefon1");
    return {Ini.ReadString(Section, QStringLiteral("Fields"), fields),
            Ini.ReadString(Section, QStringLiteral("FieldNames"), fields),
            Ini.ReadString(Section, QStringLiteral("Fieldwidth"), QStringLiteral("50@50@20"))};
}

void PrintAnwenderListe(TPrintCanvas &Ziel, int Nr)
{
    TPreviewState &p = Preview();
    const TListLayout &L = PrintChoices().ListLayout;
    // Drawing units are tenths of a millimetre: a page 210 mm wide is 2100 units.
    const int PW = p.PageWidthMM * 10, PH = p.PageHeightMM * 10;
    // This height holds only for FontSize 0; otherwise the size decides, so 12 points give 48
    // units, or 4.8 mm.
    int lineH = (L.PaperSize == QLatin1String("DIN A4") || L.PaperSize == QLatin1String("DIN A3")) ? 40 : 33;
    if (L.FontSize != 0)
        lineH = L.FontSize * 4;
    Ziel.SetFontName(L.FontName.isEmpty() ? QStringLiteral("Arial") : L.FontName);
    const int X0 = L.Left * 10 + (L.IndexNumering ? NumberColWidth * 10 : 0);
    const int PWid = PW - (L.Left + L.Right) * 10;
    const int PHgt = PH - (L.Top + L.Bottom) * 10;
    // For 297 mm paper, 10 mm margins and lineH 40 this is 2770 - 240 = 2530. Plain rows take 60
    // each, so the page closes after 43 rows; the last one starts at 2820, just above Foot at
    // 2870.
    const int BodyH = PHgt - 6 * lineH;
    const int Foot = PH - L.Bottom * 10;
    const bool indexed = L.IndexOnPage || L.IndexNewPage;
    if (!p.CountingPass)
        Ziel.FillRect(QRect(0, 0, PW, PH));

    // The columns: as many as there are titles; a width that is no whole number stops the
    // printout with the conversion message.
    const QStringList fields = SplitSepFields(QLatin1Char('@'), p.UsrFields);
    const QStringList titles = SplitSepFields(QLatin1Char('@'), p.UsrFieldNames);
    const QStringList widthTexts = SplitSepFields(QLatin1Char('@'), p.UsrFieldWidth);
    // Has one entry per title, which lets the head index it by title. A title without a width gets
    // 0, and "50" becomes 500 units.
    std::vector<int> widths;
    for (int i = 0; i < titles.size(); ++i)
        widths.push_back(i < widthTexts.size() ? StrToInt(widthTexts.at(i)) * 10 : 0);
    const int textIndent = L.PrintVertLine ? 3 : 0;
    // Takes 3 units off each side of the cell, so that text stays clear of the column lines.
    const int cut = L.PrintVertLine ? 6 : 0;

    const int count = p.PrintList.Count();
    TPageLoop loop(Ziel, Nr, count);
    // A group that continues from the page before matches this letter and gets no second heading.
    QString current = loop.CarriedLetter();
    do {
        // Page head.
        Ziel.SetFontHeight(40);
        int y = L.Top * 10;
        Ziel.TextOut(X0, y, HeadText());
        y += 60;
        const int ruleY = y;
        Rule(Ziel, X0, y, X0 + PWid);
        y += lineH;
        Ziel.SetFontHeight(lineH - 8);
        int x = X0;
        for (int i = 0; i < titles.size(); ++i) {
            Ziel.TextOut(x + textIndent, y, titles.at(i));
            x += widths[i];
        }
        y += lineH + lineH / 2;
        Rule(Ziel, X0, y, X0 + PWid);
        y += lineH;
        int used = 0;
        bool placed = false;
        QString letters;
        Ziel.SetClipBottom(Foot);
        // Every page takes at least one row, so a layout too large for its paper still ends.
        while (loop.Pos <= count) {
            const TAdresse *a = PrintAdr(loop.Pos);
            // Groups follow the first field, not the sort key: a heading appears whenever the
            // letter differs from the row before, so a letter can return later in the list.
            const QString letter = (fields.isEmpty() ? QString() : GetAdrFieldValue(fields.first(), a)).left(1).toUpper();
            if (indexed) {
                if (letter != current) {
                    // Leaves before current changes, so the next page still sees a new letter and
                    // draws its heading. The four lines keep a heading from standing alone at the
                    // foot: with lineH 40 and Foot 2870 the break comes from y 2710 on.
                    if (placed && ((L.IndexNewPage && used > 0) || y + 4 * lineH >= Foot))
                        break;
                    letters += letter;
                    current = letter;
                    Ziel.SetBold(true);
                    y += lineH;
                    Ziel.SetBrushColor(Qt::black);
                    Ziel.Rectangle(X0, y, X0 + 2 * lineH, y + lineH);
                    Ziel.SetFontColor(Qt::white);
                    Ziel.TextOut(X0, y, QStringLiteral(" ") + letter + QStringLiteral(" "));
                    Ziel.SetBrushColor(Qt::white);
                    Ziel.SetFontColor(Qt::black);
                    Ziel.SetBold(false);
                    y += lineH;
                    // Matches the two steps of y above; used and y must grow together or the BodyH
                    // limit no longer fits the page.
                    used += 2 * lineH;
                }
            } else if (letter != current) {
                letters += letter;
                current = letter;
            }
            // A page that only continues a group has met no new letter, yet its register still
            // needs the carried one.
            if (letters.isEmpty())
                letters = current;
            // Only the cell output depends on Drawing. Position, letters and used height advance
            // either way, which keeps counted and drawn pages alike.
            if (Ziel.Drawing) {
                x = X0;
                for (int i = 0; i < int(widths.size()); ++i) {
                    // A title beyond the last field gets an empty column; fields beyond the last
                    // title are not printed.
                    const QString value = i < fields.size() ? CellText(fields.at(i), a) : QString();
                    Ziel.TextOut(x + textIndent, y, FitText(value, widths[i] - cut, Ziel));
                    x += widths[i];
                }
                if (L.IndexNumering) {
                    Ziel.SetFontHeight(lineH - 5);
                    const QString number = QString::number(loop.Pos) + QStringLiteral("  ");
                    Ziel.TextOut(X0 - Ziel.TextWidth(number), y, number);
                    // The next row's cells are measured and drawn with this height again.
                    Ziel.SetFontHeight(lineH - 8);
                }
            }
            y += lineH;
            ++loop.Pos;
            placed = true;
            used += lineH + lineH / 2;
            // Pos already points to the next row, so no line is drawn below the last row of the
            // list or of a full page.
            if (used < BodyH && loop.Pos <= count && L.PrintHorzLine)
                Rule(Ziel, X0, y + 6, X0 + PWid);
            y += lineH / 2;
            if (used >= BodyH)
                break;
        }
        // The page number stands below Foot, so the limit must go before it is drawn.
        Ziel.SetClipBottom(-1);
        // Page end: column lines, foot and register.
        if (L.PrintVertLine) {
            x = X0;
            for (int w : widths) {
                Ziel.MoveTo(x, ruleY);
                Ziel.LineTo(x, Foot);
                x += w;
            }
            Ziel.MoveTo(X0 + PWid, ruleY);
            Ziel.LineTo(X0 + PWid, Foot);
        }
        y = Foot;
        Rule(Ziel, X0, y, X0 + PWid);
        y += 20;
        Ziel.TextOut(X0, y, QStringLiteral("Seite ") + QString::number(loop.Page));
        if (L.IndexRight && Ziel.Drawing)
            DrawIndexRegister(Ziel, L.Top * 10 + lineH, PHgt - lineH, letters, Ziel.FontHeight());
    } while (loop.EndPage(current));
}

// Sections 1, 3 and 10 become 0, 1 and 2. A section without keys is not written again if its
// number changes.
void RenumberUserLayouts(TIniFile &Ini)
{
    std::vector<std::pair<int, QString>> sections;
    QStringList seen; // a section repeated in the file is one section
    for (const QString &name : Ini.ReadSections()) {
        int n = 0;
        if (IsUserLayoutSection(name, n) && !seen.contains(name, Qt::CaseInsensitive)) {
            seen << name;
            sections.emplace_back(n, name);
        }
    }
    // Sorts by value, so UsrListen10 follows UsrListen2, which an order by name would reverse.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Lower numbers are settled first, so a new name is always free when its turn comes.
    for (int i = 0; i < int(sections.size()); ++i) {
        const QString &from = sections[i].second;
        const QString to = QStringLiteral("UsrListen") + QString::number(i);
        if (from == to)
            continue;
        QStringList keys;
        Ini.ReadSection(from, keys);
        std::vector<std::pair<QString, QString>> values;
        for (const QString &k : keys)
            values.emplace_back(k, Ini.ReadString(from, k, QString()));
        // Erased after reading and before writing: if only the case of the name changes, erasing
        // later could take the new values with it.
        Ini.EraseSection(from);
        for (const auto &[k, v] : values)
            Ini.WriteString(to, k, v);
    }
}

// Section is the full section name, such as "UsrListen1". Afterwards the former UsrListen2 bears
// that name, so section names and numbers held from before must be read again.
void DeleteUserLayout(const QString &Section)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    ini.EraseSection(Section);
    RenumberUserLayouts(ini);
    // by name (private): the settings file
    ini.UpdateFile();
}

// The position in the result is the section number: the entry at 2 belongs to UsrListen2.
QStringList UserLayoutNames()
{
    // by name (private): the settings file
    const TIniFile ini(IniFileName);
    QStringList names;
    for (int n = 0;; ++n) {
        const QString s =
            ini.ReadString(QStringLiteral("UsrListen") + QString::number(n), QStringLiteral("Bezeichnung"), QString());
        if (s.isEmpty())
            break;
        names << s;
    }
    return names;
}
