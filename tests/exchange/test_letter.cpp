// Letters: the address block, the bookmarks and the filled copy of a template package.
#include "adr_record.h"
#include "letter_fill.h"
#include "package_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

using exchtest::PackageEntry;
using exchtest::ReadPackage;

// Checks the letter functions from outside: address text built by AddressBlockText, bookmark
// markup replaced by FillLetterText, and whole zip packages run through FillLetterTemplate.
// Package tests describe a template as a list of Entry values, MakeZip writes it into a temporary
// folder, and the filled copy is read back with ReadPackage to compare entry order, compression
// and content. LetterAdr and OdfText supply the shared address and document text. A refused
// template shows as an empty returned path, with the reason in the error string.
struct Entry {
    QByteArray name, data;
    bool stored = false;
};

// Writes a zip package with the entries in the given order.
void MakeZip(const QString &Path, const QList<Entry> &Entries)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(Path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const Entry &e : Entries) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it and reads it only in zip_close. Entries must therefore stay alive and unchanged until
        // the close below.
        zip_source_t *s = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t i = zip_file_add(z, e.name.constData(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        zip_set_file_compression(z, zip_uint64_t(i), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is compressed and written here, so a failure in any source surfaces as a nonzero
    // result. The assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(zip_close(z), 0);
}

// Nearly every part has a value, so a dropped or misplaced one shows in the expected text. The
// name carries "&", "<", ">" and an umlaut to exercise both XML escaping and UTF-8.
TAdresse LetterAdr()
{
    TAdresse a;
    a.AnredeKopf = QStringLiteral("Frau");
    a.Titel = QStringLiteral("Dr.");
    a.Vorname = QStringLiteral("Anna");
    a.Name = QStringLiteral("Berg & <Söhne>");
    a.Name2 = QStringLiteral("Abteilung 2");
    a.Zusatz = QStringLiteral("c/o Kunz");
    a.Strasse = QStringLiteral("Hauptstr. 1");
    a.Land = QStringLiteral("D");
    a.Plz = QStringLiteral("50667");
    a.Ort = QStringLiteral("Köln");
    a.Staat = QStringLiteral("Deutschland");
    a.eMail = QStringLiteral("anna@berg.de");
    return a;
}

// Holds one bookmark for the whole address block, others for subject, reference and date, and two
// for single address fields. The "|" between the last two shows where one value ends and the next
// begins.
const QByteArray OdfText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
    "<text:p><text:bookmark text:name=\"Adr_Alles\"/></text:p>"
    "<text:p>Betreff: <text:bookmark text:name=\"Betreff\"/></text:p>"
    "<text:p><text:bookmark text:name=\"Bezug\"/> vom <text:bookmark text:name=\"Datum\"/></text:p>"
    "<text:p><text:bookmark text:name=\"Name2\"/>|<text:bookmark text:name=\"eMail\"/></text:p>"
    "</office:text></office:body></office:document-content>\n";

TEST(Letter, AddressBlockModes)
{
    const TAdresse a = LetterAdr();
    // Both flags flip between this call and the next, and the "D-" prefix and the country line
    // appear together.
    EXPECT_EQ(AddressBlockText(&a, 1, QStringLiteral("|"), true, false),
              QStringLiteral("Frau|Dr. Anna Berg & <Söhne>|Abteilung 2|c/o Kunz|Hauptstr. 1|50667 Köln"));
    EXPECT_EQ(AddressBlockText(&a, 1, QStringLiteral("|"), false, true),
              QStringLiteral("Frau|Dr. Anna Berg & <Söhne>|Abteilung 2|c/o Kunz|Hauptstr. 1|D-50667 Köln|Deutschland"));
    // With -1 instead of 1 the block shrinks to title, first name and name; even the "Frau" line
    // goes.
    EXPECT_EQ(AddressBlockText(&a, -1, QStringLiteral("|"), true, false), QStringLiteral("Dr. Anna Berg & <Söhne>"));
    EXPECT_TRUE(AddressBlockText(nullptr, 1, QStringLiteral("|"), true, false).isEmpty());
}

TEST(Letter, BookmarksAreFilledWithEscapedValues)
{
    const TAdresse a = LetterAdr();
    // The subject itself contains bookmark markup. Were it inserted unescaped, or the inserted
    // text searched again, the output would hold a live bookmark or a nested subject. The struct
    // keeps a pointer to the address, so a must outlive v.
    TLetterValues v{&a, QStringLiteral("Ihr <text:bookmark text:name=\"Betreff\"/> & mehr"), QStringLiteral("Ihr Brief"), QDate(2026, 12, 14)};
    const QString odf = FillLetterText(QString::fromUtf8(OdfText), false, v);
    EXPECT_FALSE(odf.contains(QLatin1String("<text:bookmark")));
    // The line breaks are real elements while the name beside them is escaped, so escaping has to
    // happen per value, not on the finished block.
    EXPECT_TRUE(odf.contains(QStringLiteral("Frau<text:line-break/>Dr. Anna Berg &amp; &lt;Söhne&gt;<text:line-break/>")));
    EXPECT_TRUE(odf.contains(QStringLiteral("Betreff: Ihr &lt;text:bookmark text:name=&quot;Betreff&quot;/&gt; &amp; mehr</text:p>")));
    EXPECT_TRUE(odf.contains(QStringLiteral("<text:p>Ihr Brief vom 14.12.2026</text:p>")));
    // "Name2" takes the value of Name, the first field name it contains; "eMail" its own.
    EXPECT_TRUE(odf.contains(QStringLiteral("<text:p>Berg &amp; &lt;Söhne&gt;|anna@berg.de</text:p>")));
    // atEnd() also turns true on a parse error, so the loop stops at malformed XML and hasError()
    // then tells the two endings apart.
    QXmlStreamReader xml(odf);
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // Word: the text between start and end goes; later insertions stand before earlier ones.
    const QString word = QStringLiteral("<w:p><w:bookmarkStart w:id=\"0\" w:name=\"DSGVOLoeschDatum\"/><w:r><w:t>alt</w:t></w:r>"
                                        "<w:bookmarkEnd w:id=\"0\"/></w:p>");
    TAdresse b;
    // The bookmark name matches this field and also contains "Datum", so one bookmark receives two
    // values: the address's date and the letter's date.
    b.DSGVOLoeschdatum = QStringLiteral("01.01.2030");
    EXPECT_EQ(FillLetterText(word, true, {&b, {}, {}, QDate(2026, 12, 14)}),
              QStringLiteral("<w:p><w:rPr><w:r><w:t>01.01.2030</w:t></w:r></w:rPr><w:rPr><w:r><w:t>14.12.2026</w:t></w:r></w:rPr></w:p>"));
}

TEST(Letter, TemplatePackageIsCopiedFilledAndStartable)
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("Brief.ott"));
    // "mimetype" deliberately not first and deflated: the copy puts it first and stores it.
    MakeZip(tpl, {{"content.xml", OdfText}, {"styles.xml", "<x/>"}, {"mimetype", "application/vnd.oasis.opendocument.text-template"}});
    const TAdresse a = LetterAdr();
    QString error;
    // The "out" folder is not created by the test; the call has to make it.
    const QString out = FillLetterTemplate(tpl, dir.filePath(QStringLiteral("out")), {&a, QStringLiteral("Tee & Kuchen"), {}, QDate(2026, 12, 14)}, error);
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(out).fileName(), QStringLiteral("Brief.ott"));
    // No partly written file may remain beside the finished copy.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".part")));
    const QList<PackageEntry> e = ReadPackage(out);
    // Fatal, because the checks below index the list up to 2.
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].name, QByteArray("mimetype"));
    EXPECT_EQ(e[0].method, ZIP_CM_STORE);
    EXPECT_EQ(e[1].name, QByteArray("content.xml"));
    EXPECT_EQ(e[1].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(e[2].data, QByteArray("<x/>"));
    EXPECT_FALSE(e[1].data.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(e[1].data.contains("Tee &amp; Kuchen"));
    // Parsed from raw bytes this time, so the encoding declaration must agree with the bytes
    // written.
    QXmlStreamReader xml(e[1].data);
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The template itself is untouched.
    EXPECT_EQ(ReadPackage(tpl)[0].name, QByteArray("content.xml"));

    // Where the office suite is installed, its text conversion shows the address block.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!soffice.isEmpty()) {
        QProcess p;
        // The converter names its result after the input, so Brief.ott becomes Brief.txt, placed
        // in the temporary folder rather than in "out".
        p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt"), QStringLiteral("--outdir"),
                          dir.path(), out});
        p.waitForFinished(120000);
        QFile txt(dir.filePath(QStringLiteral("Brief.txt")));
        if (txt.open(QIODevice::ReadOnly))
            EXPECT_TRUE(txt.readAll().contains("Dr. Anna Berg & <S\xC3\xB6hne>"));
    }
}

