// Journeys of the address window's aids: a new address typed with the salutation from the first
// name, the town from the postcode, a completed mail domain and a link to another address; towns
// and salutations from the postcode and first-name lists shipped with the program; and customer
// numbers for the whole file from the tools menu.
#include "adr_session.h"
#include "frm_adresslink.h"
#include "frm_adrwork.h"
#include "journey_support.h"
#include "tw_tools.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// The domain the completion offers for a typed beginning: the first known one that starts so.
QString firstDomain(const QString &Typed)
{
    for (int i = 0; i < Session().MailDomainList.Count(); ++i)
        if (Session().MailDomainList[i].startsWith(Typed))
            return Session().MailDomainList[i];
    return QString();
}

} // namespace

TEST_F(Journey, NewAddressWithSalutationTownMailAndLink)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    // The view shows a business category; the new address gets it.
    auto *view = w->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    ASSERT_NE(view, nullptr);
    QString business;
    for (int i = 0; i < view->count() && business.isEmpty(); ++i)
        if (view->itemText(i) != QLatin1String("*.* Alle") && view->itemText(i) != QLatin1String("Privat"))
            business = view->itemText(i);
    ASSERT_FALSE(business.isEmpty());
    journey::ChooseView(w, business);
    QString linkedName;
    QString expectedMail;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        journey::Type(f->txtVorname, QStringLiteral("Eva"));
        journey::Type(f->txtName, QStringLiteral("Zuckmayer"));
        EXPECT_EQ(f->cboAnredeKopf->currentText(), QStringLiteral("Frau"));
        journey::Type(f->txtStrasse, QStringLiteral("Rheinweg 5"));
        journey::Type(f->txtPLZ, QStringLiteral("53111"));
        journey::Type(f->txtOrt, QString());
        EXPECT_EQ(f->txtOrt->currentText(), QStringLiteral("Bonn"));
        journey::Type(f->cboAnrede, QString());
        EXPECT_EQ(f->cboAnrede->currentText(), QStringLiteral("Sehr geehrte Frau Zuckmayer"));
        expectedMail = QStringLiteral("eva@") + firstDomain(QStringLiteral("g"));
        journey::Type(f->txteMail, QStringLiteral("eva@g"));
        EXPECT_EQ(f->txteMail->currentText(), expectedMail);
        // The links page: a link to another address of the file.
        f->TabData->setCurrentIndex(1);
        QTest::mouseClick(f->Control<QToolButton>(QStringLiteral("bnAddLink")), Qt::LeftButton);
        EXPECT_EQ(f->lbLink->count(), 1);
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<Tf_AdressLink *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        journey::Type(d->edFind, QStringLiteral("m"));
        linkedName = d->edLinkTitel->text();
        journey::PressButton(d, QStringLiteral("OK"));
    });
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const journey::Address a = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Zuckmayer"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.value(QStringLiteral("Vorname")), QStringLiteral("Eva"));
    EXPECT_EQ(a.value(QStringLiteral("AnredeKopf")), QStringLiteral("Frau"));
    EXPECT_EQ(a.value(QStringLiteral("Anrede")), QStringLiteral("Sehr geehrte Frau Zuckmayer"));
    EXPECT_EQ(a.value(QStringLiteral("Ort")), QStringLiteral("Bonn"));
    EXPECT_EQ(a.value(QStringLiteral("eMail")), expectedMail);
    EXPECT_FALSE(linkedName.isEmpty());
    EXPECT_TRUE(a.value(QStringLiteral("Link")).contains(linkedName)) << qPrintable(a.value(QStringLiteral("Link")));
}

TEST_F(Journey, TownsAndSalutationsFromTheShippedLists)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    ShowCategory(QStringLiteral("Privat")); // the new addresses get it
    // Three new addresses, each saved from the address window. The sample file has an "Anna" of
    // its own; "Gudrun" is in no address, so her salutation can only come from the name list.
    const struct {
        QString vorname, name, land, plz, anredeKopf, ort;
    } typed[] = {
        {QStringLiteral("Jörg"), QStringLiteral("Brandtner"), QStringLiteral("D"), QStringLiteral("80331"), QStringLiteral("Herrn"), QStringLiteral("München")},
        {QStringLiteral("Anna"), QStringLiteral("Petersen"), QStringLiteral("D"), QStringLiteral("24937"), QStringLiteral("Frau"), QStringLiteral("Flensburg")},
        {QStringLiteral("Gudrun"), QStringLiteral("Gruberova"), QStringLiteral("A"), QStringLiteral("1010"), QStringLiteral("Frau"), QStringLiteral("Wien")},
    };
    for (const auto &t : typed) {
        OnModal([&](QWidget *m) {
            TfrmAdrWork *f = journey::AdrWorkOf(m);
            ASSERT_NE(f, nullptr);
            journey::Type(f->txtVorname, t.vorname);
            journey::Type(f->txtName, t.name);
            EXPECT_EQ(f->cboAnredeKopf->currentText(), t.anredeKopf) << qPrintable(t.vorname);
            journey::Type(f->txtStrasse, QStringLiteral("Am Markt 1"));
            journey::Retype(f->Control<QLineEdit>(QStringLiteral("txtLand")), t.land);
            journey::Type(f->txtPLZ, t.plz);
            journey::Type(f->txtOrt, QString()); // entering the town field fills it
            EXPECT_EQ(f->txtOrt->currentText(), t.ort) << qPrintable(t.plz);
            journey::Type(f->cboAnrede, QString());
            journey::PressButton(f, QStringLiteral("Speichern"));
        });
        Keys(Qt::Key_F4);
        ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    }
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> saved = journey::ReadAddresses(file);
    for (const auto &t : typed) {
        const journey::Address a = journey::FindAddress(saved, QStringLiteral("Name"), t.name);
        ASSERT_FALSE(a.isEmpty()) << qPrintable(t.name);
        EXPECT_EQ(a.value(QStringLiteral("Vorname")), t.vorname);
        EXPECT_EQ(a.value(QStringLiteral("AnredeKopf")), t.anredeKopf);
        EXPECT_EQ(a.value(QStringLiteral("Land")), t.land);
        EXPECT_EQ(a.value(QStringLiteral("PLZ")), t.plz);
        EXPECT_EQ(a.value(QStringLiteral("Ort")), t.ort);
    }
}

