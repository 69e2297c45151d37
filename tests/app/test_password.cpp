// The password entry dialog: its form, the deferred show-password switch (which must never reach
// a freed dialog), and the answers it gives the table file through the storage hooks.
#include "frm_password.h"
#include "storage_hooks.h"
#include "tw_msgdlg.h"
#include "tw_tablefile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
struct ShortDelay {
    ShortDelay() { TPasswordDlg::ShowPWDelayMs = 20; }
    ~ShortDelay() { TPasswordDlg::ShowPWDelayMs = 250; }
};

// Answers the next modal password dialog: types Text and presses OK, or presses Cancel.
void AnswerNextDialog(const QString &Text, bool Ok, QString *SeenLabel = nullptr)
{
    QTimer::singleShot(0, [=] {
        auto *dlg = qobject_cast<TPasswordDlg *>(QApplication::activeModalWidget());
        if (!dlg) {
            AnswerNextDialog(Text, Ok, SeenLabel); // not shown yet
            return;
        }
        if (SeenLabel)
            *SeenLabel = dlg->lbFile->text();
        dlg->PW->setText(Text); // the test keyboard knows ASCII keys only
        QTest::mouseClick(Ok ? dlg->bnOK : dlg->BitBtn2, Qt::LeftButton);
    });
}
} // namespace

TEST(PasswordDlg, FormAndControls)
{
    TPasswordDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Quillmap - Passwortabfrage"));
    EXPECT_EQ(dlg.objectName(), QStringLiteral("PasswordDlg"));
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dlg.findChild<QLineEdit *>(QStringLiteral("PW")), dlg.PW);
    EXPECT_EQ(dlg.PW->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Passwort eingeben:"));
    EXPECT_TRUE(dlg.lbFile->font().bold());
    EXPECT_EQ(dlg.edShowPW->text(), QStringLiteral("Passwort anzeigen"));
    EXPECT_EQ(dlg.BitBtn2->text(), QStringLiteral(" &Abbrechen"));
    EXPECT_EQ(dlg.bnOK->geometry(), QRect(52, 185, 107, 29));
}

// Quick ticking and unticking ends in the state of the box after the last switch has run.
TEST(PasswordDlg, ShowPasswordFollowsTheBoxAfterTheDelay)
{
    ShortDelay shortDelay;
    TPasswordDlg dlg;
    dlg.show();
    QTest::mouseClick(dlg.edShowPW, Qt::LeftButton);
    EXPECT_EQ(dlg.PW->echoMode(), QLineEdit::Password); // not at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.PW->echoMode() == QLineEdit::Normal; }, 5000));

    QTest::mouseClick(dlg.edShowPW, Qt::LeftButton); // off
    QTest::mouseClick(dlg.edShowPW, Qt::LeftButton); // on
    QTest::mouseClick(dlg.edShowPW, Qt::LeftButton); // off
    EXPECT_FALSE(dlg.edShowPW->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.PW->echoMode() == QLineEdit::Password; }, 5000));
    QTest::qWait(5 * TPasswordDlg::ShowPWDelayMs); // every pending switch has run by now
    EXPECT_EQ(dlg.PW->echoMode(), QLineEdit::Password);
}

TEST(PasswordDlg, APendingSwitchNeverReachesAFreedDialog)
{
    ShortDelay shortDelay;
    for (int i = 0; i < 5; ++i) {
        auto *dlg = new TPasswordDlg;
        dlg->show();
        QTest::mouseClick(dlg->edShowPW, Qt::LeftButton);
        delete dlg; // its switch is still waiting; the address checker reports any use after this
    }
    // A dialog that lives on gets its switch, so the waiting switches did run meanwhile.
    TPasswordDlg alive;
    alive.show();
    QTest::mouseClick(alive.edShowPW, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.PW->echoMode() == QLineEdit::Normal; }, 5000));
    QTest::qWait(5 * TPasswordDlg::ShowPWDelayMs);
    EXPECT_EQ(alive.PW->echoMode(), QLineEdit::Normal);
}

TEST(PasswordDlg, TheDialogAnswersTheStorageQuestion)
{
    QString pw = QStringLiteral("unverändert");
    AnswerNextDialog(QStringLiteral("Geheim"), true);
    EXPECT_TRUE(AskPasswordWithDialog(QStringLiteral("a.qlmap [ in: /x/ ]"), pw));
    EXPECT_EQ(pw, QStringLiteral("Geheim"));
    AnswerNextDialog(QStringLiteral("egal"), false);
    EXPECT_FALSE(AskPasswordWithDialog(QStringLiteral("a.qlmap"), pw));

    // Through the table file: an enciphered file opened without a password asks the dialog.
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("a.qlmap"));
    {
        TCSVTableFile tf(QString(), false, QString(), false);
        TCSVTableList *t = tf.CreateNewTableFromString(QStringLiteral("Name"), QStringLiteral("T"), QLatin1Char(','));
        t->sfc(QStringLiteral("Name"), QStringLiteral("Meier"), t->AddNewRecord());
        tf.PassWord = QStringLiteral("Schlüssel");
        ASSERT_TRUE(tf.SaveToFile(fn, true, csvCompressedAES));
    }
    const TStorageHooks saved = StorageHooks();
    InstallPasswordDialog();
    QString label;
    AnswerNextDialog(QStringLiteral("Schlüssel"), true, &label);
    TCSVTableFile tf(QString(), false, QString(), false);
    const bool loaded = tf.LoadFromFile(dir.filePath(QStringLiteral("a.qlmap_TMP")), QString());
    StorageHooks() = saved;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(tf.TheTableList[0]->gfc(QStringLiteral("Name"), 0), QStringLiteral("Meier"));
    EXPECT_EQ(label, QStringLiteral("a.qlmap_TMP [ in: ") + QDir(dir.path()).absolutePath() + QStringLiteral("/ ]"));
}
