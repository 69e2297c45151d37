// The list editor: adding, renaming and deleting entries, the category rule and the section it
// writes.
#include "frm_listeditor.h"
#include "test_editor_support.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

namespace {

// Works the list editor mostly without showing it: prepare gives it a section, a file and a
// scripted text question, then the tests call its button handlers directly. What comes out is read
// from Items, from the current row and from the ini file, opened anew after OK. Message boxes are
// caught by a ScopedMsgResponder, which records them and can supply the replies. Answers have to
// be queued before the handler that asks for them is called. Only the test of a failed write runs
// the dialog's own loop.
class ListEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edtest::StartLayers();
        // A fatal failure here keeps the test body from running without a folder.
        ASSERT_TRUE(m_dir.isValid());
        m_ini = m_dir.filePath(QStringLiteral("liste.ini"));
    }

    // The editor edits the section of the salutation heads in IniFile (empty: no file); its text
    // question takes the next of answers and is noted in asked.
    void prepare(Tfrm_Katverw &D, const QString &IniFile = QString())
    {
        D.KatverwSection = section;
        D.KatverwIniFile = IniFile;
        D.KatverwInputQuery = [this](const QString &Caption, const QString &Prompt, QString &Value) {
            // Value still holds the text the editor offers at this point, so the last part noted
            // is empty for a new entry and the old text for a rename.
            asked << Caption + QLatin1Char('|') + Prompt + QLatin1Char('|') + Value;
            // With no answer left the question returns false and Value stays as it was, so an
            // unexpected question adds no text.
            if (answers.empty())
                return false;
            Value = answers.front();
            answers.pop_front();
            return true;
        };
    }

    const QString section = QStringLiteral("Anredekopf_Liste");
    QTemporaryDir m_dir;
    QString m_ini;
    QStringList asked;
    std::deque<QString> answers;
};

TEST_F(ListEditorTest, OkWritesTheListIntoItsSectionAndErasesStaleKeys)
{
    {
        // Leaves a longer list behind: Kat5 has to be gone once three entries are saved. The inner
        // block ends this object before the dialog writes the same file.
        TIniFile ini(m_ini);
        ini.WriteInteger(section, QStringLiteral("NrOf"), 5);
        ini.WriteString(section, QStringLiteral("Kat5"), QStringLiteral("alt"));
        ini.UpdateFile();
    }
    Tfrm_Katverw d;
    prepare(d, m_ini);
    d.SetItems({QStringLiteral("Herr"), QStringLiteral("frau|Dr.")});
    answers = {QStringLiteral("Firma")};
    d.bnNewClick();
    // Sorted without regard to case: Firma, frau, Herr. By character code the small "frau" would
    // come last.
    EXPECT_EQ(d.Items(), (QStringList{QStringLiteral("Firma"), QStringLiteral("frau|Dr."), QStringLiteral("Herr")}));
    EXPECT_EQ(d.lbKat->currentItem()->text(), QStringLiteral("Firma"));
    d.bnOkClick();

    TIniFile ini(m_ini);
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("NrOf"), -1), 3);
    // Keys count from 1, so Kat2 is the second entry, stored whole with its bar and what follows.
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Kat2"), QString()), QStringLiteral("frau|Dr."));
    // Reading back the default "weg" shows that the key itself is gone; an empty value would not
    // prove that.
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Kat5"), QStringLiteral("weg")), QStringLiteral("weg"));
    EXPECT_EQ(asked.first(), QStringLiteral("Neue Bezeichnung anlegen...|Bitte geben Sie einen Text ein:|"));
}

TEST_F(ListEditorTest, OkWithAnEmptyListLeavesOnlyTheCount)
{
    Tfrm_Katverw d;
    prepare(d, m_ini);
    d.bnOkClick();
    TIniFile ini(m_ini);
    // The default -1 tells a missing count from a written 0.
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("NrOf"), -1), 0);
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Kat1"), QStringLiteral("-")), QStringLiteral("-"));
}

