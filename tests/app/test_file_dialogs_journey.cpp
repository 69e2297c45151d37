// Journeys through the main window as a user takes them: a password set through "Eigenschaften"
// and saved, checked by a fresh process; a file restored from its backup copy; the birthday
// reminder's "Gehe zur Adresse".
#include "test_filemenu_support.h"
#include "test_modal_support.h"

#include "adr_load.h"
#include "adr_recordline.h"
#include "file_commands.h"
#include "file_dialogs.h"
#include "frm_bdays.h"
#include "frm_fileprop.h"
#include "frm_main_timers.h"
#include "frm_passw.h"
#include "frm_restore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

using modaltest::whenShown;

// "qlmtool check FILE" in a process of its own: what a fresh start of the program finds on disk.
QString checkInFreshProcess(const QString &File, const QString &Password)
{
    // The path starts at the test program's own folder and not at the working directory, because
    // the fixture's SetUp moves that into the temporary folder. The tool has to be built beside
    // the tests for it to be found.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/qlmtool/qlmtool");
    QStringList args{QStringLiteral("check"), File};
    // Null and empty differ here: QString() leaves the option out, while an empty string that is
    // not null would still be handed over as a password.
    if (!Password.isNull())
        args << QStringLiteral("--password") << Password;
    QProcess p;
    p.start(tool, args);
    // This also fails when the tool could not be started. The text returned then holds neither
    // "Geladen: " nor a count, so the callers' checks fail and addressCount gives -1.
    if (!p.waitForFinished(60000))
        return QStringLiteral("(kein Ergebnis)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The number of addresses a check reported; -1 when it reported none.
int addressCount(const QString &CheckOutput)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Adressen: (\\d+)")).match(CheckOutput);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The fixture adds the file dialogs to the file menu tests. open() and save() work through the
// window, so start() has to come first in each test.
class FileDialogsJourney : public filemenutest::FileMenuTest {
protected:
    void SetUp() override
    {
        // The base resets session and options, so the settings below must follow it or they would
        // be wiped.
        FileMenuTest::SetUp();
        InstallFileDialogs();
        Session().FileInfo = TFileVersionInfo();
        Options().OptAutoBackupPath = dir.path() + QStringLiteral("/backup");
        Options().OptSevenDaysBackup = true;
    }
    void TearDown() override
    {
        // Cleared before the base destroys the window, so that no action left over from this test
        // is carried into the next one.
        PendingAction.clear();
        FileMenuTest::TearDown();
        Session().FileInfo = TFileVersionInfo();
    }
    Tfrm_Main *start()
    {
        // The fixture's window member owns the object; the returned pointer is valid until
        // TearDown resets it.
        Tfrm_Main *w = Create();
        w->show();
        return w;
    }
    void open(const QString &Path)
    {
        // The hook outlives this call, hence the copy of Path. Returning true stands for a
        // confirmed dialog.
        OpenFileDialogHook() = [Path](TOpenDialogRequest &r) {
            r.FileName = Path;
            return true;
        };
        window->Action(QStringLiteral("mnu_open"))->trigger();
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(Session().CurrentFileName, Path);
    }
    void save()
    {
        // The save command of the file menu; its own unit registers it.
        if (HasMainCommand(QStringLiteral("mnu_SaveClick")))
            window->Action(QStringLiteral("mnu_Save"))->trigger();
        else
            ASSERT_TRUE(SaveCurrentFile());
    }
};

TEST_F(FileDialogsJourney, PasswordSetThroughPropertiesProtectsTheSavedFile)
{
    start();
    const QString file = MakeFile(QStringLiteral("Adressen.qlmap"));
    open(file);
    const QString plain = checkInFreshProcess(file, QString());
    // The starting point: without a password the file is readable, so the refusal further down
    // must come from the change made in between.
    ASSERT_TRUE(plain.contains(QStringLiteral("Geladen: "))) << qPrintable(plain);

    // Both dialogs block their caller, so each handler is set up before the step that opens its
    // dialog: this one before the menu action, the inner one before the click on cbPassWord.
    whenShown<Tf_fileprop>([](Tf_fileprop *d) {
        whenShown<Tf_Passw>([](Tf_Passw *p) {
            QTest::keyClicks(p->edNewPW, QStringLiteral("Sommer2025!"));
            QTest::keyClicks(p->edRepeatPW, QStringLiteral("Sommer2025!"));
            QTest::mouseClick(p->bnOK, Qt::LeftButton);
        });
        QTest::mouseClick(d->cbPassWord, Qt::LeftButton);
        QTest::mouseClick(d->bnOk, Qt::LeftButton);
    });
    window->Action(QStringLiteral("mnu_Eigenschaften"))->trigger();
    // Setting the password only marks the file as changed; save() brings it to the disk.
    EXPECT_TRUE(Session().AdrFileModified);
    save();
    EXPECT_FALSE(Session().AdrFileModified);

    const QString without = checkInFreshProcess(file, QString());
    EXPECT_TRUE(without.contains(QStringLiteral("Nicht geladen"))) << qPrintable(without);
    const QString with = checkInFreshProcess(file, QStringLiteral("Sommer2025!"));
    EXPECT_TRUE(with.contains(QStringLiteral("Geladen: "))) << qPrintable(with);
    // Rules out that the next line compares -1 with -1, which would pass although neither check
    // reported a count.
    EXPECT_GT(addressCount(with), 0);
    EXPECT_EQ(addressCount(with), addressCount(plain));
}

TEST_F(FileDialogsJourney, RestoreFromTheDailyCopyAndSave)
{
    start();
    const QString file = MakeFile(QStringLiteral("Kunden.qlmap"));
    open(file); // opening makes today's copy
    const int original = addressCount(checkInFreshProcess(file, QString()));
    // More than one address is needed so that the count after deleting one is still a real,
    // positive number and cannot be mistaken for the -1 of a missing report.
    ASSERT_GT(original, 1);
    // The user deletes an address and saves; the copy still holds it.
    window->Action(QStringLiteral("mnu_close"))->trigger();
    {
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name));
        // LoadAdrFile is called here without the open command, so the test enters the file name
        // itself before saving.
        Session().CurrentFileName = file;
        // The record stays in the list and is only flagged; the saved file then counts one address
        // less.
        Session().AdrList.Items(0)->Deleted = 2;
        Session().AdrFileModified = true;
        ASSERT_TRUE(SaveCurrentFile());
    }
    ASSERT_EQ(addressCount(checkInFreshProcess(file, QString())), original - 1);

    // The search has to run before the row is selected, since it supplies the rows of the table.
    whenShown<Tf_Restore>([](Tf_Restore *d) {
        QTest::mouseClick(d->bnSearchBackFiles, Qt::LeftButton);
        d->sgFiles->selectRow(0);
        QTest::mouseClick(d->bnRestore, Qt::LeftButton);
    });
    // The answer is queued in advance because the question comes up while trigger() is still
    // running.
    responder->Queue(mrYes);
    window->Action(QStringLiteral("mnu_AutoRestore"))->trigger();
    EXPECT_EQ(Session().CurrentFileName, file);
    // The restored state counts as an unsaved change of the original file, so a fresh process sees
    // it only after save().
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Datei wurde wiederhergestellt")));
    save();
    EXPECT_EQ(addressCount(checkInFreshProcess(file, QString())), original);
}

