/*
 * Turns one address record into a printed PDF. BuildPrintLines picks the ticked elements as headed
 * text lines, Layout wraps them and gives each a page and a height, DrawPage paints one page after
 * the other on a single shared bitmap, and the PDF writer takes a copy of each page through
 * AddPage. PrintOneAddress runs this chain and passes the result to the native print step.
 * Wrapping and drawing share one canvas and its font state, so bold must be set before text is
 * measured. Render has to come before Finish and PageCount, because only drawing feeds the writer.
 */
#include "print_one.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "macpdfwriter.h"
#include "options.h"
#include "print_canvas.h"
#include "print_country.h"
#include "print_job.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_textfit.h"
#include "tw_tools.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <cmath>

// Gives ticked item texts the spelling that the literal keys in BuildPrintLines have: "Straße"
// becomes "STRASSE". Characters without a rule here pass through unchanged.
QString FoldElementName(const QString &Name)
{
    QString s;
    s.reserve(Name.size() + 4);
    for (const QChar c : Name) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            s += QChar(u - 32);
        else if (u == u'Ä')
            s += QStringLiteral("AE");
        else if (u == u'Ö')
            s += QStringLiteral("OE");
        else if (u == u'Ü')
            s += QStringLiteral("UE");
        else if (u == u'ß' || u == u'ẞ')
            s += QStringLiteral("SS");
        else
            s += c;
    }
    return s;
}

namespace {

// Separators inside stored fields: Code1 parts a table's title from its columns, Code2 parts
// column names, table rows and file entries, Code3 parts the cells of a row or the pieces of a
// document entry.
const QChar Code1(1), Code2(2), Code3(3);

// Trailing characters below code 33 removed.
QString TrimRightControls(const QString &S)
{
    int e = S.size();
    while (e > 0 && S.at(e - 1).unicode() < 33)
        --e;
    return S.left(e);
}

// Collects the output lines and answers which elements are ticked. Ticked names are folded once on
// construction, while the keys asked for later are compared as written, so callers must pass them
// already folded.
class TLineBuilder {
public:
    TLineBuilder(const QStringList &Ticked)
    {
        for (const QString &t : Ticked)
            m_ticked.insert(FoldElementName(t));
    }
    bool Ticked(const char *Key) const { return m_ticked.contains(QString::fromLatin1(Key)); }
    bool AnyTicked(std::initializer_list<const char *> Keys) const
    {
        for (const char *k : Keys)
            if (Ticked(k))
                return true;
        return false;
    }
    void Heading(const char *Text)
    {
        // The blank separator goes before each heading except the first, so the printout does not
        // begin with a gap.
        if (!Lines.empty())
            Lines.push_back({});
        Lines.push_back({QString::fromUtf8(Text), true, 0});
    }
    void Add(const QString &Text, int MaxLines = 0)
    {
        // An empty text is dropped here because a line with empty text means a blank line to
        // Layout; unset fields therefore leave no gap.
        if (!Text.isEmpty())
            Lines.push_back({Text, false, MaxLines});
    }
    void AddIf(const char *Key, const QString &Text)
    {
        if (Ticked(Key))
            Add(Text);
    }
    // Label + value, only when the value is set.
    void AddLabelled(const char *Key, const char *Label, const QString &Value)
    {
        if (Ticked(Key) && !Value.isEmpty())
            Add(QString::fromUtf8(Label) + Value);
    }
    std::vector<TAddressPrintLine> Lines;

private:
    QSet<QString> m_ticked;
};

} // namespace

