// The options dialog: every edited key survives opening and OK unchanged, Cancel writes only
// the page, and the special steps (start file, word processors, print fields, colours).
#include "adr_session.h"
#include "adr_dataunit.h"
#include "adr_record.h"
#include "frm_main_interface.h"
#include "frm_options.h"
#include "exchange_support.h"
#include "fselectwordprocesor.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_library.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

class OptionsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitFoundationUnit();
        InitDataUnit();
    }
    void SetUp() override
    {
        QFile::remove(IniFileName);
        ResetOptionGlobals();
        SettingsLists.WordProcessorList.Clear();
        Session().FieldCaptions = DefaultFieldCaptions;
        responder = std::make_unique<ScopedMsgResponder>();
    }
    void TearDown() override
    {
        OptionsColorDialogHook() = nullptr;
        responder.reset();
        ResetOptionGlobals();
        SettingsLists.WordProcessorList.Clear();
        QFile::remove(IniFileName);
    }
    static QByteArray IniBytes()
    {
        QFile f(IniFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    template <class T>
    static T *Child(Tfrm_Options &d, const char *name)
    {
        T *w = d.findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void PressOK(Tfrm_Options &d) { (d.bnOK)->click(); }

    std::unique_ptr<ScopedMsgResponder> responder;
};

struct KeyValue {
    const char *section;
    const char *key;
    QString value;
};

TEST_F(OptionsDialogTest, EveryEditedKeyComesBackUnchangedAfterOK)
{
    const QString font = QFontDatabase::families().value(1, QFontDatabase::families().value(0));
    ASSERT_FALSE(font.isEmpty());
    // Values that differ from every default, so a control bound to the wrong key shows.
    const std::vector<KeyValue> keys = {
        {"Options", "AdressAlwaysReadOnlyMode", "1"}, {"Options", "AdressShowReadOnlyMessage", "0"},
        {"Options", "AdressShowButtonMoreOptions", "0"}, {"Optionen", "ClipCopyInfo", "0"},
        {"Options", "Datenverzeichnis", "/nirgends/daten"}, {"Optionen", "FontSize", "11"},
        {"Font", "Bold", "1"}, {"Optionen", "ShowFields", "0"}, {"Optionen", "Fontname", font},
        {"Optionen", "PrintFontname", font}, {"Optionen", "PrintFontSize", "17"},
        {"Optionen", "UseClipboardReguests", "0"}, {"Optionen", "UseTCPIPRequests", "1"},
        {"Optionen", "ShowNav", "0"}, {"Hilfe", "HelpLine", "0"}, {"Optionen", "HighEdit", "1"},
        {"Optionen", "HighEditColor", "255"}, {"Optionen", "AdressSelColor", "65280"},
        {"Optionen", "ExplizitDarkmode", "1"}, {"Optionen", "UseWhiteTextColor", "1"},
        {"Etiketten", "PrintZusatz", "0"}, {"Etiketten", "UserAdress", "Muster GmbH"},
        {"Etiketten", "UserAdress2", "Hauptstr. 1"}, {"Etiketten", "UserAdress3", "12345 Musterstadt"},
        {"Etiketten", "PrintState", "1"}, {"Etiketten", "PrintOneLabelStd", "1"}, {"Etiketten", "Lkz", "0"},
        {"Karteikarten", "PrintOneCard", "1"}, {"Umschlaege", "PrintOneEnvelopeStd", "1"},
        {"Listen", "PrintZusatz", "1"}, {"Kalender", "PrintZusatz", "1"}, {"Mail", "ProgName", "/usr/bin/mailer"},
        {"Mail", "qlm-Editor", "0"}, {"Optionen", "MailWithNames", "1"}, {"Optionen", "MailLowercase", "1"},
        {"Internet", "ProgName", "/usr/bin/browser"}, {"Vorlagen", "Automatik", "1"},
        {"Vorlagen", "MinimizeAfterInsert", "0"}, {"Optionen", "OpenStartfileInNetmode", "1"},
        {"Optionen", "StartfileServer", "srv1"}, {"Optionen", "NoPasswNeeded", "1"}, {"Optionen", "HideStartDlg", "1"},
        {"Optionen", "UsePolling", "1"}, {"Optionen", "ShowSplashScreen", "0"}, {"Pruefung", "FulAdress", "0"},
        {"Pruefung", "Doublette", "0"}, {"Optionen", "Erinnerung", "1"}, {"Optionen", "Erinnerungs-Tage", "21"},
        {"Optionen", "Erinnerung-Winstart", "1"}, {"Optionen", "Birthdayfile", "/x/geb.txt"},
        {"Optionen", "BridgeServername", "server7"}, {"Optionen", "Sendport", "7001"},
        {"Optionen", "RecievePort", "7002"}, {"Options", "Termin-Programm", "kalender"},
        {"Optionen", "Tallybrook", "/opt/tally"}, {"Tabellen", "SpreadsheetExename", "/opt/calc"},
        {"Options", "AutoBackupPath", "/sicher"}, {"Options", "SevenDaysBackup", "0"},
        {"Options", "TwentyfourHourBackup", "1"}, {"Optionen", "AutoSaveAtEnd", "1"},
        {"Start", "Loadfile", "##/daten/start.qlmap"}, {"Zusaetze", "PrintFields", "Feld2#Feld10"},
        {"Optionen", "MonitorScale1", "0"},
    };
    {
        TIniFile ini(IniFileName);
        for (const KeyValue &k : keys)
            ini.WriteString(QString::fromUtf8(k.section), QString::fromUtf8(k.key), k.value);
        ini.WriteString(QStringLiteral("CD-Info"), QStringLiteral("Automatik"), QStringLiteral("0"));
        ini.UpdateFile();
    }
    {
        Tfrm_Options d;
        PressOK(d);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    const TIniFile ini(IniFileName);
    for (const KeyValue &k : keys) {
        const QString stored = ini.ReadString(QString::fromUtf8(k.section), QString::fromUtf8(k.key), QStringLiteral("<fehlt>"));
        const bool isBool = k.value == QLatin1String("0") || k.value == QLatin1String("1");
        if (isBool && stored != k.value)
            EXPECT_EQ(ini.ReadBool(QString::fromUtf8(k.section), QString::fromUtf8(k.key), k.value != QLatin1String("1")),
                      k.value == QLatin1String("1")) << k.section << "/" << k.key;
        else
            EXPECT_EQ(stored, k.value) << k.section << "/" << k.key;
    }
    // Keys that OK sets at once carry the new value; the others wait for the next start.
    EXPECT_EQ(Options().OptMailProgName, QStringLiteral("/usr/bin/mailer"));
    EXPECT_EQ(Options().OptHighEditColor, 255);
    EXPECT_EQ(Options().OptErinnerungsTage, 21);
    EXPECT_EQ(Options().OptCalendarProgram, QStringLiteral("kalender"));
    EXPECT_FALSE(Options().OptErinnerung);
    EXPECT_NE(Session().ServerName, QStringLiteral("server7"));
    // A data folder that does not exist is stored but not used.
    EXPECT_NE(DataDir, QStringLiteral("/nirgends/daten"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("CD-Info"), QStringLiteral("Automatik"), QString()), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Optionen"), QStringLiteral("Programmstart"), QString()), QStringLiteral("2"));
}

TEST_F(OptionsDialogTest, CancelWritesOnlyThePageShown)
{
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("ShowNav"), QStringLiteral("1"));
    {
        Tfrm_Options d;
        EXPECT_EQ(d.CurrentPage(), QStringLiteral("Allgemein"));
        Child<QCheckBox>(d, "cbShownavigator")->setChecked(false);
        d.ShowPage(QStringLiteral("Netzwerk"));
        (d.bnCancel)->click();
    }
    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Optionen"), QStringLiteral("Options")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Optionen")), QStringList{QStringLiteral("ShowNav")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("Options"), QStringLiteral("LastOption"), QString()), QStringLiteral("Netzwerk"));
    EXPECT_TRUE(Options().OptShowNav);

    // The next opening shows that page; a page name the list does not have shows the first one.
    {
        Tfrm_Options d;
        EXPECT_EQ(d.CurrentPage(), QStringLiteral("Netzwerk"));
        d.reject();
    }
    IniWriteString(QStringLiteral("Options"), QStringLiteral("LastOption"), QStringLiteral("CD-Adressen"));
    Tfrm_Options d;
    EXPECT_EQ(d.CurrentPage(), d.PageNames().first());
    EXPECT_EQ(d.PageNames().first(), QStringLiteral("Allgemein"));
    EXPECT_FALSE(d.PageNames().contains(QStringLiteral("Termine")));
}