// A letter filled earlier may be open in the word processor with what the user wrote into it: the
// next letter of the same template takes a free name beside it and leaves it as it is.
TEST(Letter, AnEarlierLetterIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("Brief.ott"));
    MakeZip(tpl, {{"mimetype", "application/vnd.oasis.opendocument.text-template", true}, {"content.xml", OdfText}});
    const QString outDir = dir.filePath(QStringLiteral("out"));
    const TAdresse a = LetterAdr();
    const auto ReadBytesOf = [](const QString &Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QString error;
    const QString first = FillLetterTemplate(tpl, outDir, {&a, QStringLiteral("Erster"), {}, QDate(2026, 12, 14)}, error);
    ASSERT_EQ(first, QDir(outDir).filePath(QStringLiteral("Brief.ott"))) << error.toStdString();
    QFile written(first);
    // Appending stands in for the user's edits: the extra bytes would vanish if the second call
    // rewrote the file.
    ASSERT_TRUE(written.open(QIODevice::Append));
    written.write("vom Benutzer geschrieben");
    // Closing flushes the appended text, so the snapshot taken next includes it.
    written.close();
    const QByteArray kept = ReadBytesOf(first);
    const QString second = FillLetterTemplate(tpl, outDir, {&a, QStringLiteral("Zweiter"), {}, QDate(2026, 12, 14)}, error);
    // The counter goes before the extension, so the copy keeps its file type.
    EXPECT_EQ(second, QDir(outDir).filePath(QStringLiteral("Brief-2.ott"))) << error.toStdString();
    EXPECT_EQ(ReadBytesOf(first), kept);
    for (const PackageEntry &e : ReadPackage(second))
        if (e.name == "content.xml")
            EXPECT_TRUE(e.data.contains("Zweiter"));
    // Entries come sorted by name, and "-" sorts before ".", which puts Brief-2.ott first. The
    // exact list also rules out leftover temporary files.
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files), QStringList({QStringLiteral("Brief-2.ott"), QStringLiteral("Brief.ott")}));
}