// A block gets its heading as soon as one of its keys is ticked, even if the fields behind it are
// empty. The result is therefore empty only when no ticked key belongs to a block.
std::vector<TAddressPrintLine> BuildPrintLines(const TAdresse &A, const QStringList &TickedKeys, int InfoMaxLines,
                                               const QString &FieldCaptions, const QStringList &TableDefs)
{
    TLineBuilder b(TickedKeys);
    if (b.Ticked("KATEGORIE")) {
        b.Heading("Adressen-Kategorie");
        b.Add(A.Kategorie);
    }
    if (b.AnyTicked({"NAME", "VORNAME", "NAME2", "NAME3", "TITEL", "GEBOREN", "ZUSATZ", "STRASSE", "LAND", "PLZ", "ORT",
                     "STAAT", "ANREDEKOPF", "ANREDE", "ANREDETEXT", "ANMERKUNG1", "ANMERKUNG2"})) {
        b.Heading("Person / Anschrift");
        b.AddIf("ANREDEKOPF", A.AnredeKopf);
        // Both keys stand for the same field, so it is printed once even when both are ticked.
        if (b.AnyTicked({"ANREDE", "ANREDETEXT"}))
            b.Add(A.AnredeText);
        // Trimming after each part removes the blank left by an unset or unticked one: title
        // "Dr.", no first name and name "Muster" give "Dr. Muster".
        QString name;
        if (b.Ticked("TITEL"))
            name = A.Titel.trimmed();
        if (b.Ticked("VORNAME"))
            name = (name + QLatin1Char(' ') + A.Vorname).trimmed();
        if (b.Ticked("NAME"))
            name = (name + QLatin1Char(' ') + A.Name).trimmed();
        b.Add(name);
        b.AddIf("NAME2", A.Name2);
        b.AddIf("NAME3", A.Name3);
        b.AddIf("ZUSATZ", A.Zusatz);
        b.AddIf("STRASSE", A.Strasse);
        // A place that its country writes otherwise than "PLZ Ort" stands in that country's order
        // ("Toronto ON  M5H 2S6", of the parts ticked), its country on a line of its own.
        const QString region = PlaceRegion(&A);
        // Parts that are not ticked go in as empty strings. An empty result selects the plain
        // one-line form below.
        const QStringList ordered =
            b.AnyTicked({"PLZ", "ORT"}) ? CountryPlaceLines(AdrCountryIso(&A), b.Ticked("PLZ") ? A.Plz.value() : QString(),
                                                            b.Ticked("ORT") ? A.Ort.value() : QString(),
                                                            b.Ticked("STAAT") ? region : QString())
                                        : QStringList();
        if (!ordered.isEmpty()) {
            for (const QString &l : ordered)
                b.Add(l);
            // A region that was found has already been offered to the place lines above; the field
            // gets its own line only when there was none, which avoids printing it twice.
            if (region.isEmpty())
                b.AddIf("STAAT", A.Staat);
            b.AddIf("LAND", A.Land);
        } else {
            // Country "D", code "12345" and place "Berlin" join to "D-12345 Berlin". With the
            // place alone, trimming removes the leading blank.
            QString place;
            if (b.Ticked("LAND") && !A.Land.isEmpty())
                place = A.Land + QLatin1Char('-');
            if (b.Ticked("PLZ"))
                place += A.Plz;
            if (b.Ticked("ORT"))
                place = (place + QLatin1Char(' ') + A.Ort).trimmed();
            b.Add(place);
            b.AddIf("STAAT", A.Staat);
        }
        b.AddIf("ANMERKUNG1", A.Anmerkung1);
        b.AddIf("ANMERKUNG2", A.Anmerkung2);
        b.AddLabelled("GEBOREN", "Geboren: ", A.Geboren);
    }
    if (b.AnyTicked({"TELEFON1", "TELEFON2", "HANDY", "HANDY2", "FAX", "FAX2", "EMAIL", "EMAIL2", "INTERNET", "LINK"})) {
        b.Heading("Kommunikation");
        b.AddLabelled("TELEFON1", "Telefon1: ", A.Telefon1);
        b.AddLabelled("TELEFON2", "Telefon2: ", A.Telefon2);
        b.AddLabelled("HANDY", "Handy: ", A.Handy);
        b.AddLabelled("HANDY2", "Handy2: ", A.Handy2);
        b.AddLabelled("FAX", "Fax: ", A.Fax);
        b.AddLabelled("FAX2", "Fax2: ", A.Fax2);
        b.AddIf("EMAIL", A.eMail);
        b.AddIf("EMAIL2", A.eMail2);
        b.AddIf("INTERNET", A.Internet);
        b.AddIf("LINK", A.Link);
    }
    {
        bool any = false;
        // Looks through the sixteen keys first, so that the heading is written only if one of them
        // is ticked.
        for (int i = 1; i <= 16 && !any; ++i)
            any = b.Ticked(qPrintable(QStringLiteral("FELD") + QString::number(i)));
        if (any) {
            b.Heading("Zusatzfelder");
            const QStringList captions = FieldCaptions.split(QLatin1Char('#'));
            for (int i = 1; i <= 16; ++i) {
                const QString key = QStringLiteral("FELD") + QString::number(i);
                const QString value = GetAdrFieldValue(QStringLiteral("Feld") + QString::number(i), &A);
                if (!b.Ticked(qPrintable(key)) || value.isEmpty())
                    continue;
                // Captions belong to the fields by position. With "Hobby##Verein", field 1 is
                // "Hobby", field 2 has an empty caption and becomes "Feld 2", and field 4 lies
                // past the end and becomes "Feld 4".
                QString caption = i <= captions.size() ? captions.at(i - 1) : QString();
                if (caption.isEmpty())
                    caption = QStringLiteral("Feld ") + QString::number(i);
                b.Add(caption + QStringLiteral(": ") + value);
            }
        }
    }
    if (b.AnyTicked({"DSGVORELEVANT", "DSGVOAUSSCHLUSSGRUND", "DSGVOSPEICHERGRUND", "DSGVOANMERKUNG", "DSGVOLOESCHDATUM",
                     "DSGVOANONYMISIERT"})) {
        b.Heading("DSGVO-Daten");
        b.AddLabelled("DSGVORELEVANT", "DSGVO-Relevant: ", A.DSGVORelevant);
        b.AddLabelled("DSGVOAUSSCHLUSSGRUND", "DSGVO-Ausschluss: ", A.DSGVOAusschlussgrund);
        b.AddLabelled("DSGVOSPEICHERGRUND", "DSGVO-Speichergrund: ", A.DSGVOSpeichergrund);
        b.AddLabelled("DSGVOANMERKUNG", "DSGVO-Anmerkung: ", A.DSGVOAnmerkung);
        b.AddLabelled("DSGVOLOESCHDATUM", "DSGVO-Loeschdatum: ", A.DSGVOLoeschdatum);
        b.AddLabelled("DSGVOANONYMISIERT", "DSGVO-Anonymisiert: ", A.DSGVOAnonymisiert);
    }
    if (b.Ticked("INFO")) {
        b.Heading("Info");
        // A negative limit counts as no limit. The limit applies to wrapped lines, so it is only
        // stored here and takes effect in Layout.
        b.Add(A.Info, InfoMaxLines > 0 ? InfoMaxLines : 0);
    }
    if (b.AnyTicked({"DOKUMENTENLISTE", "BILDERLISTE"})) {
        b.Heading("Verknuepfte Dokument- oder Bild-Dateien");
        // Only the piece before the first Code3 of each entry is printed.
        if (b.Ticked("DOKUMENTENLISTE"))
            for (const QString &entry : A.DocFiles.split(Code2))
                b.Add(entry.section(Code3, 0, 0));
        if (b.Ticked("BILDERLISTE"))
            for (const QString &path : A.PicturePath.split(Code2))
                b.Add(path);
    }
    if (b.AnyTicked({"TABELLE1", "TABELLE2", "TABELLE3"})) {
        b.Heading("Tabellen");
        const QString rows[] = {A.Tabelle1, A.Tabelle2, A.Tabelle3};
        // A table appears only if it has a definition with column names and its key is ticked; the
        // number i links key, definition and row data.
        for (int i = 1; i <= 3 && i <= TableDefs.size(); ++i) {
            const QString def = TableDefs.at(i - 1);
            const QString columns = def.section(Code1, 1, 1);
            if (!b.Ticked(qPrintable(QStringLiteral("TABELLE") + QString::number(i))) || columns.isEmpty())
                continue;
            QString title = def.section(Code1, 0, 0);
            for (QChar &c : title)
                if (c.unicode() >= u'a' && c.unicode() <= u'z')
                    c = QChar(c.unicode() - 32);
            b.Add(title);
            b.Add(columns.split(Code2).join(QStringLiteral(", ")));
            // Cells lose trailing blanks and control characters, and a row with nothing left is
            // skipped. Empty cells in other rows keep their place, so "Anna", "" and "3" print as
            // "Anna, , 3".
            for (const QString &row : rows[i - 1].split(Code2)) {
                QStringList cells = row.split(Code3);
                bool any = false;
                for (QString &c : cells) {
                    c = TrimRightControls(c);
                    any = any || !c.isEmpty();
                }
                if (any)
                    b.Add(cells.join(QStringLiteral(", ")));
            }
        }
    }
    if (b.AnyTicked({"ERFASST", "GEAENDERT", "STICHWORT"})) {
        b.Heading("Sonstige Daten");
        if (b.Ticked("ERFASST") && !A.CreateTime.isEmpty())
            b.Add(QStringLiteral("Erfasst: ") + FormatStampStr(A.CreateTime));
        // A change stamp equal to the creation stamp would only repeat the line above, so it is
        // left out.
        if (b.Ticked("GEAENDERT") && !A.LastTime.isEmpty() && A.LastTime != A.CreateTime)
            b.Add(QStringLiteral("Geaendert: ") + FormatStampStr(A.LastTime));
        b.AddLabelled("STICHWORT", "Stichwort: ", A.Stichwort);
    }
    // Lines is a member of a local object, which a plain return would copy; the explicit move
    // avoids that.
    return std::move(b.Lines);
}

