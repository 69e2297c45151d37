// Journeys of the program's questions: Escape and a question's close button take the answer that
// loses nothing, whichever question it is.
#include "adr_session.h"
#include "journey_support.h"

#include "frm_adrwork.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

namespace {

// Drives the running program through a table of questions, answers each one twice without choosing
// a button, and checks that the data is still there. Each row queues its answers before it opens
// anything, then the loop waits until they are used up and runs the row's check. The rows share
// one session and build on each other: the first leaves an unsaved edit in the open file, and
// later rows check that this edit and the file survive. Their order therefore matters. At the end
// the edit is saved, the program is ended and the file is read back from disk.
enum class TAnswer { Escape, CloseButton };

const char *answerName(TAnswer A)
{
    return A == TAnswer::Escape ? "Escape" : "close button";
}

// Answers a question without choosing any of its buttons.
void answerWithout(QWidget *Question, TAnswer A)
{
    if (A == TAnswer::Escape)
        QTest::keyClick(Question, Qt::Key_Escape);
    else
        Question->close();
}

} // namespace

// Every question that could throw something away, opened from the menus and keys, answered with
// Escape and then with its close button; nothing is lost. The address typed in the address window
// before its close question is still there afterwards, and reaches the file with Ctrl+S.
TEST_F(Journey, EscapeAndTheCloseButtonOfAQuestionLoseNothing)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString other = CopySample(QStringLiteral("Verein.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());
    ShowCategory(QStringLiteral("Kunden"));

    // The question is the one expected, and no button of it is chosen.
    auto question = [this](const QString &Expected, TAnswer A) {
        // Both values are captured by copy, since the handler runs only when the question opens,
        // after this call has returned.
        OnModal([Expected, A](QWidget *m) {
            EXPECT_TRUE(m->windowTitle() == Expected || journey::TextOf(m).contains(Expected))
                << qPrintable(m->windowTitle() + QStringLiteral(": ") + journey::TextOf(m));
            answerWithout(m, A);
        });
    };
    // Waiting for both conditions catches two failures: a question that never came leaves its
    // answer unused, and an unexpected one stays open as the active modal widget.
    auto settled = [this] { return WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }); };

    // Filled by the first row and read by its check, by the deletion row and by the final
    // comparison with the file.
    QString editedName, editedCity;
    bool favouriteAdded = false;
    const struct {
        const char *what;
        std::function<void(TAnswer)> run; // queues the answers and opens the question
        std::function<void()> check;
    } rows[] = {
        {"the address window's close question",
         [&](TAnswer A) {
             // A different city for each pass makes the second pass a real change too. Escape runs
             // first with Cuxhaven, so Husum is what remains in the list at the end.
             editedCity = A == TAnswer::Escape ? QStringLiteral("Cuxhaven") : QStringLiteral("Husum");
             OnModal([&](QWidget *m) {
                 TfrmAdrWork *f = journey::AdrWorkOf(m);
                 // A failed ASSERT in here leaves only this handler, not the whole test.
                 ASSERT_NE(f, nullptr);
                 editedName = f->txtName->text();
                 journey::Retype(f->txtOrt, editedCity);
                 QTest::keyClick(f->txtOrt, Qt::Key_Escape); // the question comes
                 EXPECT_TRUE(f->isVisible());
                 EXPECT_EQ(f->txtOrt->currentText(), editedCity);
                 // Takes the city into the address list but not into the file, which is why the
                 // check expects the modified flag to be set.
                 QTest::keyClick(f->txtOrt, Qt::Key_Return); // "Übernehmen ohne speichern"
             });
             question(QStringLiteral("Rückfrage vor schließen"), A);
             Keys(Qt::Key_F2);
         },
         [&] {
             EXPECT_FALSE(AppWindows.frmAdrWork->isVisible());
             EXPECT_TRUE(Session().AdrFileModified);
             const TAdresse *a = Session().AdrList.Items(Session().CurrentAdrIndex);
             EXPECT_EQ(a->Name, editedName);
             EXPECT_EQ(a->Ort, editedCity);
         }},
        {"the question about an incomplete address",
         [&](TAnswer A) {
             // Three answers are queued in the order the windows appear: the address window, the
             // question about completeness, then the close question. The expectations sit in this
             // handler, so the row's check is empty.
             OnModal([&](QWidget *m) {
                 TfrmAdrWork *f = journey::AdrWorkOf(m);
                 ASSERT_NE(f, nullptr);
                 journey::Type(f->txtName, QStringLiteral("Ohnestraße"));
                 QTest::keyClick(f->txtName, Qt::Key_Return); // the question comes
                 EXPECT_TRUE(f->isVisible());
                 EXPECT_EQ(f->txtName->text(), QStringLiteral("Ohnestraße"));
                 QTest::keyClick(f->txtName, Qt::Key_Escape); // then the close question: discard
             });
             question(QStringLiteral("Anschrift ist nicht vollständig erfaßt!"), A);
             OnModal([](QWidget *m) { journey::PressButton(m, QStringLiteral("&Verwerfen")); });
             Keys(Qt::Key_F4);
         },
         [] {}},
        {"the question before closing the file",
         [&](TAnswer A) {
             question(QStringLiteral("Rückfrage vor schließen"), A);
             Menu(QStringLiteral("mnu_close"));
         },
         [&] {
             EXPECT_EQ(Session().CurrentFileName, file);
             EXPECT_TRUE(Session().AdrFileModified);
         }},
        {"the question before ending the program",
         [&](TAnswer A) {
             question(QStringLiteral("Rückfrage vor beenden"), A);
             // Posted to the event loop so that run() returns first; the question then opens while
             // settled() is waiting.
             QTimer::singleShot(0, w, [w] { w->close(); }); // the main window's close box
         },
         [&] {
             EXPECT_TRUE(w->isVisible());
             EXPECT_EQ(Session().CurrentFileName, file);
             EXPECT_TRUE(Session().AdrFileModified);
         }},
        {"the save question of a new file",
         [&](TAnswer A) {
             question(QStringLiteral("Jetzt speichern?"), A);
             Keys(Qt::Key_N, Qt::ControlModifier);
         },
         [&] {
             EXPECT_EQ(Session().CurrentFileName, file);
             EXPECT_TRUE(Session().AdrFileModified);
         }},
        {"the question before deleting an address",
         [&](TAnswer A) {
             question(QStringLiteral("löschen"), A);
             Menu(QStringLiteral("MNU_AdresseLoeschen"));
         },
         [&] {
             EXPECT_EQ(Session().AdrList.Items(Session().CurrentAdrIndex)->Name, editedName);
             EXPECT_EQ(Session().AdrList.Items(Session().CurrentAdrIndex)->Deleted, 0);
         }},
        {"the question before removing a favourite",
         [&](TAnswer A) {
             // A is copied because it is a parameter of run(), which may have returned by the time
             // this runs; the other captures are locals of the test and outlive it.
             OnModal([&, A](QWidget *m) {
                 auto *list = m->findChild<QListWidget *>(QStringLiteral("lbLocal"));
                 ASSERT_NE(list, nullptr);
                 // True only in the first pass. The favourite survives the question, so the second
                 // pass starts with a count of 1 and adds nothing.
                 if (list->count() == 0)
                     QTest::mouseClick(m->findChild<QAbstractButton *>(QStringLiteral("bnAddLocalFile")), Qt::LeftButton);
                 ASSERT_EQ(list->count(), 1);
                 list->setCurrentRow(0);
                 QTest::mouseClick(m->findChild<QAbstractButton *>(QStringLiteral("bnRemoveLocalFile")), Qt::LeftButton);
                 EXPECT_EQ(list->count(), 1) << answerName(A);
                 QTest::keyClick(m, Qt::Key_Escape);
             });
             // Queued between the list window and the question, as the dialogs open in that order.
             // In the second pass no file dialog opens, so an answer for it would be left over.
             if (!favouriteAdded)
                 AnswerFileDialog(other);
             favouriteAdded = true;
             question(QStringLiteral("wirklich aus der Favoriten-Liste"), A);
             Menu(QStringLiteral("Dateifavoritenleiste1"));
         },
         [] {}},
    };

    for (const auto &row : rows)
        for (TAnswer a : {TAnswer::Escape, TAnswer::CloseButton}) {
            SCOPED_TRACE(std::string(row.what) + ", " + answerName(a));
            row.run(a);
            // Stops the whole test, since the following rows need the state this one should have
            // left.
            ASSERT_TRUE(settled()) << qPrintable(ModalLog());
            row.check();
        }

    // The typed address went into the file with the save, as a fresh process reads it.
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), editedName).value(QStringLiteral("Ort")),
              QStringLiteral("Husum"));
}
