// Copy schemes: the template rules that make the result text, the addresses the preview takes,
// and the dialog's scheme files (new, rename, delete, save, the close question).
#include "frm_ablage.h"
#include "test_support.h"
#include "test_modal_support.h"
#include "../data/test_adr_support.h"

#include "adr_lists.h"
#include "frm_rueckfrage.h"
#include "tw_input.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using qlmtest::ReadBytes;
using qlmtest::WriteBytes;

// Sets five fields and leaves the rest unset. The expected texts below rely on that: a placeholder
// such as <Titel> or <Name2> comes out empty unless the test fills the field itself.
TAdresse person()
{
    TAdresse a;
    a.Vorname = QStringLiteral("Eva");
    a.Name = QStringLiteral("Berger");
    a.Strasse = QStringLiteral("Hauptstraße 5");
    a.Plz = QStringLiteral("53111");
    a.Ort = QStringLiteral("Bonn");
    return a;
}

QString result(const QStringList &Template, const TAdresse &A)
{
    return AblageResultText(Template, {&A});
}

TEST(AblageTemplate, TheDefaultTemplateDropsEmptyLinesAndBlanks)
{
    const TAdresse a = person();
    // With no AnredeKopf, Titel or Name2, their lines and the blank in front of "Eva" vanish. The
    // empty line before the postcode stays, because an empty template line is not the same as a
    // line whose placeholders came out empty.
    EXPECT_EQ(result(DefaultAblageTemplate(), a), QStringLiteral("Eva Berger\nHauptstraße 5\n\n53111 Bonn"));

    TAdresse full = person();
    full.AnredeKopf = QStringLiteral("Frau");
    full.Titel = QStringLiteral("Dr.");
    full.Name2 = QStringLiteral("Praxis");
    EXPECT_EQ(result(DefaultAblageTemplate(), full),
              QStringLiteral("Frau\nDr. Eva Berger\nPraxis\nHauptstraße 5\n\n53111 Bonn"));
}

TEST(AblageTemplate, PlaceholderAndDropMarkerRules)
{
    // Each extra value serves a rule: \x02 is a line break inside a stored value, CreateTime is
    // filled so that an untouched <CreateTime> cannot be mistaken for an empty field, and Name3
    // holds text that is itself a placeholder.
    TAdresse a = person();
    a.Info = QStringLiteral("eins\x02zwei");
    a.Anmerkung1 = QStringLiteral("oben\x02unten");
    a.CreateTime = QStringLiteral("20240101000000");
    a.Name3 = QStringLiteral("<Ort>");
    struct Case {
        const char *what;
        QStringList templ;
        QString expected;
    } cases[] = {
        {"several empty placeholders in a line", {QStringLiteral("<Titel> <Name2> <Zusatz>"), QStringLiteral("<Ort>")}, QStringLiteral("Bonn")},
        {"fixed text beside an empty placeholder", {QStringLiteral("  Firma: <Name2>  "), QStringLiteral("<Ort>")},
         QStringLiteral("Firma:\nBonn")},
        {"empty template lines stay, trailing ones go", {QStringLiteral("<Name>"), QString(), QStringLiteral("<Ort>"), QString(), QString()},
         QStringLiteral("Berger\n\nBonn")},
        {"other letter case and fields after Info stay", {QStringLiteral("<name> <CreateTime> <Frei>")},
         QStringLiteral("<name> <CreateTime> <Frei>")},
        {"line breaks of a value give lines; Info keeps its own", {QStringLiteral("<Anmerkung1>"), QStringLiteral("<Info>")},
         QStringLiteral("oben\nunten\neins\x02zwei")},
        {"a template line reading the drop marker", {QStringLiteral("<Name>"), QStringLiteral("@-"), QStringLiteral("<Ort>")},
         QStringLiteral("Berger\nBonn")},
        {"two equal last lines", {QStringLiteral("<Ort>"), QStringLiteral("<Ort>")}, QStringLiteral("Bonn")},
        {"a placeholder twice and nested brackets", {QStringLiteral("<<Name>> <Name>")}, QStringLiteral("<Berger> Berger")},
        // Placeholders that come into being while a line is filled are filled as well.
        {"a value naming a later field", {QStringLiteral("<Name3>")}, QStringLiteral("Bonn")},
        {"an emptied placeholder joining the brackets around it", {QStringLiteral("<<Titel>Ort>")}, QStringLiteral("Bonn")},
    };
    // In the last case, emptying <Titel> turns "<<Titel>Ort>" into "<Ort>", which then gives
    // "Bonn". This works because Ort is filled after Titel, so changing the order of the fields
    // can change results.
    for (const Case &c : cases)
        EXPECT_EQ(result(c.templ, a), c.expected) << c.what;

    // The rule one field at a time, as the preview applies it.
    QStringList lines = {QStringLiteral("<Titel> <Name>"), QString(), QStringLiteral("<Titel>")};
    // Changes the list in place. A line emptied by the placeholder becomes the drop marker instead
    // of being removed, so it can still be told from the template's own empty line in the middle.
    // The first line also loses the blank left behind by <Titel>.
    ApplyPlaceholder(lines, QStringLiteral("Titel"), QString());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("<Name>"), QString(), AblageDropMarker}));
}

