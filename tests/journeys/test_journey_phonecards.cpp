// Journeys of what phones and address books write into their vCards, and of a note of a million
// characters: the cards come in through the menu, the numbers by their kind, and an address whose
// note is one long run is shown, copied and saved whole while the window goes on answering.
#include "journey_support.h"

#include "detailpanes.h"
#include "frm_addkat.h"
#include "frm_adrwork.h"
#include "frm_import.h"
#include "tw_input.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <tuple>
#include <vector>

namespace {

void writeFileBytes(const QString &File, const QByteArray &Bytes)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(File);
    f.write(Bytes);
}

// Chooses Category in the import's category question and presses OK.
void answerCategory(QWidget *Modal, const QString &Category)
{
    auto *k = qobject_cast<Tf_AddKat *>(Modal);
    ASSERT_NE(k, nullptr) << "expected the category question, shown: " << qPrintable(journey::TextOf(Modal));
    journey::Retype(k->cboKat, Category);
    journey::PressButton(k, QStringLiteral("OK"));
}

} // namespace

// A phone's vCard file: a home number written without "VOICE" behind a number of no kind, a pager,
// an address book's labelled number, e-mail address and second address, and a card that holds
// nothing but the phone's account. The numbers go by their kind, the labels stay with what goes
// into the note, the account card is passed over with a word, and the program's own vCard export
// then says HOME of the home number.
TEST_F(Journey, APhonesCardsKeepEveryNumberByItsKindAndLabel)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString vcf = Path(QStringLiteral("Telefon.vcf"));
    const QString out = Path(QStringLiteral("Karten.vcf"));
    writeFileBytes(vcf, QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Brandt;Britta;;;\r\nTEL:030 111\r\nTEL;TYPE=HOME:030 222\r\n"
                                       "TEL;TYPE=PAGER:0171 9\r\nX-ACCOUNT-TYPE:com.google\r\nEND:VCARD\r\n"
                                       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zentral;Zora;;;\r\nTEL;TYPE=HOME:0221 1\r\n"
                                       "TEL;TYPE=WORK:0221 2\r\nitem1.TEL:0221 5\r\nitem1.X-ABLabel:Zentrale\r\n"
                                       "EMAIL:a@zentral.example\r\nEMAIL:b@zentral.example\r\nitem2.EMAIL:c@zentral.example\r\n"
                                       "item2.X-ABLabel:Buchhaltung\r\nADR;TYPE=WORK:;;Hauptstr. 1;Köln;;50667;Deutschland\r\n"
                                       "item3.ADR:;;Weg 2;Bonn;;53111;Deutschland\r\nitem3.X-ABLabel:Lager\r\nEND:VCARD\r\n"
                                       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;;;;\r\nX-ACCOUNT-TYPE:com.android.huawei.phone\r\n"
                                       "END:VCARD\r\n")
                            .toUtf8());
    const int before = int(journey::ReadAddresses(file).size());
    StartProgram({file});

    AnswerFileDialog(vcf);
    OnModal([](QWidget *m) { answerCategory(m, QStringLiteral("Kunden")); });
    Menu(QStringLiteral("mnu_import_vcard"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(Window()->statusBar()->currentMessage(),
              QStringLiteral("2 Adressen importiert. 1 leere vCard ohne Adressdaten wurde übersprungen."));

    // The imported addresses are the ones shown; the export writes them.
    AnswerFileDialog(out);
    Menu(QStringLiteral("vcardDatei1"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && QFile::exists(out); })) << qPrintable(ModalLog());
    const QDateTime unsaved = QFileInfo(file).lastModified();
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).lastModified() != unsaved; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> list = journey::ReadAddresses(file);
    EXPECT_EQ(int(list.size()), before + 2);
    const journey::Address brandt = journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Brandt"));
    const journey::Address zentral = journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Zentral"));
    const std::vector<std::tuple<const journey::Address *, const char *, QString>> fields = {
        {&brandt, "Telefon1", QStringLiteral("030 222")},
        {&brandt, "Telefon2", QStringLiteral("030 111")},
        {&brandt, "Info", QStringLiteral("Pager: 0171 9")},
        {&zentral, "Telefon1", QStringLiteral("0221 1")},
        {&zentral, "Telefon2", QStringLiteral("0221 2")},
        {&zentral, "eMail", QStringLiteral("a@zentral.example")},
        {&zentral, "eMail2", QStringLiteral("b@zentral.example")},
        {&zentral, "Strasse", QStringLiteral("Hauptstr. 1")},
        {&zentral, "Info", QStringLiteral("EMAIL (Buchhaltung): c@zentral.example | ADR (Lager): Weg 2, 53111 Bonn, Deutschland | "
                                          "TEL (Zentrale): 0221 5")}};
    for (const auto &[adr, field, value] : fields)
        EXPECT_EQ(adr->value(QString::fromLatin1(field)), value) << field;

    // Out: the home number as the home number, the number of no kind as the second one.
    QFile cards(out);
    ASSERT_TRUE(cards.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(cards.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("N;CHARSET=ISO-8859-1:Brandt;Britta"));
    ASSERT_GE(at, 0) << qPrintable(text.left(600));
    const QString card = text.mid(at, text.indexOf(QStringLiteral("END:VCARD"), at) - at);
    EXPECT_TRUE(card.contains(QStringLiteral("TEL;VOICE;HOME;PREF:+49 30 222\r\n"))) << qPrintable(card);
    EXPECT_TRUE(card.contains(QStringLiteral("TEL;VOICE;WORK:+49 30 111\r\n"))) << qPrintable(card);
}

