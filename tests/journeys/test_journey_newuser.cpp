// Journeys of a new user's first hour: the file dialogs start in the data folder and a new file
// saved joins the recent list; addresses whose birthday cannot be read are named once; Escape
// answers the program's messages; a category typed into the address window reaches the category
// dialog and the file's list, as do categories of imported cards; hand-offs say what they did;
// the export wizard says how many of the file's addresses it writes.
#include "adr_session.h"
#include "journey_support.h"

#include "frm_addkat.h"
#include "frm_adrwork.h"
#include "frm_export.h"
#include "frm_import.h"
#include "frm_morekat.h"
#include "tw_codepage.h"
#include "tw_inifile.h"
#include "tw_msgdlgvcl.h"
#include "tw_settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

void writeText(const QString &File, const QByteArray &Bytes, bool Executable = false)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(File);
    f.write(Bytes);
    f.close();
    if (Executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QByteArray readBytes(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where a file dialog stands and what its name box offers.
QString folderOf(QFileDialog *D)
{
    return QDir(D->directory()).canonicalPath();
}

QString offeredName(QFileDialog *D)
{
    auto *name = D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return name ? name->text() : QStringLiteral("<kein Namensfeld>");
}

// Types a full path into a file dialog's name box and presses Enter.
void chooseFile(QFileDialog *D, const QString &File)
{
    auto *name = D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->selectAll();
    journey::Type(name, File);
    QTest::keyClick(name, Qt::Key_Return);
}

QStringList comboItems(QComboBox *Box)
{
    QStringList items;
    for (int i = 0; Box && i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

// Makes File with the addresses of a delimited text, through qlmtool (a fresh process).
void makeFile(const QString &File, const QString &Csv, const QByteArray &Text)
{
    writeText(Csv, Text);
    const journey::ToolResult r = journey::RunQlmTool(
        {QStringLiteral("import"), Csv, QStringLiteral("--into"), File, QStringLiteral("--separator"), QStringLiteral(";")});
    ASSERT_EQ(r.ExitCode, 0) << qPrintable(r.Err);
}

} // namespace

TEST_F(Journey, FileDialogsStartInTheDataFolderAndASavedNewFileIsOfferedAgain)
{
    const QString first = CopySample(QStringLiteral("Erste.qlmap"));
    QDir().mkpath(Path(QStringLiteral("Ablage")));
    const QString second = Path(QStringLiteral("Ablage/Zweite.qlmap"));
    ASSERT_EQ(journey::RunQlmTool({QStringLiteral("gen"), QStringLiteral("3"), second}).ExitCode, 0);
    StartProgram({first});
    ASSERT_EQ(Session().CurrentFileName, first) << qPrintable(ModalLog());
    ASSERT_FALSE(DataDir.isEmpty());
    const QString dataFolder = QDir(DataDir).canonicalPath();
    ASSERT_NE(dataFolder, QDir(GetAppDir()).canonicalPath());

    // Ctrl+O: the open dialog stands in the data folder and offers no file; the user picks one
    // elsewhere.
    QString openFolder, openOffered = QStringLiteral("-");
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<QFileDialog *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        openFolder = folderOf(d);
        openOffered = offeredName(d);
        chooseFile(d, second);
    });
    Keys(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == second; })) << qPrintable(ModalLog());
    EXPECT_EQ(openFolder, dataFolder);
    EXPECT_EQ(openOffered, QString());

    // The import wizard offers no file to import, and its file choice starts in the folder used
    // last, without the open address file in its name box.
    QString wizardName = QStringLiteral("-"), importFolder, importOffered = QStringLiteral("-");
    OnModal([&](QWidget *m) {
        auto *wizard = qobject_cast<TF_Import *>(m);
        ASSERT_NE(wizard, nullptr) << qPrintable(m->windowTitle());
        wizardName = wizard->txtDateiName->text();
        QTest::mouseClick(wizard->bnSearch, Qt::LeftButton);
        journey::PressButton(wizard, QStringLiteral("Abbrechen"));
    });
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<QFileDialog *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        importFolder = folderOf(d);
        importOffered = offeredName(d);
        d->reject();
    });
    Menu(QStringLiteral("mnu_import_csv"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(wizardName, QString());
    EXPECT_EQ(importFolder, QDir(Path(QStringLiteral("Ablage"))).canonicalPath());
    EXPECT_EQ(importOffered, QString());

    // Ctrl+N, the template dialog confirmed, "Speichern unter..." names the new file (a file
    // without addresses offers no "Speichern"): it heads "Wieder öffnen".
    const QString made = Path(QStringLiteral("Ablage/Neu.qlmap"));
    OnModal([](QWidget *m) { journey::PressButton(m, QStringLiteral("OK")); });
    Keys(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    ASSERT_EQ(QFileInfo(Session().CurrentFileName).fileName(), QStringLiteral("Unbenannt")) << qPrintable(ModalLog());
    // A file without addresses has nothing to save: one address first (F4, name and town, Enter),
    // in the category the view shows.
    ShowCategory(QStringLiteral("Privat"));
    OnModal([](QWidget *m) {
        auto *f = qobject_cast<TfrmAdrWork *>(m);
        ASSERT_NE(f, nullptr) << "expected the address window";
        journey::Type(f->txtName, QStringLiteral("Erster"));
        journey::Type(f->txtOrt, QStringLiteral("Kiel"));
        journey::PressKey(Qt::Key_Return);
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); }))
        << qPrintable(ModalLog());
    AnswerFileDialog(made);
    Menu(QStringLiteral("mnu_SaveAs"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == made; })) << qPrintable(ModalLog());
    QAction *reopen = Window()->Action(QStringLiteral("mnu_Reopen"));
    ASSERT_NE(reopen, nullptr);
    ASSERT_NE(reopen->menu(), nullptr);
    QStringList recent;
    for (QAction *a : reopen->menu()->actions())
        if (!a->isSeparator())
            recent << a->text();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.first(), QStringLiteral("&1 ") + made);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // The settings file keeps it at the top of the list for the next start.
    EXPECT_EQ(TIniFile(IniFileName).ReadString(QStringLiteral("Files"), QStringLiteral("Name1"), QString()), made);
    EXPECT_TRUE(QFileInfo::exists(made));
}

