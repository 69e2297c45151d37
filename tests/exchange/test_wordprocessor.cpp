// The word-processor entry dialog, the sample letters built beside the program, and the template
// folder of the letter window (samples restored at start, a template deleted only on "Ja").
#include "adr_record.h"
#include "exchange_support.h"
#include "fselectwordprocesor.h"
#include "ftvtemplate.h"
#include "letter_fill.h"
#include "options.h"
#include "package_test_support.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

// The program's folders pointed at a temporary folder; the sample letters are the ones the build
// put beside this test program.
class WordProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown reads this list by position, so the order here and the indexes there must
        // change together.
        saved = {DataDir, ResourcesDir, IniFileName};
        // The folder is only named, not created, so code that writes below it has to make it
        // first.
        DataDir = dir.filePath(QStringLiteral("Daten"));
        IniFileName = dir.filePath(QStringLiteral("Quillmap.cfg"));
        // ResourcesDir ends with a slash and the tests append file names to it directly. DataDir
        // has none, which is why they pass it through AddTrailingSlash.
        ResourcesDir = AddTrailingSlash(QCoreApplication::applicationDirPath());
    }
    void TearDown() override
    {
        DataDir = saved[0];
        ResourcesDir = saved[1];
        IniFileName = saved[2];
        // The hooks hold lambdas that refer to local variables of a test body. Left in place, they
        // would be called with references to variables that are gone.
        ExchangeHooks().ChooseFolder = nullptr;
        ExchangeHooks().OpenDialog = nullptr;
    }
    static QByteArray Bytes(const QString &Path)
    {
        // A file that cannot be opened gives the same empty result as a file without content.
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QStringList saved;
};

using exchtest::PackageEntry;
using exchtest::ReadPackage;

// Gives an empty string for well-formed XML and the parser's message otherwise. An empty document
// counts as an error too, so a missing part shows up here.
QString XmlError(const QByteArray &Xml)
{
    QXmlStreamReader r(Xml);
    // atEnd() also turns true after an error, so broken XML ends the loop as well.
    while (!r.atEnd())
        r.readNext();
    return r.hasError() ? r.errorString() : QString();
}