// ---------------------------------------------------------------- renderer
namespace {
// One inch is 72 points or 25.4 mm, and a millimetre has 10 pixels: 595 points give 2099.03,
// rounded to 2099.
int PointsToPixels(double Points)
{
    return int(std::lround(Points * 25.4 / 72.0 * 10.0));
}
// Rounds up so that text stays out of the unprintable edge, and takes a negative margin as 0. The
// small subtraction keeps a floating-point remainder from adding a pixel: 72 points are 254, not
// 255.
int MarginPixels(double Points)
{
    return int(std::ceil(qMax(0.0, Points) * 25.4 / 72.0 * 10.0 - 1e-9));
}
bool IsBlankOrControl(QChar C)
{
    return C.unicode() <= 32;
}
} // namespace

TAddressPrintRenderer::TAddressPrintRenderer(const TPrintSettings &S, const QString &FontName, int FontSize)
{
    const int W = PointsToPixels(S.PaperWidth), H = PointsToPixels(S.PaperHeight);
    // Checked before the bitmap is allocated. At four bytes per pixel, the limit of 100 million
    // pixels means about 400 MB.
    if (W < 1 || H < 1 || W > 20000 || H > 20000 || qint64(W) * H > 100000000)
        throw Exception(QStringLiteral("Das Papierformat ist fuer den Einzelausdruck ungueltig oder zu gross."));
    // 24-bit colour kept in 32-bit pixels: the raster engine fills and draws on those several
    // times faster, and the PDF writer takes them without a converted copy.
    FBitmap = QImage(W, H, QImage::Format_RGB32);
    // The canvas works on FBitmap by pointer. FBitmap is declared before m_canvas in the class, so
    // the canvas is destroyed first; keep that order.
    m_canvas = std::make_unique<TPrintCanvas>(&FBitmap);
    const int size = FontSize < 1 ? 10 : FontSize;
    m_canvas->SetFontName(FontName.isEmpty() ? QStringLiteral("Arial") : FontName);
    // There are 254 pixels to the inch, so a 10-point font is 35.28, rounded to 35 pixels high.
    m_canvas->SetFontHeight(qMax(1, int(std::lround(size * 254.0 / 72.0))));
    // Adds a quarter of the font size as spacing between lines, 9 pixels at 10 points.
    FLineHeight = qMax(1, m_canvas->TextHeight() + int(std::lround(size * 254.0 / 72.0 * 0.25)));
    // The imageable area is measured from the lower left corner of the paper, so the right and top
    // margins are what remains beyond it, while ImageableY itself is the bottom margin.
    const double right = S.PaperWidth - (S.ImageableX + S.ImageableWidth);
    const double top = S.PaperHeight - (S.ImageableY + S.ImageableHeight);
    // The larger of the printer's margin and a fixed minimum counts: 200 pixels (20 mm) on the
    // left, top and bottom, 100 pixels (10 mm) on the right.
    FLeft = qMax(MarginPixels(S.ImageableX), 200);
    FRight = W - qMax(MarginPixels(right), 100);
    FTop = qMax(MarginPixels(top), 200);
    FBottom = H - qMax(MarginPixels(S.ImageableY), 200);
    // Six line heights are enough for the two of the page header and the three a heading asks for,
    // so a heading fits on a fresh page.
    if (FRight - FLeft < m_canvas->TextWidth(QStringLiteral("MMMM")) || FBottom - FTop < 6 * FLineHeight)
        throw Exception(QStringLiteral("Der bedruckbare Bereich ist fuer dieses Papierformat oder diese Schrift zu klein."));
    FWriter = std::make_unique<TMacPDFWriter>(S.PaperWidth, S.PaperHeight);
}