// A card of an address book that prefers its second address and its second e-mail address and
// writes a diploma before the name, imported through the menu and saved with Ctrl+S: the
// preferred ones are the address and eMail, the first ones follow, and the diploma is the title.
TEST_F(Journey, AVCardsPreferredAddressAndEMailAndItsTitleArriveWhereTheyBelong)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString vcf = Path(QStringLiteral("Bevorzugt.vcf"));
    writeFileBytes(vcf, QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Weiß;Günter;;Dipl.-Ing.;\r\nFN:Dipl.-Ing. Günter Weiß\r\n"
                                       "EMAIL;TYPE=INTERNET,HOME:g.weiss@privat.example\r\n"
                                       "EMAIL;TYPE=INTERNET,WORK,PREF:weiss@buero.example\r\n"
                                       "ADR;TYPE=HOME:;;Gartenweg 3;Kiel;;24103;Deutschland\r\n"
                                       "ADR;TYPE=WORK,PREF:;;Kaje 4;Lübeck;;23552;Deutschland\r\nEND:VCARD\r\n")
                            .toUtf8());
    StartProgram({file});

    AnswerFileDialog(vcf);
    OnModal([](QWidget *m) { answerCategory(m, QStringLiteral("Kunden")); });
    Menu(QStringLiteral("mnu_import_vcard"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    const QDateTime unsaved = QFileInfo(file).lastModified();
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).lastModified() != unsaved; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const journey::Address weiss =
        journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Weiß"));
    const std::vector<std::pair<const char *, QString>> fields = {
        {"Vorname", QStringLiteral("Günter")},
        {"Titel", QStringLiteral("Dipl.-Ing.")},
        {"AnredeKopf", QString()},
        {"eMail", QStringLiteral("weiss@buero.example")},
        {"eMail2", QStringLiteral("g.weiss@privat.example")},
        {"Strasse", QStringLiteral("Kaje 4")},
        {"PLZ", QStringLiteral("23552")},
        {"Ort", QStringLiteral("Lübeck")},
        {"Land", QStringLiteral("D")},
        {"Info", QStringLiteral("ADR: Gartenweg 3, 24103 Kiel, Deutschland")}};
    for (const auto &[field, value] : fields)
        EXPECT_EQ(weiss.value(QString::fromLatin1(field)), value) << field;
}

