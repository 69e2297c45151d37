// The single-address printout: the lines built from the ticked elements, the page layout of the
// renderer (margins, wrapping, page breaks) and the print through the spooling test printer; the
// dialog's element sets in the settings file.
#include "test_print_support.h"

#include "f_printone.h"
#include "print_job.h"
#include "print_one.h"
#include "print_spool_backend.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace prtest;

namespace {

QStringList TextsOf(const std::vector<TAddressPrintLine> &Lines)
{
    QStringList t;
    for (const auto &l : Lines)
        t << (l.Heading ? QStringLiteral("# ") + l.Text : l.Text);
    return t;
}

TAdresse Sample()
{
    TAdresse a;
    a.Name = QStringLiteral("Berg");
    a.Vorname = QStringLiteral("Eva");
    a.Titel = QStringLiteral(" Dr. ");
    a.Land = QStringLiteral("D");
    a.Plz = QStringLiteral("70173");
    a.Ort = QStringLiteral("Stuttgart");
    a.Telefon1 = QStringLiteral("0711 1");
    a.eMail = QStringLiteral("eva@example.org");
    a.Feld2 = QStringLiteral("K-7");
    a.Feld3 = QStringLiteral("blau");
    a.CreateTime = QStringLiteral("20260101090000");
    a.LastTime = QStringLiteral("20260101090000");
    a.Stichwort = QStringLiteral("Golf");
    a.Tabelle1 = QStringLiteral("1") + QChar(3) + QStringLiteral("Tee ") + QChar(2) + QChar(3) + QChar(2) +
                 QStringLiteral("2") + QChar(3) + QStringLiteral("Kaffee");
    return a;
}

// A4 portrait with a printable area 18 points in from every edge.
TPrintSettings A4WithMargins()
{
    TPrintSettings s;
    s.Printer = QStringLiteral("Testdrucker");
    s.ImageableX = 18;
    s.ImageableY = 18;
    s.ImageableWidth = s.PaperWidth - 36;
    s.ImageableHeight = s.PaperHeight - 36;
    return s;
}

} // namespace

