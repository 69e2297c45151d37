// Journeys of where exports go: no export takes the place of the open address file or of any
// address file, another file of the user's goes only on "Ja" (Enter and Escape keep it), the name
// an export proposes is a free one, and a name without a folder lands in the data folder. What
// the address file holds afterwards is read by a fresh process.
#include "journey_support.h"

#include "adr_session.h"
#include "frm_export.h"
#include "frm_exporttable.h"
#include "tw_settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

const QString Next = QStringLiteral("Weiter   >>");
const QString Back = QStringLiteral("<<   Zurück");

QByteArray readBytes(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &File, const QByteArray &Bytes)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(File);
    f.write(Bytes);
}

// What a message window says, without the break chances it puts into long paths.
QString shown(QWidget *Modal)
{
    return journey::TextOf(Modal).remove(QChar(0x200B));
}

// Answers a message window with a key, keeping what it said.
std::function<void(QWidget *)> keyAnswer(QStringList &Said, Qt::Key Key)
{
    return [&Said, Key](QWidget *m) {
        Said << shown(m);
        QTest::keyClick(m, Key);
    };
}

} // namespace

// All shown addresses as vCards: the name of the open file is refused, a card file of the user's
// is kept on Enter and on Escape (the dialog comes again each time) and replaced on "Ja".
TEST_F(Journey, TheVCardExportNeverTakesTheOpenFileAndAsksBeforeAnyOther)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    const QString cards = Path(QStringLiteral("Karten.vcf"));
    writeBytes(cards, "alt\n");
    const QByteArray original = readBytes(file);
    const int count = int(journey::ReadAddresses(file).size());
    Tfrm_Main *w = StartProgram({file});
    const QString title = w->windowTitle();

    QStringList said;
    QByteArray beforeYes;
    AnswerFileDialog(file);
    OnModal(keyAnswer(said, Qt::Key_Return));
    AnswerFileDialog(cards);
    OnModal(keyAnswer(said, Qt::Key_Return));
    AnswerFileDialog(cards);
    OnModal(keyAnswer(said, Qt::Key_Escape));
    AnswerFileDialog(cards);
    OnModal([&](QWidget *m) {
        said << shown(m);
        beforeYes = readBytes(cards);
        journey::PressButton(m, QStringLiteral("Ja"));
    });
    Menu(QStringLiteral("vcardDatei1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());

    ASSERT_EQ(said.size(), 4) << qPrintable(ModalLog());
    EXPECT_TRUE(said[0].contains(QStringLiteral("Die Datei ") + file + QStringLiteral(" ist die geöffnete Adressdatei."))) << qPrintable(said[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(said[i].contains(QStringLiteral("Die Datei ") + cards + QStringLiteral(" existiert bereits!"))) << qPrintable(said[i]);
    EXPECT_EQ(beforeYes, QByteArray("alt\n"));
    EXPECT_EQ(int(readBytes(cards).count("BEGIN:VCARD")), count);
    // The open file is untouched and still counts as saved.
    EXPECT_EQ(readBytes(file), original);
    EXPECT_EQ(w->windowTitle(), title);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(int(journey::ReadAddresses(file).size()), count);
}

// The delimited export wizard: the open file and an address file under another name are refused
// (Escape, Enter), a text file of the user's is kept on Enter and on Escape; the wizard stays
// each time, and "Abbrechen" ends it with every file as it was.
TEST_F(Journey, TheCsvExportRefusesAddressFilesAndKeepsAnyOtherOnEnterAndEscape)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    const QString disguised = Path(QStringLiteral("liste.txt"));
    ASSERT_TRUE(QFile::copy(file, disguised));
    const QString mine = Path(QStringLiteral("Meine.txt"));
    writeBytes(mine, "meine Liste\n");
    const QByteArray original = readBytes(file);
    const int count = int(journey::ReadAddresses(file).size());
    StartProgram({file});

    QStringList said;
    bool stayed = true;
    OnModal([&](QWidget *m) {
        auto *wizard = qobject_cast<TF_Export *>(m);
        ASSERT_NE(wizard, nullptr) << "expected the export wizard, shown: " << qPrintable(m->windowTitle());
        for (const QString &target : {file, disguised, mine, mine}) {
            journey::Retype(wizard->txtDateiName, target);
            journey::PressButton(wizard, Next);
            journey::PressButton(wizard, Next);
            journey::PressButton(wizard, QStringLiteral("Start"));
            stayed = stayed && wizard->isVisible() && wizard->Step() == 2;
            journey::PressButton(wizard, Back);
            journey::PressButton(wizard, Back);
        }
        journey::PressButton(wizard, QStringLiteral("Abbrechen"));
    });
    OnModal(keyAnswer(said, Qt::Key_Escape));
    OnModal(keyAnswer(said, Qt::Key_Return));
    OnModal(keyAnswer(said, Qt::Key_Return));
    OnModal(keyAnswer(said, Qt::Key_Escape));
    Menu(QStringLiteral("mnu_export_csvDatei"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());

    EXPECT_TRUE(stayed);
    ASSERT_EQ(said.size(), 4) << qPrintable(ModalLog());
    EXPECT_TRUE(said[0].contains(QStringLiteral("Die Datei ") + file + QStringLiteral(" ist die geöffnete Adressdatei."))) << qPrintable(said[0]);
    EXPECT_TRUE(said[1].contains(QStringLiteral("Die Datei ") + disguised + QStringLiteral(" ist eine Adressdatei von Quillmap."))) << qPrintable(said[1]);
    EXPECT_TRUE(said[2].contains(QStringLiteral("Die Datei ") + mine + QStringLiteral(" existiert bereits!"))) << qPrintable(said[2]);
    EXPECT_TRUE(said[3].contains(QStringLiteral("Die Datei ") + mine + QStringLiteral(" existiert bereits!"))) << qPrintable(said[3]);
    EXPECT_EQ(readBytes(mine), QByteArray("meine Liste\n"));
    EXPECT_EQ(readBytes(disguised), original);
    EXPECT_EQ(readBytes(file), original);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(int(journey::ReadAddresses(file).size()), count);
    EXPECT_EQ(int(journey::ReadAddresses(disguised).size()), count);
}

// Anna and Thomas Berger, each saved with "Als vCard-Datei speichern..." under the name proposed:
// Thomas's card gets a name of its own, and both cards are there afterwards.
TEST_F(Journey, TwoBergersSavedAsVCardsOneAfterTheOtherKeepBothCards)
{
    const QString csv = Path(QStringLiteral("berger.csv"));
    writeBytes(csv, "Name;Vorname;Ort\r\nBerger;Anna;Kiel\r\nBerger;Thomas;Bonn\r\n");
    const QString file = Path(QStringLiteral("Bergers.qlmap"));
    const journey::ToolResult made = journey::RunQlmTool({QStringLiteral("import"), csv, QStringLiteral("--into"), file});
    ASSERT_EQ(made.ExitCode, 0) << qPrintable(made.Err);
    Tfrm_Main *w = StartProgram({file});
    auto *grid = w->Control<QTableView>(QStringLiteral("sgNames"));
    ASSERT_NE(grid, nullptr);

    QStringList proposed, who;
    const auto acceptProposal = [&proposed](QWidget *m) {
        auto *d = qobject_cast<QFileDialog *>(m);
        ASSERT_NE(d, nullptr) << "expected a file dialog, shown: " << qPrintable(m->windowTitle());
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        proposed << d->directory().absoluteFilePath(name->text());
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
    };
    // The rows in the order the list shows them; each click makes the other Berger current.
    for (int row : {0, 1}) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(grid->model()->index(row, 2)).center());
        ASSERT_TRUE(WaitUntil([&] {
            const int i = Session().CurrentAdrIndex;
            return i >= 0 && !who.contains(Session().AdrList[i]->Vorname);
        })) << "row " << row;
        who << Session().AdrList[Session().CurrentAdrIndex]->Vorname;
        OnModal(acceptProposal);
        Menu(QStringLiteral("AlsvCardDateispeichern1"));
        ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    }
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(QFileInfo(proposed[0]).fileName(), QStringLiteral("Berger.vcf"));
    EXPECT_EQ(proposed[1], QFileInfo(proposed[0]).absolutePath() + QStringLiteral("/Berger-2.vcf"));
    for (int i = 0; i < 2; ++i) {
        const QString card = QString::fromLatin1(readBytes(proposed[i]));
        EXPECT_EQ(int(card.count(QStringLiteral("BEGIN:VCARD"))), 1) << qPrintable(card);
        EXPECT_TRUE(card.contains(QStringLiteral("Berger;") + who[i])) << qPrintable(card);
    }
    EXPECT_EQ(int(journey::ReadAddresses(file).size()), 2);
}

// A table export given a bare name goes into the data folder, and its end message names the whole
// path; nothing is written into the settings folder.
TEST_F(Journey, ATableExportGivenABareNameLandsInTheDataFolderAndSaysWhere)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    const int count = int(journey::ReadAddresses(file).size());
    StartProgram({file});
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<TF_ExportTable *>(m);
        ASSERT_NE(d, nullptr) << "expected the table export, shown: " << qPrintable(m->windowTitle());
        journey::Retype(d->edFile, QStringLiteral("Telefonliste"));
        journey::PressButton(d, QStringLiteral("OK"));
    });
    QString endMessage;
    OnModal([&endMessage](QWidget *m) {
        endMessage = shown(m);
        journey::PressButton(m, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("HTMLDatei1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QString target = QDir(DataDir).absoluteFilePath(QStringLiteral("Telefonliste.htm"));
    EXPECT_EQ(int(QString::fromUtf8(readBytes(target)).count(QStringLiteral("<TR>"))), count + 1);
    EXPECT_FALSE(QFile::exists(ConfigDir + QStringLiteral("/Telefonliste.htm")));
    EXPECT_TRUE(endMessage.contains(QStringLiteral("Insgesamt %1 Adressen exportiert!").arg(count))) << qPrintable(endMessage);
    EXPECT_TRUE(endMessage.contains(QStringLiteral("Zieldatei: ") + target)) << qPrintable(endMessage);
}
