// Handing links and numbers to other programs, and the dial window.
#include "adr_dataunit.h"
#include "adr_session.h"
#include "adr_record.h"
#include "frm_phone.h"
#include "handoff.h"
#include "handoff_recorder.h"
#include "mail_links.h"
#include "options.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every message shown is recorded and answered with OK.
struct Messages {
    QStringList shown;
    TMsgDlgHandler previous;
    Messages()
    {
        previous = SetMsgDlgHandler([this](const TMsgDlgRequest &R) {
            shown << R.Msg;
            return int(mrOk);
        });
    }
    ~Messages() { SetMsgDlgHandler(previous); }
};

class HandOff : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedIni = IniFileName;
        IniFileName = dir.filePath(QStringLiteral("Quillmap/Quillmap.cfg"));
        QDir().mkpath(dir.filePath(QStringLiteral("Quillmap")));
        Options() = TOptions();
        Session().DialNumber.clear();
    }
    void TearDown() override
    {
        IniFileName = savedIni;
        Options() = TOptions();
    }
    QTemporaryDir dir;
    QString savedIni;
    THandOffRecorder rec;
};

TEST_F(HandOff, MailLinkGoesToDesktopProgramOrSecureMail)
{
    const QString link = QStringLiteral("mailto:anna@x.de?subject=100%25%20%23a");
    EXPECT_EQ(HandOverMailLink(link, QString()), HandOverDone);
    ASSERT_EQ(rec.Urls.size(), 1);
    EXPECT_EQ(rec.Urls[0].toString(QUrl::FullyEncoded), link);

    // A configured program gets the link as its one argument.
    EXPECT_EQ(HandOverMailLink(link, QStringLiteral("/opt/mailer; rm -rf ~")), HandOverDone);
    ASSERT_EQ(rec.Starts.size(), 1);
    EXPECT_EQ(rec.Starts[0].Program, QStringLiteral("/opt/mailer; rm -rf ~"));
    EXPECT_EQ(rec.Starts[0].Arguments, QStringList{link});

    // The secure-mail program without its marker file is started like any other.
    bool clip = true;
    EXPECT_EQ(HandOverMailLink(link, QStringLiteral("/Apps/Pellucard.app"), &clip), HandOverDone);
    EXPECT_FALSE(clip);
    EXPECT_EQ(rec.Starts.size(), 2);

    // A folder of the marker's name does not count; the file does.
    const QString marker = dir.filePath(QStringLiteral("Pellucard/PLIsRunnging.info"));
    QDir().mkpath(marker);
    EXPECT_EQ(HandOverMailLink(link, QStringLiteral("/Apps/Pellucard.app"), &clip), HandOverDone);
    EXPECT_FALSE(clip);
    QDir().rmdir(marker);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(HandOverMailLink(link, QStringLiteral("/Apps/Pellucard.app"), &clip), HandOverDone);
    EXPECT_TRUE(clip);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("==PELLUCARD_PARAINFO==") + link);
    EXPECT_EQ(rec.Starts.size(), 3);
    EXPECT_EQ(rec.Urls.size(), 1);
}

TEST_F(HandOff, FailuresAreReportedAsNotFound)
{
    rec.SetLinksFail(true);
    EXPECT_EQ(HandOverMailLink(QStringLiteral("mailto:a@b.de"), QString()), HandOverNotFound);
    rec.StartResult = false;
    EXPECT_EQ(HandOverMailLink(QStringLiteral("mailto:a@b.de"), QStringLiteral("/opt/mailer")), HandOverNotFound);
    EXPECT_EQ(StartProgramWith(QStringLiteral("  "), {}), HandOverNotFound);
    EXPECT_EQ(ProgramStartFailedText(QStringLiteral("/opt/x")), QStringLiteral("Das Programm /opt/x konnte nicht gestartet werden."));
    EXPECT_TRUE(ComposeMailtoFailedText(QStringLiteral("mailto:abc")).contains(QStringLiteral("insgesamt 10 Zeichen)")));
}

