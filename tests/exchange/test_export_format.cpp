// The files written by the exports, against golden files: delimited text, export schemas, the
// assignment file, RTF, spreadsheet records, HTML, the phone book and field selections; and the
// rules behind them.
#include "adr_vcard.h"
#include "exchange_support.h"
#include "exchange_text.h"
#include "exchange_test_support.h"
#include "export_csv.h"
#include "export_table.h"
#include "import_builder.h"
#include "tw_codepage.h"
#include "tw_msgdlg.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace exchtest;

namespace {

TCsvExportOptions options(const QStringList &Fields, QChar Sep = QLatin1Char(';'))
{
    TCsvExportOptions o;
    o.Sep = Sep;
    for (const QString &f : Fields)
        o.Rows << TExportRow{f, true, f};
    return o;
}

const QStringList TableFields{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("PLZ"),
                              QStringLiteral("Ort"), QStringLiteral("Zusatz"), QStringLiteral("Info")};

} // namespace

TEST(DelimitedExport, GoldenFile)
{
    const auto adrs = SampleAdrs();
    TCsvExportOptions o = options({QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Telefon1"),
                                   QStringLiteral("Info"), QStringLiteral("CreateTime"), QStringLiteral("LastTime"),
                                   QStringLiteral("Zusatz")});
    o.Rows[1].ExportName.clear(); // a marked row whose name was emptied keeps its header place
    o.LineBreak = QStringLiteral("\\r\\n");
    int count = 0;
    const QStringList lines = CsvExportLines(o, Ptrs(adrs), &count);
    EXPECT_EQ(count, 2); // the deleted address is skipped
    ExpectGolden(AnsiLines(lines), QStringLiteral("export.csv"));
}

TEST(DelimitedExport, Rules)
{
    const auto adrs = SampleAdrs();
    const QList<const TAdresse *> one{adrs.front().get()};
    TCsvExportOptions ort;
    ort.Rows = ExportModeRows(QStringLiteral("Individuell"));
    for (TExportRow &r : ort.Rows)
        if (r.FieldId == QLatin1String("Ort"))
            r = TExportRow{r.FieldId, true, r.FieldId};
    EXPECT_EQ(CsvExportLines(ort, one), (QStringList{QStringLiteral("Ort"), QStringLiteral("Köln")}));

    TCsvExportOptions q = options({QStringLiteral("Name"), QStringLiteral("Info")});
    q.UseQuotes = true;
    q.NameFusion = true;
    // Joined name one quoted value; the separator stays inside quotes.
    EXPECT_EQ(CsvExportLines(q, one).at(1),
              QStringLiteral("\"Müller Jürgen\";\"Zeile 1 Zeile 2; mit Semikolon\""));
    // Without quoting only the values that need it get quotes, inner ones doubled.
    TAdresse odd;
    odd.Name = QStringLiteral("\"Zum Löwen\" Gasthof");
    odd.Strasse = QStringLiteral("Uferstraße 1, 3. OG");
    odd.Ort = QStringLiteral(" Bremen");
    odd.Plz = QStringLiteral("28195");
    EXPECT_EQ(CsvExportLines(options({QStringLiteral("Name"), QStringLiteral("Strasse"), QStringLiteral("Ort"),
                                      QStringLiteral("PLZ")}),
                             {&odd})
                  .at(1),
              QStringLiteral("\"\"\"Zum Löwen\"\" Gasthof\";Uferstraße 1, 3. OG;\" Bremen\";28195"));

    TCsvExportOptions raw = options({QStringLiteral("Telefon1")});
    raw.RemoveInvalidChars = false;
    EXPECT_EQ(CsvExportLines(raw, one).at(1), QStringLiteral("+49 (221) 12-34"));

    TAdresse link;
    link.Link = QStringLiteral("12") + QChar(3) + QStringLiteral("Meier") + QChar(3) + QStringLiteral("x") + QChar(4);
    EXPECT_EQ(CsvExportLines(options({QStringLiteral("Link")}), {&link}).at(1), QStringLiteral("\"12 Meier x \""));

    // Code page 1252: Latin-1 letters as they are, the euro sign at 80, "?" for what it lacks.
    EXPECT_EQ(AnsiLines({QStringLiteral("Köln"), QStringLiteral("Ayşe 5 €"), QString()}),
              QByteArray("K\xf6ln\nAy?e 5 \x80\n\n"));
    // The exports take it only when everything fits; else the whole file is UTF-8.
    EXPECT_EQ(AnsiOrUtf8Lines({QStringLiteral("Köln €"), QStringLiteral("Š")}), QByteArray("K\xf6ln \x80\n\x8a\n"));
    EXPECT_EQ(AnsiOrUtf8Lines({QStringLiteral("Köln"), QStringLiteral("Yılmaz")}),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("Köln\nYılmaz\n").toUtf8());

    // The modes.
    int all = 0, letter = 0;
    for (const TExportRow &r : ExportModeRows(QStringLiteral("Datenbankexport (=alle Felder)")))
        all += r.Export && r.ExportName == r.FieldId;
    for (const TExportRow &r : ExportModeRows(QStringLiteral("Serienbriefexport (=Briefkopffelder)")))
        letter += r.Export;
    EXPECT_EQ(all, 59);
    EXPECT_EQ(letter, 13);
    EXPECT_EQ(ExportModeRows(QStringLiteral("Datenbank")).last().FieldId, QStringLiteral("Tabelle3"));
}

