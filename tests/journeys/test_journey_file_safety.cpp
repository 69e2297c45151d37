// Journeys of files the user must not lose: the sample file of an installed program, and a new
// file that the user thinks better of.
#include "adr_session.h"
#include "autobackup.h"
#include "journey_support.h"
#include "lockfile.h"
#include "qlm_error.h"
#include "startfile.h"
#include "test_support.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_workfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStatusBar>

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

namespace {
struct TScopedUmask {
    explicit TScopedUmask(mode_t Mask) : old(::umask(Mask)) {}
    ~TScopedUmask() { ::umask(old); }
    mode_t old;
};
} // namespace

// A private file (0600, as the sample copy is) saved with Ctrl+S: every file that appears for it
// meanwhile - the work file and its parts, the ".BAK" and its temporary file, the weekday backup -
// is its owner's alone in the moment it appears; the saved file and its copies stay 0600.
TEST_F(Journey, APrivateFileSavedWithCtrlSNeverShowsItsAddressesToOthers)
{
    const TScopedUmask mask(022);
    const QString file = CopySample(QStringLiteral("Privat.qlmap"));
    const QString settings = qlmtest::homeDir() + QStringLiteral("/.config/Quillmap");
    const QString weekday = settings + QLatin1Char('/') + GermanWeekdayName(QDate::currentDate());
    ASSERT_TRUE(QDir().mkpath(weekday));
    Tfrm_Main *w = StartProgram({file});
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Quedlinburg"));
    ASSERT_FALSE(name.isEmpty());

    qlmtest::TModeWatcher watcher({dir.path(), weekday});
    ASSERT_TRUE(watcher.Watching());
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([w] { return !Session().AdrFileModified && !w->isWindowModified(); })) << qPrintable(ModalLog());
    const auto seen = watcher.Stop();
    for (const auto &[path, mode] : seen) {
        if (!path.endsWith(QStringLiteral(".inuse")))
            EXPECT_EQ(mode & 077, 0u) << qPrintable(path) << " appeared with mode " << qPrintable(QString::number(mode, 8));
    }
    QStringList names;
    for (const QString &path : watcher.Created())
        names << QFileInfo(path).fileName();
    EXPECT_TRUE(names.join(QLatin1Char(' ')).contains(QStringLiteral(".work.qlmap"))) << qPrintable(names.join(QLatin1Char(' ')));
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Quedlinburg"));
    for (const QString &f : {file, Path(QStringLiteral("Privat.BAK")), weekday + QStringLiteral("/Privat.qlmap")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << qPrintable(f);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << qPrintable(f);
    }
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("Privat.BAK"), QStringLiteral("Privat.qlmap")}));
}

// Only the sync of the folder after the rename fails: the save says what is true (saved, not yet
// confirmed by the system), the title loses its "*", and the end asks nothing.
TEST_F(Journey, ASaveWhoseFolderTheSystemDoesNotConfirmSaysWhatIsTrue)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Zittau"));
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(WaitUntil([w] { return w->isWindowModified(); })) << qPrintable(w->windowTitle());
    SetWorkFileFaultHook([](const char *Step, const QString &Name) {
        if (QByteArray(Step) == "dirsync" && QFileInfo(Name).fileName() == QLatin1String("Adressen.qlmap"))
            throw EOSError(EIO, QStringLiteral("Flush: ") + Name);
    });
    const auto noFault = qScopeGuard([] { SetWorkFileFaultHook({}); });
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("wurde gespeichert, doch das System hat nicht bestätigt, dass sie auf "
                                                       "dem Datenträger steht"));
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_TRUE(WaitUntil([w] { return !w->isWindowModified(); })) << qPrintable(w->windowTitle());
    for (const journey::ModalSeen &m : Modals())
        EXPECT_FALSE(m.Text.contains(QStringLiteral("noch nicht gespeichert"))) << qPrintable(m.Text);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name).value(QStringLiteral("Ort")),
              QStringLiteral("Zittau"));
}