// Defined here because the header only forward-declares the canvas and writer classes, and
// unique_ptr needs the complete types to delete them.
TAddressPrintRenderer::~TAddressPrintRenderer() = default;

int TAddressPrintRenderer::PageCount() const
{
    return FWriter->PageCount();
}

void TAddressPrintRenderer::StartPage()
{
    // Counts up before testing: page 50,000 is still accepted, and starting the next one raises.
    if (++FPage > 50000)
        throw Exception(TooManyPrintPagesText);
    m_pages.push_back({FPage, {}});
    // The first line height holds the title and date, with a rule below it; text starts one line
    // height under that rule.
    FY = FTop + 2 * FLineHeight;
}

void TAddressPrintRenderer::FinishPage()
{
    // A page that received no text is taken out again, so blank lines alone produce no page.
    if (!FHasContent)
        m_pages.pop_back();
    FHasContent = false;
}

void TAddressPrintRenderer::EnsureSpace(int H)
{
    // Text that ends exactly at FBottom still fits.
    if (FY + H <= FBottom)
        return;
    FinishPage();
    StartPage();
    // Stops with an error if even a fresh page is too short, instead of placing text below the
    // printable area.
    if (FY + H > FBottom)
        throw Exception(QStringLiteral("Die Schrift ist fuer den verfuegbaren Seitenbereich zu gross."));
}

