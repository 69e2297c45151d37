// The dialogs and commands around one address: links, value lists, customer number, special
// characters, change of address and the field commands, driven in the shown address window.
#include "adr_dataunit.h"
#include "adr_inputaids.h"
#include "adr_links.h"
#include "fieldlists.h"
#include "frm_adresslink.h"
#include "frm_fldcont.h"
#include "frm_listeditor.h"
#include "frm_smalldialogs.h"
#include "test_editor_support.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes the town instead of the postcode, because the town is part of the link items compared
// below.
TAdresse *addAdr(int id, const QString &name, const QString &vorname, const QString &ort)
{
    auto *a = new TAdresse;
    a->ID = id;
    a->Name = name;
    a->Vorname = vorname;
    a->Ort = ort;
    Session().AdrList.Add(a);
    return a;
}

// The real dialogs are opened here and driven from inside. whileShown() runs the test in the
// address window's loop, and onDialog() queues what to do in the next dialog. onDialog() must come
// before the command, which does not return until its dialog has closed.
class EditorAidsDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        edtest::ResetOpenFile();
        InstallInputAidCommands();
        InstallLinkCommands();
        InstallSmallDialogCommands();
        CreateAdrWork();
        // No hook is set, so none from another test can answer here.
        AdrWorkHooks() = TAdrWorkHooks();
        f = AppWindows.frmAdrWork;
        f->setWindowTitle(QStringLiteral("Adresse bearbeiten"));
        ClearAdrForm();
        f->txtLink->clear();
    }
    void TearDown() override
    {
        // The file dialog's replacement refers to a test's local variables and must not outlive
        // them.
        Seams.FldsFileDialog = nullptr;
        AdrWorkHooks() = TAdrWorkHooks();
        edtest::ResetOpenFile();
    }
    // Runs Step inside the shown window; closes it afterwards without a question.
    void whileShown(const std::function<void()> &Step)
    {
        // Step is captured by copy, so the queued function does not depend on the caller's
        // reference.
        driver.Queue([this, Step](QWidget *) {
            Step();
            // Clearing the changed flag before closing keeps the close question away, whatever the
            // step has edited.
            AppWindows.frmAdrWork->AdrEditChanged = false;
            f->CloseAccepted();
        });
        f->exec();
        // A dialog that did not open leaves its step in the queue, which shows up here.
        EXPECT_EQ(driver.Pending(), 0u);
    }
    template <class D>
    void onDialog(std::function<void(D *)> Step)
    {
        driver.Queue([Step](QWidget *M) {
            // If another window is up, the check names it and leaves only this step; with nothing
            // more queued, the driver then closes that window, so the command can return.
            auto *d = qobject_cast<D *>(M);
            ASSERT_NE(d, nullptr) << (M ? qPrintable(M->objectName()) : "none");
            Step(d);
        });
    }
    // The rows in their order in the list, so a comparison also checks the sorting and the number
    // of links.
    QStringList links() const
    {
        QStringList r;
        for (int i = 0; i < f->lbLink->count(); ++i)
            r << f->lbLink->item(i)->text();
        return r;
    }
    TfrmAdrWork *f = nullptr;
    edtest::ModalDriver driver;
};

