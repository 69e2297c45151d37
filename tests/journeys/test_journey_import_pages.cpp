// Journey of the import wizard with a file as a Turkish spreadsheet saves it: code page 1254,
// ";" between the values and empty columns that end every line. The wizard names the code page
// as guessed, takes the first line as the header, and the addresses arrive as written in the
// address file, read back by a fresh process.
#include "journey_support.h"

#include "frm_addkat.h"
#include "frm_import.h"
#include "tw_codepage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

TEST_F(Journey, ATurkishSpreadsheetArrivesWithItsHeaderAndLettersThroughTheWizard)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString csv = Path(QStringLiteral("Kunden_TR.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(UnicodeToCodePage(QStringLiteral("Name;Vorname;Ort;;\r\nYılmaz;Ayşe;İstanbul;;\r\nÖztürk;Mehmet;Muğla;;\r\n"
                                                 "Şahin;Gül;Eskişehir;;\r\n"),
                                  "WINDOWS-1254"));
    }
    const int before = int(journey::ReadAddresses(file).size());
    StartProgram({file});

    const QString next = QStringLiteral("Weiter   >>");
    QString guessed, note, firstName, caption;
    QStringList columns;
    bool semicolons = false, headerTicked = false;
    OnModal([&](QWidget *m) {
        auto *wizard = qobject_cast<TF_Import *>(m);
        ASSERT_NE(wizard, nullptr) << "expected the import wizard, shown: " << qPrintable(m->windowTitle());
        journey::Retype(wizard->txtDateiName, csv);
        journey::PressButton(wizard, next);
        semicolons = wizard->optSemikolons->isChecked();
        journey::PressButton(wizard, next);
        journey::PressButton(wizard, next); // the assignment, beside the file's first lines
        guessed = wizard->cbEncoding->currentText();
        note = wizard->lbEncodingNote->text();
        for (int c = 0; c < wizard->sgData->columnCount(); ++c)
            columns << wizard->sgData->item(0, c)->text();
        firstName = wizard->sgData->item(1, 0)->text();
        headerTicked = wizard->CbSkipFirst->isChecked();
        journey::PressButton(wizard, next);
        journey::PressButton(wizard, next); // reading the lines asks for a category
        caption = wizard->windowTitle();
        journey::PressButton(wizard, QStringLiteral("Fertig"));
    });
    OnModal([](QWidget *m) {
        auto *k = qobject_cast<Tf_AddKat *>(m);
        ASSERT_NE(k, nullptr) << "expected the category question, shown: " << qPrintable(journey::TextOf(m));
        journey::Retype(k->cboKat, QStringLiteral("Kunden"));
        journey::PressButton(k, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("mnu_import_csv"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(semicolons);
    EXPECT_EQ(guessed, QStringLiteral("Türkisch (Windows-1254)"));
    EXPECT_TRUE(note.startsWith(QStringLiteral("Die Zeichenkodierung der Datei ist geschätzt."))) << qPrintable(note);
    EXPECT_EQ(columns, (QStringList{QStringLiteral("Name {F1}"), QStringLiteral("Vorname {F2}"), QStringLiteral("Ort {F3}")}));
    EXPECT_EQ(firstName, QStringLiteral("Yılmaz"));
    EXPECT_TRUE(headerTicked);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("3 Adressensätze wurden importiert!"))) << qPrintable(caption);

    const QDateTime unsaved = QFileInfo(file).lastModified();
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).lastModified() != unsaved; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> list = journey::ReadAddresses(file);
    EXPECT_EQ(int(list.size()), before + 3);
    EXPECT_TRUE(journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Name")).isEmpty()) << "the header is no address";
    const journey::Address a = journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Yılmaz"));
    EXPECT_EQ(a.value(QStringLiteral("Vorname")), QStringLiteral("Ayşe"));
    EXPECT_EQ(a.value(QStringLiteral("Ort")), QStringLiteral("İstanbul"));
    EXPECT_EQ(a.value(QStringLiteral("Kategorie")), QStringLiteral("Kunden"));
    const journey::Address b = journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Öztürk"));
    EXPECT_EQ(b.value(QStringLiteral("Vorname")), QStringLiteral("Mehmet"));
    EXPECT_EQ(b.value(QStringLiteral("Ort")), QStringLiteral("Muğla"));
    const journey::Address c = journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Şahin"));
    EXPECT_EQ(c.value(QStringLiteral("Vorname")), QStringLiteral("Gül"));
    EXPECT_EQ(c.value(QStringLiteral("Ort")), QStringLiteral("Eskişehir"));
}