TEST(ExportSchema, WrittenAndReadBack)
{
    TExportSchema s;
    s.TargetFile = QStringLiteral("/daten/Kunden.txt");
    s.Sep = QLatin1Char('\t');
    s.UseQuotes = true;
    s.Fields = {TExportRow{QStringLiteral("Name"), true, QStringLiteral("Nachname")},
                TExportRow{QStringLiteral("Ort"), false, QString()},
                TExportRow{QStringLiteral("Vorname"), true, QStringLiteral("Vorname")}};
    const QStringList lines = EpfLines(s);
    ExpectGolden(AnsiLines(lines), QStringLiteral("schema.EPF"));
    const TExportSchema b = ReadEpfLines(lines);
    EXPECT_EQ(b.TargetFile, s.TargetFile);
    EXPECT_EQ(b.Sep, s.Sep);
    EXPECT_TRUE(b.UseQuotes);
    ASSERT_EQ(b.Fields.size(), 3);
    EXPECT_EQ(b.Fields.at(0).ExportName, QStringLiteral("Nachname"));
    EXPECT_FALSE(b.Fields.at(1).Export);

    const TExportSchema v3 = ReadEpfLines({QStringLiteral("[QLM-VER 3.0]"), QStringLiteral("x.txt"), QStringLiteral(","),
                                           QStringLiteral("ToAscii"), QStringLiteral("Name=Name")});
    EXPECT_FALSE(v3.UseQuotes);
    EXPECT_TRUE(v3.AnsiToAscii);
    EXPECT_EQ(v3.Sep, QLatin1Char(','));
    EXPECT_EQ(v3.Fields.size(), 1);
    const TExportSchema old = ReadEpfLines({QStringLiteral("alt.txt"), QStringLiteral("|"), QStringLiteral("Ort=Stadt")});
    EXPECT_EQ(old.TargetFile, QStringLiteral("alt.txt"));
    EXPECT_TRUE(old.Sep.isNull());
    EXPECT_EQ(old.Fields.at(0).ExportName, QStringLiteral("Stadt"));
}

TEST(AssignmentFile, GoldenFile)
{
    QList<TAssignmentRow> rows;
    for (const QString &id : AdrFieldNamesText.split(QLatin1Char(';')))
        rows << TAssignmentRow(id, QString());
    rows[0].second = ImportItem(QStringLiteral("Nachname"), 1);
    rows[3].second = ImportItem(QStringLiteral("Vorname"), 2) + QLatin1Char('+') + ImportItem(QStringLiteral("Rufname"), 3);
    ExpectGolden(Utf8BomLines(IpfLines(rows)), QStringLiteral("assign.ipf"));
}

TEST(TableExport, GoldenFiles)
{
    const auto adrs = SampleAdrs();
    ExpectGolden(RtfTableBytes(Ptrs(adrs), TableFields, true), QStringLiteral("table.rtf"));
    ExpectGolden(XlsTableBytes(Ptrs(adrs), TableFields, true), QStringLiteral("table.xls"));
    ExpectGolden(HtmlTableBytes(Ptrs(adrs), TableFields, true), QStringLiteral("table.htm"));
    ExpectGolden(PhoneBookXmlBytes(Ptrs(adrs)), QStringLiteral("phonebook.xml"));
    ExpectGolden(SelFileBytes(TableFields), QStringLiteral("fields.sel"));
}