// One link goes through its life: added, changed and kept while a second one with a missing
// address stands beside it. After each step the list is compared, and after adding and deleting
// also txtLink, the text form that goes with the record.
TEST_F(EditorAidsDialogs, LinksAddChangeAndDelete)
{
    addAdr(1, "Meier", "B", "Bonn");
    addAdr(3, "Maier", "A", "Köln");
    ScopedMsgResponder answers;
    whileShown([&] {
        onDialog<Tf_AdressLink>([](Tf_AdressLink *d) {
            EXPECT_EQ(d->lbCount->text(), "1 von 2");
            d->edFind->setText("mei");
            EXPECT_EQ(d->edLinkTitel->text(), "Meier, B");
            // No name begins with "mx", yet a row is selected: "Maier, A", the first of the names
            // with "m".
            d->edFind->setText("mx");
            EXPECT_EQ(d->edLinkTitel->text(), "Maier, A");
            QTest::keyClick(d->edFind, Qt::Key_Down);
            EXPECT_EQ(d->edLinkTitel->text(), "Meier, B");
            QTest::keyClick(d->edFind, Qt::Key_Down); // the last row stays
            EXPECT_EQ(d->lbCount->text(), "2 von 2");
            // The control character must not get into the stored item; it arrives as a blank,
            // which is why the title expected below is "Chef " with a space.
            d->edLinkTitel->setText(QStringLiteral("Chef\x04"));
            d->bnOk->click();
        });
        AddAdrLink();
        const QString item = MakeLinkItem("Chef ", 1, "Bonn");
        EXPECT_EQ(links(), QStringList{item});
        // Each item is followed by the separator, also the last one.
        EXPECT_EQ(f->txtLink->text(), item + SepRecord);
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);

        // A link whose address is gone: nothing is taken, OK does nothing until a row is chosen.
        const QString gone = MakeLinkItem("Weg", 99, "X");
        // Put straight into the list, since the dialog offers only existing addresses; no address
        // has the ID 99.
        f->lbLink->addItem(gone);
        f->lbLink->setCurrentRow(f->lbLink->count() - 1);
        onDialog<Tf_AdressLink>([](Tf_AdressLink *d) {
            EXPECT_EQ(d->adrLink, nullptr);
            EXPECT_FALSE(d->bnOk->isEnabled());
            EXPECT_EQ(d->edLinkTitel->text(), "Weg");
            // Clicking a disabled button has no effect in Qt, so the dialog must still be open
            // afterwards.
            d->bnOk->click();
            EXPECT_TRUE(d->isVisible());
            d->bnCancel->click();
        });
        EditAdrLink();
        EXPECT_TRUE(links().contains(gone));

        // Changing an existing link selects its address.
        f->lbLink->setCurrentRow(int(links().indexOf(item)));
        onDialog<Tf_AdressLink>([](Tf_AdressLink *d) {
            ASSERT_NE(d->adrLink, nullptr);
            EXPECT_EQ(d->adrLink->ID, 1);
            d->edLinkTitel->setText("Kollege");
            d->bnOk->click();
        });
        EditAdrLink();
        EXPECT_TRUE(links().contains(MakeLinkItem("Kollege", 1, "Bonn")));
        EXPECT_FALSE(links().contains(item));

        // The answer has to be waiting before the deletion asks its question.
        answers.Queue(mrYes);
        f->lbLink->setCurrentRow(int(links().indexOf(gone)));
        DeleteAdrLink();
        EXPECT_EQ(links(), QStringList{MakeLinkItem("Kollege", 1, "Bonn")});
        EXPECT_EQ(f->txtLink->text(), MakeLinkItem("Kollege", 1, "Bonn") + SepRecord);
        EXPECT_EQ(answers.Last().Msg, "Wollen Sie die aktuelle Adressverknüpfung wirklich löschen?");
    });
}

// The only address is marked deleted, so the dialog has no rows and OK stays disabled. Cancelling
// leaves both the list and txtLink empty.
TEST_F(EditorAidsDialogs, NoLinkWithoutALiveAddress)
{
    addAdr(1, "Weg", "", "")->Deleted = 2;
    whileShown([&] {
        onDialog<Tf_AdressLink>([](Tf_AdressLink *d) {
            EXPECT_EQ(d->RowCount(), 0);
            EXPECT_FALSE(d->bnOk->isEnabled());
            d->bnOk->click();
            d->bnCancel->click();
        });
        AddAdrLink();
        EXPECT_EQ(f->lbLink->count(), 0);
        EXPECT_TRUE(f->txtLink->text().isEmpty());
    });
}