TEST_F(Journey, UnreadableBirthdaysAreNamedOnceAndTheListShowsTheRest)
{
    const QString file = Path(QStringLiteral("Geburtstage.qlmap"));
    const QDate soon = QDate::currentDate().addDays(3);
    makeFile(file, Path(QStringLiteral("geburtstage.csv")),
             QStringLiteral("Name;Vorname;Geboren\n"
                            "Amsel;Anna;%1\n"
                            "Buchfink;Bruno;31.02.1975\n"
                            "Zeisig;Zora;irgendwann im Mai\n")
                 .arg(soon.toString(QStringLiteral("dd.MM.")) + QStringLiteral("1980"))
                 .toUtf8());
    StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());

    // The reminder from the menu: one message names both addresses with their values, then the
    // list shows the readable one. The second time only the list comes.
    QStringList listed;
    auto answerList = [&listed](QWidget *m) {
        auto *list = m->findChild<QListWidget *>(QStringLiteral("lbBDays"));
        ASSERT_NE(list, nullptr) << qPrintable(journey::TextOf(m));
        listed.clear();
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text().section(QLatin1Char('\t'), 3, 3);
        QTest::keyClick(m, Qt::Key_Escape);
    };
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Buchfink Bruno: \"31.02.1975\""));
    OnModal(answerList);
    Menu(QStringLiteral("mnu_Birthday"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(listed, QStringList{QStringLiteral("Amsel Anna")});
    OnModal(answerList);
    Menu(QStringLiteral("mnu_Birthday"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(listed, QStringList{QStringLiteral("Amsel Anna")});
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    int messages = 0;
    for (const journey::ModalSeen &s : Modals()) {
        if (!s.Text.contains(QStringLiteral("Geburtstag nicht gelesen")))
            continue;
        ++messages;
        EXPECT_TRUE(s.Text.contains(QStringLiteral("Zeisig Zora: \"irgendwann im Mai\""))) << qPrintable(s.Text);
        EXPECT_TRUE(s.Text.contains(QStringLiteral("Buchfink Bruno: \"31.02.1975\""))) << qPrintable(s.Text);
        EXPECT_TRUE(s.Text.contains(QStringLiteral("im Feld \"Geboren\""))) << qPrintable(s.Text);
        EXPECT_FALSE(s.Text.contains(QStringLiteral("Windows"))) << qPrintable(s.Text);
    }
    EXPECT_EQ(messages, 1) << qPrintable(ModalLog());
    // The file on disk is as it was: the reminder changes nothing by itself.
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Zeisig"))
                  .value(QStringLiteral("Geboren")),
              QStringLiteral("irgendwann im Mai"));
}

TEST_F(Journey, EscapeAnswersTheProgramsMessagesAsTheirCancelOrNoButton)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    StartProgram({file});
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Görlitz"));
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(Session().AdrFileModified);

    // Ctrl+N asks whether to save first; Escape is "Abbrechen": nothing happens.
    QSize questionSize;
    OnModal([&](QWidget *m) {
        EXPECT_TRUE(journey::TextOf(m).contains(QStringLiteral("Jetzt speichern?"))) << qPrintable(journey::TextOf(m));
        questionSize = m->size();
        QTest::keyClick(m, Qt::Key_Escape);
    });
    Keys(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(Session().CurrentFileName, file);
    EXPECT_TRUE(Session().AdrFileModified);
    // A question of a few lines is a box of its text's height, not of the design size.
    EXPECT_LT(questionSize.height(), 415) << questionSize.height();

    // An information box closes with Escape: clearing the recent-file list says it is done.
    bool closed = false;
    OnModal([&](QWidget *m) {
        EXPECT_TRUE(journey::TextOf(m).contains(QStringLiteral("erfolgreich gelöscht"))) << qPrintable(journey::TextOf(m));
        QPointer<QWidget> box = m;
        QTest::keyClick(m, Qt::Key_Escape);
        closed = !box || !box->isVisible();
    });
    Menu(QStringLiteral("ListebenutzerDateienlschen1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(closed);

    // The change is still there to be saved.
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Görlitz"));
}

TEST_F(Journey, ATypedCategoryReachesTheDialogAndTheFilesList)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    const QString vcf = Path(QStringLiteral("chor.vcf"));
    writeText(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lerche;Lena;;;\r\nFN:Lena Lerche\r\nCATEGORIES:Kirchenchor\r\nEND:VCARD\r\n");
    Tfrm_Main *w = StartProgram({file});
    auto *view = w->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(comboItems(view).contains(QStringLiteral("Segelclub")));

    // F2, then "S" typed into "Kategorie": the dialog opens with the letter as its word; the
    // rest of the word follows, Enter adds it ticked, Enter again confirms; Enter saves the address.
    QString name, startWord = QStringLiteral("-"), category;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        name = f->txtName->text();
        f->txtKategorie->setFocus();
        QTest::keyClick(f->txtKategorie, 'S');
        category = f->txtKategorie->text();
        // Once the dialog is gone the address window is active again and the field has the
        // focus, as on a desktop: Enter saves the address.
        QTest::keyClick(f->txtKategorie, Qt::Key_Return);
    });
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<Tf_MoreKat *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        startWord = d->edNewKat->text();
        journey::Type(d->edNewKat, QStringLiteral("egelclub"));
        EXPECT_TRUE(d->bnAddKat->isEnabled());
        QTest::keyClick(d->edNewKat, Qt::Key_Return);
        EXPECT_EQ(d->CheckedItems().count(QStringLiteral("Segelclub")), 1);
        QTest::keyClick(d->edNewKat, Qt::Key_Return);
    });
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(startWord, QStringLiteral("S"));
    EXPECT_TRUE(category.endsWith(QStringLiteral("Segelclub"))) << qPrintable(category);
    EXPECT_TRUE(comboItems(view).contains(QStringLiteral("Segelclub")));

    // A card that brings its own category: the category filter offers it after the import.
    AnswerFileDialog(vcf);
    OnModal([](QWidget *m) {
        auto *k = qobject_cast<Tf_AddKat *>(m);
        ASSERT_NE(k, nullptr) << qPrintable(journey::TextOf(m));
        journey::PressButton(k, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("mnu_import_vcard"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    QStringList offered;
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<Tf_MoreKat *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        offered = d->Items();
        journey::PressButton(d, QStringLiteral("Abbrechen"));
    });
    Click(QStringLiteral("bnFilterKat"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(offered.contains(QStringLiteral("Kirchenchor"))) << qPrintable(offered.join(QLatin1Char('|')));
    EXPECT_TRUE(offered.contains(QStringLiteral("Segelclub"))) << qPrintable(offered.join(QLatin1Char('|')));

    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    const QList<journey::Address> list = journey::ReadAddresses(file);
    EXPECT_EQ(journey::FindAddress(list, QStringLiteral("Name"), name).value(QStringLiteral("Kategorie")), category);
    EXPECT_EQ(journey::FindAddress(list, QStringLiteral("Name"), QStringLiteral("Lerche")).value(QStringLiteral("Kategorie")),
              QStringLiteral("Kirchenchor"));
}

TEST_F(Journey, HandOffsSayWhatTheyDidAndOfferLibreOffice)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    // A desktop without a program for text files, LibreOffice installed, and a help viewer that
    // notes what it was asked to show.
    const QString bin = Path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    writeText(bin + QStringLiteral("/xdg-mime"), "#!/bin/sh\nexit 0\n", true);
    writeText(bin + QStringLiteral("/soffice"), "#!/bin/sh\nexit 0\n", true);
    const QString shown = Path(QStringLiteral("gezeigt.txt"));
    const QString viewer = bin + QStringLiteral("/betrachter");
    writeText(viewer, "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$2\" \"$3\" > \"" + QFile::encodeName(shown) + "\"\n", true);
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    StartProgram({file});
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"), viewer);

    // "Letzte Informationen (Liesmich.txt)": the help viewer shows the readme.
    Menu(QStringLiteral("LetzteInformationenLiesmichtxt1"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(shown); }, 10000)) << qPrintable(ModalLog());
    EXPECT_EQ(QString::fromUtf8(readBytes(shown)),
              HelpFolder() + QStringLiteral("|--text|") + AddTrailingSlash(ResourcesDir) + QStringLiteral("LIESMICH.TXT"));

    // "Neues Angebot": the clipboard holds the address, the status bar says so.
    Menu(QStringLiteral("mnu_NewOffer"));
    ASSERT_TRUE(WaitUntil([] { return QApplication::clipboard()->text().startsWith(QStringLiteral("=TBQNEW-ORDER=")); }))
        << qPrintable(QApplication::clipboard()->text());
    EXPECT_TRUE(Window()->statusBar()->currentMessage().contains(QStringLiteral("für ein neues Angebot in die Zwischenablage kopiert")))
        << qPrintable(Window()->statusBar()->currentMessage());

    // "Neuer Brief..." without a word processor: LibreOffice is offered, taken, and the letter
    // window opens with the sample letters.
    QStringList templates;
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("LibreOffice"));
    OnModal([&](QWidget *m) {
        auto *list = m->findChild<QListWidget *>(QStringLiteral("lbReports"));
        ASSERT_NE(list, nullptr) << qPrintable(journey::TextOf(m));
        for (int i = 0; i < list->count(); ++i)
            templates << list->item(i)->text();
        journey::PressButton(m, QStringLiteral("Abbrechen"));
    });
    Menu(QStringLiteral("NeuerBrief1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(templates.contains(QStringLiteral("Privatbrief.ott"))) << qPrintable(templates.join(QLatin1Char('|')));
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Textverarbeitungen"), QStringLiteral("1"), QString()),
              QStringLiteral("LibreOffice;") + bin + QStringLiteral("/soffice;") + AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Vorlagen"), QStringLiteral("EditorExename"), QString()), bin + QStringLiteral("/soffice"));
}

TEST_F(Journey, ExportWizardSaysItWritesTheShownAddresses)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    const QString out = Path(QStringLiteral("Auswahl.txt"));
    Tfrm_Main *w = StartProgram({file});
    const int total = Session().AdrList.Count();
    // A category view that shows several addresses, but not all of the file.
    auto *view = w->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    ASSERT_NE(view, nullptr);
    ShowCategory(QStringLiteral("Kunden"));
    ASSERT_TRUE(WaitUntil([total] { return Session().ViewList.Count() > 1 && Session().ViewList.Count() < total; }))
        << Session().ViewList.Count() << " of " << total;
    const int shown = Session().ViewList.Count();

    QString said;
    OnModal([&](QWidget *m) {
        auto *wizard = qobject_cast<TF_Export *>(m);
        ASSERT_NE(wizard, nullptr) << qPrintable(m->windowTitle());
        said = wizard->lbExportCount->text();
        EXPECT_TRUE(wizard->lbExportCount->isVisible());
        journey::Retype(wizard->txtDateiName, out);
        journey::PressButton(wizard, QStringLiteral("Weiter   >>"));
        journey::PressButton(wizard, QStringLiteral("Weiter   >>"));
        journey::PressButton(wizard, QStringLiteral("Start"));
    });
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Insgesamt %1 Adressen exportiert!").arg(shown));
    Menu(QStringLiteral("mnu_export_csvDatei"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(said.contains(QStringLiteral("nur die %1 angezeigten Adressen (von %2 in der Datei)").arg(shown).arg(total)))
        << qPrintable(said);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QStringList lines = AnsiToUnicode(readBytes(out)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), shown + 1);
}
