// Journeys of changes across many addresses: finding an address entered twice and removing the
// copy, replacing a text in one field of all addresses, the conditional change of a field, and
// merging a duplicate into the address kept.
#include "adr_session.h"
#include "journey_support.h"

#include "frm_adrwork.h"
#include "frm_double.h"
#include "frm_dublettened.h"
#include "frm_find.h"
#include "frm_superedit.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>

namespace {

QDateTime modifiedAt(const QString &File)
{
    return QFileInfo(File).lastModified();
}

int countOf(const QList<journey::Address> &List, const QString &Field, const QString &Value)
{
    int n = 0;
    for (const journey::Address &a : List)
        n += a.value(Field) == Value;
    return n;
}

// Picks an entry of a closed list box with the keyboard, as a user does: Home, then Down.
void pickByKeys(QComboBox *Box, const QString &Text)
{
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_Home);
    for (int i = 0; i < Box->count() && Box->currentText() != Text; ++i)
        QTest::keyClick(Box, Qt::Key_Down);
    ASSERT_EQ(Box->currentText(), Text);
}

class BulkJourney : public Journey {
protected:
    // Every queued answer was used and no modal window is left open.
    bool Settled() { return WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }); }
    // Ctrl+S writes the file (the file's time shows it), then the program ends.
    void SaveAndEnd(const QString &File)
    {
        const QDateTime was = modifiedAt(File);
        QTest::qWait(1100);
        Keys(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return modifiedAt(File) != was; })) << qPrintable(ModalLog());
        ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    }
};

} // namespace