TEST_F(WordProcessorTest, EntryGoesInAndOutOfTheDialog)
{
    TF_SelectWordProcessor d(nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Textverarbeitung auswählen oder bearbeiten..."));
    EXPECT_EQ(d.cbWordVersion->count(), 15);
    // The dialog is never shown, so isVisible() would be false for every button. isVisibleTo()
    // tells whether this one would appear along with the dialog.
    EXPECT_FALSE(d.bnSearchOnDisk->isVisibleTo(&d));
    // Each row gives the entry put in, the name then selected and the entry read back. An entry is
    // name, program and template folder separated by semicolons, and an empty folder still leaves
    // its semicolon at the end.
    struct Case {
        const char *entry, *version, *back;
    } cases[] = {
        {"LibreOffice;/usr/bin/soffice;/home/a/Vorlagen", "LibreOffice", "LibreOffice;/usr/bin/soffice;/home/a/Vorlagen"},
        {"16.0 / 19.0 / Office 2016-2019, 365 (Windows 10,11);/opt/winword;", "16.0 / 19.0 / Office 2016-2019, 365 (Windows 10,11)",
         "16.0 / 19.0 / Office 2016-2019, 365 (Windows 10,11);/opt/winword;"},
        // A name no item carries leaves the choice empty, and OK gives an empty first field.
        {"WordStar;/opt/ws;/v", "", ";/opt/ws;/v"},
        {"libreoffice;/opt/lo;/v", "", ";/opt/lo;/v"},
        // Paths with the separator are quoted, so the entry reads back whole.
        {"LibreOffice;\"/opt/lo;7/soffice\";\"/home/a/Briefe; alt\"", "LibreOffice",
         "LibreOffice;\"/opt/lo;7/soffice\";\"/home/a/Briefe; alt\""},
    };
    for (const Case &c : cases) {
        // One dialog serves all rows, so an unknown name must clear the choice made by the row
        // before. The match is case-sensitive: "libreoffice" selects nothing.
        d.SetEntry(QString::fromUtf8(c.entry));
        EXPECT_EQ(d.cbWordVersion->currentText(), QString::fromUtf8(c.version)) << c.entry;
        EXPECT_EQ(d.Entry(), QString::fromUtf8(c.back)) << c.entry;
    }
    // The fields still hold the last row. The quotes belong to the stored entry only and do not
    // appear in the fields.
    EXPECT_EQ(d.edEditorExename->text(), QStringLiteral("/opt/lo;7/soffice"));
    EXPECT_EQ(d.txtTemplatePath->text(), QStringLiteral("/home/a/Briefe; alt"));
}

TEST_F(WordProcessorTest, ProgramAndFolderChoosersFillTheFields)
{
    TF_SelectWordProcessor d(nullptr);
    TSaveDialogRequest asked;
    QString chosenProgram = QStringLiteral("/opt/office/program/soffice");
    // Stands in for the file dialog: it keeps a copy of the request and returns false for a
    // cancelled choice. chosenProgram is captured by reference, so the test can change the outcome
    // between clicks.
    ExchangeHooks().OpenDialog = [&](TSaveDialogRequest &R) {
        asked = R;
        R.FileName = chosenProgram;
        return !chosenProgram.isEmpty();
    };
    d.bnFindWordProg->click();
    EXPECT_EQ(d.edEditorExename->text(), chosenProgram);
    // Programs here have no ".exe": every file is offered.
    EXPECT_FALSE(asked.Filter.contains(QStringLiteral(".exe")));
    EXPECT_TRUE(asked.Filter.startsWith(QStringLiteral("Textverarbeitungs-Programm")));
    // The dialog should open in the folder of the program already entered, here the temporary
    // folder. The file itself does not exist and need not.
    d.edEditorExename->setText(dir.filePath(QStringLiteral("prog")));
    // An empty name makes the hook report a cancel, after which the field must keep its old text
    // although the request's file name was overwritten.
    chosenProgram.clear();
    d.bnFindWordProg->click();
    EXPECT_EQ(asked.InitialDir, dir.path());
    EXPECT_EQ(d.edEditorExename->text(), dir.filePath(QStringLiteral("prog")));

    QStringList starts;
    QString folder = dir.filePath(QStringLiteral("Vorlagen"));
    ExchangeHooks().ChooseFolder = [&](const QString &, const QString &Start) {
        starts << Start;
        return folder;
    };
    // A folder that does not exist is no use as a starting point, so the chooser is expected to
    // begin in the home directory instead.
    d.txtTemplatePath->setText(QStringLiteral("/gibt/es/nicht"));
    d.bnSelectFolder->click();
    EXPECT_EQ(d.txtTemplatePath->text(), folder);
    d.txtTemplatePath->setText(dir.path());
    folder.clear(); // cancelled: the field stays
    d.bnSelectFolder->click();
    EXPECT_EQ(d.txtTemplatePath->text(), dir.path());
    // The outer parentheses keep the macro from taking the comma inside the braces as the end of
    // an argument.
    EXPECT_EQ(starts, (QStringList{QDir::homePath(), dir.path()}));
}

TEST_F(WordProcessorTest, SampleLettersAreCopiedOnlyForOfficeSuitesAndEveryOutcomeIsSaid)
{
    const QString target = dir.filePath(QStringLiteral("Ziel"));
    QDir().mkpath(target);
    // An existing folder without any samples, used as ResourcesDir to make the copying fail.
    const QString empty = dir.filePath(QStringLiteral("leer"));
    QDir().mkpath(empty);
    // An empty message stands for complete silence, as with Papyrus and Office 97, for which there
    // is nothing to copy. The rows take ResourcesDir before the loop starts changing it, so they
    // keep the real folder.
    struct Case {
        const char *version;
        QString folder;
        QString resources;
        QString message;
        bool copied;
    } cases[] = {
        {"LibreOffice", QString(), ResourcesDir, QStringLiteral("Ohne Angabe des Pfades kann die Datei nicht kopiert werden!"), false},
        {"LibreOffice", dir.filePath(QStringLiteral("fehlt")), ResourcesDir, QStringLiteral("Das angegebene Verzeichnis existiert nicht!"), false},
        {"Papyrus", target, ResourcesDir, QString(), false},
        {"8.0 / Office 97", target, ResourcesDir, QString(), false},
        // Samples missing beside the program: a failure, never "kopiert".
        {"OpenOffice", target, AddTrailingSlash(empty), QStringLiteral("Eine oder mehrere Dateien konnten nicht kopiert werden."), false},
        {"StarOffice", target, ResourcesDir,
         QStringLiteral("Die Dateien Privatbrief.ott und Privatbrief_2.ott wurden kopiert nach: \n\n") + target + QLatin1Char('/'), true},
    };
    for (const Case &c : cases) {
        // The target is emptied for each row, so a letter copied for one suite cannot pass as the
        // result of the next.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        // Set before the click, since the dialog's copying and the comparison below both rely on
        // this global. TearDown puts the original back.
        ResourcesDir = c.resources;
        ScopedMsgResponder r;
        TF_SelectWordProcessor d(nullptr);
        d.cbWordVersion->setCurrentText(QString::fromUtf8(c.version));
        d.txtTemplatePath->setText(c.folder);
        d.bnCopyTemplate->click();
        // The whole list is compared, so a second message would fail the row, and so would an
        // empty one where silence is expected.
        EXPECT_EQ(r.Messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.version;
        for (const QString &name : SampleLetterNames) {
            EXPECT_EQ(QFile::exists(target + QLatin1Char('/') + name), c.copied) << c.version << " " << qPrintable(name);
            if (c.copied) {
                EXPECT_EQ(Bytes(target + QLatin1Char('/') + name), Bytes(ResourcesDir + name));
            }
        }
    }
}

// The sample letters the build made: packages an office suite opens, whose bookmarks the letter
// window fills.
TEST_F(WordProcessorTest, SampleLettersAreValidTemplatesThatFill)
{
    // The ampersand and the umlauts are there on purpose: they show whether the filling escapes
    // XML and writes UTF-8.
    TAdresse a;
    a.Vorname = QStringLiteral("Jürgen");
    a.Name = QStringLiteral("Müller & Söhne");
    a.Strasse = QStringLiteral("Domplatz 1");
    a.Plz = QStringLiteral("50667");
    a.Ort = QStringLiteral("Köln");
    a.AnredeText = QStringLiteral("Sehr geehrter Herr Müller,");
    for (const QString &name : SampleLetterNames) {
        const QString path = ResourcesDir + name;
        const QList<PackageEntry> e = ReadPackage(path);
        // Stops here if the package could not be read, because the checks below use its first
        // entry without asking.
        ASSERT_GE(e.size(), 4) << qPrintable(path);
        EXPECT_EQ(e[0].name, QByteArray("mimetype"));
        // Stored without compression, the media type can be read as plain text in the file. A
        // local ZIP header has 30 fixed bytes, then come the 8 of the name "mimetype" and the 48
        // of the type itself.
        EXPECT_EQ(e[0].method, ZIP_CM_STORE);
        EXPECT_EQ(e[0].data, QByteArray("application/vnd.oasis.opendocument.text-template"));
        // The media type must be readable at its fixed place right after the first local header.
        EXPECT_EQ(Bytes(path).mid(30, 8 + 48), QByteArray("mimetypeapplication/vnd.oasis.opendocument.text-template"));
        QByteArray content;
        for (const PackageEntry &p : e) {
            if (p.name == "mimetype")
                continue;
            EXPECT_EQ(p.method, ZIP_CM_DEFLATE) << p.name.constData();
            EXPECT_EQ(XmlError(p.data), QString()) << p.name.constData();
            if (p.name == "content.xml")
                content = p.data;
        }
        // The search is for the exact spelling as a self-closing element, so a bookmark written as
        // a start and end pair would not be found.
        for (const char *mark : {"Adr_Alles", "Datum", "Betreff", "Bezug", "Anrede"})
            EXPECT_TRUE(content.contains(QByteArray("<text:bookmark text:name=\"") + mark + "\"/>")) << mark;

        QString error;
        // An empty path means failure, and error then carries the reason.
        const QString out = FillLetterTemplate(path, dir.filePath(QStringLiteral("out")),
                                               {&a, QStringLiteral("Einladung"), QStringLiteral("Ihr Brief"), QDate(2026, 12, 14)}, error);
        ASSERT_FALSE(out.isEmpty()) << qPrintable(error);
        // Stays empty if the filled package has no content.xml, which the XML check below reports
        // as an error.
        QByteArray filled;
        for (const PackageEntry &p : ReadPackage(out))
            if (p.name == "content.xml")
                filled = p.data;
        EXPECT_TRUE(XmlError(filled).isEmpty()) << qPrintable(XmlError(filled));
        // These are the bytes expected inside the XML: "&" has become "&amp;", the name line ends
        // in a line-break element, and the date 2026-12-14 reads 14.12.2026. The umlauts are
        // spelled out as UTF-8.
        for (const char *text : {"J\xC3\xBCrgen M\xC3\xBCller &amp; S\xC3\xB6hne<text:line-break/>", "50667 K\xC3\xB6ln", "14.12.2026",
                                 "Einladung", "Ihr Brief", "Sehr geehrter Herr M\xC3\xBCller,"})
            EXPECT_TRUE(filled.contains(text)) << text << "\n" << filled.constData();
        // Filling must replace the bookmarks themselves and not just put text beside them.
        EXPECT_FALSE(filled.contains("<text:bookmark"));

        // Where the office suite is installed, its text conversion shows the filled letter.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // Without an installed suite this last check is skipped and the test can still pass.
        if (!soffice.isEmpty()) {
            QProcess p;
            p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt"), QStringLiteral("--outdir"),
                              dir.filePath(QStringLiteral("txt")), out});
            // The long limit leaves room for a slow start of the suite. A program that fails to
            // start gives false as well.
            ASSERT_TRUE(p.waitForFinished(120000));
            // The converter names its result after the input file, with the new ending. In plain
            // text the ampersand appears unescaped again.
            const QByteArray txt = Bytes(dir.filePath(QStringLiteral("txt/")) + QFileInfo(out).completeBaseName() + QStringLiteral(".txt"));
            EXPECT_TRUE(txt.contains("J\xC3\xBCrgen M\xC3\xBCller & S\xC3\xB6hne")) << txt.constData();
        }
    }
}