// Every field of a few hundred varied addresses, as the command writes them for all columns: the
// bytes stay those of the writers before they were made fast.
TEST(TableExport, VariedAddressesKeepTheirBytes)
{
    const auto adrs = VariedAdrs();
    QStringList all = AdrFieldNamesText.split(QLatin1Char(';'));
    all << QStringLiteral("KeinFeld");
    ExpectGoldenCompressed(HtmlTableBytes(Ptrs(adrs), all, true), QStringLiteral("varied/table.htm.z"));
    ExpectGoldenCompressed(HtmlTableBytes(Ptrs(adrs), {QStringLiteral("PLZ"), QStringLiteral("Info")}, false),
                           QStringLiteral("varied/table-noheader.htm.z"));
    ExpectGoldenCompressed(RtfTableBytes(Ptrs(adrs), all, true), QStringLiteral("varied/table.rtf.z"));
    ExpectGoldenCompressed(XlsTableBytes(Ptrs(adrs), all, true), QStringLiteral("varied/table.xls.z"));
    ExpectGoldenCompressed(PhoneBookXmlBytes(Ptrs(adrs)), QStringLiteral("varied/phonebook.xml.z"));
    // A long table is made in parts and rounds of parts on several threads: its rows follow
    // each other as they were written one after the other.
    QList<const TAdresse *> many;
    for (int k = 0; k < 60; ++k)
        many << Ptrs(adrs);
    const QByteArray one = HtmlTableBytes(Ptrs(adrs), all, false);
    const qsizetype head = one.indexOf("<TR>\n");
    ASSERT_GT(head, 0);
    const QByteArray rows = one.mid(head, one.size() - head - 9);
    ASSERT_TRUE(one.endsWith("</TABLE>\n"));
    EXPECT_TRUE(HtmlTableBytes(many, all, false) == one.left(head) + rows.repeated(60) + "</TABLE>\n");
    // Written in parts, a refused write is reported.
    QBuffer closed;
    closed.open(QIODevice::ReadOnly);
    EXPECT_FALSE(WriteHtmlTable(closed, Ptrs(adrs), all, true));
}

// The delimited text and the vCards of the same addresses: the database export's columns with
// the command line's defaults and with the wizard's (blanks for line breaks, cleaned numbers).
// The cards are made in parts on several threads; they come out as one after the other would.
TEST(TableExport, VariedAddressesKeepTheirBytesInCsvAndVCard)
{
    const auto adrs = VariedAdrs();
    TCsvExportOptions o;
    o.Rows = ExportModeRows(QStringLiteral("Datenbankexport (=alle Felder)"));
    o.LineBreak = QStringLiteral("\n");
    o.RemoveInvalidChars = false;
    ExpectGoldenCompressed(AnsiOrUtf8Lines(CsvExportLines(o, Ptrs(adrs))), QStringLiteral("varied/all.csv.z"));
    ExpectGoldenCompressed(CsvExportBytes(o, Ptrs(adrs)), QStringLiteral("varied/all.csv.z"));
    o.LineBreak = QStringLiteral(" ");
    o.RemoveInvalidChars = true;
    o.Sep = QLatin1Char('\t');
    ExpectGoldenCompressed(AnsiOrUtf8Lines(CsvExportLines(o, Ptrs(adrs))), QStringLiteral("varied/wizard.txt.z"));
    // Made in parts: parts that fit code page 1252 before the first that does not, and a file
    // that fits it as a whole.
    const auto samples = SampleAdrs();
    QList<const TAdresse *> latin, mixed;
    for (const TAdresse *a : Ptrs(samples))
        if (a->Deleted == 0 && FitsCodePage1252(CsvExportLines(o, {a}).join(QLatin1Char('\n'))))
            latin << a;
    ASSERT_FALSE(latin.isEmpty());
    while (mixed.size() < 2500)
        mixed << latin;
    const QList<const TAdresse *> onlyLatin = mixed;
    mixed << Ptrs(adrs);
    for (const QList<const TAdresse *> &list : {mixed, onlyLatin}) {
        int count = 0, want = 0;
        EXPECT_EQ(CsvExportBytes(o, list, &count), AnsiOrUtf8Lines(CsvExportLines(o, list, &want)));
        EXPECT_EQ(count, want);
    }

    QStringList lines;
    for (const TAdresse *a : Ptrs(adrs))
        AdrToVCard(lines, a);
    const QByteArray oneByOne = VCardFileBytes(lines);
    ExpectGoldenCompressed(oneByOne, QStringLiteral("varied/cards.vcf.z"));
    QList<const TAdresse *> many;
    for (int i = 0; i < 4; ++i)
        many << Ptrs(adrs);
    EXPECT_EQ(VCardExportBytes(many), oneByOne.repeated(4));
}

