// Journeys through the menus as a new user takes them: every menu grouped by separators, "Neue
// Rechnung" in the Start menu, the dial window naming its own button, the help menu's readme and
// installation log and the phone-book hand-off each leading somewhere, a marks file of plain
// numbers; and the categories of an address confirmed unchanged staying as they were.
#include "adr_session.h"
#include "frm_adrwork.h"
#include "frm_phone.h"
#include "journey_support.h"
#include "tw_settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &Url) { Urls << Url; }
};

// The visible items of a menu as a user sees them: captions, "-" for a separator between items.
QStringList SeenItems(QMenu *Menu)
{
    QStringList seen;
    for (QAction *a : Menu->actions()) {
        if (!a->isVisible())
            continue;
        if (!a->isSeparator())
            seen << a->text().remove(QLatin1Char('&'));
        else if (!seen.isEmpty() && seen.last() != QLatin1String("-"))
            seen << QStringLiteral("-");
    }
    if (!seen.isEmpty() && seen.last() == QLatin1String("-"))
        seen.removeLast();
    return seen;
}

} // namespace

TEST_F(Journey, MenusGroupTheirItemsAndEveryHelpItemLeadsSomewhere)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    // An invoicing program is named in the options: "Neue Rechnung" is offered in the Start menu.
    const QString config = qEnvironmentVariable("HOME") + QStringLiteral("/.config/Quillmap/Quillmap.cfg");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::Append)) << qPrintable(config);
        f.write("[Optionen]\nTallybrook=/usr/bin/true\n");
    }
    // A desktop with a program for text files: the readme goes to the desktop's opener.
    const QString bin = Path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    {
        QFile f(bin + QStringLiteral("/xdg-mime"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho org.gnome.TextEditor.desktop\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    UrlRecorder urls;
    Tfrm_Main *w = StartProgram({file});

    // Every menu with more than a handful of items is grouped by separators; "Neue Rechnung"
    // stands in the Start menu.
    for (QAction *top : w->menuBar()->actions()) {
        if (!top->menu() || top->menu()->actions().size() < 6)
            continue;
        const QStringList seen = SeenItems(top->menu());
        SCOPED_TRACE(qPrintable(top->text()));
        EXPECT_TRUE(seen.contains(QStringLiteral("-"))) << qPrintable(seen.join(QStringLiteral(" | ")));
        if (top->objectName() == QLatin1String("mnu_Adresse")) {
            EXPECT_TRUE(seen.contains(QStringLiteral("Neue Rechnung"))) << qPrintable(seen.join(QStringLiteral(" | ")));
        }
    }
    const TAdresse *a = Session().AdrList.Items(Session().CurrentAdrIndex);
    Menu(QStringLiteral("mnu_NewBill"));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("=TBQNEW-BILL=\nName:") + a->Name + QLatin1Char('\n')));

    // The dial window tells to press the button it has.
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tfrm_Phone *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        EXPECT_EQ(d->Label3->text(), QStringLiteral("(2) \"Wählen\" drücken"));
        EXPECT_EQ(d->bnDial1->text().remove(QLatin1Char('&')), QStringLiteral("Wählen"));
        journey::PressButton(m, QStringLiteral("Abbruch"));
    });
    Keys(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());

    // "Letzte Informationen" opens the readme beside the program; the installation log, which
    // only an installation writes, and the phone-book program, which no options page names,
    // are explained.
    Menu(QStringLiteral("LetzteInformationenLiesmichtxt1"));
    ASSERT_EQ(urls.Urls.size(), 1);
    EXPECT_TRUE(QFileInfo(urls.Urls[0].toLocalFile()).isFile()) << qPrintable(urls.Urls[0].toLocalFile());
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("wurde auf dem System nicht gefunden!"));
    Menu(QStringLiteral("InstallationsLog1"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed(); })) << qPrintable(ModalLog());
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("im Abschnitt [CD-Info]"));
    Menu(QStringLiteral("CDAdr"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed(); })) << qPrintable(ModalLog());
    // It names the settings file (shown with break opportunities in the long path).
    const QString said = QString(Modals().back().Text).remove(QChar(0x200B));
    EXPECT_TRUE(said.contains(QLatin1Char('\n') + IniFileName + QLatin1Char('\n'))) << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Optionen"))) << qPrintable(said);

    // A marks file holds the numbers alone, without a byte-order mark.
    const QString marks = Path(QStringLiteral("Alle.MAK"));
    Menu(QStringLiteral("AlleMarkieren1"));
    AnswerFileDialog(marks);
    Menu(QStringLiteral("Speichern1"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && QFile::exists(marks); })) << qPrintable(ModalLog());
    QFile m(marks);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    const QByteArray bytes = m.readAll();
    EXPECT_EQ(bytes.left(QByteArray::number(Session().AdrList[0]->ID).size() + 1), QByteArray::number(Session().AdrList[0]->ID) + '\n');

    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    // Nothing of this changed the file.
    EXPECT_EQ(journey::RunQlmTool({QStringLiteral("check"), file}).ExitCode, 0);
}

TEST_F(Journey, ConfirmingTheCategoriesOfAnAddressKeepsTheirOrder)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("txtSuchen"));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    journey::Type(box, QStringLiteral("Segelt"));
    ASSERT_TRUE(WaitUntil([] {
        return Session().ViewList.Count() == 1 && Session().CurrentAdrIndex >= 0 &&
               Session().AdrList[Session().CurrentAdrIndex]->Name == QLatin1String("Berger");
    })) << Session().ViewList.Count();
    ASSERT_EQ(QString(Session().AdrList[Session().CurrentAdrIndex]->Kategorie), QStringLiteral("Familie+Privat"));

    // F2, the category button, OK as it stands; then a new town, and save the address.
    QString shownAfterOk;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        QTest::mouseClick(f->Control<QToolButton>(QStringLiteral("sbKat")), Qt::LeftButton);
        shownAfterOk = f->txtKategorie->text();
        journey::Retype(f->txtOrt, QStringLiteral("Tutzing"));
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    OnModal([](QWidget *m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Kategoriezuweisung"));
        journey::PressButton(m, QStringLiteral("OK"));
    });
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    EXPECT_EQ(shownAfterOk, QStringLiteral("Familie+Privat"));
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const journey::Address a = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Vorname"), QStringLiteral("Thomas"));
    ASSERT_EQ(a.value(QStringLiteral("Name")), QStringLiteral("Berger"));
    EXPECT_EQ(a.value(QStringLiteral("Ort")), QStringLiteral("Tutzing"));
    EXPECT_EQ(a.value(QStringLiteral("Kategorie")), QStringLiteral("Familie+Privat"));
}

#include "test_journey_menus.moc"