void TAddressPrintRenderer::PrintTextLine(const QString &Text, bool Heading)
{
    // A heading asks for three line heights: its own, the half line after it and a full text line
    // make two and a half. It therefore does not stand alone at the foot of a page.
    EnsureSpace(Heading ? 3 * FLineHeight : FLineHeight);
    m_pages.back().Lines.push_back({FY, Text, Heading});
    FY += FLineHeight;
    // The extra half line keeps the following text clear of the rule that DrawPage draws under the
    // heading.
    if (Heading)
        FY += FLineHeight / 2;
    FHasContent = true;
}

// All pages share one bitmap, so a page must be reset, drawn and added to the writer before the
// next begins. PageTexts receives the body lines and the page number, but not the title and date.
void TAddressPrintRenderer::DrawPage(const TPlacedPrintPage &Page, const QString &Date)
{
    TPrintCanvas &c = *m_canvas;
    c.ResetPage();
    c.SetFontColor(Qt::black);
    c.SetBold(false);
    PageTexts.emplace_back();
    c.TextOut(FLeft, FTop, QStringLiteral("Einzelausdruck"));
    c.TextOut(FRight - c.TextWidth(Date), FTop, Date);
    c.MoveTo(FLeft, FTop + FLineHeight);
    c.LineTo(FRight, FTop + FLineHeight);
    for (const TPlacedPrintLine &l : Page.Lines) {
        c.SetBold(l.Heading);
        c.TextOut(FLeft, l.Y, l.Text);
        if (!l.Text.isEmpty())
            PageTexts.back() << l.Text;
        if (l.Heading) {
            c.MoveTo(FLeft, l.Y + FLineHeight);
            c.LineTo(FRight, l.Y + FLineHeight);
        }
    }
    c.SetBold(false);
    const QString t = QStringLiteral("Seite ") + QString::number(Page.Number);
    // The page number stands 40 pixels (4 mm) below the text area, inside the bottom margin, which
    // is at least 200 pixels.
    c.TextOut(FRight - c.TextWidth(t), FBottom + 40, t);
    PageTexts.back() << t;
    FWriter->AddPage(FBitmap);
}