// The journeys of a note of a million characters: the program started on a copy of the sample
// file, a phone's card of "Lea Lang" with the note imported into it through the menu.
class NoteJourney : public Journey {
protected:
    // The address file, with Lang's card in it as the current address (not saved yet).
    QString StartWithNoteCard(const QString &Note)
    {
        const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
        const QString vcf = Path(QStringLiteral("Lang.vcf"));
        writeFileBytes(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lang;Lea;;;\r\nNOTE:" + Note.toLatin1() + "\r\nEND:VCARD\r\n");
        StartProgram({file});
        AnswerFileDialog(vcf);
        OnModal([](QWidget *m) { answerCategory(m, QStringLiteral("Kunden")); });
        Menu(QStringLiteral("mnu_import_vcard"));
        EXPECT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 60000)) << qPrintable(ModalLog());
        return file;
    }
};

// An address whose note is a million characters without a blank or a line break, once from a
// vCard and once through the delimited-text wizard's "Fertig": the note pane shows its start and
// says how much more there is, "Alles kopieren" copies it whole, and the file keeps it whole.
TEST_F(NoteJourney, AnAddressWithANoteOfAMillionCharactersInOneRunIsShownCopiedAndKeptWhole)
{
    const QString csv = Path(QStringLiteral("Lang.csv"));
    const QString note = QStringLiteral("Zeichenkette0123456789").repeated(50000).left(1000000);
    writeFileBytes(csv, "Name,Vorname,Info\r\nWeit,Wim," + note.toLatin1() + "\r\n");
    const QString file = StartWithNoteCard(note);
    auto *memo = Window()->findChild<QPlainTextEdit *>(QStringLiteral("memo1"));
    ASSERT_NE(memo, nullptr);
    const QString shownMark = QStringLiteral(" [… 990.000 weitere Zeichen]");

    // The imported address is the one shown, its note cut where laying it out would stop the window.
    EXPECT_EQ(memo->toPlainText(), note.left(MemoLineLimit) + shownMark);
    Menu(QStringLiteral("AlleskopierenMemo"));
    EXPECT_EQ(QApplication::clipboard()->text(), note);

    OnModal([&csv](QWidget *m) {
        auto *wizard = qobject_cast<TF_Import *>(m);
        ASSERT_NE(wizard, nullptr) << "expected the import wizard, shown: " << qPrintable(m->windowTitle());
        journey::Retype(wizard->txtDateiName, csv);
        for (int step = 0; step < 5; ++step)
            journey::PressButton(wizard, QStringLiteral("Weiter   >>"));
        EXPECT_EQ(wizard->sgImport->model()->rowCount(), 1);
        journey::PressButton(wizard, QStringLiteral("Fertig"));
    });
    OnModal([](QWidget *m) { answerCategory(m, QStringLiteral("Kunden")); });
    Menu(QStringLiteral("mnu_import_csv"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 60000)) << qPrintable(ModalLog());
    EXPECT_EQ(memo->toPlainText(), note.left(MemoLineLimit) + shownMark);

    const QDateTime unsaved = QFileInfo(file).lastModified();
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).lastModified() != unsaved; }, 60000)) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> list = journey::ReadAddresses(file);
    EXPECT_EQ(journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Lang")).value(QStringLiteral("Info")), note);
    EXPECT_EQ(journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Weit")).value(QStringLiteral("Info")), note);
}

// The same note opened with "Bearbeiten": the address window comes up with the note's start and
// a mark for the rest, takes typing in the note and in another field, and "Speichern" stores the
// note whole with what was typed; a second edit that leaves the note alone keeps it as it was.
TEST_F(NoteJourney, AnAddressWithANoteOfAMillionCharactersInOneRunIsEditedAndSavedWhole)
{
    const QString note = QStringLiteral("Zeichenkette0123456789").repeated(50000).left(1000000);
    const QString file = StartWithNoteCard(note);

    // "Bearbeiten" from the menu: a street typed, and a few characters at the start of the note.
    QString shownNote;
    OnModal([&shownNote](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->txtName->text(), QStringLiteral("Lang"));
        journey::Type(f->txtStrasse, QStringLiteral("Hafenweg 3"));
        journey::Type(f->txtInfo, QStringLiteral("Neu: "));
        shownNote = f->txtInfo->toPlainText();
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    const QDateTime unsaved = QFileInfo(file).lastModified();
    Menu(QStringLiteral("MNU_Edit"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !AppWindows.frmAdrWork->isVisible() && QFileInfo(file).lastModified() != unsaved; }, 60000))
        << qPrintable(ModalLog());
    // The window showed the start of the note and one mark, not the million characters.
    EXPECT_TRUE(shownNote.startsWith(QStringLiteral("Neu: Zeichenkette0123456789"))) << qPrintable(shownNote.left(80));
    EXPECT_EQ(shownNote.size(), 5 + MemoLineLimit + 1);

    // F2 again: only the town changes, the note is left alone; accepted with Enter, then Ctrl+S.
    OnModal([](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        journey::Retype(f->txtOrt, QStringLiteral("Bremen"));
        journey::PressKey(Qt::Key_Return);
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !AppWindows.frmAdrWork->isVisible(); }, 60000)) << qPrintable(ModalLog());
    const QDateTime once = QFileInfo(file).lastModified();
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).lastModified() != once; }, 60000)) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const journey::Address lang = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Lang"));
    EXPECT_EQ(lang.value(QStringLiteral("Info")), QStringLiteral("Neu: ") + note);
    EXPECT_EQ(lang.value(QStringLiteral("Strasse")), QStringLiteral("Hafenweg 3"));
    EXPECT_EQ(lang.value(QStringLiteral("Ort")), QStringLiteral("Bremen"));
}

