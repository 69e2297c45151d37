// The compose window, its mail templates and the recipient picker with its groups.
#include "adr_lists.h"
#include "test_support.h"
#include "adr_session.h"
#include "fmailed.h"
#include "fnewmail.h"
#include "fsendto.h"
#include "handoff_recorder.h"
#include "mail_templates.h"
#include "options.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

using qlmtest::ReadBytes;
using qlmtest::WriteBytes;

// The shown list holds three addresses; the first one given is current.
class MailFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedData = DataDir;
        savedIni = IniFileName;
        DataDir = dir.path();
        IniFileName = dir.filePath(QStringLiteral("Quillmap.cfg"));
        Options() = TOptions();
        Session().Reset();
        Add(QStringLiteral("Berg"), QStringLiteral("Anna"), QStringLiteral("anna@berg.de"), QStringLiteral("anna2@berg.de"));
        Add(QStringLiteral("Bergmann"), QStringLiteral("Jan, Peter"), QStringLiteral("jan@bm.de"), QString());
        Add(QStringLiteral("Adler"), QString(), QString(), QStringLiteral("info@adler.de"));
        BuildViewListOf();
        Session().CurrentAdrIndex = 0;
        previousMsg = SetMsgDlgHandler([this](const TMsgDlgRequest &R) {
            shown << R.Msg;
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        SetMsgDlgHandler(previousMsg);
        Session().Reset();
        DataDir = savedData;
        IniFileName = savedIni;
        Options() = TOptions();
    }
    void Add(const QString &Name, const QString &Vorname, const QString &Mail, const QString &Mail2)
    {
        auto *a = new TAdresse;
        a->ID = Session().AdrList.Count() + 1;
        a->Name = Name;
        a->Vorname = Vorname;
        a->eMail = Mail;
        a->eMail2 = Mail2;
        a->AnredeText = QStringLiteral("Liebe ") + Vorname;
        a->CreateTime = QStringLiteral("20240315143005");
        a->Info = QStringLiteral("Zeile A") + QChar(2) + QStringLiteral("Zeile B");
        Session().AdrList.Add(a);
    }
    // Answers the next modal window with Fn (run once the window is shown).
    void OnNextModal(std::function<void(QWidget *)> Fn)
    {
        QTimer::singleShot(0, qApp, [Fn] {
            QWidget *w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            Fn(w);
        });
    }
    QTemporaryDir dir;
    QString savedData, savedIni;
    QStringList shown;
    QList<int> answers;
    TMsgDlgHandler previousMsg;
};

// ---------------------------------------------------------------- templates

using MailTemplates = MailFixture;

TEST_F(MailTemplates, FilesNumberingListingAndLineBreaks)
{
    WriteBytes(dir.filePath(QStringLiteral("Mailvorlage0.Txt")), "[Inhalt]\nBezeichnung=Zweite\n");
    WriteBytes(dir.filePath(QStringLiteral("Mailvorlage2.Txt")), "[Inhalt]\nBezeichnung=erste\n");
    WriteBytes(dir.filePath(QStringLiteral("Mailvorlage-alt.bak")), "kein INI-Inhalt \xff\xfe");
    EXPECT_EQ(NextMailTemplateFileName(dir.path()), QStringLiteral("Mailvorlage1.Txt"));

    TMailTemplate t{QStringLiteral("Mailvorlage1.Txt"), QStringLiteral("Gruß"), QStringLiteral("Hallo <Vorname>"),
                    QStringLiteral("Zeile 1\nZeile 2\nZeile 3")};
    ASSERT_TRUE(WriteMailTemplate(dir.path(), t));
    EXPECT_TRUE(ReadBytes(dir.filePath(t.FileName)).contains("Text=Zeile 1##Zeile 2##Zeile 3"));
    const TMailTemplate back = ReadMailTemplate(dir.path(), t.FileName);
    EXPECT_EQ(back.Name, t.Name);
    EXPECT_EQ(back.Subject, t.Subject);
    EXPECT_EQ(back.Text, t.Text);

    QStringList names;
    for (const TMailTemplate &x : ListMailTemplates(dir.path()))
        names << x.Name;
    // Sorted without regard to case; a file without a name is listed under its file name.
    EXPECT_EQ(names, (QStringList{QStringLiteral("erste"), QStringLiteral("Gruß"), QStringLiteral("Mailvorlage-alt.bak"),
                                  QStringLiteral("Zweite")}));
    // An unreadable template gives empty texts.
    const TMailTemplate bad = ReadMailTemplate(dir.path(), QStringLiteral("Mailvorlage-alt.bak"));
    EXPECT_TRUE(bad.Subject.isEmpty());
    EXPECT_TRUE(bad.Text.isEmpty());
    EXPECT_EQ(NextMailTemplateFileName(dir.path()), QStringLiteral("Mailvorlage3.Txt"));
}