// Measures with the font the canvas has at the moment, so the caller sets bold first. Line breaks
// in the text are kept, and empty lines come back as empty strings.
QStringList TAddressPrintRenderer::WrapText(const QString &Text, int Width)
{
    QString t = Text;
    t.replace(Code2, QLatin1Char('\n'));
    // Pairs must be replaced before single carriage returns; otherwise one "\r\n" would become two
    // line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\t'), QStringLiteral("    "));
    QStringList out;
    TPrintCanvas &c = *m_canvas;
    // A measurement shapes every character it is given, so the search for each break starts
    // at the count that the unshaped advances of single characters predict: a few
    // measurements of about one line's length find it, however long the paragraph.
    QHash<char16_t, qreal> advances;
    // Measures each distinct character once per call. The cache must not outlive the call, because
    // the next text may be in bold with other widths.
    auto advance = [&](QChar ch) {
        auto it = advances.constFind(ch.unicode());
        if (it == advances.constEnd())
            it = advances.insert(ch.unicode(), c.CharAdvance(ch));
        return it.value();
    };
    for (const QString &part : t.split(QLatin1Char('\n'))) {
        if (part.isEmpty()) {
            out << QString();
            continue;
        }
        qsizetype pos = 0;
        const qsizetype len = part.size();
        while (pos < len) {
            const qsizetype rest = len - pos;
            auto fits = [&](qsizetype n) { return c.TextWidth(part.mid(pos, n)) <= Width; };
            // The largest count of leading characters that fits, at least one.
            // No character is narrower than a pixel, which bounds the estimate in a text of
            // characters without width.
            const qsizetype most = qMin<qsizetype>(rest, qMax(1, Width));
            qsizetype start = 0;
            // Adds up widths until the line overflows: with Width 100 and characters of 30, the
            // sums 30, 60, 90 and 120 give a start of 3.
            for (qreal sum = 0; start < most; ++start) {
                sum += advance(part.at(pos + start));
                if (sum > Width)
                    break;
            }
            start = qMax<qsizetype>(1, start);
            qsizetype k = LargestFittingCount(1, rest, start, fits);
            // A break after a high surrogate would split a character, so it moves back by one. If
            // the pair opens the line, both halves are taken even when too wide, so that the loop
            // advances.
            if (k < rest && part.at(pos + k - 1).isHighSurrogate())
                k = k == 1 ? 2 : k - 1;
            if (k < rest) {
                // Moves the break back to just after the last space. For "Haus am See" with 9
                // characters fitting, k becomes 8, the line is "Haus am" and the next starts at
                // "See". Without a space the word is cut at k.
                for (qsizetype i = k; i > 1; --i)
                    if (part.at(pos + i - 1) == QLatin1Char(' ')) {
                        k = i;
                        break;
                    }
            }
            // Blanks at the end of the line are not printed, though k still counts them as used.
            qsizetype e = k;
            while (e > 0 && IsBlankOrControl(part.at(pos + e - 1)))
                --e;
            out << part.mid(pos, e);
            pos += k;
            // Skips blanks after the break so that a continued line starts with visible text.
            // Leading blanks of the paragraph itself are kept.
            while (pos < len && IsBlankOrControl(part.at(pos)))
                ++pos;
        }
    }
    return out;
}