TEST_F(BulkJourney, AnAddressEnteredTwiceIsFoundAndItsCopyDeleted)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    const int before = int(journey::ReadAddresses(file).size());
    ASSERT_GT(before, 3);

    // The current address is entered a second time (the copy is accepted as it is).
    QString name;
    OnModal([&name](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        name = f->txtName->text();
        journey::PressKey(Qt::Key_Return);
    });
    Menu(QStringLiteral("Duplizieren1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    ASSERT_FALSE(name.isEmpty());

    // The duplicate search on the standard fields, marking only the copy.
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_double *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Nach doppelten Adressen suchen"));
        // A click on the box itself (the row is wider than its text).
        QTest::mouseClick(d->cbMarkOnlyOne, Qt::LeftButton, Qt::NoModifier, QPoint(6, d->cbMarkOnlyOne->height() / 2));
        ASSERT_TRUE(d->cbMarkOnlyOne->isChecked());
        journey::PressButton(d, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("mnu_doubleAdress"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    // Only the marked copy is shown.
    QStringList shown;
    for (int i = 0; i < Session().ViewList.Count(); ++i) {
        const TAdresse *a = Session().AdrList[Session().ViewList.Objects(i)];
        shown << a->Name + QLatin1Char(' ') + a->Vorname + QLatin1Char(' ') + QString::number(a->ID) + (a->Markiert ? QStringLiteral("*") : QString());
    }
    ASSERT_EQ(Session().ViewList.Count(), 1) << qPrintable(shown.join(QStringLiteral(", ")));

    // Deleting the marked addresses and saving removes the copy from the file.
    OnModal([](QWidget *m) {
        journey::PressButton(m, QStringLiteral("Alle markierten (= 1) Adressen löschen"));
        journey::PressButton(m, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("MNU_AdresseLoeschen"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    SaveAndEnd(file);
    if (HasFatalFailure())
        return;

    const QList<journey::Address> after = journey::ReadAddresses(file);
    EXPECT_EQ(int(after.size()), before);
    EXPECT_EQ(countOf(after, QStringLiteral("Name"), name), countOf(journey::ReadAddresses(journey::BuiltSampleFile()), QStringLiteral("Name"), name));
}

TEST_F(BulkJourney, ReplacingATownInAllAddressesReachesTheFileWithANewChangeTime)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    const journey::Address old = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Ort"), QStringLiteral("München"));
    ASSERT_FALSE(old.isEmpty());

    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_Find *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        QTabBar *tabs = d->nb1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
        ASSERT_TRUE(d->txtReplace->isVisible());
        journey::Type(d->txtFind, QStringLiteral("München"));
        journey::Type(d->txtReplace, QStringLiteral("Minga"));
        d->cbFields->setCurrentIndex(d->cbFields->findData(QStringLiteral("Ort")));
        journey::PressButton(d, QStringLiteral("Ok"));
    });
    // The first hit asks; "Alle" replaces the rest without asking.
    AnswerMessage(QStringLiteral("Alle"), QStringLiteral("Soll im Feld \" Ort \" mit dem Inhalt"));
    Keys(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    // The hits are the shown list, announced in the selection panel.
    auto *panel = w->Control<QPlainTextEdit>(QStringLiteral("mAuswahl"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->toPlainText().startsWith(QStringLiteral("Suchergebnis von München ( "))) << qPrintable(panel->toPlainText());
    EXPECT_GE(Session().ViewList.Count(), 1);

    SaveAndEnd(file);
    if (HasFatalFailure())
        return;

    const QList<journey::Address> after = journey::ReadAddresses(file);
    EXPECT_EQ(countOf(after, QStringLiteral("Ort"), QStringLiteral("München")), 0);
    const journey::Address changed = journey::FindAddress(after, QStringLiteral("ID"), old.value(QStringLiteral("ID")));
    EXPECT_EQ(changed.value(QStringLiteral("Name")), old.value(QStringLiteral("Name")));
    EXPECT_EQ(changed.value(QStringLiteral("Ort")), QStringLiteral("Minga"));
    // The change carries the time it was made, so a later synchronisation keeps it.
    EXPECT_GT(changed.value(QStringLiteral("LastTime")), old.value(QStringLiteral("LastTime")));
}

TEST_F(BulkJourney, AnonymisingTheCurrentAddressPutsXXXIntoItsPersonalFields)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    // The address of the name list's current row.
    ASSERT_GE(Session().ViewList.ItemIndex, 0);
    const QString id = QString::number(Session().AdrList[Session().ViewList.Objects(SortedIndex(Session().ViewList.ItemIndex))]->ID);
    const journey::Address old = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("ID"), id);
    ASSERT_FALSE(old.value(QStringLiteral("Ort")).isEmpty());

    OnModal([](QWidget *m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Datensatz anonymisieren..."));
        journey::PressButton(m, QStringLiteral("OK"));
    });
    Click(QStringLiteral("bnAnonymize"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    SaveAndEnd(file);
    if (HasFatalFailure())
        return;

    const journey::Address a = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("ID"), id);
    EXPECT_EQ(a.value(QStringLiteral("Name")), QStringLiteral("XXX"));
    EXPECT_EQ(a.value(QStringLiteral("Ort")), old.value(QStringLiteral("Ort"))); // not pre-marked
    EXPECT_EQ(a.value(QStringLiteral("DSGVOAnonymisiert")), QStringLiteral("Teilweise"));
    EXPECT_GT(a.value(QStringLiteral("LastTime")), old.value(QStringLiteral("LastTime")));
}

TEST_F(BulkJourney, TheConditionalChangeRewritesOneTownInAllShownAddressesWithoutQuestions)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    const QList<journey::Address> before = journey::ReadAddresses(file);
    const journey::Address old = journey::FindAddress(before, QStringLiteral("Ort"), QStringLiteral("München"));
    ASSERT_FALSE(old.isEmpty());
    const int others = int(before.size()) - countOf(before, QStringLiteral("Ort"), QStringLiteral("München"));

    OnModal([this](QWidget *m) {
        auto *d = qobject_cast<Tf_SuperEdit *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Konditonales Ändern für die aktuell angezeigten Adressen"));
        // The field "ORT", only where it reads "München", replaced by "Minga".
        pickByKeys(d->cbField, QStringLiteral("ORT"));
        pickByKeys(d->cbConditioQuestion, QStringLiteral("unter der Bedingung"));
        ASSERT_TRUE(d->pnConditios->isVisible());
        pickByKeys(d->cbConditio1, QStringLiteral("dass der Text lautet"));
        journey::Type(d->edFind, QStringLiteral("München"));
        pickByKeys(d->cbResult, QStringLiteral("Ersetze den Text bzw. Textbereich durch"));
        ASSERT_TRUE(d->edRes->isVisible());
        journey::Type(d->edRes, QStringLiteral("Minga"));
        QTest::mouseClick(d->cbDontAsk, Qt::LeftButton, Qt::NoModifier, QPoint(6, d->cbDontAsk->height() / 2));
        ASSERT_TRUE(d->cbDontAsk->isChecked());
        QTest::mouseClick(d->bnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([d] { return !d->Running(); }));
        journey::PressButton(d, QStringLiteral("Schließen"));
    });
    Menu(QStringLiteral("mnu_ConChange"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    SaveAndEnd(file);
    if (HasFatalFailure())
        return;

    const QList<journey::Address> after = journey::ReadAddresses(file);
    EXPECT_EQ(countOf(after, QStringLiteral("Ort"), QStringLiteral("München")), 0);
    EXPECT_EQ(int(after.size()) - countOf(after, QStringLiteral("Ort"), QStringLiteral("Minga")), others);
    const journey::Address changed = journey::FindAddress(after, QStringLiteral("ID"), old.value(QStringLiteral("ID")));
    EXPECT_EQ(changed.value(QStringLiteral("Ort")), QStringLiteral("Minga"));
    EXPECT_EQ(changed.value(QStringLiteral("Name")), old.value(QStringLiteral("Name")));
    EXPECT_GT(changed.value(QStringLiteral("LastTime")), old.value(QStringLiteral("LastTime")));
}

TEST_F(BulkJourney, MergingTakesAPhoneNumberFromTheDuplicateIntoTheAddressKept)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    auto *grid = w->Control<QTableView>(QStringLiteral("sgNames"));
    ASSERT_NE(grid, nullptr);
    const auto clickRow = [grid](int Row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(grid->model()->index(Row, 2)).center());
    };
    const auto currentId = [] {
        return QString::number(Session().AdrList[Session().ViewList.Objects(SortedIndex(Session().ViewList.ItemIndex))]->ID);
    };
    // The duplicate: marked first; the address kept: marked and left current.
    clickRow(1);
    const QString dupId = currentId();
    Menu(QStringLiteral("MarkiereaktuelleAdresse1"));
    clickRow(2);
    const QString keptId = currentId();
    ASSERT_NE(dupId, keptId);
    Menu(QStringLiteral("MarkiereaktuelleAdresse1"));
    const QList<journey::Address> before = journey::ReadAddresses(file);
    const journey::Address dup = journey::FindAddress(before, QStringLiteral("ID"), dupId);
    const journey::Address kept = journey::FindAddress(before, QStringLiteral("ID"), keptId);
    ASSERT_NE(dup.value(QStringLiteral("Telefon1")), kept.value(QStringLiteral("Telefon1")));

    OnModal([](QWidget *m) {
        auto *d = qobject_cast<TF_DublettenEd *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Adresse abgleichen / Dublette bearbeiten..."));
        // The phone row is chosen in the field column, then taken over with "<".
        const int row = int(TF_DublettenEd::FieldIds().indexOf(QStringLiteral("TELEFON1")));
        d->sgFields->scrollToItem(d->sgFields->item(row, 0));
        QTest::mouseClick(d->sgFields->viewport(), Qt::LeftButton, Qt::NoModifier, d->sgFields->visualItemRect(d->sgFields->item(row, 0)).center());
        ASSERT_EQ(d->sgAkt->currentRow(), row);
        QTest::mouseClick(d->sbSetField, Qt::LeftButton);
        journey::PressButton(d, QStringLiteral("OK"));
    });
    QTest::mouseClick(w->Control<QWidget>(QStringLiteral("sbTools")), Qt::LeftButton);
    Click(QStringLiteral("bnAbgleichDubletten"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    SaveAndEnd(file);
    if (HasFatalFailure())
        return;

    const QList<journey::Address> after = journey::ReadAddresses(file);
    const journey::Address merged = journey::FindAddress(after, QStringLiteral("ID"), keptId);
    EXPECT_EQ(merged.value(QStringLiteral("Telefon1")), dup.value(QStringLiteral("Telefon1")));
    EXPECT_EQ(merged.value(QStringLiteral("Name")), kept.value(QStringLiteral("Name")));
    EXPECT_GT(merged.value(QStringLiteral("LastTime")), kept.value(QStringLiteral("LastTime")));
    // The duplicate is still there, unchanged.
    EXPECT_EQ(journey::FindAddress(after, QStringLiteral("ID"), dupId), dup);
}