TEST_F(WordProcessorTest, SamplesAreRestoredWhereMissingAndAChangedSampleIsKept)
{
    const QString folder = AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen/");
    // Starts from nothing: the data folder does not exist yet, so this call has to create the
    // template folder as well as the letters.
    RestoreSampleLetters();
    for (const QString &name : SampleLetterNames)
        EXPECT_EQ(Bytes(folder + name), Bytes(ResourcesDir + name)) << qPrintable(name);
    // One letter is removed and the other altered, so the second call has a gap to fill and a
    // changed file to leave alone.
    QFile::remove(folder + SampleLetterNames[1]);
    {
        QFile f(folder + SampleLetterNames[0]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("geändert");
    }
    RestoreSampleLetters();
    EXPECT_EQ(Bytes(folder + SampleLetterNames[0]), QByteArray("geändert"));
    EXPECT_EQ(Bytes(folder + SampleLetterNames[1]), Bytes(ResourcesDir + SampleLetterNames[1]));
}

TEST_F(WordProcessorTest, TemplateIsDeletedOnlyOnJaAndTheListFollowsTheFolder)
{
    RestoreSampleLetters();
    // The folder is passed without a trailing slash. SelPath is later joined directly with a file
    // name, so the dialog has to add the slash itself.
    TF_TVTemplate d(nullptr, AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen"));
    d.FillTemplateList();
    ASSERT_EQ(d.lbReports->count(), 2);
    d.lbReports->setCurrentRow(1);
    // Copied now, because the list item is gone once the template has been deleted.
    const QString doomed = d.lbReports->currentItem()->text();
    // "Nein" and a closed question (Cancel) keep the template; "Ja" deletes it.
    ScopedMsgResponder r({mrNo, mrCancel, mrYes});
    // Each question takes the next answer in order: rounds 0 and 1 get mrNo and mrCancel and the
    // file stays, round 2 gets mrYes and it goes. The row is selected again each time, so every
    // click has a template to ask about.
    for (int i = 0; i < 3; ++i) {
        d.lbReports->setCurrentRow(1);
        d.bnDelReport->click();
        EXPECT_EQ(QFile::exists(d.SelPath + doomed), i < 2) << i;
    }
    ASSERT_EQ(r.Messages().size(), 3);
    EXPECT_TRUE(r.Messages()[0].startsWith(QStringLiteral("Soll die Vorlage ") + doomed + QStringLiteral(" tatsächlich gelöscht werden?")));
    // FillTemplateList is not called again here, so the deletion itself must have brought the list
    // up to date.
    ASSERT_EQ(d.lbReports->count(), 1);
    EXPECT_NE(d.lbReports->item(0)->text(), doomed);
}

// "Hinzufügen" over a template of the same name (one the user may have changed) replaces it only
// on "Ja"; the template chosen from the folder itself is left as it is, with no question.
TEST_F(WordProcessorTest, ATemplateAddedOverOneOfTheSameNameAsksFirst)
{
    RestoreSampleLetters();
    const QString folder = AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen");
    const QString mine = folder + QLatin1Char('/') + SampleLetterNames[0];
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Text unlike the sample's own, so the bytes show afterwards which of the two files is in
        // place.
        f.write("geändert");
    }
    TF_TVTemplate d(nullptr, folder);
    const QString chosen = ResourcesDir + SampleLetterNames[0];
    // The refusal comes first, so the altered file is still there for the second round to replace.
    for (const int answer : {mrNo, mrYes}) {
        ScopedMsgResponder r({answer});
        d.bnNewReportClick(chosen);
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().Msg, QStringLiteral("Die Datei ") + mine + QStringLiteral(" existiert bereits!\r\rÜberschreiben?"));
        // The answer in focus must be the one that keeps the user's file.
        EXPECT_EQ(r.Last().FocusResult, mrNo);
        EXPECT_EQ(Bytes(mine), answer == mrYes ? Bytes(chosen) : QByteArray("geändert"));
    }
    // A fresh responder without prepared answers, which shows that no question is asked when
    // source and target are the same file. The file equals the sample by now, so the last check
    // would notice if it had been emptied or lost.
    ScopedMsgResponder none;
    d.bnNewReportClick(mine);
    EXPECT_TRUE(none.Calls().empty());
    EXPECT_EQ(Bytes(mine), Bytes(chosen));
}