std::vector<TPlacedPrintPage> TAddressPrintRenderer::Layout(const std::vector<TAddressPrintLine> &Lines)
{
    // Resets the state of an earlier run, so Layout can be called repeatedly and numbering starts
    // at 1 again.
    m_pages.clear();
    FPage = 0;
    FHasContent = false;
    StartPage();
    for (const TAddressPrintLine &l : Lines) {
        if (l.Text.isEmpty()) {
            // A blank line that no longer fits is dropped rather than carried over, so it does not
            // open the next page.
            if (FY + FLineHeight <= FBottom)
                FY += FLineHeight;
            continue;
        }
        // Wrapping measures with the font the element is printed in.
        m_canvas->SetBold(l.Heading);
        QStringList wrapped = WrapText(l.Text, FRight - FLeft);
        if (l.MaxLines > 0 && wrapped.size() > l.MaxLines)
            wrapped = wrapped.mid(0, l.MaxLines);
        // Each wrapped piece of a long heading is placed as a heading of its own, with its own
        // rule and spacing.
        for (const QString &w : wrapped)
            PrintTextLine(w, l.Heading);
    }
    FinishPage();
    // Hands the pages over without copying them; m_pages is cleared before its next use.
    return std::move(m_pages);
}

void TAddressPrintRenderer::Render(const std::vector<TAddressPrintLine> &Lines)
{
    const std::vector<TPlacedPrintPage> pages = Layout(Lines);
    // Taken once, so all pages carry the same date even if drawing runs past midnight.
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    for (const TPlacedPrintPage &p : pages)
        DrawPage(p, date);
}

QString TAddressPrintRenderer::Finish()
{
    return FWriter->Finish();
}

void PrintOneAddress(const TAdresse *Adr, const TPrintSettings &Settings, const QStringList &Ticked, int InfoMaxLines,
                     int Copies, QWidget *Parent)
{
    // Names the stage in progress for the error message; keep it up to date when adding stages.
    QString step = QStringLiteral("Einzelausdruck vorbereiten");
    bool submitted = false;
    try {
        if (!Adr)
            throw Exception(QStringLiteral("Es ist keine Adresse ausgewaehlt."));
        if (Settings.Printer.isEmpty())
            throw Exception(QStringLiteral("Es ist kein Drucker ausgewaehlt."));
        const std::vector<TAddressPrintLine> lines =
            BuildPrintLines(*Adr, Ticked, InfoMaxLines, Session().FieldCaptions, Session().TableDefList.ToStringList());
        if (lines.empty())
            throw Exception(QStringLiteral("Es sind keine Adresselemente zum Drucken ausgewaehlt."));
        step = QStringLiteral("Adressseiten berechnen und zeichnen");
        // The renderer must stay alive until PrintPDFNative returns, because the PDF file is kept
        // only as long as the renderer exists.
        TAddressPrintRenderer renderer(Settings, Options().OptPrintFontname, Options().OptPrintFontSize);
        renderer.Render(lines);
        const QString pdf = renderer.Finish();
        TPrintSettings result;
        // by name (private): the PDF made in the program's own 0700 work folder
        const bool ok = PrintPDFNative(pdf, renderer.PageCount(), Settings,
                                       SessionProgramTitle() + QStringLiteral("-Einzelausdruck"), false,
                                       qMax(1, Copies), result, submitted, step, Parent);
        // Only the printer's name is remembered for later printouts, and only after success;
        // copies, page range and paper of this job are not carried over.
        if (ok && !result.Printer.isEmpty())
            SharedPrintSettings().Printer = result.Printer;
    } catch (const std::exception &e) {
        ShowNativePrintError(e, step, submitted);
    }
}
