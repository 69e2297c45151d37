// Journeys through the file's own dialogs: a password set through "Feldnamen, Ladevorgang &
// Passwort..." and saved, then read in a fresh process only with it; a file restored from its
// automatic daily copy through "Datei Wiederherstellen..." and saved; the birthday reminder's
// "Gehe zur Adresse".
#include "adr_session.h"
#include "journey_support.h"

#include "adr_lists.h"
#include "frm_bdays.h"
#include "frm_fileprop.h"
#include "frm_passw.h"
#include "frm_restore.h"
#include "session_hooks.h"
#include "tw_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Writes N generated addresses through qlmtool (a fresh process).
void Generate(const QString &File, int N)
{
    const journey::ToolResult r = journey::RunQlmTool({QStringLiteral("gen"), QString::number(N), File});
    ASSERT_EQ(r.ExitCode, 0) << qPrintable(r.Err);
}

template <class T>
T *DialogOf(QWidget *Modal)
{
    auto *d = qobject_cast<T *>(Modal);
    EXPECT_NE(d, nullptr) << "a different window opened: " << Modal->metaObject()->className();
    return d;
}

} // namespace

TEST_F(Journey, PasswordSetInThePropertiesProtectsTheSavedFile)
{
    const QString file = Path(QStringLiteral("Kunden.qlmap"));
    Generate(file, 6);
    StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());

    // The properties dialog: tick "Datei vor Zugriff durch Passwort schützen", which asks for the
    // new password twice, then OK.
    OnModal([](QWidget *m) {
        auto *d = DialogOf<Tf_fileprop>(m);
        ASSERT_TRUE(d);
        QTest::mouseClick(d->cbPassWord, Qt::LeftButton);
        EXPECT_TRUE(d->cbPassWord->isChecked());
        QTest::mouseClick(d->bnOk, Qt::LeftButton);
    });
    OnModal([](QWidget *m) {
        auto *d = DialogOf<Tf_Passw>(m);
        ASSERT_TRUE(d);
        journey::Type(d->edNewPW, QStringLiteral("Sommer2025!"));
        journey::Type(d->edRepeatPW, QStringLiteral("Sommer2025!"));
        QTest::mouseClick(d->bnOK, Qt::LeftButton);
    });
    Menu(QStringLiteral("mnu_Eigenschaften"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(Session().AdrFileModified);

    // The day's copy made at the opening follows the password, and the user is told.
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Das Passwort schützt jetzt auch die Kopien"));
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !Session().AdrFileModified; })) << qPrintable(ModalLog());
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // A fresh process reads the file only with the password, and finds every address.
    EXPECT_NE(journey::RunQlmTool({QStringLiteral("dump"), file}).ExitCode, 0);
    EXPECT_NE(journey::RunQlmTool({QStringLiteral("dump"), file, QStringLiteral("--password"), QStringLiteral("Winter")}).ExitCode, 0);
    EXPECT_EQ(journey::ReadAddresses(file, QStringLiteral("Sommer2025!")).size(), 6);
}