TEST_F(EditorAidsDialogs, ValueListsInTheAddressFileAreEditedAndMarkTheFileChanged)
{
    // Fills the combos from the ini file first, so that the later count of 0 is a real change from
    // 6.
    LoadFieldLists(IniFileName, false);
    EXPECT_EQ(f->cboAnredeKopf->count(), 6);
    TFieldListSet presets;
    presets.insert("Feldliste12", {"x", "y"});
    presets.insert("Feldliste1", {"eins"});
    // The lists are packed into one value under this key of the file's own settings, the same
    // value that is read back below.
    ListSetKeyValue(Session().VerwList, "Feldlistenvorgaben", FieldListsToAdrValue(presets));
    LoadFieldLists(IniFileName, true);
    auto *feld12 = f->Control<QComboBox>("txtFeld12");
    EXPECT_EQ(feld12->count(), 2);
    // The presets hold no list for this combo, so it is emptied and does not keep its six entries
    // from the ini file.
    EXPECT_EQ(f->cboAnredeKopf->count(), 0);
    whileShown([&] {
        // EditFieldList works on the combo used last, so it has to be set before the command runs.
        f->LastComboControl = feld12;
        onDialog<Tfrm_Katverw>([](Tfrm_Katverw *d) {
            EXPECT_TRUE(d->windowTitle().endsWith(" (aus Adress-Datei)"));
            d->SetItems({"neu", "x"});
            d->bnOK->click();
        });
        EditFieldList();
    });
    EXPECT_EQ(feld12->count(), 2);
    EXPECT_EQ(feld12->itemText(0), "neu");
    EXPECT_TRUE(Session().AdrFileModified);
    const QString value = ListGetKeyValue(Session().VerwList, "Feldlistenvorgaben");
    EXPECT_EQ(FieldListPieceFields(value, "Feldliste12"), (QStringList{"neu", "x"}));
    // Editing one list writes the whole value again; the list that was not touched has to come
    // through unchanged.
    EXPECT_EQ(FieldListPieceFields(value, "Feldliste1"), QStringList{"eins"});
    // The working copy holds the same lists as an ini file, with "Kat1" as the first entry of
    // each.
    const TIniFile work(SettingsLists.FieldPrefsIniFile);
    EXPECT_EQ(work.ReadString("Feldliste12", "Kat1", ""), "neu");
    EXPECT_EQ(work.ReadString("Feldliste1", "Kat1", ""), "eins");
}

TEST_F(EditorAidsDialogs, PresetsDialogExportImportAndMoving)
{
    QTemporaryDir dir;
    const QString flds = dir.filePath("Feldlisten.flds");
    LoadFieldLists(IniFileName, false);
    // The dialog is not shown; its buttons are clicked directly, so no modal step is needed.
    Tf_FldCont d;
    EXPECT_EQ(d.lbSavePlaceInfo->text(), "Gespeichert in Inidatei");
    EXPECT_FALSE(d.cbIniType->isEnabled());
    // Replaces the file dialog with a fixed path in the temporary folder and checks the proposed
    // name on the way.
    Seams.FldsFileDialog = [&](bool Save, const QString &Proposed) {
        EXPECT_EQ(Proposed, "Feldlisten.flds");
        return Save ? flds : flds;
    };
    d.bnExportFields->click();
    QFile f1(flds);
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
    // Each exported list has one "NrOf=" line, so the count is the number of lists: 21.
    EXPECT_EQ(QString::fromUtf8(f1.readAll()).count(QStringLiteral("NrOf=")), 21);
    f1.close();

    d.bnSaveInAdrList->click();
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_EQ(d.lbSavePlaceInfo->text(), "Gespeichert in Adressdatei");
    EXPECT_EQ(d.cbIniType->currentText(), "Daten aus Adress-Datei");
    EXPECT_TRUE(FieldListsInAdrFile());

    // An import into the file's working copy replaces the file's lists and marks it changed.
    {
        // The block ends the file object's life, so the text is written and the file closed before
        // the import reads it.
        QFile out(flds);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Staat_Liste]\nNrOf=1\nKat1=ATLANTIS\n");
    }
    // Saving into the address file has set the flag already; it is cleared so that the next check
    // belongs to the import.
    Session().AdrFileModified = false;
    d.bnImportFields->click();
    EXPECT_TRUE(Session().AdrFileModified);
    auto *staat = f->Control<QComboBox>("txtStaat");
    ASSERT_EQ(staat->count(), 1);
    EXPECT_EQ(staat->itemText(0), "ATLANTIS");
    EXPECT_EQ(FieldListPieceFields(ListGetKeyValue(Session().VerwList, "Feldlistenvorgaben"), "Staat_Liste"), QStringList{"ATLANTIS"});
    // A missing import file changes nothing.
    Session().AdrFileModified = false;
    Seams.FldsFileDialog = [&](bool, const QString &) { return dir.filePath("fehlt.flds"); };
    d.bnImportFields->click();
    EXPECT_FALSE(Session().AdrFileModified);

    d.bnRemoveFromAdrList->click();
    EXPECT_FALSE(FieldListsInAdrFile());
    EXPECT_TRUE(Session().AdrFileModified);
    // With the lists gone from the address file, the combo is filled from the ini file again: 19
    // countries instead of the one imported.
    EXPECT_EQ(staat->count(), 19);
    EXPECT_FALSE(d.cbIniType->isEnabled());
}

