// Journeys of address capture: an address copied from a signature becomes a new address through
// "Adresse aus Zwischenablage übernehmen", and an entry of the phone-book format "Telekom" with
// its fax block through "Übernahme aus Zw.-Ablage (Telekom)..."; the address window opens filled,
// the user saves, and a fresh process finds both addresses in the file.
#include "frm_adrwork.h"
#include "journey_support.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>

TEST_F(Journey, AddressesFromClipboardTextAndThePhoneBookFormat)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    // The view shows a category other than all; new addresses get it.
    auto *view = w->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->count(), 1);
    view->setCurrentIndex(1);
    emit view->activated(1);
    const QString category = view->itemText(1);

    // A signature as a mail program puts it on the clipboard (line feeds).
    QApplication::clipboard()->setText(QStringLiteral("Dr. Eva Zimmerlinde\nZimmerlinde Design GmbH\n"
                                                      "Lindenallee 12\n50667 Köln\nTel.: +49 221 987654\n"
                                                      "eva@zimmerlinde.example\nwww.zimmerlinde.example"));
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->txtName->text(), QStringLiteral("Zimmerlinde"));
        EXPECT_EQ(f->txtOrt->currentText(), QStringLiteral("Köln"));
        // The user adds a second number before saving.
        journey::Type(f->Control<QLineEdit>(QStringLiteral("txtTelefon2")), QStringLiteral("0221 111"));
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    // The salutation text is still empty: the window asks whether to save all the same.
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("nicht vollständig"));
    Menu(QStringLiteral("mnu_CatchAdrFromClipboard"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());

    // The phone-book program's entry with an empty line and its fax number.
    QApplication::clipboard()->setText(QStringLiteral("Quastenberg, Otto\nAm Markt 3\n04109 Leipzig\n(0341) 55 66 77\n\n"
                                                      "Fax (0341) 55 66 78\n"));
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Adresse aus Telefonbuch für Deutschland Zwischenablage übernehmen..."));
        // Saved as captured, without a change by the user.
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("nicht vollständig"));
    Menu(QStringLiteral("mnu_AusAblage"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> all = journey::ReadAddresses(file);
    const journey::Address eva = journey::FindAddress(all, QStringLiteral("Name"), QStringLiteral("Zimmerlinde"));
    ASSERT_FALSE(eva.isEmpty());
    EXPECT_EQ(eva.value(QStringLiteral("Vorname")), QStringLiteral("Eva"));
    EXPECT_EQ(eva.value(QStringLiteral("Kategorie")), category);
    EXPECT_EQ(eva.value(QStringLiteral("Titel")), QStringLiteral("Dr."));
    EXPECT_EQ(eva.value(QStringLiteral("Name2")), QStringLiteral("Zimmerlinde Design GmbH"));
    EXPECT_EQ(eva.value(QStringLiteral("Strasse")), QStringLiteral("Lindenallee 12"));
    EXPECT_EQ(eva.value(QStringLiteral("PLZ")), QStringLiteral("50667"));
    EXPECT_EQ(eva.value(QStringLiteral("Ort")), QStringLiteral("Köln"));
    EXPECT_EQ(eva.value(QStringLiteral("Telefon1")), QStringLiteral("+49 221 987654"));
    EXPECT_EQ(eva.value(QStringLiteral("Telefon2")), QStringLiteral("0221 111"));
    EXPECT_EQ(eva.value(QStringLiteral("eMail")), QStringLiteral("eva@zimmerlinde.example"));
    EXPECT_EQ(eva.value(QStringLiteral("Internet")), QStringLiteral("https://www.zimmerlinde.example"));

    const journey::Address otto = journey::FindAddress(all, QStringLiteral("Name"), QStringLiteral("Quastenberg"));
    ASSERT_FALSE(otto.isEmpty());
    EXPECT_EQ(otto.value(QStringLiteral("Vorname")), QStringLiteral("Otto"));
    EXPECT_EQ(otto.value(QStringLiteral("Kategorie")), category);
    EXPECT_EQ(otto.value(QStringLiteral("Strasse")), QStringLiteral("Am Markt 3"));
    EXPECT_EQ(otto.value(QStringLiteral("PLZ")), QStringLiteral("04109"));
    EXPECT_EQ(otto.value(QStringLiteral("Ort")), QStringLiteral("Leipzig"));
    EXPECT_EQ(otto.value(QStringLiteral("Land")), QStringLiteral("D"));
    EXPECT_EQ(otto.value(QStringLiteral("Telefon1")), QStringLiteral("0341-556677"));
    EXPECT_EQ(otto.value(QStringLiteral("Fax")), QStringLiteral("0341-556678"));
}