TEST_F(ListEditorTest, AListThatCannotBeWrittenIsReportedAndTheDialogStaysOpen)
{
    // An ordinary file takes the name that the path below uses as a folder, so the ini file can't
    // be created there.
    QFile blocker(m_dir.filePath(QStringLiteral("datei")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScopedMsgResponder r;
    Tfrm_Katverw d;
    prepare(d, m_dir.filePath(QStringLiteral("datei/liste.ini"))); // its folder is a file
    d.SetItems({QStringLiteral("A")});
    edtest::ModalDriver driver;
    // Runs inside exec: OK has to leave the dialog open after the failed write, and the click on
    // bnEsc then ends the loop, which gives Rejected.
    driver.Queue([&](QWidget *) {
        d.bnOK->click();
        EXPECT_TRUE(d.isVisible());
        d.bnEsc->click();
    });
    EXPECT_EQ(d.exec(), int(QDialog::Rejected));
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().DlgType, mtError);
}

TEST_F(ListEditorTest, OkWithoutFileWritesNothing)
{
    Tfrm_Katverw d;
    prepare(d);
    d.SetItems({QStringLiteral("A")});
    // prepare was given no file name, so OK has nowhere to write; m_ini is looked at only to see
    // that it wasn't created.
    d.bnOkClick();
    EXPECT_FALSE(QFile::exists(m_ini));
}

TEST_F(ListEditorTest, PlusIsRefusedOnlyInCategoryLists)
{
    ScopedMsgResponder r;
    Tfrm_Katverw d;
    prepare(d);
    // The window title decides whether the rule applies: the same text is refused under this title
    // and accepted under the one set further down.
    d.setWindowTitle(QStringLiteral("Kategorien-Liste verwalten..."));
    answers = {QStringLiteral("Kunden+Lieferanten")};
    d.bnNewClick();
    EXPECT_TRUE(d.Items().isEmpty());
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.startsWith(QStringLiteral("Die Eingabe des \"+\"-Zeichnes im Namen einer Kategorie")));
    EXPECT_TRUE(r.Last().Msg.endsWith(QStringLiteral("durch ein \"&&\".")));

    d.setWindowTitle(QStringLiteral("Betreff-Liste verwalten..."));
    answers = {QStringLiteral("Kunden+Lieferanten")};
    d.bnNewClick();
    EXPECT_EQ(d.Items(), QStringList{QStringLiteral("Kunden+Lieferanten")});
}

TEST_F(ListEditorTest, RenameAsksTheCallbackAndKeepsTheSortedPlace)
{
    Tfrm_Katverw d;
    prepare(d);
    QStringList renames;
    bool allow = false;
    // Notes each request before replying, so refused renames show up in the list too.
    d.KatverwOnRename = [&](const QString &Old, const QString &New) {
        renames << Old + QStringLiteral("->") + New;
        return allow;
    };
    d.SetItems({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    d.lbKat->setCurrentRow(0);
    answers = {QStringLiteral("Zeta")};
    d.bnEditClick();
    // The callback returned false, so the entry keeps its old text although a new one was typed.
    EXPECT_EQ(d.Items(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    allow = true;
    d.lbKat->setCurrentRow(0);
    answers = {QStringLiteral("Zeta")};
    d.bnEditClick();
    // Zeta sorts behind Beta, so the renamed entry moves from row 0 to row 1, and the selection
    // has to move with it.
    EXPECT_EQ(d.Items(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    EXPECT_EQ(d.lbKat->currentItem()->text(), QStringLiteral("Zeta"));

    // The same text: the callback still runs; an empty text changes nothing.
    answers = {QStringLiteral("Zeta"), QString()};
    d.bnEditClick();
    d.bnEditClick();
    // Three calls for four edits: the refused one, the allowed one and the one with the same text.
    // The empty text never reaches the callback.
    EXPECT_EQ(renames, (QStringList{QStringLiteral("Alpha->Zeta"), QStringLiteral("Alpha->Zeta"), QStringLiteral("Zeta->Zeta")}));
    EXPECT_EQ(d.Items(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("Bezeichnung bearbeiten...|Bitte Text ändern:|Zeta")));
}

TEST_F(ListEditorTest, DeleteAsksAndSelectsTheNeighbour)
{
    Tfrm_Katverw d;
    prepare(d);
    d.SetItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // The replies are used in order: No keeps all three entries, then each Yes deletes one.
    ScopedMsgResponder r({mrNo, mrYes, mrYes});
    d.lbKat->setCurrentRow(0);
    d.bnDelClick();
    EXPECT_EQ(d.Items().size(), 3);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Bezeichnung A wirklich löschen?"));
    EXPECT_EQ(r.Last().BoxCaption, QStringLiteral("Rückfrage!"));
    d.bnDelClick();
    // A was in row 0, so the entry that followed it becomes current.
    EXPECT_EQ(d.lbKat->currentItem()->text(), QStringLiteral("B"));
    d.SetItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    d.lbKat->setCurrentRow(2);
    d.bnDelClick();
    // C was the last row and nothing follows it, so the entry before it becomes current.
    EXPECT_EQ(d.lbKat->currentItem()->text(), QStringLiteral("B"));
}

TEST_F(ListEditorTest, EntriesShowTheirTextUpToTheBar)
{
    Tfrm_Katverw d;
    prepare(d);
    d.SetItems({QStringLiteral("Herr|Sehr geehrter Herr")});
    // The model holds the whole entry; only the delegate shortens it for display, so the part
    // behind the bar isn't lost when the list is read back.
    const QModelIndex i = d.lbKat->model()->index(0, 0);
    QStyleOptionViewItem opt;
    auto *del = qobject_cast<QStyledItemDelegate *>(d.lbKat->itemDelegate());
    ASSERT_TRUE(del);
    EXPECT_EQ(del->displayText(i.data(), QLocale()), QStringLiteral("Herr"));
    EXPECT_EQ(d.Items().first(), QStringLiteral("Herr|Sehr geehrter Herr"));
}

} // namespace