TEST_F(EditorAidsDialogs, CustomerNumberIsAppendedPaddedAndNeverTwice)
{
    ScopedMsgResponder answers;
    answers.SetFallback(mrOk);
    // The number of digits to fill up to: with 4, the counter 7 becomes "0007".
    IniWriteInteger("Optionen", "KundennummerNUll", 4);
    ListSetKeyValue(Session().VerwList, "counter", "7");
    // Holds number 8 in the same field, so the second round meets a number already taken.
    addAdr(5, "Andere", "", "")->Feld16 = "0008";
    whileShown([&] {
        auto *feld16 = f->Control<QComboBox>("txtFeld16");
        // Text already in the field stays in front of the number, which gives "K-0007".
        feld16->setEditText("K-");
        onDialog<Tf_Counter>([](Tf_Counter *d) {
            EXPECT_EQ(d->seZaehler->value(), 7);
            EXPECT_EQ(d->cbField->currentText(), "Feld16");
            d->bnInsert->click();
        });
        InsertCustomerNumber();
        EXPECT_EQ(feld16->currentText(), "K-0007");
        // The stored counter is the next number to offer, so it moves on to 8 after 7 was used.
        EXPECT_EQ(ListGetKeyValue(Session().VerwList, "counter"), "8");
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);

        feld16->setEditText("");
        onDialog<Tf_Counter>([&](Tf_Counter *d) {
            EXPECT_EQ(d->seZaehler->value(), 8);
            d->bnInsert->click(); // 8 is taken: the dialog stays
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(answers.Last().Msg, "Der gewählte Zähler existiert bereits. Bitte wählen Sie eine andere Nummer.");
            d->seZaehler->setValue(12345);
            // A width smaller than the number does not cut it: 12345 with 3 digits stays "12345",
            // and the counter goes on from the number chosen by hand to 12346.
            d->seFill->setValue(3);
            d->bnInsert->click();
        });
        InsertCustomerNumber();
        EXPECT_EQ(feld16->currentText(), "12345");
        EXPECT_EQ(ListGetKeyValue(Session().VerwList, "counter"), "12346");
    });
}

TEST_F(EditorAidsDialogs, SpecialCharacters)
{
    ScopedMsgResponder answers;
    whileShown([&] {
        f->txtName->setText("ab");
        // Between the two letters, so the result "aÄb" shows that the character goes in at the
        // cursor and not at the end.
        f->txtName->setCursorPosition(1);
        f->LastComboControl = f->txtName;
        onDialog<TF_Sonderzeichen>([](TF_Sonderzeichen *d) {
            EXPECT_EQ(d->SelectedCode(), 64);
            EXPECT_EQ(d->pn2->text(), " Zeichen-Nr: 64  ");
            // The grid has 16 columns and starts at code 32, so a cell's code is 32 + 16 * row +
            // column: here 32 + 208 + 15 = 255. The cells below give 128 and 196 the same way.
            d->sgAsciiOverview->setCurrentCell(13, 15);
            EXPECT_EQ(d->SelectedCode(), 255);
            d->sgAsciiOverview->setCurrentCell(6, 0); // 128 is a control character: its cell is empty
            EXPECT_TRUE(d->sgAsciiOverview->item(6, 0)->text().isEmpty());
            d->sgAsciiOverview->setCurrentCell(10, 4); // 196 "Ä"
            d->BitBtn1->click();
        });
        InsertSpecialChar();
        EXPECT_EQ(f->txtName->text(), QStringLiteral("aÄb"));
        // No dialog step is queued for this call, because the category field is refused with a
        // message before a dialog opens.
        f->LastComboControl = f->txtKategorie;
        InsertSpecialChar();
        EXPECT_EQ(answers.Last().Msg, "In das Kategoriefeld kann kein Sonderzeichen eingefügt werden.");
    });
}