TEST(TableExport, EmptyColumnsHeaderAndLimits)
{
    const auto adrs = SampleAdrs();
    const QList<const TAdresse *> one{adrs.front().get()};
    // No column: each row is the row definition alone, with no cell and no row end.
    const QByteArray rtf = RtfTableBytes(one, {}, true);
    EXPECT_TRUE(rtf.contains("\\viewkind4\\uc1\\pard\\ltrpar\\cf1\\f0\\fs24\\par\n"
                             "\\trowd\\trgaph108\\trleft-108\\trqc\\intbl\n"
                             "\\trowd\\trgaph108\\trleft-108\\trqc\\intbl\n"
                             "\\pard\\ltrpar\\par\n"));
    EXPECT_FALSE(rtf.contains("\\cell"));
    EXPECT_EQ(XlsTableBytes(one, {}, true), QByteArray("\x09\x08\x08\x00\x00\x00\x10\x00\x00\x00\x00\x00"
                                                       "\x42\x00\x02\x00\xE4\x04\x0A\x00\x00\x00",
                                                       22));
    EXPECT_TRUE(HtmlTableText(one, {}, false).contains(QStringLiteral("<TR>\n</TR>\n")));
    // Without header the first address is row 0.
    const QByteArray x = XlsTableBytes(one, {QStringLiteral("Name")}, false);
    EXPECT_EQ(x.mid(18, 8), QByteArray("\x04\x02\x0E\x00\x00\x00\x00\x00", 8));
    // Long cells are cut to 255 bytes in the spreadsheet only.
    TAdresse longAdr;
    longAdr.Name = QString(300, QChar(0x00E4));
    EXPECT_EQ(SanitizeCellText(longAdr.Name).size(), 255);
    EXPECT_TRUE(HtmlTableText({&longAdr}, {QStringLiteral("Name")}, false).contains(longAdr.Name));
    EXPECT_EQ(SanitizeCellText(QStringLiteral(" a\x01\tb\r\n ")), QByteArray("a \tb"));
    // More rows than the format's 16-bit row numbers hold are refused.
    QList<const TAdresse *> many;
    for (int i = 0; i < XlsMaxRows; ++i)
        many << adrs.front().get();
    EXPECT_FALSE(XlsTableBytes(many, {QStringLiteral("Name")}, false).isEmpty());
    EXPECT_TRUE(XlsTableBytes(many, {QStringLiteral("Name")}, true).isEmpty());
}

TEST(TableExport, SelectionFileAndAddressTable)
{
    EXPECT_EQ(ReadSelFile("\xEF\xBB\xBFName, Ort,,\"PLZ\"\r\nName"),
              (QStringList{QStringLiteral("Name"), QStringLiteral("Ort"), QStringLiteral("\"PLZ\""), QStringLiteral("Name")}));
    const QString names = QStringLiteral("Datum") + Br + QStringLiteral("Betrag");
    EXPECT_EQ(AddressTableLines(names, QString()), QStringList{QStringLiteral("Datum\tBetrag")});
    const QString value = QStringLiteral("1.1.") + QChar(3) + QStringLiteral("5\t€") + Br + QStringLiteral("2.1.") +
                          QChar(3) + QStringLiteral("7\n8");
    EXPECT_EQ(AddressTableLines(names, value), (QStringList{QStringLiteral("Datum\tBetrag"), QStringLiteral("1.1.\t5 €"),
                                                           QStringLiteral("2.1.\t7 8")}));
}

TEST(ExchangeFile, WriteFailureIsReportedAndNothingIsLeft)
{
    const QString dir = qlmtest::homeDir() + QStringLiteral("/writefail");
    QDir().mkpath(dir);
    // A file where the folder of the target should be: no one can write there.
    const QString blocker = dir + QStringLiteral("/keinordner");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alter Inhalt");
    f.close();
    const QString name = blocker + QStringLiteral("/export.csv");
    QString shown;
    const TMsgDlgHandler old = SetMsgDlgHandler([&](const TMsgDlgRequest &r) {
        shown = r.Msg;
        return 1;
    });
    EXPECT_FALSE(WriteExchangeFile(name, "neu"));
    SetMsgDlgHandler(old);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Die Datei \"") + name + QStringLiteral("\" konnte nicht geschrieben werden.")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("alter Inhalt"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keinordner")});
    // A successful write replaces the whole content.
    const QString ok = dir + QStringLiteral("/ok.csv");
    ASSERT_TRUE(WriteExchangeFile(ok, "lang und alt"));
    ASSERT_TRUE(WriteExchangeFile(ok, "neu"));
    QFile g(ok);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray("neu"));
}

// A list written over one that the user shares through its group keeps the group and the mode,
// so that the others of the group can still read it.
TEST(ExchangeFile, AFileWrittenOverAnotherKeepsItsModeAndGroup)
{
    // Run as root, the child is made a member of a group number of the test run.
    QLM_RUN_AS_UNPRIVILEGED_USER(QStringLiteral("4242"));
    const long group = qlmtest::SupplementaryGroup();
    if (group < 0)
        GTEST_SKIP() << "needs a supplementary group besides the user's own; run as root to get one through setpriv";
    const gid_t shared = gid_t(group);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("Liste.csv"));
    ASSERT_TRUE(WriteExchangeFile(name, "alt"));
    const QByteArray native = QFile::encodeName(name);
    ASSERT_EQ(::chown(native.constData(), uid_t(-1), shared), 0);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);

    ASSERT_TRUE(WriteExchangeFile(name, "neu"));
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_gid, shared);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(qlmtest::ReadBytes(name), QByteArray("neu"));
}