TEST_F(Journey, CustomerNumbersForTheWholeFile)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    const int live = [] {
        int n = 0;
        for (const TAdresse *a : Session().AdrList)
            n += a->Deleted == 0;
        return n;
    }();
    OnModal([](QWidget *m) {
        auto *field = m->findChild<QComboBox *>(QStringLiteral("cbField"));
        auto *start = m->findChild<QSpinBox *>(QStringLiteral("seStart"));
        auto *fill = m->findChild<QSpinBox *>(QStringLiteral("seFill"));
        ASSERT_TRUE(field && start && fill) << qPrintable(m->windowTitle());
        EXPECT_FALSE(m->findChild<QPushButton *>(QStringLiteral("bnOK"))->isEnabled());
        field->setCurrentIndex(field->findText(QStringLiteral("Feld16")));
        start->setValue(7);
        fill->setValue(3);
        journey::PressButton(m, QStringLiteral("OK"));
    });
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Es wurden ") + QString::number(live) + QStringLiteral(" Kundennummern hinzugefügt."));
    Menu(QStringLiteral("mnu_AddCustomNo"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed(); })) << qPrintable(ModalLog());
    EXPECT_EQ(ListGetKeyValue(Session().VerwList, QStringLiteral("counter")), QString::number(7 + live));
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> all = journey::ReadAddresses(file);
    ASSERT_EQ(all.size(), live);
    EXPECT_EQ(all.first().value(QStringLiteral("Feld16")), QStringLiteral("007"));
    EXPECT_EQ(all.last().value(QStringLiteral("Feld16")), QString::number(6 + live).rightJustified(3, QLatin1Char('0')));
}

TEST_F(Journey, SalutationAndMailChosenFromTheOpenListsAreKept)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    // New addresses take the category the view shows.
    journey::ChooseView(Window(), QStringLiteral("Privat"));
    QString salutation;
    QString mail;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        journey::Type(f->txtVorname, QStringLiteral("Eva"));
        journey::Type(f->txtName, QStringLiteral("Zuckmayer"));
        journey::Type(f->txtStrasse, QStringLiteral("Rheinweg 5"));
        journey::Type(f->txtPLZ, QStringLiteral("53111"));
        journey::Type(f->txtOrt, QStringLiteral("Bonn"));

        // "Anrede Text": the list opened, another entry than the suggested one clicked.
        journey::Type(f->cboAnrede, QString());
        ASSERT_GE(f->cboAnrede->count(), 2);
        const int pick = f->cboAnrede->currentIndex() == f->cboAnrede->count() - 1 ? 0 : f->cboAnrede->count() - 1;
        salutation = f->cboAnrede->itemText(pick);
        f->cboAnrede->showPopup();
        QAbstractItemView *list = f->cboAnrede->view();
        ASSERT_TRUE(WaitUntil([list] { return list->isVisible(); }));
        const QPoint at = list->visualRect(list->model()->index(pick, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(WaitUntil([list] { return !list->isVisible(); }));
        EXPECT_EQ(f->cboAnrede->currentText(), salutation);

        // An e-mail suggestion with a domain: the list opened, the entry taken with Return.
        journey::Type(f->txteMail, QString());
        int withDomain = -1;
        for (int i = 0; i < f->txteMail->count() && withDomain < 0; ++i)
            if (!f->txteMail->itemText(i).endsWith(QLatin1Char('@')))
                withDomain = i;
        ASSERT_GE(withDomain, 0);
        mail = f->txteMail->itemText(withDomain);
        f->txteMail->showPopup();
        QAbstractItemView *mails = f->txteMail->view();
        ASSERT_TRUE(WaitUntil([mails] { return mails->isVisible(); }));
        mails->setCurrentIndex(mails->model()->index(withDomain, 0));
        QTest::keyClick(mails, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([mails] { return !mails->isVisible(); }));
        EXPECT_EQ(f->txteMail->currentText(), mail);
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const journey::Address a = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Zuckmayer"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_FALSE(salutation.isEmpty());
    EXPECT_EQ(a.value(QStringLiteral("Anrede")), salutation);
    EXPECT_FALSE(mail.isEmpty());
    EXPECT_EQ(a.value(QStringLiteral("eMail")), mail);
}