TEST_F(OptionsDialogTest, StartFileChoices)
{
    struct Case {
        QString stored;
        const char *radio;
        QString file;
    };
    const Case cases[] = {
        {QStringLiteral("Nofile##"), "rbNofile", QString()},
        {QStringLiteral("#LastFile#"), "rbLastFile", QString()},
        {QStringLiteral("##/daten/a.qlmap"), "rbDefaultFile", QStringLiteral("/daten/a.qlmap")},
        {QStringLiteral("##"), "rbDefaultFile", QString()},
    };
    for (const Case &c : cases) {
        IniWriteString(QStringLiteral("Start"), QStringLiteral("Loadfile"), c.stored);
        {
            Tfrm_Options d;
            EXPECT_TRUE(Child<QRadioButton>(d, c.radio)->isChecked()) << qPrintable(c.stored);
            EXPECT_EQ(Child<QLineEdit>(d, "edLoadFile")->text(), c.file);
            EXPECT_EQ(Child<QLineEdit>(d, "edLoadFile")->isEnabled(), QByteArray(c.radio) == "rbDefaultFile");
            PressOK(d);
        }
        EXPECT_EQ(IniReadString(QStringLiteral("Start"), QStringLiteral("LoadFile"), QString()), c.stored);
    }
    // Choosing "Die Adressendatei:" with an empty edit stores "##" and start choice 2.
    IniWriteString(QStringLiteral("Start"), QStringLiteral("Loadfile"), QStringLiteral("#LastFile#"));
    {
        Tfrm_Options d;
        Child<QRadioButton>(d, "rbDefaultFile")->setChecked(true);
        EXPECT_TRUE(Child<QLineEdit>(d, "edLoadFile")->isEnabled());
        PressOK(d);
    }
    EXPECT_EQ(IniReadString(QStringLiteral("Start"), QStringLiteral("Loadfile"), QString()), QStringLiteral("##"));
    EXPECT_EQ(IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("Programmstart"), -1), 2);
}

