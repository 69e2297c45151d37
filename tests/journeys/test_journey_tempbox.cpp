// An address travels between two address files through the temporary address box: moved out of
// the first file from the menu, inserted into the second one, both files saved and read back in a
// fresh process. A copy scheme made in the copy dialog lays out the text put on the clipboard.
#include "adr_session.h"
#include "frm_ablage.h"
#include "frm_tempadrclip.h"
#include "journey_support.h"
#include "tw_input.h"
#include "tw_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

namespace {

int countOf(const QList<journey::Address> &List, const QString &Name, const QString &Vorname)
{
    int n = 0;
    for (const journey::Address &a : List)
        n += a.value(QStringLiteral("Name")) == Name && a.value(QStringLiteral("Vorname")) == Vorname;
    return n;
}

// A click on one of the box's own buttons (the main window has other buttons of these names).
void clickInBox(QToolButton *Button)
{
    ASSERT_TRUE(Button->isVisible());
    ASSERT_TRUE(Button->isEnabled());
    QTest::mouseClick(Button, Qt::LeftButton);
}

} // namespace

TEST_F(Journey, AnAddressMovesThroughTheBoxIntoAnotherFile)
{
    const QString first = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString second = CopySample(QStringLiteral("Ziel.qlmap"));
    StartProgram({first});
    const QList<journey::Address> before = journey::ReadAddresses(first);
    ASSERT_GT(before.size(), 2);
    ASSERT_GE(Session().CurrentAdrIndex, 0);
    const QString name = Session().AdrList[Session().CurrentAdrIndex]->Name;
    const QString vorname = Session().AdrList[Session().CurrentAdrIndex]->Vorname;
    const int inFirst = countOf(before, name, vorname);
    const int inSecond = countOf(journey::ReadAddresses(second), name, vorname);
    ASSERT_GE(inFirst, 1);

    // "Extras" → "Temporäre Adressablage...", then "Verschieben".
    Menu(QStringLiteral("mnu_TempAdrClip"));
    ASSERT_TRUE(WaitUntil([] { return AppWindows.f_TempAdrClip && AppWindows.f_TempAdrClip->isVisible(); }));
    clickInBox(AppWindows.f_TempAdrClip->bnMove);
    ASSERT_TRUE(WaitUntil([] { return AppWindows.f_TempAdrClip->Entries().size() == 1; })) << qPrintable(ModalLog());
    EXPECT_EQ(AppWindows.f_TempAdrClip->pnStatus->text(), QStringLiteral(" 1 von 1 Adressen"));

    // Save the first file, open the second one.
    const QDateTime was = QFileInfo(first).lastModified();
    QTest::qWait(1100);
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(first).lastModified() != was; })) << qPrintable(ModalLog());
    AnswerFileDialog(second);
    Menu(QStringLiteral("mnu_open"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == second; })) << qPrintable(ModalLog());

    // "Einfügen" puts the address into the second file and takes it out of the box. Both files
    // began as copies of one file, so the program first asks whether to insert it anyway.
    ASSERT_TRUE(WaitUntil([] { return AppWindows.f_TempAdrClip->bnInsert->isEnabled(); }, 5000));
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Adresse bereits vorhanden. Trotzdem einfügen?"));
    clickInBox(AppWindows.f_TempAdrClip->bnInsert);
    ASSERT_TRUE(WaitUntil([] { return AppWindows.f_TempAdrClip->Entries().isEmpty(); })) << qPrintable(ModalLog());
    EXPECT_EQ(Session().AdrList[Session().CurrentAdrIndex]->Name, name);
    const QDateTime secondWas = QFileInfo(second).lastModified();
    QTest::qWait(1100);
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(second).lastModified() != secondWas; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> firstAfter = journey::ReadAddresses(first);
    const QList<journey::Address> secondAfter = journey::ReadAddresses(second);
    EXPECT_EQ(firstAfter.size(), before.size() - 1);
    EXPECT_EQ(countOf(firstAfter, name, vorname), inFirst - 1);
    EXPECT_EQ(countOf(secondAfter, name, vorname), inSecond + 1);
    // The box file is empty again and readable for its owner only.
    const QString box = TempAdrBoxFileName();
    EXPECT_TRUE(QFile::exists(box));
    EXPECT_EQ(QFileInfo(box).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(Journey, ACopySchemeMadeInTheCopyDialogLaysOutTheClipboardText)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    ASSERT_GE(Session().CurrentAdrIndex, 0);
    const TAdresse *current = Session().AdrList[Session().CurrentAdrIndex];
    const QString expected = current->Vorname + QStringLiteral(" ") + current->Name + QStringLiteral("\n") + current->Ort;

    // "Start" → "In Zwischenablage kopieren": "Neu" names a scheme, its template is typed and
    // saved, "Ok" copies the address laid out by it.
    OnModal([this](QWidget *m) {
        auto *d = qobject_cast<Tf_Ablage *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        OnModal([](QWidget *in) {
            auto *input = qobject_cast<TtwInput *>(in);
            ASSERT_NE(input, nullptr);
            journey::Type(input->edInput, QStringLiteral("Kurzanschrift"));
            journey::PressButton(in, QStringLiteral("OK"));
        });
        journey::PressButton(d, QStringLiteral("Neu"));
        ASSERT_EQ(d->SelectedScheme(), QStringLiteral("Kurzanschrift.Abl"));
        d->mMuster->setFocus();
        journey::Type(d->mMuster, QStringLiteral("<Vorname> <Name>"));
        QTest::keyClick(d->mMuster, Qt::Key_Return);
        journey::Type(d->mMuster, QStringLiteral("<Ort>"));
        journey::PressButton(d, QStringLiteral("Vorschau"));
        journey::PressButton(d, QStringLiteral("Kopierschema speichern"));
        journey::PressButton(d, QStringLiteral("Ok"));
    });
    Menu(QStringLiteral("MNU_Ablage"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    QFile scheme(ConfigDir + QStringLiteral("/Kurzanschrift.Abl"));
    ASSERT_TRUE(scheme.open(QIODevice::ReadOnly));
    EXPECT_EQ(scheme.readAll(), QByteArray("\xEF\xBB\xBF<Vorname> <Name>\n<Ort>\n"));
    EXPECT_EQ(IniReadString(QStringLiteral("Options"), QStringLiteral("LastClipboardFormat"), QString()),
              QStringLiteral("Kurzanschrift.Abl"));
}