TEST(Letter, DamagedOrOversizedTemplatesGiveAReasonAndNoCopy)
{
    QTemporaryDir dir;
    const QString outDir = dir.filePath(QStringLiteral("out"));
    const QString broken = dir.filePath(QStringLiteral("Kaputt.ott"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins with the signature of a zip entry but has no archive directory, so opening it as a
    // package fails.
    f.write("PK\x03\x04 kein Archiv");
    f.close();
    QString error;
    EXPECT_TRUE(FillLetterTemplate(broken, outDir, {}, error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Aus der Vorlage")));
    EXPECT_TRUE(error.contains(broken));

    const QString noText = dir.filePath(QStringLiteral("Leer.dotx"));
    // A valid archive this time, lacking only the document text, so the reason must name the
    // missing part.
    MakeZip(noText, {{"[Content_Types].xml", "<x/>"}});
    EXPECT_TRUE(FillLetterTemplate(noText, outDir, {}, error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("word/document.xml")));

    const QString big = dir.filePath(QStringLiteral("Gross.ott"));
    // One byte over the limit. The blanks deflate to a small fraction of that, so the limit has to
    // be measured on the unpacked size, not on the template file.
    MakeZip(big, {{"mimetype", "x", true}, {"content.xml", QByteArray(MaxLetterTextSize + 1, ' ')}});
    EXPECT_TRUE(FillLetterTemplate(big, outDir, {}, error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("64 MB")));
    // Covers all three refusals at once; a folder that was never created lists as empty too.
    EXPECT_TRUE(QDir(outDir).entryList(QDir::Files).isEmpty());
}

} // namespace