// The same note with a word at character 500,000 and one at 900,000, both in the part the window
// shows cut. F2: "Suchen" by its button finds the first, selected where it can be seen; it is
// typed over, Ctrl+S takes the address and Ctrl+S saves the file. F2 again: F3 finds the other
// (the word is still the one asked for), F3 once more says it was not found after it, and
// "Speichern" stores the second word typed over. The file holds the whole note with both words.
TEST_F(NoteJourney, AWordDeepInANoteOfAMillionCharactersIsFoundInTheAddressWindowTypedOverAndSaved)
{
    QString note = QStringLiteral("Zeichenkette0123456789").repeated(50000).left(1000000);
    note.replace(500000, 13, QStringLiteral("Lieferadresse"));
    note.replace(900000, 13, QStringLiteral("Lieferadresse"));
    const QString file = StartWithNoteCard(note);

    // Where the found word stands in the whole note, and whether the box shows it.
    const auto found = [](TfrmAdrWork *f) {
        const QTextCursor c = f->txtInfo->textCursor();
        EXPECT_TRUE(f->txtInfo->viewport()->rect().contains(f->txtInfo->cursorRect()));
        EXPECT_EQ(c.selectedText(), QStringLiteral("Lieferadresse"));
        return f->txtInfo->InfoPosition(c.selectionStart());
    };
    OnModal([this, &found](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->txtName->text(), QStringLiteral("Lang"));
        OnModal([](QWidget *in) {
            auto *input = qobject_cast<TtwInput *>(in);
            ASSERT_NE(input, nullptr) << qPrintable(in->windowTitle());
            EXPECT_EQ(input->windowTitle(), QStringLiteral("Suchen"));
            journey::Retype(input->edInput, QStringLiteral("lieferadresse"));
            journey::PressButton(in, QStringLiteral("OK"));
        });
        QTest::mouseClick(f->findChild<QToolButton *>(QStringLiteral("bnFind")), Qt::LeftButton);
        EXPECT_EQ(found(f), 500000);
        // The search alone changes nothing: the window still only closes.
        EXPECT_EQ(f->bnESC->text(), QStringLiteral("Schließen"));
        journey::Type(f->txtInfo, QStringLiteral("Rechnungsadresse"));
        AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
        journey::PressKey(Qt::Key_S, Qt::ControlModifier);
    });
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !AppWindows.frmAdrWork->isVisible(); }, 60000)) << qPrintable(ModalLog());
    const QDateTime unsaved = QFileInfo(file).lastModified();
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).lastModified() != unsaved; }, 60000)) << qPrintable(ModalLog());
    QString typed = note;
    typed.replace(500000, 13, QStringLiteral("Rechnungsadresse"));
    const journey::Address once = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Lang"));
    EXPECT_EQ(once.value(QStringLiteral("Info")), typed);

    OnModal([this, &found](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        journey::PressKey(Qt::Key_F3);
        EXPECT_EQ(found(f), 900000 + 3);
        AnswerMessage(QStringLiteral("OK"), QStringLiteral("\"lieferadresse\" wurde nicht gefunden."));
        journey::PressKey(Qt::Key_F3);
        EXPECT_EQ(found(f), 900000 + 3);
        journey::Type(f->txtInfo, QStringLiteral("Postfach"));
        AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    const QDateTime first = QFileInfo(file).lastModified();
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !AppWindows.frmAdrWork->isVisible() && QFileInfo(file).lastModified() != first; }, 60000))
        << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    typed.replace(900000 + 3, 13, QStringLiteral("Postfach"));
    const journey::Address lang = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Lang"));
    EXPECT_EQ(lang.value(QStringLiteral("Info")), typed);
}