TEST_F(MailTemplates, PlaceholdersOfTextAndSubject)
{
    const TAdresse *a = Session().AdrList.Items(0);
    const QDate today(2026, 12, 14);
    QString text = QStringLiteral("<vorname> <NAME>##<Heute> <gestern> <Morgen>##<CreateTime>##<Info>##<Feld9>.");
    QString subject = QStringLiteral("Für <Vorname> am <Heute> <Info>");
    FillMailTemplate(text, &subject, a, today);
    EXPECT_EQ(text, QStringLiteral("Anna Berg\n14.12.2026 13.12.2026 15.12.2026\n15.03.2024\nZeile A\nZeile B\n."));
    EXPECT_EQ(subject, QStringLiteral("Für Anna am <Heute> <Info>"));

    // Without an address only line breaks and dates are filled.
    text = QStringLiteral("<Vorname>##<Heute>");
    FillMailTemplate(text, nullptr, nullptr, today);
    EXPECT_EQ(text, QStringLiteral("<Vorname>\n14.12.2026"));

    EXPECT_EQ(FirstMailRecipient(QStringLiteral(" Anna Berg <anna@berg.de>, x@y.de"), QString(), QString()), QStringLiteral("anna@berg.de"));
    EXPECT_EQ(FirstMailRecipient(QString(), QString(), QStringLiteral("cora@c.de")), QStringLiteral("cora@c.de"));
    EXPECT_EQ(MailTemplateAdr(nullptr, Session().AdrList, QStringLiteral("info@adler.de")), Session().AdrList.Items(2));
    EXPECT_EQ(MailTemplateAdr(nullptr, Session().AdrList, QStringLiteral("INFO@adler.de")), nullptr);
    EXPECT_EQ(MailTemplateAdr(a, Session().AdrList, QString()), nullptr);
}

// ---------------------------------------------------------------- compose window

using ComposeWindow = MailFixture;