TEST_F(OptionsDialogTest, StoredWordProcessorBecomesTheFirstRowAndRemovingTheLastClearsIt)
{
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("Textverarbeitung"), QStringLiteral("11.0 / Office 2003"));
    IniWriteString(QStringLiteral("Vorlagen"), QStringLiteral("EditorExename"), QStringLiteral("/opt/word"));
    IniWriteString(QStringLiteral("Vorlagen"), QStringLiteral("Pfad"), QStringLiteral("/vorlagen"));
    {
        Tfrm_Options d;
        ASSERT_EQ(d.sgWordP->rowCount(), 2);
        EXPECT_EQ(d.sgWordP->item(0, 0)->text(), QStringLiteral("Benutzte Textverarbeitungen"));
        EXPECT_EQ(d.sgWordP->item(1, 0)->text(), QStringLiteral("11.0 / Office 2003;/opt/word;/vorlagen"));
        EXPECT_TRUE(d.sgWordP->isEnabled());
        PressOK(d);
    }
    {
        const TIniFile ini(IniFileName);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Textverarbeitungen"), QStringLiteral("1"), QString()),
                  QStringLiteral("11.0 / Office 2003;/opt/word;/vorlagen"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("QLM20"), QStringLiteral("Word Version"), QString()), QStringLiteral("11.0"));
    }
    EXPECT_EQ(Options().OptTextverarbeitung, QStringLiteral("11.0 / Office 2003"));
    EXPECT_EQ(SettingsLists.WordProcessorList.Count(), 1);

    // Remove the row: No keeps it, Yes removes it; OK then clears the three keys.
    {
        Tfrm_Options d;
        d.sgWordP->setCurrentCell(1, 0);
        responder.reset();
        responder = std::make_unique<ScopedMsgResponder>(std::initializer_list<int>{mrNo, mrYes});
        (Child<QPushButton>(d, "bnRemoveTV"))->click();
        EXPECT_EQ(d.sgWordP->rowCount(), 2);
        (Child<QPushButton>(d, "bnRemoveTV"))->click();
        EXPECT_EQ(d.sgWordP->rowCount(), 1);
        EXPECT_EQ(responder->Messages().value(0), QStringLiteral("Soll der ausgwählte Eintrag wirklich gelöscht werden?"));
        PressOK(d);
    }
    const TIniFile ini(IniFileName);
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("Textverarbeitungen")).isEmpty());
    for (const auto &[s, k] : {std::pair{"Optionen", "Textverarbeitung"}, std::pair{"Vorlagen", "EditorExename"},
                               std::pair{"Vorlagen", "Pfad"}})
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(s), QString::fromUtf8(k), QStringLiteral("<fehlt>")), QString()) << k;
    EXPECT_TRUE(Options().OptTextverarbeitung.isEmpty());
    EXPECT_TRUE(Options().OptEditorExename.isEmpty());
}