TEST_F(FileDialogsJourney, GoToTheAddressFromTheBirthdayReminder)
{
    Tfrm_Main *w = start();
    open(MakeFile(QStringLiteral("Adressen.qlmap")));
    // Anna Berger of the sample file has her birthday on 14 March.
    SessionHooks().Now = [] { return QDateTime(QDate(2025, 3, 10), QTime(8, 0)); };
    // Stays -1 when the sample has no such person, which the assertion after the loop catches
    // before the dialog is opened.
    int annaId = -1;
    for (const TAdresse *a : Session().AdrList)
        if (a->Name == QLatin1String("Berger") && a->Vorname == QLatin1String("Anna"))
            annaId = a->ID;
    ASSERT_GE(annaId, 0);
    whenShown<Tf_BDays>([annaId](Tf_BDays *d) {
        // An entry's text is divided by tabs and its second part is the ID, so "x", tab, "7" would
        // belong to address 7.
        for (int i = 0; i < d->lbBDays->count(); ++i)
            if (d->lbBDays->item(i)->text().section(QLatin1Char('\t'), 1, 1) == QString::number(annaId))
                d->lbBDays->setCurrentRow(i);
        // A missing entry gives -1, which selects no action, and the check of PendingAction below
        // then fails.
        const int go = int(d->Actions().indexOf(QStringLiteral("Gehe zur Adresse")));
        d->lbAction->setCurrentRow(go);
        QTest::mouseClick(d->bnOK, Qt::LeftButton);
    });
    w->Action(QStringLiteral("mnu_Birthday"))->trigger();
    // The dialog only notes the action. No events have been processed since trigger() returned, so
    // the timer cannot have consumed it yet.
    ASSERT_EQ(PendingAction, QStringLiteral("Gehe zur Adresse"));
    // The main window's one-second timer carries the action out.
    QTRY_VERIFY_WITH_TIMEOUT(PendingAction.isEmpty(), 5000);
    ASSERT_GE(Session().ViewList.ItemIndex, 0);
    // The way from the selected row to the record: SortedIndex turns the shown row into a position
    // in ViewList, the object stored there is the index in AdrList, and that record carries the
    // ID.
    EXPECT_EQ(Session().AdrList.Items(Session().ViewList.Objects(SortedIndex(Session().ViewList.ItemIndex)))->ID, annaId);
}

} // namespace