TEST_F(ComposeWindow, SendsTheLinkAndStaysOpenWhenItIsNotTaken)
{
    THandOffRecorder rec;
    Tf_NewMail dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Neue e-Mail erstellen (Mailto)"));
    dlg.UseMail = QStringLiteral("anna2@berg.de");
    dlg.show();
    EXPECT_EQ(dlg.edTo->count(), 2);
    EXPECT_EQ(dlg.edTo->currentText(), QStringLiteral("anna2@berg.de"));
    dlg.edSubject->setText(QStringLiteral("Tee & Kuchen? 100% #1"));
    dlg.mNote->setPlainText(QStringLiteral("Zeile 1\nZeile 2"));

    rec.SetLinksFail(true);
    dlg.bnSend->click();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Die Mailto-Funktion konnte nicht ausgeführt werden!")));

    rec.SetLinksFail(false);
    dlg.bnSend->click();
    EXPECT_EQ(dlg.result(), int(mrOk));
    ASSERT_EQ(rec.Urls.size(), 1);
    EXPECT_EQ(rec.Urls[0].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:anna2@berg.de?subject=Tee%20%26%20Kuchen%3F%20100%25%20%231&body=Zeile%201%0D%0AZeile%202"));
    EXPECT_TRUE(Options().OptMailto);
}

TEST_F(ComposeWindow, NamesInTheToListAndCancelAndNoRecipient)
{
    Options().OptMailWithNames = true;
    Tf_NewMail dlg;
    dlg.UseMail = QStringLiteral("anna@berg.de");
    dlg.show();
    EXPECT_EQ(dlg.edTo->itemText(0), QStringLiteral("Anna Berg <anna@berg.de>"));
    EXPECT_EQ(dlg.edTo->currentText(), QStringLiteral("Anna Berg <anna@berg.de>"));
    dlg.edTo->setEditText(QString());
    dlg.bnSend->click();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Bitte geben Sie einen E-Mail-Empfänger an!")});
    dlg.bnCancelSend->click();
    EXPECT_EQ(dlg.result(), int(mrCancel));
}

TEST_F(ComposeWindow, TemplatesNewApplyEditDelete)
{
    Tf_NewMail dlg;
    dlg.show();
    OnNextModal([](QWidget *w) {
        auto *ed = qobject_cast<Tf_MailEdit *>(w);
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->windowTitle(), QStringLiteral("Neue Mailvorlage erstellen..."));
        ed->edVorlage->setText(QStringLiteral("Einladung"));
        ed->edSubject->setText(QStringLiteral("Für <Vorname>"));
        ed->mNote->setPlainText(QStringLiteral("Hallo <Vorname>,\nam <Heute>"));
        ed->bnOK->click();
    });
    dlg.NewTemplate();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Mailvorlage0.Txt"))));
    ASSERT_EQ(dlg.Listbox1->count(), 1);
    EXPECT_EQ(dlg.Listbox1->currentText(), QStringLiteral("Einladung"));
    EXPECT_TRUE(dlg.mNote->toPlainText().isEmpty()); // a new template is not applied

    dlg.ApplyTemplate(0);
    EXPECT_EQ(dlg.edSubject->text(), QStringLiteral("Für Anna"));
    EXPECT_EQ(dlg.mNote->toPlainText(), QStringLiteral("Hallo Anna,\nam ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    OnNextModal([](QWidget *w) {
        auto *ed = qobject_cast<Tf_MailEdit *>(w);
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->mNote->toPlainText(), QStringLiteral("Hallo <Vorname>,\nam <Heute>"));
        ed->edVorlage->setText(QStringLiteral("Absage"));
        ed->bnOK->click();
    });
    dlg.EditTemplate();
    EXPECT_EQ(dlg.Listbox1->currentText(), QStringLiteral("Absage"));
    EXPECT_EQ(ReadMailTemplate(dir.path(), QStringLiteral("Mailvorlage0.Txt")).Name, QStringLiteral("Absage"));

    // Only "Ja" deletes: a closed question and "Nein" keep the file.
    answers = {mrCancel, mrNo, mrYes};
    dlg.DeleteTemplate();
    dlg.DeleteTemplate();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Mailvorlage0.Txt"))));
    dlg.DeleteTemplate();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Mailvorlage0.Txt"))));
    EXPECT_EQ(dlg.Listbox1->count(), 0);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("wirklich löschen?")));
}

TEST_F(ComposeWindow, PickedRecipientsSurviveTheReturnToTheWindow)
{
    Tf_NewMail dlg;
    dlg.UseMail = QStringLiteral("anna@berg.de");
    dlg.show();
    dlg.edCC->setText(QStringLiteral(" x@y.de ,"));
    OnNextModal([](QWidget *w) {
        auto *p = qobject_cast<Tf_SendTo *>(w);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->lbTo->count(), 1);
        EXPECT_EQ(p->lbcc->count(), 1);
        EXPECT_EQ(p->lbcc->item(0)->text(), QStringLiteral("x@y.de"));
        p->cbAddNames->setChecked(false);
        p->Edit1->setText(QStringLiteral("adler"));
        p->MoveSelected(p->lbTo);
        p->BitBtn1->click();
    });
    dlg.sbTo->click();
    dlg.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(dlg.edTo->currentText(), QStringLiteral("anna@berg.de, info@adler.de"));
    EXPECT_EQ(dlg.edCC->text(), QStringLiteral("x@y.de"));
}

// ---------------------------------------------------------------- picker and groups

using RecipientPicker = MailFixture;

