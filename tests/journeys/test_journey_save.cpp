// Journeys of saving: a new address reaches the disk through the save command and its key.
#include "adr_session.h"
#include "journey_support.h"

#include "frm_adrwork.h"
#include "session_hooks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

namespace {

// Types a new address into the address window and accepts it with Enter (accept, no save).
void TypeNewAddress(QWidget *AdrWork, const QString &Name, const QString &City)
{
    auto *f = qobject_cast<TfrmAdrWork *>(AdrWork);
    ASSERT_NE(f, nullptr) << "expected the address window";
    journey::Type(f->txtName, Name);
    journey::Type(f->txtOrt, City);
    journey::PressKey(Qt::Key_Return);
}

} // namespace

TEST_F(Journey, NewAddressSavedWithCtrlSIsThereAfterReopening)
{
    const QString sample = CopySample();
    const QString saved = Path(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({sample});
    // The title shows the file's name as it is written.
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral(" - Beispiel.qlmap"))) << qPrintable(w->windowTitle());

    // The view shows one category; the new address gets it.
    ShowCategory(QStringLiteral("Privat"));

    OnModal([](QWidget *m) { TypeNewAddress(m, QStringLiteral("Zwölfer"), QStringLiteral("Bremerhaven")); });
    // Street and salutation are left out: the window asks whether to take the address anyway.
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); }))
        << qPrintable(ModalLog());

    // Ctrl+S on the sample file: the warning, then "Speichern unter" with a name of the user's own.
    // The warning's two paragraphs are apart on screen (its text breaks them with CR CR), in the
    // program's proportional face.
    OnModal([](QWidget *m) {
        auto *label = m->findChild<QLabel *>(QStringLiteral("lbText"));
        ASSERT_NE(label, nullptr) << qPrintable(journey::TextOf(m));
        const QString shown = label->text().remove(QChar(0x200B));
        EXPECT_TRUE(shown.contains(QStringLiteral("überschrieben wird. \n\nSpeichern Sie"))) << qPrintable(shown);
        EXPECT_FALSE(shown.contains(QLatin1Char('\r')));
        EXPECT_FALSE(QFontInfo(label->font()).fixedPitch()) << qPrintable(QFontInfo(label->font()).family());
        journey::PressButton(m, QStringLiteral("OK"));
    });
    AnswerFileDialog(saved);
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && QFile::exists(saved); })) << qPrintable(ModalLog());
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral(" - Adressen.qlmap"))) << qPrintable(w->windowTitle());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // A fresh process reads the file: the address with its city and the category of the view.
    const journey::Address a = journey::FindAddress(journey::ReadAddresses(saved), QStringLiteral("Name"), QStringLiteral("Zwölfer"));
    EXPECT_EQ(a.value(QStringLiteral("Ort")), QStringLiteral("Bremerhaven"));
    EXPECT_EQ(a.value(QStringLiteral("Kategorie")), QStringLiteral("Privat"));
    // The sample file itself was not written.
    EXPECT_TRUE(journey::FindAddress(journey::ReadAddresses(sample), QStringLiteral("Name"), QStringLiteral("Zwölfer")).isEmpty());
}

TEST_F(Journey, SaveButtonOfTheAddressWindowWritesTheFileAtOnce)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    QString name;
    OnModal([&name](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        name = f->txtName->text();
        journey::Retype(f->txtOrt, QStringLiteral("Cuxhaven"));
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    ASSERT_FALSE(name.isEmpty());
    // While the program is still running, a fresh process finds the change in the file.
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Cuxhaven"));
    // Nothing is left unsaved: ending asks no question.
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

// The close question at the end of the program: its captions and buttons, and what each answer
// leaves on disk.
class CloseQuestionJourney : public Journey {
protected:
    // Starts on a copy of the sample, changes the city of the current address and ends the
    // program answering the close question with Answer. Returns the address's name.
    QString ChangeAndQuit(const QString &Answer)
    {
        file = CopySample(QStringLiteral("Adressen.qlmap"));
        StartProgram({file});
        const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Wilhelmshaven"));
        OnModal([Answer](QWidget *m) {
            EXPECT_EQ(m->windowTitle(), QStringLiteral("Rückfrage vor beenden"));
            EXPECT_TRUE(journey::TextOf(m).contains(QStringLiteral("Diese gehen verloren, wenn Sie jetzt nicht speichern!")));
            journey::PressButton(m, Answer);
        });
        closed = EndProgram();
        return name;
    }
    QString file;
    bool closed = false;
};

TEST_F(CloseQuestionJourney, SaveKeepsTheChange)
{
    const QString name = ChangeAndQuit(QStringLiteral("&Speichern"));
    ASSERT_TRUE(closed) << qPrintable(ModalLog());
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Wilhelmshaven"));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Adressen.inuse"))));
}

TEST_F(CloseQuestionJourney, DiscardLeavesTheFileAsItWas)
{
    const QList<journey::Address> before = journey::ReadAddresses(CopySample(QStringLiteral("Vorher.qlmap")));
    const QString name = ChangeAndQuit(QStringLiteral("&Verwerfen"));
    ASSERT_TRUE(closed) << qPrintable(ModalLog());
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(journey::ReadAddresses(file), before);
}

TEST_F(CloseQuestionJourney, GoingOnKeepsTheProgramAndTheChange)
{
    const QString name = ChangeAndQuit(QStringLiteral("&Bearbeitung fortführen"));
    ASSERT_FALSE(closed);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->isVisible());
    // The change is still there to be saved.
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Wilhelmshaven"));
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
}