// The dialog starts with the old address as text. On OK the new one goes into the fields, and the
// old one is put in front of the info text that was already there.
TEST_F(EditorAidsDialogs, ChangeOfAddressNotesTheOldOne)
{
    whileShown([&] {
        f->txtStrasse->setText("Ring 1");
        f->txtPLZ->setText("53111");
        f->txtOrt->setEditText("Bonn");
        f->txtInfo->setPlainText("Kunde seit 2001");
        onDialog<Tf_ChangedAdr>([](Tf_ChangedAdr *d) {
            EXPECT_EQ(d->mAdress->toPlainText(), "Ring 1\n53111 Bonn");
            d->txtStrasse->setText("Weg 2");
            d->txtPLZ->setText("1");
            EXPECT_TRUE(d->txtOrt->currentText().isEmpty()); // a postcode of one character clears the town
            d->txtPLZ->setText("10115");
            d->txtOrt->setEditText("Berlin");
            // Chooses to note the old address; the choice is also stored, as the last check reads
            // it back as 1.
            d->cbKeepOldAdr->setCurrentIndex(1);
            d->BitBtn1->click();
        });
        ChangeAddress();
        EXPECT_EQ(f->txtStrasse->text(), "Weg 2");
        EXPECT_EQ(f->txtOrt->currentText(), "Berlin");
        EXPECT_EQ(MemoText(f->txtInfo), "Alte Anschrift:\n---------------\nRing 1\n53111 Bonn\n \nKunde seit 2001");
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);
    });
    // The default -1 differs from the expected value, so a missing entry cannot pass.
    EXPECT_EQ(IniReadInteger("Optionen", "LastChangeAdr", -1), 1);
}

TEST_F(EditorAidsDialogs, PlaceholderCompletionAfterAListCloses)
{
    SetupFieldCommands();
    whileShown([&] {
        f->txtVorname->setText("Eva");
        f->txtName->setText("Meier");
        auto *feld2 = f->Control<QComboBox>("txtFeld2");
        feld2->addItem("Brief an <VORNAME> <name> (<Anrede>)");
        feld2->setCurrentIndex(0);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it itself.
        emit feld2->activated(0);
        // The text is still unchanged right after the signal: the placeholders are filled later
        // from the event loop, which is why the test waits next.
        EXPECT_EQ(feld2->currentText(), "Brief an <VORNAME> <name> (<Anrede>)");
        EXPECT_TRUE(edtest::WaitFor([&] { return !feld2->currentText().contains('<'); }));
        // Only "txt" controls fill a placeholder: the salutation head's is emptied.
        EXPECT_EQ(feld2->currentText(), "Brief an Eva Meier ()");
    });
}

TEST_F(EditorAidsDialogs, FolderCommandsTouchOnlyAbsolutePaths)
{
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    // The temporary folder becomes the current one, so a relative path taken by mistake would
    // create its folder here, where the next check looks.
    QDir::setCurrent(dir.path());
    CreateFieldFolder("kunden/meier", false);
    EXPECT_FALSE(QDir(dir.filePath("kunden")).exists());
    // The parent "a" does not exist yet either, so both levels have to be created.
    CreateFieldFolder(dir.filePath("a/b"), false);
    EXPECT_TRUE(QDir(dir.filePath("a/b")).exists());
    // Restored before the temporary folder is removed at the end of the test; later tests would
    // otherwise start in a folder that is gone.
    QDir::setCurrent(cwd);
}

} // namespace