TEST(PrintOne, LinesOfTheTickedElements)
{
    const TAdresse a = Sample();
    const QStringList defs = {QStringLiteral("Bestellungen") + QChar(1) + QStringLiteral("Nr") + QChar(2) +
                                  QStringLiteral("Ware"),
                              QStringLiteral("Leer") + QChar(1)};
    const QString captions = QStringLiteral("#Kundennummer");
    struct Case {
        QStringList ticked;
        QStringList lines;
    } cases[] = {
        // Name line from title, first name and name; place line with the country and hyphen.
        {{"NAME", "VORNAME", "TITEL", "LAND", "PLZ", "ORT"},
         {"# Person / Anschrift", "Dr. Eva Berg", "D-70173 Stuttgart"}},
        // Unticked parts stay out; a block whose values are empty still gets its heading.
        {{"ORT", "INFO"}, {"# Person / Anschrift", "Stuttgart", "", "# Info"}},
        {{"telefon1", "EMAIL", "FELD2", "FELD3", "FELD4"},
         {"# Kommunikation", "Telefon1: 0711 1", "eva@example.org", "", "# Zusatzfelder", "Kundennummer: K-7",
          "Feld 3: blau"}},
        // Equal change and creation times: no "Geaendert: " line; the umlaut key folds.
        {{"ERFASST", "GEÄNDERT", "STICHWORT"}, {"# Sonstige Daten", "Erfasst: 01.01.2026 09:00:00", "Stichwort: Golf"}},
        // A table without columns is skipped; a row of empty cells too.
        {{"TABELLE1", "TABELLE2"}, {"# Tabellen", "BESTELLUNGEN", "Nr, Ware", "1, Tee", "2, Kaffee"}},
        {{"UNBEKANNT"}, {}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(TextsOf(BuildPrintLines(a, k.ticked, 0, captions, defs)), k.lines) << k.ticked.join(",").toStdString();

    TAdresse changed = a;
    changed.LastTime = QStringLiteral("20260202101010");
    EXPECT_TRUE(TextsOf(BuildPrintLines(changed, {"GEÄNDERT"}, 0, captions, defs))
                    .contains(QStringLiteral("Geaendert: 02.02.2026 10:10:10")));
    // Only a-z change case; the umlauts are capitals in the element list.
    EXPECT_EQ(FoldElementName(QStringLiteral("geÄndert straße")), QStringLiteral("GEAENDERT STRASSE"));
    TAdresse withInfo = a;
    withInfo.Info = QStringLiteral("Viel Text");
    EXPECT_EQ(BuildPrintLines(withInfo, {"INFO"}, 5, captions, defs).back().MaxLines, 5);
}

// The single printout draws the address as typed in a font whose ligatures would join "fi" and
// "Nr." into one sign each: the glyphs read back from its page bitmap's canvas.
TEST(PrintOne, TheSinglePrintoutDrawsTheCharactersAsTypedInAFontWithLigatures)
{
    StartLayers();
    const QString font = LigatureFont();
    TAddressPrintRenderer r(A4WithMargins(), font, 12);
    r.Canvas().Recording = true;
    r.Render({{QStringLiteral("Adresse"), true, 0}, {QStringLiteral("Fiona Griffin"), false, 0}, {QStringLiteral("Kd-Nr. 4711"), false, 0}});
    EXPECT_EQ(r.PageCount(), 1);
    EXPECT_EQ(ExpectDrawnAsTyped(r.Canvas().Ops, font, &r.Bitmap()), 2);
}

TEST(PrintOne, RendererMarginsWrappingAndLimits)
{
    StartLayers();
    TAddressPrintRenderer r(A4WithMargins(), QStringLiteral("Arial"), 10);
    // The minimums win over the 64 pixels of the printable area.
    EXPECT_EQ(r.FLeft, 200);
    EXPECT_EQ(r.FRight, 2100 - 100);
    EXPECT_EQ(r.FTop, 200);
    EXPECT_EQ(r.FBottom, 2970 - 200);

    // A word longer than the line is cut at the last fitting character; a surrogate pair stays whole.
    const QString word(400, QLatin1Char('W'));
    const QStringList cut = r.WrapText(word, 1800);
    ASSERT_GE(cut.size(), 2);
    EXPECT_EQ(cut.join(QString()), word);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
    QString pairs;
    for (int i = 0; i < 300; ++i)
        pairs += emoji;
    for (const QString &l : r.WrapText(pairs, 500)) {
        EXPECT_FALSE(l.isEmpty());
        EXPECT_FALSE(l.back().isHighSurrogate());
        EXPECT_FALSE(l.front().isLowSurrogate());
    }
    // Words break at blanks; line breaks of the field and tabs are kept apart.
    const QStringList words = r.WrapText(QStringLiteral("eins zwei") + QChar(2) + QStringLiteral("\tdrei"), 1800);
    EXPECT_EQ(words, (QStringList{"eins zwei", "    drei"}));

    // Twelve wrapped Info lines, five printed.
    QStringList many;
    for (int i = 1; i <= 12; ++i)
        many << QStringLiteral("Zeile %1").arg(i);
    TAddressPrintRenderer r2(A4WithMargins(), QStringLiteral("Arial"), 10);
    r2.Render({{QStringLiteral("Info"), true, 0}, {many.join(QChar(2)), false, 5}});
    ASSERT_EQ(r2.PageTexts.size(), 1u);
    EXPECT_TRUE(r2.PageTexts[0].contains(QStringLiteral("Zeile 5")));
    EXPECT_FALSE(r2.PageTexts[0].contains(QStringLiteral("Zeile 6")));
    EXPECT_EQ(r2.PageCount(), 1);

    // Paper of 5670 points a side is refused.
    TPrintSettings huge = A4WithMargins();
    huge.SetPaperSize(5670, 5670);
    try {
        TAddressPrintRenderer bad(huge, QStringLiteral("Arial"), 10);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Das Papierformat ist fuer den Einzelausdruck ungueltig oder zu gross."));
    }
}

// Breaks found one prefix at a time, the plain way: the largest count of leading characters
// whose measured width fits, then back to a blank. The renderer's search must agree with it.
QStringList WrapOneByOne(TPrintCanvas &C, const QString &Text, int Width)
{
    QStringList out;
    for (const QString &part : Text.split(QLatin1Char('\n'))) {
        if (part.isEmpty())
            out << QString();
        qsizetype pos = 0;
        while (pos < part.size()) {
            const qsizetype rest = part.size() - pos;
            qsizetype k = 1;
            while (k < rest && C.TextWidth(part.mid(pos, k + 1)) <= Width)
                ++k;
            if (k < rest && part.at(pos + k - 1).isHighSurrogate())
                k = k == 1 ? 2 : k - 1;
            for (qsizetype i = k; k < rest && i > 1; --i)
                if (part.at(pos + i - 1) == QLatin1Char(' ')) {
                    k = i;
                    break;
                }
            out << part.mid(pos, k).replace(QRegularExpression(QStringLiteral("[\\x00-\\x20]+$")), QString());
            pos += k;
            while (pos < part.size() && part.at(pos).unicode() <= 32)
                ++pos;
        }
    }
    return out;
}

TEST(PrintOne, WrappingBreaksAtBlanksAndCutsLongWords)
{
    StartLayers();
    TAddressPrintRenderer r(A4WithMargins(), QStringLiteral("Arial"), 10);
    // The renderer's font: Arial with a cell of 10 points at 10 pixels per mm.
    TPrintCanvas c;
    c.SetFontName(QStringLiteral("Arial"));
    c.SetFontHeight(35);
    auto w = [&](const char *s) { return c.TextWidth(QString::fromUtf8(s)); };
    const QChar lf(2);
    struct Case {
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        // A line that holds two words and the blank after them.
        {"abc abc abc abc abc", w("abc abc "), {"abc abc", "abc abc", "abc"}},
        // Without room for the blank the break goes back to the blank before; a rest that fits
        // is one line.
        {"abc abc abc", w("abc abc"), {"abc", "abc abc"}},
        // Blanks inside a line stay, blanks at a break go, trailing blanks too.
        {"abc   abc    abc  ", w("abc   abc "), {"abc   abc", "abc"}},
        // A word longer than the line is cut at the last fitting character.
        {"WW WWWWWW", w("WWWW"), {"WW", "WWWW", "WW"}},
        {"WWWWWWWWWW", w("WWWW"), {"WWWW", "WWWW", "WW"}},
        // A blank in the first place is no break; at least one character per line.
        {" WWWWWW", w("WWWW"), {" WWW", "WWW"}},
        {"WW", 1, {"W", "W"}},
        // Field line breaks, CR LF and CR all end a line; empty parts are empty lines.
        {QStringLiteral("eins") + lf + lf + QStringLiteral("zwei\r\ndrei\rvier"), 1800, {"eins", "", "zwei", "drei", "vier"}},
        {QString(), 1800, {QString()}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(r.WrapText(k.text, k.width).join('|'), k.lines.join('|')) << k.text.toStdString() << " @" << k.width;

    // Kerned pairs, umlauts, mixed word lengths, characters of two code units and conjuncts
    // wider than their parts make the estimate of a line miss both ways: every width gives the
    // breaks of the plain search.
    QString pairs;
    for (int i = 0; i < 40; ++i)
        pairs += QString::fromUtf8(i % 8 ? "\xF0\x9F\x98\x80" : " ");
    for (int i = 0; i < 12; ++i)
        pairs += QString::fromUtf8(i % 4 ? "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7" : " ");
    const QString mixed = QStringLiteral("AVAVA Tee, Yoga; Wolf VAT Ärger über Öl  Straße Hauptstraße ") +
                          QString(60, QLatin1Char('m')) + QStringLiteral(" i i i ii iii WAVY Tiefe ") +
                          pairs + QStringLiteral(" ende");
    for (int width = 30; width <= 1500; width += 41)
        EXPECT_EQ(r.WrapText(mixed, width).join('|'), WrapOneByOne(c, mixed, width).join('|')) << width;
}

TEST(PrintOne, PagesBreakWithTheirNumbersAndHeadingsKeepTheirRoom)
{
    StartLayers();
    TAddressPrintRenderer r(A4WithMargins(), QStringLiteral("Arial"), 10);
    std::vector<TAddressPrintLine> lines;
    for (int i = 1; i <= 120; ++i)
        lines.push_back({QStringLiteral("Zeile %1").arg(i), false, 0});
    lines.push_back({QStringLiteral("Schluss"), true, 0});
    r.Render(lines);
    ASSERT_GE(r.PageTexts.size(), 2u);
    for (size_t p = 0; p < r.PageTexts.size(); ++p)
        EXPECT_TRUE(r.PageTexts[p].contains(QStringLiteral("Seite %1").arg(p + 1)));
    EXPECT_EQ(r.PageCount(), int(r.PageTexts.size()));
    // A heading never ends a page: it comes with room for lines below it.
    EXPECT_TRUE(r.PageTexts.back().contains(QStringLiteral("Schluss")));

    // Paper that holds four lines a page: 200,004 lines need 50,001 pages, one too many, and
    // that is known before a page is drawn. (Empty lines of a text keep their place and cost no
    // measuring.)
    TPrintSettings small = A4WithMargins();
    TAddressPrintRenderer probe(small, QStringLiteral("Arial"), 10);
    small.SetPaperSize(small.PaperWidth, (400 + 6 * probe.FLineHeight) * 72.0 / 254.0);
    TAddressPrintRenderer tiny(small, QStringLiteral("Arial"), 10);
    ASSERT_EQ(tiny.Layout({{QStringLiteral("x"), false, 0}}).front().Lines.size(), 1u);
    const QString xs = QStringLiteral("x") + QString(4 * 50000 - 1, QChar(2));
    EXPECT_EQ(tiny.Layout({{xs, false, 0}}).size(), 50000u);
    try {
        tiny.Render({{xs + QChar(2), false, 0}});
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), TooManyPrintPagesText);
    }
    EXPECT_TRUE(tiny.PageTexts.empty());
    EXPECT_EQ(tiny.PageCount(), 0);
}

TEST(PrintOne, DialogSetsAndPrintThroughTheTestPrinter)
{
    QTemporaryDir dir;
    StartLayers();
    QFile::remove(IniFileName);
    TSpoolPrintBackend backend(dir.filePath(QStringLiteral("spool")));
    SetPrintBackend(&backend);
    {
        // First use: the set "Alle Adresselemente" with every element ticked and written.
        Tf_PrintOne d;
        EXPECT_EQ(d.cbSelection->currentText(), QStringLiteral("Alle Adresselemente"));
        EXPECT_EQ(d.TickedItems(), Tf_PrintOne::ElementNames());
        EXPECT_EQ(IniReadString(QStringLiteral("Einzeldruck"), QStringLiteral("Alle Adresselemente"), QString()),
                  Tf_PrintOne::ElementNames().join(QLatin1Char(',')) + QLatin1Char(','));
        // A set named with characters a settings key cannot hold as they are.
        d.sbDeselectAll->click();
        d.clbPrintInfo->item(0)->setCheckState(Qt::Checked);
        d.clbPrintInfo->item(3)->setCheckState(Qt::Checked);
        d.cbSelection->setEditText(QStringLiteral("[Kurz]=Name\nVorname"));
        d.bnSaveSelectionSet->click();
        d.bnESC->click();
    }
    {
        const TIniFile ini(IniFileName);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Einzeldruck"), QStringLiteral("[Kurz]=Name\nVorname"), QString()),
                  QStringLiteral("NAME,VORNAME,"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Einzelausdruck"), QStringLiteral("Item2"), QString()),
                  QStringLiteral("[Kurz]=Name\nVorname"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Einzeldruck"), QStringLiteral("LastIndex"), -9), 1);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Optionen"), QStringLiteral("PrintOneOrientation"), QString()),
                  QStringLiteral("Hoch"));
        // The escaped key leaves no raw section header or key in the file.
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray &line : f.readAll().split('\n'))
            EXPECT_FALSE(line.startsWith("[Kurz]")) << line.constData();
    }
    // A stored set naming an unknown element ticks the others.
    IniWriteString(QStringLiteral("Einzeldruck"), QStringLiteral("[Kurz]=Name\nVorname"), QStringLiteral("NAME,WEG,ORT,"));
    SetAddresses({{{"Name", "Berg"}, {"Vorname", "Eva"}, {"Ort", "Ulm"}}});
    // Print settings that print into a file (chosen in the print dialog) do not take this
    // dialog's printout there: it goes to the printer of its list.
    const QString chosenFile = dir.filePath(QStringLiteral("liste.pdf"));
    const TPrintSettings savedShared = SharedPrintSettings();
    SharedPrintSettings().Disposition = TPrintDisposition::Save;
    SharedPrintSettings().OutputFile = chosenFile;
    Tf_PrintOne d;
    SharedPrintSettings() = savedShared;
    EXPECT_EQ(d.TickedItems(), (QStringList{"NAME", "ORT"}));
    d.SpinEdit1->setValue(2);
    d.FNativePrintInfo.Printer = QStringLiteral("Testdrucker");
    ScopedMsgResponder msgs;
    PrintOneAddress(Session().AdrList.Items(0), d.FNativePrintInfo, d.TickedItems(), d.InfoMaxLines(),
                    d.SpinEdit1->value());
    EXPECT_TRUE(msgs.Calls().empty());
    ASSERT_EQ(backend.JobCount(), 1);
    const TIniFile job(backend.JobIni(1));
    EXPECT_EQ(job.ReadString(QStringLiteral("Job"), QStringLiteral("Copies"), QString()), QStringLiteral("2"));
    EXPECT_NO_THROW(CheckGeneratedPDF(backend.JobPdf(1), 1));
    EXPECT_FALSE(QFileInfo::exists(chosenFile));

    // The errors of the printout, each with its step.
    struct Case {
        const TAdresse *a;
        QString printer;
        QStringList ticked;
        const char *text;
    } cases[] = {
        {nullptr, "Testdrucker", {"NAME"}, "Es ist keine Adresse ausgewaehlt."},
        {Session().AdrList.Items(0), "", {"NAME"}, "Es ist kein Drucker ausgewaehlt."},
        {Session().AdrList.Items(0), "Testdrucker", {}, "Es sind keine Adresselemente zum Drucken ausgewaehlt."},
    };
    for (const Case &k : cases) {
        msgs.Clear();
        TPrintSettings s = d.FNativePrintInfo;
        s.Printer = k.printer;
        PrintOneAddress(k.a, s, k.ticked, 0, 1);
        ASSERT_EQ(msgs.Calls().size(), 1u);
        EXPECT_TRUE(msgs.Last().Msg.contains(QString::fromUtf8(k.text))) << msgs.Last().Msg.toStdString();
        EXPECT_TRUE(msgs.Last().Msg.contains(QStringLiteral("Einzelausdruck vorbereiten")));
    }
    EXPECT_EQ(backend.JobCount(), 1);
    SetPrintBackend(nullptr);
}