// A vCard export to a name of 250 bytes whose folder the system does not confirm after the
// rename: the file is written whole, the message says so instead of "nicht geschrieben", the
// status bar says where it went, and no temporary file is left.
TEST_F(Journey, AVCardExportWithALongNameIsWrittenAndSaysWhatIsTrue)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const int count = int(journey::ReadAddresses(file).size());
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("export"))));
    const QString target = Path(QStringLiteral("export/") + QString(123, QChar(0x00F6)) + QStringLiteral(".vcf")); // 250 bytes
    Tfrm_Main *w = StartProgram({file});
    SetSafeFileFaultHook([](const char *Step, const QString &Name) {
        return qstrcmp(Step, "dirsync") == 0 && Name.endsWith(QStringLiteral(".vcf")) ? EIO : 0;
    });
    const auto noFault = qScopeGuard([] { SetSafeFileFaultHook(nullptr); });
    AnswerFileDialog(target);
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("wurde geschrieben, doch das System hat nicht bestätigt"));
    Menu(QStringLiteral("vcardDatei1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    for (const journey::ModalSeen &m : Modals())
        EXPECT_FALSE(m.Text.contains(QStringLiteral("konnte nicht geschrieben werden"))) << qPrintable(m.Text);
    EXPECT_TRUE(w->statusBar()->currentMessage().contains(QStringLiteral("als vCard gespeichert"))) << qPrintable(w->statusBar()->currentMessage());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(int(out.readAll().count("BEGIN:VCARD")), count);
    EXPECT_EQ(QDir(Path(QStringLiteral("export"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The settings a killed run did not finish writing leave a temporary file beside "Quillmap.cfg":
// the next start removes it and keeps the settings.
TEST_F(Journey, TheNextStartRemovesWhatAKilledSettingsWriteLeft)
{
    const QString settings = qlmtest::homeDir() + QStringLiteral("/.config/Quillmap");
    ASSERT_TRUE(QDir().mkpath(settings));
    const QString left = settings + QStringLiteral("/Quillmap.cfg.0badcafe.tmp");
    const QString grids = settings + QStringLiteral("/QLMGRIDS.INI.12345678.tmp");
    for (const QString &f : {left, grids}) {
        QFile t(f);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("[Optionen]\nhalb=");
    }
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_FALSE(QFile::exists(grids));
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

// A disk too full for the lock file and for the settings a first start writes (both fail with "no
// space left"): the start file opens read-only with one message that says why and that the
// changes can be saved at another place, and nothing about the settings. Ctrl+S after a change
// says the same instead of asking for a name; the file on disk stays as it was.
TEST_F(Journey, ALowDiskOpenSaysOnceWhyTheFileIsReadOnlyAndCtrlSSaysWhy)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QByteArray before = qlmtest::ReadBytes(file);
    SetSafeFileFaultHook([](const char *Step, const QString &Name) {
        return QByteArray(Step) == "create" && QFileInfo(Name).fileName().startsWith(QStringLiteral("Quillmap.cfg")) ? ENOSPC : 0;
    });
    SetInuseCreateHook([](const QString &) { return ENOSPC; });
    const auto noFault = qScopeGuard([] {
        SetSafeFileFaultHook(nullptr);
        SetInuseCreateHook(nullptr);
    });
    const QString why = QStringLiteral("konnte keine Sperrdatei angelegt werden: ") + GermanOsErrorText(ENOSPC);
    AnswerMessage(QStringLiteral("OK"), why);
    Tfrm_Main *w = StartProgram({file});
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(Session().CurrentFileName, file);
    ASSERT_EQ(Modals().size(), 1u) << qPrintable(ModalLog());
    EXPECT_TRUE(Modals().front().Text.contains(QStringLiteral("an einem anderen Ort speichern"))) << qPrintable(ModalLog());
    QWidget *banner = w->Control<QWidget>(QStringLiteral("pnReadOnlyInfo"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    // Only the start was short of space for the settings.
    SetSafeFileFaultHook(nullptr);

    ASSERT_FALSE(ChangeCityOfCurrentAddress(QStringLiteral("Husum")).isEmpty()) << qPrintable(ModalLog());
    AnswerMessage(QStringLiteral("OK"), why);
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(Session().AdrFileModified);
    for (const journey::ModalSeen &m : Modals())
        EXPECT_FALSE(m.Text.contains(QStringLiteral("Einstellungen"))) << qPrintable(m.Text);

    OnModal([](QWidget *m) { journey::PressButton(m, QStringLiteral("Verwerfen")); });
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(qlmtest::ReadBytes(file), before);
}