class DialWindow : public HandOff {
protected:
    void SetUp() override
    {
        HandOff::SetUp();
        adr.Vorname = QStringLiteral("Anna");
        adr.Name = QStringLiteral("Berg");
        adr.Telefon1 = QStringLiteral("0228 / 123-45");
        adr.Handy = QStringLiteral("+49 171 99");
        Options().OptUsePhoneExtern = true;
        Options().OptPhoneprog = QStringLiteral("/opt/dialer");
    }
    TAdresse adr;
};

TEST_F(DialWindow, ShowsTheCleanedNumberAndStartsTheDialerWithIt)
{
    Tfrm_Phone dlg(nullptr, &adr);
    EXPECT_EQ(dlg.lbCallTo->text(), QStringLiteral("Anna Berg"));
    ASSERT_EQ(dlg.cboPhone->count(), 2);
    EXPECT_EQ(dlg.pnPhone->text(), QStringLiteral("0228  123-45 "));
    EXPECT_EQ(dlg.lbTextInfo->text(), QStringLiteral("/"));
    EXPECT_FALSE(dlg.lbTextInfo->isHidden());
    dlg.bnDial1->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(rec.Starts.size(), 1);
    EXPECT_EQ(rec.Starts[0].Program, QStringLiteral("/opt/dialer"));
    // The number as the number it is: the country code with its "+".
    EXPECT_EQ(rec.Starts[0].Arguments, QStringList{QStringLiteral("+4922812345")});
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("+4922812345"));
}

TEST_F(DialWindow, WithoutParameterNoArgumentWithoutProgramATelLink)
{
    Options().OptUsePhoneParameter = false;
    {
        Tfrm_Phone dlg(nullptr, &adr);
        dlg.cboPhone->setCurrentIndex(1);
        EXPECT_TRUE(dlg.lbTextInfo->isHidden());
        dlg.bnDial1->click();
    }
    ASSERT_EQ(rec.Starts.size(), 1);
    EXPECT_TRUE(rec.Starts[0].Arguments.isEmpty());

    Options().OptPhoneprog.clear();
    Tfrm_Phone dlg(nullptr, &adr);
    dlg.cboPhone->setCurrentIndex(1);
    dlg.bnDial1->click();
    ASSERT_EQ(rec.Urls.size(), 1);
    EXPECT_EQ(rec.Urls[0].scheme(), QStringLiteral("tel"));
    EXPECT_EQ(rec.Urls[0].path(), QStringLiteral("49 171 99"));
    EXPECT_EQ(rec.Starts.size(), 1);
}

TEST_F(DialWindow, FailuresAndTheOffSwitchSaySo)
{
    Messages msgs;
    rec.StartResult = false;
    {
        Tfrm_Phone dlg(nullptr, &adr);
        dlg.bnDial1->click();
    }
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0], QStringLiteral("Das Programm /opt/dialer konnte nicht gestartet werden."));

    Options().OptUsePhoneExtern = false;
    Tfrm_Phone dlg(nullptr, &adr);
    dlg.show();
    dlg.bnDial1->click();
    EXPECT_TRUE(dlg.isVisible()); // stays open, nothing started
    EXPECT_EQ(rec.Starts.size(), 1);
    EXPECT_EQ(msgs.shown.size(), 2);
    // Storing the settings switches the external dialer on, as the always-ticked box says.
    dlg.Button2->click();
    EXPECT_TRUE(Options().OptUsePhoneExtern);
    EXPECT_TRUE(IniReadBool(QStringLiteral("Optionen"), QStringLiteral("UsePhoneExtern"), false));
    EXPECT_EQ(IniReadString(QStringLiteral("Optionen"), QStringLiteral("Phoneprog"), QString()), QStringLiteral("/opt/dialer"));
}

TEST_F(DialWindow, DeferredNumberIsSelectedWhenShown)
{
    Session().DialNumber = QStringLiteral("+49 171 99 < Handy >");
    Tfrm_Phone dlg(nullptr, &adr);
    dlg.show();
    EXPECT_EQ(dlg.cboPhone->currentIndex(), 1);
    EXPECT_TRUE(Session().DialNumber.isEmpty());
    EXPECT_EQ(dlg.pnPhone->text(), QStringLiteral("+49 171 99 "));
    EXPECT_TRUE(dlg.SelectNumber(QStringLiteral("0228 / 123-45")));
    EXPECT_EQ(dlg.cboPhone->currentIndex(), 0);
}

} // namespace