TEST(AblageTemplate, MarkedAddressesFollowOneAnotherWithoutSeparator)
{
    TAdresse a = person(), b = person();
    b.Name = QStringLiteral("Adler");
    b.Ort = QStringLiteral("Ulm");
    const QStringList templ = {QStringLiteral("<Name>"), QStringLiteral("<Ort>")};
    EXPECT_EQ(AblageResultText(templ, {&a, &b}), QStringLiteral("Berger\nBonn\nAdler\nUlm"));
    // The empty line closing the template separates the two addresses, but after the last address
    // it is a trailing line and is cut off.
    EXPECT_EQ(AblageResultText(templ + QStringList{QString()}, {&a, &b}), QStringLiteral("Berger\nBonn\n\nAdler\nUlm"));
    EXPECT_EQ(AblageResultText(templ, {}), QString());
}

class AblageAddressesTest : public adrtest::DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // The view stores the index returned by AdrList.Add beside each name, so a shown row leads
        // back to its address. The tests rely on Adler, Berger and Cramer having the indexes 0, 1
        // and 2.
        for (const char *n : {"Adler", "Berger", "Cramer"}) {
            auto *a = adrtest::NewAdr(Session().AdrList.Count() + 1, QString::fromUtf8(n));
            Session().ViewList.AddObject(a->Name, Session().AdrList.Add(a));
        }
    }
    QStringList names(bool AllMarked)
    {
        QStringList r;
        for (const TAdresse *a : AblageAddresses(AllMarked))
            r << a->Name;
        return r;
    }
};

TEST_F(AblageAddressesTest, CurrentOrMarkedAddresses)
{
    Session().ViewList.ItemIndex = -1;
    EXPECT_TRUE(names(false).isEmpty()); // no current address: an empty result
    Session().ViewList.ItemIndex = 1;
    EXPECT_EQ(names(false), QStringList{QStringLiteral("Berger")});
    // Berger is still the current address here, but with several rows shown the current one does
    // not stand in for missing marks.
    EXPECT_TRUE(names(true).isEmpty());
    // Marked from back to front; the expected result still follows list order, not the order of
    // marking.
    Session().AdrList[2]->Markiert = true;
    Session().AdrList[0]->Markiert = true;
    EXPECT_EQ(names(true), (QStringList{QStringLiteral("Adler"), QStringLiteral("Cramer")}));
    // A shown list of one address uses it even unmarked.
    Session().ViewList.Clear();
    // The 1 is Berger's index in AdrList. Adler and Cramer are still marked but no longer shown,
    // so they must not turn up in the result.
    Session().ViewList.AddObject(QStringLiteral("Berger"), 1);
    EXPECT_EQ(names(true), QStringList{QStringLiteral("Berger")});
}

TEST(AblageSchemeNames, AnswersBecomeFilesOfTheSchemesFolder)
{
    struct Case {
        QString answer, file;
    } cases[] = {
        {QStringLiteral("Brief"), QStringLiteral("Brief.Abl")},
        {QStringLiteral("Brief.txt"), QStringLiteral("Brief.Abl")},
        {QStringLiteral("../x"), QStringLiteral(".._x.Abl")},
        {QStringLiteral("a/b\\c:d"), QStringLiteral("a_b_c_d.Abl")},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SchemeFileNameFor(c.answer), c.file) << qPrintable(c.answer);
}

// ---------------------------------------------------------------- the dialog