TEST_F(RecipientPicker, CandidatesSearchAndMoving)
{
    Tf_SendTo p;
    ASSERT_EQ(p.CandidateCount(), 4);
    const QList<TMailCandidate> c = BuildMailCandidates(Session().AdrList, Session().ViewList);
    QStringList texts;
    for (const auto &x : c)
        texts << x.Text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Adler (2)"), QStringLiteral("Berg,Anna"), QStringLiteral("Berg,Anna (2)"),
                                  QStringLiteral("Bergmann,Jan, Peter")}));
    EXPECT_EQ(FindMailCandidate(c, QStringLiteral("berg"), 0), 1);
    EXPECT_EQ(FindMailCandidate(c, QStringLiteral("BERG (2"), 0), 2);
    EXPECT_EQ(FindMailCandidate(c, QStringLiteral("berg pet"), 0), 3);
    EXPECT_EQ(FindMailCandidate(c, QStringLiteral("zander"), 2), 2);

    p.cbAddNames->setChecked(true);
    p.Edit1->setText(QStringLiteral("berg"));
    p.MoveSelected(p.lbTo);
    p.MoveSelected(p.lbTo); // the same candidate twice is added once
    p.SelectRow(2);
    p.MoveSelected(p.lbTo);
    p.SelectRow(3);
    p.MoveSelected(p.lbcc);
    EXPECT_EQ(p.lbTo->count(), 2);
    EXPECT_EQ(p.lbTo->item(0)->text(), QStringLiteral("Anna Berg <anna@berg.de>"));
    EXPECT_EQ(p.lbTo->item(1)->text(), QStringLiteral("Anna Berg <anna2@berg.de>"));
    EXPECT_EQ(p.lbcc->item(0)->text(), QStringLiteral("Jan Peter Bergmann <jan@bm.de>")); // the comma of the name goes
    EXPECT_EQ(p.lbToCount->text(), QStringLiteral("Anzahl: 0 von 2"));

    // OK without any recipient warns and stays open.
    Tf_SendTo empty;
    empty.show();
    empty.BitBtn1->click();
    EXPECT_TRUE(empty.isVisible());
    EXPECT_EQ(shown.last(), QStringLiteral("Bitte wählen Sie einen oder mehrere Empfänger oder drücken Sie \"Abbrechen\"."));
}

TEST_F(RecipientPicker, GroupsAreFilesInTheDataFolderOnly)
{
    Tf_SendTo p;
    p.SetTargets({QStringLiteral("a@x.de"), QStringLiteral("Anna <b@x.de>")}, {}, {QStringLiteral("c@x.de")});
    p.cbGroup->setEditText(QStringLiteral("Team"));
    p.SaveGroup();
    const QByteArray bytes = ReadBytes(dir.filePath(QStringLiteral("Team.grp")));
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBFto:\na@x.de\nAnna <b@x.de>\ncc:\nbcc:\nc@x.de\n"));

    // A name that is a path is refused with the message; nothing is written outside.
    for (const char *bad : {"../Team", "sub/Team", "a:b", ".versteckt"}) {
        p.cbGroup->setEditText(QString::fromUtf8(bad));
        p.SaveGroup();
        EXPECT_EQ(shown.last(), QStringLiteral("Dateiname ist ungültig, bitte ohne Sonderzeichen (\"<, >, :\") eingeben!")) << bad;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("../Team.grp"))));
    p.cbGroup->setEditText(QString());
    p.SaveGroup();
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Sie müssen zunächst")));

    // Loading appends (twice loaded, twice there); files without mark and with CR LF read too.
    WriteBytes(dir.filePath(QStringLiteral("Alt.grp")), "ignoriert\r\ncc:\r\nd@x.de\r\n\r\nto:\r\ne@x.de\r\n");
    Tf_SendTo q;
    EXPECT_EQ(q.cbGroup->count(), 2);
    q.LoadGroup(QStringLiteral("Team"));
    q.LoadGroup(QStringLiteral("Team"));
    q.LoadGroup(QStringLiteral("Alt"));
    q.LoadGroup(QStringLiteral("Fehlt"));
    QStringList to, cc, bcc;
    q.Targets(to, cc, bcc);
    EXPECT_EQ(to, (QStringList{QStringLiteral("a@x.de"), QStringLiteral("Anna <b@x.de>"), QStringLiteral("a@x.de"),
                               QStringLiteral("Anna <b@x.de>"), QStringLiteral("e@x.de")}));
    EXPECT_EQ(cc, (QStringList{QStringLiteral("d@x.de"), QString()}));
    EXPECT_EQ(bcc, (QStringList{QStringLiteral("c@x.de"), QStringLiteral("c@x.de")}));
}

} // namespace