TEST_F(WordProcessorTest, TemplateListFollowsTheWordProcessorAndTheLastChoice)
{
    const QString folder = AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen/");
    // A folder whose name ends like a template. It must not appear in the list, although its name
    // fits the mask.
    QDir().mkpath(folder + QStringLiteral("Unterordner.ott"));
    // The files stay empty, since only their names matter to the list.
    for (const char *name : {"A.dotx", "B.ott", "C.txt", "D.ott"}) {
        QFile f(folder + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The fixture does not look after the program's options, so this test saves and restores the
    // editor itself.
    const QString savedEditor = Options().OptEditorExename;
    // A path with "winword" in any case lists .dotx files, one with "soffice" lists .ott files,
    // and an empty path lists all four. The last choice is selected if it is listed, otherwise the
    // first entry: "gibt-es-nicht.ott" leads to B.ott.
    struct Case {
        const char *editor, *last;
        QStringList listed;
        const char *selected;
    } cases[] = {
        {"/opt/Office/WINWORD.EXE", "", {QStringLiteral("A.dotx")}, "A.dotx"},
        {"/usr/bin/soffice", "D.ott", {QStringLiteral("B.ott"), QStringLiteral("D.ott")}, "D.ott"},
        // Both names in the path: the office suite's mask wins.
        {"/opt/winword/soffice", "gibt-es-nicht.ott", {QStringLiteral("B.ott"), QStringLiteral("D.ott")}, "B.ott"},
        {"", "C.txt", {QStringLiteral("A.dotx"), QStringLiteral("B.ott"), QStringLiteral("C.txt"), QStringLiteral("D.ott")}, "C.txt"},
    };
    for (const Case &c : cases) {
        // Both values are set before the dialog is built, so it makes no difference whether they
        // are read on construction or on filling.
        Options().OptEditorExename = QString::fromUtf8(c.editor);
        IniWriteString(QStringLiteral("Templates"), QStringLiteral("Last"), QString::fromUtf8(c.last));
        // With an empty folder argument the dialog is expected to use "Vorlagen" below DataDir.
        TF_TVTemplate d(nullptr, QString());
        d.FillTemplateList();
        QStringList listed;
        for (int i = 0; i < d.lbReports->count(); ++i)
            listed << d.lbReports->item(i)->text();
        // The order counts too: the names are expected alphabetically, whatever order the file
        // system returns.
        EXPECT_EQ(listed, c.listed) << c.editor;
        // Must stop the test on failure, because the next line uses the item.
        ASSERT_NE(d.lbReports->currentItem(), nullptr) << c.editor;
        EXPECT_EQ(d.lbReports->currentItem()->text(), QString::fromUtf8(c.selected)) << c.editor;
    }
    Options().OptEditorExename = savedEditor;
}

} // namespace