class AblageDialogTest : public adrtest::DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // One test shows the dialog and closes it; without this, closing the last window could end
        // the application in the middle of the test run.
        QApplication::setQuitOnLastWindowClosed(false);
        savedConfig = ConfigDir;
        // The folder lies one level below the temporary directory, so a scheme name that climbed
        // out with "../" would land in dir, where the rename test looks for it.
        ConfigDir = dir.path() + QStringLiteral("/config");
        QDir().mkpath(ConfigDir);
        // Empties the remembered scheme, so that a name stored earlier does not decide what the
        // dialog selects on opening.
        IniWriteString(QStringLiteral("Options"), QStringLiteral("LastClipboardFormat"), QString());
        auto *a = new TAdresse(person());
        a->ID = 1;
        Session().ViewList.AddObject(a->Name, Session().AdrList.Add(a));
        Session().ViewList.ItemIndex = 0;
        Session().CurrentAdrIndex = 0;
    }
    void TearDown() override
    {
        // ConfigDir is global and has to be put back, since the temporary directory is deleted
        // together with the fixture.
        ConfigDir = savedConfig;
        DataTest::TearDown();
    }
    QString scheme(const QString &Name) const { return ConfigDir + QLatin1Char('/') + Name; }
    // Answers the next input dialog with Text (OK) or cancels it.
    static void answerInput(const QString &Text, bool Ok = true)
    {
        // Call this before the click that opens the input dialog, because that click does not
        // return until the dialog is answered. Text and Ok are captured by value, as the handler
        // runs after this function has returned.
        modaltest::whenShown<TtwInput>([Text, Ok](TtwInput *d) {
            d->edInput->setCurrentText(Text);
            QTest::mouseClick(Ok ? d->bnOK : d->bnESC, Qt::LeftButton);
        });
    }
    // Gives the texts in row order, so indexOf on the result yields the row number to select.
    QStringList listed(const Tf_Ablage &D) const
    {
        QStringList r;
        for (int i = 0; i < D.lbSheme->count(); ++i)
            r << D.lbSheme->item(i)->text();
        return r;
    }
    QTemporaryDir dir;
    QString savedConfig;
};

TEST_F(AblageDialogTest, WithoutSchemesTheDefaultLayoutIsCopied)
{
    Tf_Ablage d;
    EXPECT_EQ(d.lbSheme->count(), 0);
    EXPECT_EQ(d.mMuster->toPlainText(), DefaultAblageTemplate().join(QLatin1Char('\n')));
    // Pins the number of entries in the combo box; adding or removing one means changing this
    // number too.
    EXPECT_EQ(d.cbSheme->count(), 45);
    EXPECT_EQ(d.cbSheme->currentText(), QStringLiteral("Name"));
    EXPECT_FALSE(d.sbSaveScheme->isEnabled());
    // OK copies the result text as it stands in the editor, including changes made by hand, and
    // does not build it again from the template.
    d.mResult->setPlainText(d.mResult->toPlainText() + QStringLiteral("\nvon Hand"));
    d.bnOKClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Eva Berger\nHauptstraße 5\n\n53111 Bonn\nvon Hand"));
    EXPECT_EQ(d.result(), QDialog::Accepted);

    // Without a current address the dialog opens with an empty result.
    Session().ViewList.ItemIndex = -1;
    Tf_Ablage empty;
    EXPECT_TRUE(empty.mResult->toPlainText().isEmpty());
}