TEST_F(Journey, RestoreBringsBackTheDailyCopyAfterADeletionWasSaved)
{
    const QString file = Path(QStringLiteral("Kunden.qlmap"));
    Generate(file, 6);
    const QList<journey::Address> before = journey::ReadAddresses(file);
    ASSERT_EQ(before.size(), 6);

    // Opening the file makes the day's copy (no backup folder is set: the settings folder).
    StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());
    ASSERT_GT(Session().ViewList.Count(), 0);

    // The user deletes the shown address and saves.
    AnswerMessage(QStringLiteral("Ja"));
    Menu(QStringLiteral("MNU_AdresseLoeschen"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_EQ(journey::ReadAddresses(file).size(), 5);

    // "Datei Wiederherstellen...": the open file is proposed; search the copies, take the newest,
    // confirm the replacement.
    OnModal([](QWidget *m) {
        auto *d = DialogOf<Tf_Restore>(m);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->edName->currentText(), Session().CurrentFileName);
        QTest::mouseClick(d->bnSearchBackFiles, Qt::LeftButton);
        ASSERT_GE(d->sgFiles->rowCount(), 1);
        // No backup folder is set: the day's copy lies in the settings folder, where the backup
        // wrote it. The ".BAK" beside the file, made by the save from what it wrote, is listed
        // too, above the day's copy when the save came in a later minute than the open.
        int daily = -1;
        for (int r = 0; r < d->sgFiles->rowCount() && daily < 0; ++r)
            if (d->sgFiles->item(r, 3)->text().startsWith(SettingsDir))
                daily = r;
        ASSERT_GE(daily, 0) << "no copy in " << qPrintable(SettingsDir);
        d->sgFiles->setFocus();
        journey::PressKey(Qt::Key_Home);
        for (int r = 0; r < daily; ++r)
            journey::PressKey(Qt::Key_Down);
        EXPECT_EQ(d->sgFiles->currentRow(), daily);
        QTest::mouseClick(d->bnRestore, Qt::LeftButton);
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("wirklich durch die Datei"));
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Datei wurde wiederhergestellt"));
    Menu(QStringLiteral("mnu_AutoRestore"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(Session().CurrentFileName, file);
    EXPECT_EQ(Session().ViewList.Count(), 6);
    EXPECT_TRUE(Session().AdrFileModified);

    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> after = journey::ReadAddresses(file);
    ASSERT_EQ(after.size(), before.size());
    for (const journey::Address &a : before)
        EXPECT_EQ(journey::FindAddress(after, QStringLiteral("ID"), a.value(QStringLiteral("ID"))), a);
}

TEST_F(Journey, BirthdayReminderGoesToTheAddress)
{
    const QString file = Path(QStringLiteral("Kunden.qlmap"));
    Generate(file, 6);
    StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());
    ASSERT_GE(Session().CurrentAdrIndex, 0);
    const QString shown = QString::number(Session().AdrList.Items(Session().CurrentAdrIndex)->ID);
    // An address not shown now, whose birthday comes in three days (today is set three days before).
    QString id;
    QDate birthday;
    for (const journey::Address &a : journey::ReadAddresses(file)) {
        const QDate born = QDate::fromString(a.value(QStringLiteral("Geboren")), QStringLiteral("dd.MM.yyyy"));
        if (a.value(QStringLiteral("ID")) != shown && born.isValid() && !(born.month() == 2 && born.day() == 29)) {
            id = a.value(QStringLiteral("ID"));
            birthday = QDate(2025, born.month(), born.day());
            break;
        }
    }
    ASSERT_FALSE(id.isEmpty());
    SessionHooks().Now = [birthday] { return QDateTime(birthday.addDays(-3), QTime(9, 0)); };

    // "Anstehende Geburtstage...": click the person, then "Gehe zur Adresse", then OK.
    OnModal([id](QWidget *m) {
        auto *d = DialogOf<Tf_BDays>(m);
        ASSERT_TRUE(d);
        QListWidgetItem *person = nullptr;
        for (int i = 0; i < d->lbBDays->count(); ++i)
            if (d->lbBDays->item(i)->text().section(QLatin1Char('\t'), 1, 1) == id)
                person = d->lbBDays->item(i);
        ASSERT_TRUE(person) << "not listed";
        QTest::mouseClick(d->lbBDays->viewport(), Qt::LeftButton, {}, d->lbBDays->visualItemRect(person).center());
        const int go = int(d->Actions().indexOf(QStringLiteral("Gehe zur Adresse")));
        ASSERT_GE(go, 0);
        QListWidgetItem *action = d->lbAction->item(go);
        QTest::mouseClick(d->lbAction->viewport(), Qt::LeftButton, {}, d->lbAction->visualItemRect(action).center());
        QTest::mouseClick(d->bnOK, Qt::LeftButton);
    });
    Menu(QStringLiteral("mnu_Birthday"));
    // The window's timer carries the action out once the reminder is closed.
    ASSERT_TRUE(WaitUntil([id] {
        return Session().CurrentAdrIndex >= 0 && QString::number(Session().AdrList.Items(Session().CurrentAdrIndex)->ID) == id;
    })) << qPrintable(ModalLog());

    // OK stored the proposed lead time ("Vorher" 0: three days are within half the look-ahead).
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
    const journey::Address saved = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("ID"), id);
    EXPECT_EQ(saved.value(QStringLiteral("NextRemind")), QStringLiteral("0")) << qPrintable(QStringList(saved.keys()).join(QLatin1Char(' ')));
}
