// Journey of a first letter: the user names a word processor in the options (program chosen in
// the file dialog, template folder in the folder dialog, sample letters copied there), then
// writes a letter from the sample "Privatbrief.ott" through the menu. The word processor is a
// small script that keeps what it was handed, so the filled copy is checked on disk afterwards.
#include "journey_packages.h"
#include "journey_support.h"

#include "adr_session.h"
#include "ftvtemplate.h"
#include "tw_inifile.h"
#include "tw_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QXmlStreamReader>

TEST_F(Journey, FirstLetterWithAWordProcessorNamedInTheOptions)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    // The "word processor": keeps a copy of the document it is handed and the argument itself.
    const QString received = Path(QStringLiteral("erhalten"));
    QDir().mkpath(received);
    const QString program = Path(QStringLiteral("textprogramm"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ncp \"$1\" \"" + QFile::encodeName(received) + "/brief.ott\" && printf '%s' \"$1\" > \"" +
                     QFile::encodeName(received) + "/argument.txt\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    const QString templates = Path(QStringLiteral("LO-Vorlagen"));
    QDir().mkpath(templates);

    StartProgram({file});
    const TAdresse *a = Session().AdrList.Items(Session().CurrentAdrIndex);
    ASSERT_NE(a, nullptr);
    const QByteArray name = (a->Vorname.isEmpty() ? a->Name : a->Vorname + QLatin1Char(' ') + a->Name).toUtf8();

    // Extras → Optionen → page "Textverarbeitung" → "Neu anlegen...".
    OnModal([&](QWidget *m) {
        auto *pages = m->findChild<QListWidget *>(QStringLiteral("lbRegister"));
        ASSERT_NE(pages, nullptr);
        journey::Type(pages, QStringLiteral("Textv"));
        ASSERT_NE(pages->currentItem(), nullptr);
        ASSERT_EQ(pages->currentItem()->text(), QStringLiteral("Textverarbeitung"));
        journey::PressButton(m, QStringLiteral("Neu anlegen..."));
        auto *grid = m->findChild<QTableWidget *>(QStringLiteral("sgWordP"));
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("LibreOffice;") + program + QLatin1Char(';') + templates);
        journey::PressButton(m, QStringLiteral("Ok"));
    });
    // The entry dialog: the office suite picked from the list, the program and the folder chosen
    // with their "Auswählen..." buttons, the sample letters copied, OK.
    OnModal([&](QWidget *m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Textverarbeitung auswählen oder bearbeiten..."));
        auto *version = m->findChild<QComboBox *>(QStringLiteral("cbWordVersion"));
        ASSERT_NE(version, nullptr);
        version->setFocus();
        journey::Type(version, QStringLiteral("Libre"));
        ASSERT_EQ(version->currentText(), QStringLiteral("LibreOffice"));
        QTest::mouseClick(m->findChild<QWidget *>(QStringLiteral("bnFindWordProg")), Qt::LeftButton);
        QTest::mouseClick(m->findChild<QWidget *>(QStringLiteral("bnSelectFolder")), Qt::LeftButton);
        journey::PressButton(m, QStringLiteral("Vorlagen kopieren"));
        journey::PressButton(m, QStringLiteral("OK"));
    });
    AnswerFileDialog(program);
    AnswerFileDialog(templates);
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("wurden kopiert nach:"));
    Menu(QStringLiteral("Options"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    for (const QString &sample : SampleLetterNames)
        EXPECT_TRUE(QFile::exists(templates + QLatin1Char('/') + sample)) << qPrintable(sample);

    // Start → "Neuer Brief...": the sample letter the program laid out for a new user, a subject.
    OnModal([&](QWidget *m) {
        auto *list = m->findChild<QListWidget *>(QStringLiteral("lbReports"));
        ASSERT_NE(list, nullptr);
        const auto found = list->findItems(QStringLiteral("Privatbrief.ott"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << qPrintable(ModalLog());
        const QRect r = list->visualItemRect(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(list->currentItem(), found[0]);
        journey::Type(m->findChild<QComboBox *>(QStringLiteral("edBetreff")), QStringLiteral("Einladung zum Fest & mehr"));
        journey::PressButton(m, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("NeuerBrief1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    const QString argument = received + QStringLiteral("/argument.txt");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(argument); }, 20000)) << "the word processor was not started";
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // On disk: the word processor was handed the filled copy in the private letter folder.
    QFile arg(argument);
    ASSERT_TRUE(arg.open(QIODevice::ReadOnly));
    const QString handed = QString::fromUtf8(arg.readAll());
    EXPECT_TRUE(handed.endsWith(QStringLiteral("/Privatbrief.ott"))) << qPrintable(handed);
    EXPECT_TRUE(handed.startsWith(qEnvironmentVariable("HOME") + QStringLiteral("/.cache/"))) << qPrintable(handed);
    const QByteArray content = journey::PackageEntryText(received + QStringLiteral("/brief.ott"), "content.xml");
    ASSERT_FALSE(content.isEmpty());
    QXmlStreamReader xml(content);
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_TRUE(content.contains(name)) << content.constData();
    EXPECT_TRUE(content.contains("Einladung zum Fest &amp; mehr"));
    EXPECT_TRUE(content.contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toUtf8()));
    EXPECT_FALSE(content.contains("<text:bookmark"));

    // The settings file holds the new word processor as the first and active one.
    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Textverarbeitungen"), QStringLiteral("1"), QString()),
              QStringLiteral("LibreOffice;") + program + QLatin1Char(';') + templates);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Vorlagen"), QStringLiteral("EditorExename"), QString()), program);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Optionen"), QStringLiteral("Textverarbeitung"), QString()), QStringLiteral("LibreOffice"));
}