TEST_F(AblageDialogTest, NewSchemeAsksBeforeEmptyingAnExistingOne)
{
    WriteBytes(scheme(QStringLiteral("Brief.Abl")), QByteArray("\xEF\xBB\xBF<Name>\n"));
    Tf_Ablage d;
    ScopedMsgResponder r({mrNo});
    answerInput(QStringLiteral("Brief"));
    d.bnNewClick();
    // Exactly one question was asked, and after "No" the file keeps its bytes.
    EXPECT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(ReadBytes(scheme(QStringLiteral("Brief.Abl"))), QByteArray("\xEF\xBB\xBF<Name>\n"));

    r.Queue(mrYes);
    // "Brief.txt" leads to the same Brief.Abl, so the question comes again and takes the queued
    // "Yes".
    answerInput(QStringLiteral("Brief.txt"));
    d.bnNewClick();
    EXPECT_EQ(ReadBytes(scheme(QStringLiteral("Brief.Abl"))), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(d.SelectedScheme(), QStringLiteral("Brief.Abl"));
    EXPECT_TRUE(d.mMuster->toPlainText().isEmpty());

    // A new name makes a file holding only the byte-order mark; the template is typed and saved.
    answerInput(QStringLiteral("Etikett"));
    d.bnNewClick();
    EXPECT_EQ(listed(d), (QStringList{QStringLiteral("Brief.Abl"), QStringLiteral("Etikett.Abl")}));
    d.mMuster->setPlainText(QStringLiteral("<Vorname> <Name>\n<Ort>"));
    EXPECT_TRUE(d.sbSaveScheme->isEnabled());
    d.sbSaveSchemeClick();
    // Saving ends the last line with a line break that the editor text does not have.
    EXPECT_EQ(ReadBytes(scheme(QStringLiteral("Etikett.Abl"))), QByteArray("\xEF\xBB\xBF<Vorname> <Name>\n<Ort>\n"));
    d.sbPreviewClick();
    EXPECT_EQ(d.mResult->toPlainText(), QStringLiteral("Eva Berger\nBonn"));

    // OK remembers the scheme; the next opening selects it again.
    d.bnOKClick();
    // The first dialog still exists here, so the selection has to come from what OK stored.
    Tf_Ablage again;
    EXPECT_EQ(again.SelectedScheme(), QStringLiteral("Etikett.Abl"));
    EXPECT_EQ(again.mResult->toPlainText(), QStringLiteral("Eva Berger\nBonn"));
}

TEST_F(AblageDialogTest, RenameAndDeleteActOnTheListedFileInsideTheFolder)
{
    WriteBytes(scheme(QStringLiteral("klein.abl")), QByteArray("\xEF\xBB\xBF<Ort>\n"));
    WriteBytes(scheme(QStringLiteral("b.abl")), "b");
    Tf_Ablage d;
    d.lbSheme->setCurrentRow(listed(d).indexOf(QStringLiteral("klein.abl")));
    EXPECT_EQ(d.mMuster->toPlainText(), QStringLiteral("<Ort>"));

    answerInput(QStringLiteral("../x"));
    d.bnRenameClick();
    // QDir::Hidden is needed because a name starting with a dot counts as hidden on Unix-like
    // systems, and ".._x.Abl" would be missing from the list.
    EXPECT_EQ(QDir(ConfigDir).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral(".._x.Abl"), QStringLiteral("b.abl")}));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x.Abl")));
    EXPECT_EQ(d.SelectedScheme(), QStringLiteral(".._x.Abl"));

    // A rename onto an existing scheme fails and leaves both.
    d.lbSheme->setCurrentRow(listed(d).indexOf(QStringLiteral("b.abl")));
    // The answers are used in order: mrOk closes the message about the failed rename, mrYes
    // confirms the deletion further down.
    ScopedMsgResponder r({mrOk, mrYes});
    answerInput(QStringLiteral(".._x"));
    d.bnRenameClick();
    EXPECT_EQ(r.Calls().at(0).Msg, QStringLiteral("Datei konnte nicht umbenannt werden."));
    EXPECT_EQ(ReadBytes(scheme(QStringLiteral("b.abl"))), QByteArray("b"));

    // Delete removes the listed "b.abl", whatever the case of its extension.
    d.bnDeleteClick();
    EXPECT_EQ(r.Calls().at(1).Msg, QStringLiteral("Soll das ausgewählte Kopierschema b tatsächlich gelöscht werden?"));
    EXPECT_EQ(listed(d), QStringList{QStringLiteral(".._x.Abl")});
}

TEST_F(AblageDialogTest, ASchemeKeepsItsByteOrderMarkEncoding)
{
    const QString text = QStringLiteral("<Name>\nStraße\n");
    QByteArray utf16("\xFF\xFE");
    // Writes UTF-16 with the low byte first, matching the mark FF FE: "ß" (U+00DF) becomes DF 00.
    for (QChar c : text)
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    WriteBytes(scheme(QStringLiteral("Alt.Abl")), utf16);
    Tf_Ablage d;
    d.lbSheme->setCurrentRow(0);
    // Selecting the row already fills the result, without a click on the preview. The "ß" shows
    // that the file was decoded by its byte-order mark.
    EXPECT_EQ(d.mResult->toPlainText(), QStringLiteral("Berger\nStraße"));
    d.sbSaveSchemeClick();
    // Saving the unchanged template must give back the same bytes, not a UTF-8 version.
    EXPECT_EQ(ReadBytes(scheme(QStringLiteral("Alt.Abl"))), utf16);
}

TEST_F(AblageDialogTest, ClosingWithUnsavedChangesAsksFirst)
{
    WriteBytes(scheme(QStringLiteral("Brief.Abl")), QByteArray("\xEF\xBB\xBF<Name>\n"));
    Tf_Ablage d;
    d.lbSheme->setCurrentRow(0);
    // The dialog has to be shown, otherwise the isVisible checks below would say nothing about
    // whether it stayed open.
    d.show();
    d.mMuster->setPlainText(QStringLiteral("<Ort>"));
    // "Bearbeitung fortführen" keeps the dialog open, "Speichern" saves and closes.
    modaltest::whenShown<Tf_Rueckfrage>([](Tf_Rueckfrage *q) { QTest::mouseClick(q->SpeedButton3, Qt::LeftButton); });
    // reject() opens the question and returns once it is answered, so the handler is set up
    // beforehand.
    d.reject();
    EXPECT_TRUE(d.isVisible());
    modaltest::whenShown<Tf_Rueckfrage>([](Tf_Rueckfrage *q) {
        EXPECT_EQ(q->windowTitle(), QStringLiteral("Rückfrage vor schließen"));
        QTest::mouseClick(q->bnSave, Qt::LeftButton);
    });
    // The edit is still unsaved after the first answer, so closing asks a second time.
    d.reject();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(ReadBytes(scheme(QStringLiteral("Brief.Abl"))), QByteArray("\xEF\xBB\xBF<Ort>\n"));
}

} // namespace
