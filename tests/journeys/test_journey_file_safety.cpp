// Journeys of files the user must not lose: the sample file of an installed program, and a new
// file that the user thinks better of.
#include "adr_session.h"
#include "journey_support.h"
#include "startfile.h"
#include "tw_settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>

TEST_F(Journey, FirstStartOfAnInstalledProgramOpensAWritableCopyOfTheSample)
{
    // The program's folder as an installation leaves it: not writable, the sample read-only.
    const QString program = Path(QStringLiteral("programm"));
    ASSERT_TRUE(QDir().mkpath(program));
    const QString sample = program + QStringLiteral("/Beispiel.qlmap");
    ASSERT_TRUE(QFile::copy(journey::BuiltSampleFile(), sample));
    ASSERT_EQ(::chmod(QFile::encodeName(sample).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0555), 0);
    const auto restore = qScopeGuard([program] { ::chmod(QFile::encodeName(program).constData(), 0755); });
    Seams.SampleFileDir = program;

    Tfrm_Main *w = StartProgram({});
    const QString copy = DataDir + QStringLiteral("/Beispiel.qlmap");
    ASSERT_EQ(Session().CurrentFileName, copy) << qPrintable(ModalLog());
    EXPECT_FALSE(Session().FileReadOnly);
    QWidget *banner = w->Control<QWidget>(QStringLiteral("pnReadOnlyInfo"));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(Modals().empty()) << qPrintable(ModalLog());

    // The user works in the sample at once and keeps the work under a name of their own.
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Rostock"));
    ASSERT_FALSE(name.isEmpty());
    const QString own = Path(QStringLiteral("Adressen.qlmap"));
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Beispiel.qlmap"));
    AnswerFileDialog(own);
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && QFile::exists(own); })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(own), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Rostock"));
    // Nothing was written into the program's folder.
    EXPECT_EQ(QDir(program).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Beispiel.qlmap")});
}

TEST_F(Journey, CancellingTheNewFileDialogLeavesTheOpenFileOpen)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    const int count = Session().AdrList.Count();
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Husum"));
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(Session().AdrFileModified);

    // Ctrl+N: the changes are not to be saved, then the template dialog is cancelled.
    AnswerMessage(QStringLiteral("Nein"), QStringLiteral("Letzte Änderungen noch nicht gespeichert"));
    OnModal([](QWidget *m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Neue Adressdatei erzeugen"));
        journey::PressButton(m, QStringLiteral("Abbrechen"));
    });
    Keys(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());

    EXPECT_EQ(Session().CurrentFileName, file);
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Kunden.qlmap"))) << qPrintable(w->windowTitle());
    EXPECT_EQ(Session().AdrList.Count(), count);
    EXPECT_TRUE(Session().AdrFileModified);

    // The change is still there to be saved.
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Husum"));
}

// A file opened through a symbolic link and saved with Ctrl+S: the link stays a link, the file it
// names gets the change, and the lock and the ".BAK" lie beside that file, not beside the link.
TEST_F(Journey, SavingThroughALinkWritesTheFileItNames)
{
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("geteilt"))));
    const QString real = CopySample(QStringLiteral("geteilt/Adressen.qlmap"));
    const QString link = Path(QStringLiteral("Adressen.qlmap"));
    ASSERT_TRUE(QFile::link(real, link));
    StartProgram({link});
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("geteilt/Adressen.inuse"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Adressen.inuse"))));
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Wilhelmshaven"));
    ASSERT_FALSE(name.isEmpty());
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    const journey::Address a = journey::FindAddress(journey::ReadAddresses(real), QStringLiteral("Name"), name);
    EXPECT_EQ(a.value(QStringLiteral("Ort")), QStringLiteral("Wilhelmshaven"));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("geteilt/Adressen.BAK"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Adressen.BAK"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("geteilt/Adressen.inuse"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Adressen.inuse"))));
}