// The same note with a word at character 500,000, in the part the window shows cut. Typed into
// the search box (Alt+U), the list shows Lang alone and the note pane shows the word selected
// where it can be seen, the part around it in the place of the mark; the pane's "Bearbeiten"
// opens the address window with the word selected there, and what is typed over it is saved.
TEST_F(NoteJourney, AWordTheSearchBoxFindsDeepInANoteOfAMillionCharactersIsShownSelectedAndEditedThere)
{
    QString note = QStringLiteral("Zeichenkette0123456789").repeated(50000).left(1000000);
    note.replace(500000, 13, QStringLiteral("Lieferadresse"));
    const QString file = StartWithNoteCard(note);
    auto *grid = Window()->Control<QTableView>(QStringLiteral("sgNames"));
    auto *search = Window()->Control<QLineEdit>(QStringLiteral("txtSuchen"));
    auto *memo = Window()->findChild<QPlainTextEdit *>(QStringLiteral("memo1"));
    ASSERT_TRUE(grid && search && memo);

    Keys(Qt::Key_U, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([&] { return search->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lieferadresse"));
    ASSERT_TRUE(WaitUntil([&] { return grid->model()->rowCount() == 1; }, 30000)) << grid->model()->rowCount();
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("Lieferadresse"));
    EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect()));
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral(" [… 489.800 weitere Zeichen] "))) << qPrintable(memo->toPlainText().left(80));

    OnModal([this](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        const QTextCursor c = f->txtInfo->textCursor();
        EXPECT_EQ(c.selectedText(), QStringLiteral("Lieferadresse"));
        EXPECT_EQ(f->txtInfo->InfoPosition(c.selectionStart()), 500000);
        EXPECT_TRUE(f->txtInfo->viewport()->rect().contains(f->txtInfo->cursorRect()));
        journey::Type(f->txtInfo, QStringLiteral("Rechnungsadresse"));
        AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    const QDateTime unsaved = QFileInfo(file).lastModified();
    Menu(QStringLiteral("BearbeitenMemo"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !AppWindows.frmAdrWork->isVisible() && QFileInfo(file).lastModified() != unsaved; }, 60000))
        << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    QString typed = note;
    typed.replace(500000, 13, QStringLiteral("Rechnungsadresse"));
    const journey::Address lang = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Lang"));
    EXPECT_EQ(lang.value(QStringLiteral("Info")), typed);
}