TEST_F(OptionsDialogTest, NewAndEditWordProcessorGoThroughTheEntryDialog)
{
    // The entry dialog is answered here: it shows what it was given, the test types the new entry.
    QStringList shown;
    QString program = QStringLiteral("/usr/bin/soffice");
    int answer = mrOk;
    ExchangeHooks().ExecDialog = [&](QDialog *Dialog) {
        auto *d = qobject_cast<TF_SelectWordProcessor *>(Dialog);
        EXPECT_NE(d, nullptr);
        if (!d)
            return int(mrCancel);
        shown << d->Entry();
        d->cbWordVersion->setCurrentText(QStringLiteral("LibreOffice"));
        d->edEditorExename->setText(program);
        d->txtTemplatePath->setText(QStringLiteral("/home/a/Vorlagen"));
        return answer;
    };
    {
        Tfrm_Options d;
        ASSERT_FALSE(d.sgWordP->isEnabled());
        // Edit without entries opens nothing.
        (Child<QPushButton>(d, "bnEditTV"))->click();
        EXPECT_TRUE(shown.isEmpty());
        (Child<QPushButton>(d, "bnNewTV"))->click();
        answer = mrCancel;
        (Child<QPushButton>(d, "bnNewTV"))->click();
        ASSERT_EQ(d.sgWordP->rowCount(), 2);
        EXPECT_TRUE(d.sgWordP->isEnabled());
        EXPECT_EQ(d.sgWordP->item(1, 0)->text(), QStringLiteral("LibreOffice;/usr/bin/soffice;/home/a/Vorlagen"));
        // Edit starts from the selected row and replaces it on OK only.
        d.sgWordP->setCurrentCell(1, 0);
        program = QStringLiteral("/opt/libreoffice/program/soffice");
        (Child<QPushButton>(d, "bnEditTV"))->click();
        EXPECT_EQ(d.sgWordP->item(1, 0)->text(), QStringLiteral("LibreOffice;/usr/bin/soffice;/home/a/Vorlagen"));
        answer = mrOk;
        (Child<QPushButton>(d, "bnEditTV"))->click();
        EXPECT_EQ(d.sgWordP->item(1, 0)->text(), QStringLiteral("LibreOffice;/opt/libreoffice/program/soffice;/home/a/Vorlagen"));
        PressOK(d);
    }
    ExchangeHooks().ExecDialog = nullptr;
    EXPECT_EQ(shown, (QStringList{QStringLiteral(";;"), QStringLiteral(";;"), QStringLiteral("LibreOffice;/usr/bin/soffice;/home/a/Vorlagen"),
                                  QStringLiteral("LibreOffice;/usr/bin/soffice;/home/a/Vorlagen")}));
    EXPECT_TRUE(responder->Messages().isEmpty());
    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Textverarbeitungen"), QStringLiteral("1"), QString()),
              QStringLiteral("LibreOffice;/opt/libreoffice/program/soffice;/home/a/Vorlagen"));
    EXPECT_EQ(Options().OptEditorExename, QStringLiteral("/opt/libreoffice/program/soffice"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Vorlagen"), QStringLiteral("Pfad"), QString()), QStringLiteral("/home/a/Vorlagen"));
}

TEST_F(OptionsDialogTest, ColourRefusals)
{
    struct Case {
        const char *button;
        const char *panel;
        bool whiteText;
        int chosen;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"bnColor", "pnColor", false, 0, QStringLiteral("Schwarze Hintergrundfarbe ist für schwarzen Text nicht erlaubt!")},
        {"bnColor", "pnColor", false, 0x00FF00, QString()},
        {"Button1", "pnColorSel", true, 0xFFFFFF, QStringLiteral("Weiße Hintergrundfarbe und Vordergrundfarbe ist nicht erlaubt!")},
        {"Button1", "pnColorSel", false, 0, QStringLiteral("Scharze Hintergrundfarbe und Vordergrundfarbe ist nicht erlaubt!")},
        {"Button1", "pnColorSel", true, 0, QString()},
        {"Button1", "pnColorSel", false, 0xFFFFFF, QString()},
    };
    for (const Case &c : cases) {
        responder.reset();
        responder = std::make_unique<ScopedMsgResponder>();
        Tfrm_Options d;
        Child<QCheckBox>(d, "cbUseWhiteTextColor")->setChecked(c.whiteText);
        const int before = Child<QFrame>(d, c.panel)->property("Color").toInt();
        OptionsColorDialogHook() = [&](int &color) {
            color = c.chosen;
            return true;
        };
        (Child<QPushButton>(d, c.button))->click();
        const int after = Child<QFrame>(d, c.panel)->property("Color").toInt();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(responder->Messages().isEmpty());
            EXPECT_EQ(after, c.chosen);
        } else {
            EXPECT_EQ(responder->Messages(), QStringList{c.message});
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(OptionsDialogTest, PrintFieldsMatchWholeFieldNames)
{
    Session().FieldCaptions = QStringLiteral("Kunde#Feld2#Feld3#Feld4#Feld5#Feld6#Feld7#Feld8#Feld9#Feld10#Feld11#Feld12#"
                                   "Feld13#Feld14#Feld15#Feld16");
    IniWriteString(QStringLiteral("Zusaetze"), QStringLiteral("PrintFields"), QStringLiteral("Feld1"));
    Tfrm_Options d;
    EXPECT_EQ(d.clbFields->item(0)->text(), QStringLiteral("Feld1 (Kunde)"));
    EXPECT_EQ(d.clbFields->item(1)->text(), QStringLiteral("Feld2"));
    for (int i = 0; i < d.clbFields->count(); ++i)
        EXPECT_EQ(d.clbFields->item(i)->checkState() == Qt::Checked, i == 0) << i;
    d.clbFields->item(15)->setCheckState(Qt::Checked);
    PressOK(d);
    EXPECT_EQ(IniReadString(QStringLiteral("Zusaetze"), QStringLiteral("PrintFields"), QString()), QStringLiteral("Feld1#Feld16"));
    EXPECT_TRUE(responder->Messages().isEmpty());
}

TEST(OptionsDialogSteps, WordVersionOfTheStoredName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"7.0 / Office 95", "7.0"}, {"8.0 / Office 97", "8.0"}, {"Word 16.0 / 19.0", "16.0"},
        {"LibreOffice", ""}, {"", ""},
    };
    for (const auto &[name, version] : cases)
        EXPECT_EQ(WordVersionOf(QString::fromUtf8(name)), QString::fromUtf8(version)) << name;
    EXPECT_EQ(WordProcessorLinesOf({QStringLiteral("a"), QString(), QStringLiteral("b")}),
              (QStringList{QStringLiteral("1=a"), QStringLiteral("2=b")}));
}

} // namespace
