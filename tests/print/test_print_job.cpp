// The PDF writer, the preview and its print job through the spooling test backend: what reaches
// the printer is checked in fresh processes with poppler's tools.
#include "test_print_support.h"
#include "test_support.h"

#include "adr_session.h"
#include "export_target.h"
#include "f_preview.h"
#include "macpdfwriter.h"
#include "print_job.h"
#include "print_spool_backend.h"
#include "print_workfolder.h"
#include "qlm_error.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QDialog>
#include <QTimer>
#include <QLineEdit>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace prtest;

namespace {

// Runs a program to its end and returns what it printed. A failure comes back as text beginning
// with "FAILED: " followed by the program's error output, so a comparison in the calling test
// fails with the reason in its message.
QString RunTool(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    // The exit code is looked at only once the process has ended within 120000 ms. A program that
    // cannot be started makes waitForFinished return false and so ends here too.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("FAILED: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The pages of a PDF rendered at 254 dpi (10 pixels per mm) by pdftoppm.
QImage Rendered(const QString &Pdf, int Page, const QString &Folder)
{
    // The base name has no extension because pdftoppm appends ".png" itself. With -singlefile it
    // adds no page number either, so the name is the same for every page and a later call
    // overwrites the earlier picture, which has been loaded into memory by then.
    const QString base = Folder + QStringLiteral("/page");
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-f"),
                                     QString::number(Page), QStringLiteral("-l"), QString::number(Page),
                                     QStringLiteral("-singlefile"), QStringLiteral("-png"), Pdf, base});
    // One common pixel format lets Difference compare colours alone. If no picture was written,
    // the image is null and Difference reports a size of 0x0.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// "" when equal, else where and how the images differ.
std::string Difference(const QImage &A, const QImage &B)
{
    // Sizes must agree before the loop, because B is read at the coordinates of A.
    if (A.size() != B.size())
        return QStringLiteral("size %1x%2 / %3x%4").arg(A.width()).arg(A.height()).arg(B.width()).arg(B.height()).toStdString();
    // n counts differing pixels and maxd keeps the largest difference found in a single colour
    // channel.
    int n = 0, maxd = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            // The distance of two pixels is that of their worst channel: (10,20,30) against
            // (10,25,28) gives max(0, 5, 2) = 5.
            const int d = qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
            if (d) {
                // n is still 0 only at the first differing pixel, so first keeps the topmost one
                // and, within its row, the leftmost.
                if (!n)
                    first = QPoint(x, y);
                ++n;
                maxd = qMax(maxd, d);
            }
        }
    return n ? QStringLiteral("%1 pixels differ (up to %2), first at %3,%4").arg(n).arg(maxd).arg(first.x()).arg(first.y()).toStdString()
             : std::string();
}

// Returns one line per image in the PDF, as listed by pdfimages. Callers split a line at blanks
// and use the columns by index: 3 width, 4 height, 5 colour, 7 bits per component, 8 encoding.
QStringList ImageLines(const QString &Pdf)
{
    QStringList lines = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf}).split(QLatin1Char('\n'));
    lines = lines.mid(2); // header and rule
    // The output ends with a newline, so the split leaves an empty last entry that would otherwise
    // count as an image.
    lines.removeAll(QString());
    return lines;
}

// Gives each test a spooling backend in a folder of its own and print settings with known values,
// and puts the shared settings back afterwards. Tests read the spooled jobs through backend and
// script the print panel through its PrintPanelAnswers.
struct SpoolFixture : ::testing::Test {
    // Declared before backend, so it is destroyed after it and the spool folder outlives the
    // backend that writes there.
    QTemporaryDir dir;
    std::unique_ptr<TSpoolPrintBackend> backend;
    TPrintSettings savedShared;

    void SetUp() override
    {
        ResetPrintState();
        backend = std::make_unique<TSpoolPrintBackend>(dir.filePath(QStringLiteral("spool")));
        // Only a plain pointer is handed over and the fixture stays the owner. A test that
        // replaces backend has to install the new one as well.
        SetPrintBackend(backend.get());
        savedShared = SharedPrintSettings();
        // Starting from default settings keeps a printer, range or output file set by an earlier
        // test out of this one.
        SharedPrintSettings() = TPrintSettings();
        SharedPrintSettings().Printer = QStringLiteral("Testdrucker");
        PrintChoices().PrintHeadLine = QStringLiteral("Telefonliste A4");
        PrintChoices().PrintScope = Alle;
    }
    void TearDown() override
    {
        SharedPrintSettings() = savedShared;
        // The backend is taken out here because the fixture's members are destroyed after
        // TearDown, and the installed pointer would then dangle.
        SetPrintBackend(nullptr);
    }
};

} // namespace

// Takes three pages that differ only in their colours through classification, writing and reading
// back. Each must be stored in the smallest form that loses nothing, and rendering must give back
// the same pixels.
TEST(PdfWriter, PagesAreLosslessImagesOfTheSmallestForm)
{
    QTemporaryDir out;
    // A page of 20 x 10 mm: 200 x 100 pixels, 56.6929 x 28.3465 points.
    QImage bw(200, 100, QImage::Format_RGB32), grey(200, 100, QImage::Format_RGB32), rgb(200, 100, QImage::Format_RGB32);
    bw.fill(Qt::white);
    grey.fill(Qt::white);
    rgb.fill(Qt::white);
    // The pattern leaves most pixels white and shifts from column to column: x = 3 sets y = 3, 8,
    // 13 and so on, x = 6 sets y = 6, 11, 16. A shifted, mirrored or scaled page would therefore
    // show up in the comparison.
    for (int x = 0; x < 200; x += 3)
        for (int y = x % 7; y < 100; y += 5) {
            bw.setPixel(x, y, qRgb(0, 0, 0));
            // Equal channels make a grey. x runs up to 198, so there are many levels between black
            // and white and one bit per pixel cannot hold them.
            grey.setPixel(x, y, qRgb(x % 256, x % 256, x % 256));
            // Unequal channels force colour: x = 3, y = 8 gives (3, 16, 252).
            rgb.setPixel(x, y, qRgb(x % 256, y * 2, 255 - x % 256));
        }
    EXPECT_EQ(ClassifyPageImage(bw), TPdfImageForm::BlackWhite);
    EXPECT_EQ(ClassifyPageImage(grey), TPdfImageForm::Grey);
    EXPECT_EQ(ClassifyPageImage(rgb), TPdfImageForm::Rgb);

    auto w = std::make_unique<TMacPDFWriter>(20 * 72 / 25.4, 10 * 72 / 25.4);
    // The path is kept in a variable because it is needed again after the writer is gone.
    const QString folder = w->WorkFolder();
    // The result is 0 only if none of the three permission bits is set.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    for (const QImage *img : {&bw, &grey, &rgb})
        w->AddPage(*img);
    const QString pdf = w->Finish();
    // A second Finish must hand back the same file and add nothing to it, so the page count stays
    // at 3.
    EXPECT_EQ(w->Finish(), pdf);
    EXPECT_EQ(w->PageCount(), 3);
    try {
        w->AddPage(bw);
        // FAIL is reached only when AddPage did not throw. It leaves the test at once, so the
        // checks below run on a writer that did refuse the page.
        FAIL() << "page added after Finish";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Das PDF ist bereits abgeschlossen."));
    }
    EXPECT_NO_THROW(CheckGeneratedPDF(pdf, 3));
    try {
        CheckGeneratedPDF(pdf, 4);
        FAIL() << "wrong page count accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Seitenanzahl des erzeugten PDFs stimmt nicht."));
    }

    const QStringList images = ImageLines(pdf);
    ASSERT_EQ(images.size(), 3) << images.join(QLatin1Char('\n')).toStdString();
    // Expected colour and depth in the order the pages were added: one bit grey, eight bit grey,
    // eight bit colour.
    const char *colors[] = {"gray", "gray", "rgb"};
    const char *bpc[] = {"1", "8", "8"};
    for (int i = 0; i < 3; ++i) {
        // The columns are padded with several blanks, so empty parts must be dropped for the
        // indexes to hold.
        const QStringList f = images.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_EQ(f.at(3), QStringLiteral("200"));
        EXPECT_EQ(f.at(4), QStringLiteral("100"));
        EXPECT_EQ(f.at(5), QString::fromLatin1(colors[i]));
        EXPECT_EQ(f.at(7), QString::fromLatin1(bpc[i]));
        EXPECT_EQ(f.at(8), QStringLiteral("image")); // deflated, not JPEG
    }
    const QImage *pages[] = {&bw, &grey, &rgb};
    // pdftoppm counts pages from 1, the array from 0. At 254 dpi the 20 x 10 mm page comes out at
    // 200 x 100 pixels again, so pixels can be compared one to one without scaling.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Difference(Rendered(pdf, i + 1, out.path()), *pages[i]), std::string()) << "page " << i + 1;

    // The work folder goes with the writer.
    w.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Returns the permission bits of a path, or -1 if it does not exist. lstat looks at a link itself
// and not at its target. The mask cuts off the file type, so a folder with st_mode 040700 gives
// 0700.
static int ModeOf(const QString &Path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The folder of a printout is its owner's alone, and so is the PDF from its first byte; the end by
// signal removes the folders of running printouts (the printout's own end after it does no harm).
// A start's sweep takes only what the program made and marked and nobody holds: the folder a run
// left when it was killed. Never a running printout's, another user's, a link, a folder of the
// user's that begins like one ("quillmap-print-notizen"), or one without the mark, such as the
// pages an older version is still writing.
TEST(PrintWorkFolder, GoesWithItsPrintoutAndTheSweepTakesOnlyWhatTheProgramMarkedAndNobodyHolds)
{
    QTemporaryDir tmp;
    // An unset variable gives a null array, which the destructor below tells apart from an empty
    // value: null removes the variable again, anything else is written back.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // Restoring in a destructor also covers the early return of a failed ASSERT. The object is
    // declared after tmp and so destroyed before it, which means TMPDIR no longer names the folder
    // when that is deleted.
    struct RestoreTmp {
        QByteArray v;
        ~RestoreTmp() { v.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", v); }
    } restoreTmp{oldTmp};
    QImage page(40, 20, QImage::Format_RGB32);
    page.fill(Qt::white);

    // Must come after TMPDIR was changed, since the writer's work folder is expected right below
    // tmp.
    auto writer = std::make_unique<TMacPDFWriter>(100, 50);
    const QString folder = writer->WorkFolder();
    EXPECT_EQ(QFileInfo(folder).path(), tmp.path());
    EXPECT_EQ(ModeOf(folder), 0700);
    // No page has been added yet, so this shows that the file exists with its final rights before
    // any page data is in it.
    EXPECT_EQ(ModeOf(folder + QStringLiteral("/Ausdruck.pdf")), 0600);
    writer->AddPage(page);
    // Called directly in place of a signal. The folder disappears while the writer is still alive,
    // and the reset below then destroys a writer whose folder is already gone.
    RemovePrintWorkFolders();
    EXPECT_FALSE(QFileInfo::exists(folder));
    writer.reset();
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());

    // A run killed while it printed: its folder, made and marked, with pages, and nobody holds it.
    const pid_t child = ::fork();
    // The child ends through _exit, which runs no destructors and none of the test program's exit
    // handlers. The folder therefore stays behind, and the child reports nothing as a test run of
    // its own.
    if (child == 0) {
        auto *killed = new TPrintWorkFolder; // never destroyed: the process ends as a kill ends it
        // O_EXCL makes the open fail if the file is already there. The exit code is 0 only if the
        // file was created and all eight bytes were written, and the parent checks that.
        const int fd = ::open(QFile::encodeName(killed->FilePath(QStringLiteral("Ausdruck.pdf"))).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ::_exit(fd >= 0 && ::write(fd, "%PDF-1.4", 8) == 8 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // Waiting for the child makes sure that it has ended, and with it any hold on its folder,
    // before the sweep runs.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child cannot pass its folder name back, so it is looked up by its prefix. tmp was empty
    // before the fork, so exactly one match must be the child's folder.
    const QStringList made = QDir(tmp.path()).entryList({PrintWorkFolderPrefix + QLatin1Char('*')}, QDir::Dirs);
    ASSERT_EQ(made.size(), 1);
    const QString killed = tmp.filePath(made.first());

    // Makes a folder like a work folder but without going through TPrintWorkFolder, optionally
    // with a PDF in it. It checks with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    const auto make = [&](const QString &Name, bool WithPages) {
        const QString path = tmp.filePath(Name);
        EXPECT_TRUE(QDir().mkpath(path));
        // The mode is set explicitly because the one mkpath gives depends on the umask. These
        // folders must not differ from real ones in their rights.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
        if (WithPages) {
            QFile f(path + QStringLiteral("/Ausdruck.pdf"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4");
        }
        return path;
    };
    const QString notes = tmp.filePath(PrintWorkFolderPrefix + QStringLiteral("notizen"));
    ASSERT_TRUE(QDir().mkpath(notes));
    {
        // The block closes the file before the sweep, so its content is on disk by then.
        QFile letter(notes + QStringLiteral("/Brief an Tante Erna.txt"));
        ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
        letter.write("Liebe Erna,");
    }
    const QString older = make(PrintWorkFolderPrefix + QStringLiteral("Ab12Cd"), true); // no mark: an older version's
    const QString unmarkedEmpty = make(PrintWorkFolderPrefix + QStringLiteral("Ef34Gh"), false);
    const QString other = make(QStringLiteral("quillmap-andere"), true);
    // The link's target lies outside the swept folder. Its file shows whether the sweep followed
    // the link.
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("Ausdruck.pdf"));
    {
        QFile f(outsideFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString link = tmp.filePath(PrintWorkFolderPrefix + QStringLiteral("Li1234"));
    ASSERT_TRUE(QFile::link(outside.path(), link));
    // A work folder held by this very process until the end of the test, as that of a running
    // printout is.
    TPrintWorkFolder running;
    {
        QFile f(running.FilePath(QStringLiteral("Ausdruck.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString foreign;
    // Only root can give files to another user. In an ordinary run foreign stays empty and its
    // check at the end is left out.
    if (::geteuid() == 0) {
        foreign = make(PrintWorkFolderPrefix + QStringLiteral("Fr5678"), true);
        ASSERT_EQ(::chown(QFile::encodeName(foreign + QStringLiteral("/Ausdruck.pdf")).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    // Of everything now in tmp only the child's folder may be counted and removed. The checks
    // below go through the others one by one.
    EXPECT_EQ(SweepPrintWorkFolders(tmp.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_EQ(QDir(notes).entryList(QDir::Files), QStringList{QStringLiteral("Brief an Tante Erna.txt")});
    EXPECT_TRUE(QFileInfo::exists(older + QStringLiteral("/Ausdruck.pdf")));
    EXPECT_TRUE(QFileInfo(unmarkedEmpty).isDir());
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/Ausdruck.pdf")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outsideFile));
    EXPECT_TRUE(QFileInfo::exists(running.FilePath(QStringLiteral("Ausdruck.pdf"))));
    if (!foreign.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/Ausdruck.pdf")));
    }
}

// Covers the refusals: impossible paper sizes, a document without pages, a file that is not a
// complete PDF and a file that does not exist. Each has its own message, and the exact text is
// compared.
TEST(PdfWriter, Errors)
{
    // Zero and a negative value, once as width and once as height, so both sides of the check are
    // exercised.
    struct Case {
        double w, h;
        const char *error;
    } cases[] = {{0, 100, "Die Papiergroesse ist ungueltig."}, {100, -1, "Die Papiergroesse ist ungueltig."}};
    for (const Case &c : cases) {
        try {
            TMacPDFWriter w(c.w, c.h);
            FAIL() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error));
        }
    }
    TMacPDFWriter empty(100, 100);
    try {
        empty.Finish();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Es sind keine Druckseiten vorhanden."));
    }
    QTemporaryDir d;
    QFile junk(d.filePath(QStringLiteral("x.pdf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // It begins like a PDF but has nothing behind the header, so the file exists with data in it
    // and still cannot be read. The missing file further down takes the other path and gets the
    // other message.
    junk.write("%PDF-1.4 kaputt");
    // Closing writes out the buffer, so the check below sees these bytes.
    junk.close();
    try {
        CheckGeneratedPDF(junk.fileName(), 1);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Das erzeugte PDF kann nicht gelesen werden."));
    }
    try {
        CheckGeneratedPDF(d.filePath(QStringLiteral("fehlt.pdf")), 1);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Es wurden keine vollstaendigen PDF-Daten erzeugt."));
    }
}

// Follows a direct print from the preview to the spooled job: the job's settings, the paper size,
// one image per page and the pixels of page 1.
TEST_F(SpoolFixture, DirectPrintSpoolsOnePdfOfPageImages)
{
    SetAddresses(NumberedAddresses(60));
    PrintChoices().PrintKind = TelefonListeA4;
    PrintChoices().ListLayout.FontSize = 0;
    // Addresses and choices are set before this, because FormCreate builds the pages from them.
    TF_Preview f;
    f.FormCreate();
    ASSERT_EQ(Preview().PreviewPageCount, 3);
    EXPECT_EQ(f.pnStatus->text(), QStringLiteral("Seite 1 von 3"));
    EXPECT_EQ(f.lbPaperSize->text(), QStringLiteral("Papierformat: DIN A4, HxB: 297 x 210 mm"));
    EXPECT_EQ(f.bnPrintDirect->toolTip(), QStringLiteral("Sofort drucken an: Testdrucker"));
    // A copy with its own pixels, so that drawing other pages during the job cannot change the
    // reference.
    const QImage page1 = f.PageBitmap().copy();

    ScopedMsgResponder r;
    f.bnPrintDirectClick();
    EXPECT_TRUE(r.Calls().empty()) << r.Messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(backend->JobCount(), 1);
    const QString pdf = backend->JobPdf(1);
    QSettings ini(backend->JobIni(1), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Job/Printer")).toString(), QStringLiteral("Testdrucker"));
    EXPECT_EQ(ini.value(QStringLiteral("Job/Title")).toString(), QStringLiteral("Quillmap-Ausdruck"));
    EXPECT_EQ(ini.value(QStringLiteral("Job/Copies")).toInt(), 1);
    // The range is empty when no pages were picked. A chosen range is written as first and last
    // page, such as "1-1".
    EXPECT_EQ(ini.value(QStringLiteral("Job/Range")).toString(), QString());

    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    // pdfinfo pads the value with blanks, hence \s+. The newline after the 3 keeps a count such as
    // 30 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    // A4 in points: 210 * 72 / 25.4 = 595.276 and 297 * 72 / 25.4 = 841.89.
    EXPECT_TRUE(info.contains(QStringLiteral("595.276 x 841.89 pts"))) << info.toStdString();
    const QStringList images = ImageLines(pdf);
    ASSERT_EQ(images.size(), 3);
    for (const QString &line : images) {
        const QStringList f2 = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // At 10 pixels per mm, 210 x 297 mm become 2100 x 2970 pixels.
        EXPECT_EQ(f2.at(3), QStringLiteral("2100"));
        EXPECT_EQ(f2.at(4), QStringLiteral("2970"));
        EXPECT_EQ(f2.at(8), QStringLiteral("image"));
    }
    QTemporaryDir out;
    EXPECT_EQ(Difference(Rendered(pdf, 1, out.path()), page1), std::string());
    // The pages are pure images, so no text comes out. What pdftotext does print are page
    // separators, which count as white space and are trimmed away.
    EXPECT_EQ(RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).trimmed(), QString());
    // The preview is back on its page, ready for the next job.
    EXPECT_TRUE(f.pnPrint->isEnabled());
    EXPECT_EQ(f.PageBitmap(), page1);
}

// Three ways in which no job comes about: the panel is cancelled, which is silent, no printer is
// chosen, and the printer refuses. The last two each give exactly one message and leave the
// preview usable.
TEST_F(SpoolFixture, PanelCancelledNoPrinterAndRefusedJob)
{
    SetAddresses(NumberedAddresses(5));
    PrintChoices().PrintKind = AnschriftenListeA4;
    TF_Preview f;
    f.FormCreate();
    ScopedMsgResponder r;

    // The first value is the panel's answer, here "cancelled", and the second would change the
    // settings, which a cancelled panel does not need.
    backend->PrintPanelAnswers.push_back({false, {}});
    f.bnPrintClick();
    EXPECT_EQ(backend->PrintPanelRuns, 1);
    EXPECT_EQ(backend->JobCount(), 0);
    EXPECT_TRUE(r.Calls().empty());

    // The form works with print settings of its own, so the printer is cleared there and not in
    // the shared settings.
    f.NativePrintInfo().Printer.clear();
    f.bnPrintDirectClick();
    ASSERT_EQ(r.Calls().size(), 1u);
    // German only: no class names of the program and no other platform's names.
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Drucken nicht moeglich\n\nDrucker pruefen\nEs ist kein Drucker "
                                           "ausgewaehlt. Bitte den Druckdialog verwenden."));
    EXPECT_EQ(backend->JobCount(), 0);

    r.Clear();
    f.NativePrintInfo().Printer = QStringLiteral("Testdrucker");
    backend->RefuseText = QStringLiteral("client-error-not-possible");
    f.bnPrintDirectClick();
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Drucken nicht moeglich\n\nDruckauftrag ausfuehren\n"
                                           "Der Drucker hat den Auftrag abgewiesen: client-error-not-possible"));
    EXPECT_TRUE(f.Ready());
    EXPECT_TRUE(f.pnPrint->isEnabled());
}

TEST_F(SpoolFixture, PanelChoosesPrinterRangeCopiesOrFile)
{
    // A temporary folder of this test's own: other programs printing at the same time must not
    // make the check for a left-over job folder fail.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Lies inside the fixture's folder and is removed together with it.
    const QString ownTmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(ownTmp));
    qputenv("TMPDIR", ownTmp.toLocal8Bit());
    struct RestoreTmp {
        QByteArray v;
        ~RestoreTmp() { v.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", v); }
    } restoreTmp{oldTmp};
    SetAddresses(NumberedAddresses(5));
    PrintChoices().PrintKind = AnschriftenListeA4;
    TF_Preview f;
    f.FormCreate();
    ScopedMsgResponder r;
    // A new backend with two printers and an empty spool folder. The assignment destroys the old
    // one, so the new one must be installed before anything prints.
    backend = std::make_unique<TSpoolPrintBackend>(dir.filePath(QStringLiteral("spool2")),
                                                   QStringList{QStringLiteral("Testdrucker"), QStringLiteral("Zweiter")});
    SetPrintBackend(backend.get());
    // The function plays the user: it gets the settings the panel was opened with and changes them
    // before the panel returns "print".
    backend->PrintPanelAnswers.push_back({true, [](TPrintSettings &s) {
                                              s.Printer = QStringLiteral("Zweiter");
                                              s.Copies = 2;
                                              s.AllPages = false;
                                              s.FirstPage = 1;
                                              s.LastPage = 1;
                                          }});
    f.bnPrintClick();
    ASSERT_EQ(backend->JobCount(), 1);
    QSettings ini(backend->JobIni(1), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Job/Printer")).toString(), QStringLiteral("Zweiter"));
    EXPECT_EQ(ini.value(QStringLiteral("Job/Copies")).toInt(), 2);
    EXPECT_EQ(ini.value(QStringLiteral("Job/Range")).toString(), QStringLiteral("1-1"));
    // The chosen printer becomes the printer of the next direct print and of the program.
    EXPECT_EQ(f.bnPrintDirect->toolTip(), QStringLiteral("Sofort drucken an: Zweiter"));
    EXPECT_EQ(SharedPrintSettings().Printer, QStringLiteral("Zweiter"));

    // Printed to a file: the panel proposes a file in the data folder, a name of the user's own
    // is taken, and a message says where the printout went.
    EXPECT_TRUE(r.Calls().empty());
    const QString savedDataDir = DataDir;
    DataDir = dir.filePath(QStringLiteral("Daten"));
    ASSERT_TRUE(QDir().mkpath(DataDir));
    struct RestoreDataDir {
        QString v;
        ~RestoreDataDir() { DataDir = v; }
    } restoreDataDir{savedDataDir};
    const QString file = dir.filePath(QStringLiteral("ausgabe.pdf"));
    QString proposed;
    // The proposal has to be read before OutputFile is overwritten. proposed is captured by
    // reference because it is checked after the click.
    backend->PrintPanelAnswers.push_back({true, [file, &proposed](TPrintSettings &s) {
                                              proposed = s.OutputFile;
                                              s.Disposition = TPrintDisposition::Save;
                                              s.OutputFile = file;
                                          }});
    f.bnPrintClick();
    // Still the one job from before: a printout to a file does not reach the spooler.
    EXPECT_EQ(backend->JobCount(), 1);
    EXPECT_NO_THROW(CheckGeneratedPDF(file, Preview().PreviewPageCount));
    EXPECT_EQ(proposed, DataDir + QStringLiteral("/Quillmap-Ausdruck.pdf"));
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert:\r\r") + file);

    // The proposal taken as it is: the printout is in the data folder.
    r.Clear();
    // OutputFile is left alone, so the file goes to the proposed name. That name is taken from now
    // on, which the later proposals depend on.
    backend->PrintPanelAnswers.push_back({true, [](TPrintSettings &s) { s.Disposition = TPrintDisposition::Save; }});
    f.bnPrintClick();
    EXPECT_NO_THROW(CheckGeneratedPDF(proposed, Preview().PreviewPageCount));
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert:\r\r") + proposed);

    // A printout to a file that is there replaces it only on "Ja" ("Nein" is framed), the open
    // address file never, and the next proposal is a free name.
    const auto bytesOf = [](const QString &Name) {
        // A file that cannot be opened gives an empty array, so a lost file differs from the
        // content remembered before.
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray printed = bytesOf(file);
    const QString adrFile = dir.filePath(QStringLiteral("Adressen.qlmap"));
    {
        QFile a(adrFile);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write("Adressen");
    }
    const QString savedOpen = Session().CurrentFileName;
    // Makes this file the open address file of the session, which a printout must not overwrite.
    Session().CurrentFileName = adrFile;
    struct RestoreOpen {
        QString v;
        ~RestoreOpen() { Session().CurrentFileName = v; }
    } restoreOpen{savedOpen};
    for (const QString &target : {file, adrFile}) {
        r.Clear();
        // The queued answer is "Nein". It matters for the existing PDF, which is asked about; the
        // address file is refused with a message that has only an OK button.
        r.Queue(mrNo);
        backend->PrintPanelAnswers.push_back({true, [target, &proposed](TPrintSettings &s) {
                                                  proposed = s.OutputFile;
                                                  s.Disposition = TPrintDisposition::Save;
                                                  s.OutputFile = target;
                                              }});
        f.bnPrintClick();
        ASSERT_EQ(r.Calls().size(), 1u) << qPrintable(target);
        EXPECT_EQ(r.Last().Buttons, target == file ? mbYesNo : TMsgDlgButtons(mbOK)) << qPrintable(r.Last().Msg);
        EXPECT_EQ(r.Last().FocusResult, target == file ? mrNo : mrNone);
        // "Quillmap-Ausdruck.pdf" exists since the printout above, so the number 2 is added. It
        // stays at 2 in both rounds because neither of them writes a file.
        EXPECT_EQ(proposed, DataDir + QStringLiteral("/Quillmap-Ausdruck-2.pdf"));
    }
    EXPECT_EQ(bytesOf(file), printed);
    EXPECT_EQ(bytesOf(adrFile), QByteArray("Adressen"));
    EXPECT_EQ(backend->JobCount(), 1);
    // The system's panel asked itself: the job does not ask a second time.
    r.Clear();
    backend->PrintPanelAnswers.push_back({true, [file](TPrintSettings &s) {
                                              s.Disposition = TPrintDisposition::Save;
                                              s.OutputFile = file;
                                              // With the replacement already confirmed, the only
                                              // message expected is the one that names the saved
                                              // file.
                                              s.ReplaceConfirmed = true;
                                          }});
    f.bnPrintClick();
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert:\r\r") + file);

    // No job file is left behind in the temporary folder.
    ASSERT_EQ(QDir::tempPath(), ownTmp);
    // The check just above makes sure that the temporary folder really is ownTmp; otherwise this
    // search could find nothing simply by looking in the wrong place.
    EXPECT_TRUE(QDir(ownTmp).entryList({QStringLiteral("quillmap-print-*")}, QDir::Dirs).isEmpty());
}

// Printing at once with settings that print into a file (chosen in the print panel of the print
// dialog's settings): the file is written without any printer and the message names it. The
// panel's leave to replace the file holds for one printout: the next one asks before it replaces
// the printout, "Nein" framed, and keeps it on "Nein".
TEST_F(SpoolFixture, DirectPrintWritesTheFileOfTheSettingsAndAsksBeforeReplacingIt)
{
    SetAddresses(NumberedAddresses(5));
    PrintChoices().PrintKind = AnschriftenListeA4;
    const QString file = dir.filePath(QStringLiteral("liste.pdf"));
    // The file exists beforehand, so the first printout really has to replace something. That it
    // then passes as a PDF proves that it did.
    qlmtest::WriteBytes(file, "vorher");
    TPrintSettings &shared = SharedPrintSettings();
    // Without a printer a job for the spooler would end in an error message, so success shows that
    // the file route needs none.
    shared.Printer.clear();
    shared.Disposition = TPrintDisposition::Save;
    shared.OutputFile = file;
    shared.ReplaceConfirmed = true;
    TF_Preview f;
    f.FormCreate();
    EXPECT_EQ(f.bnPrintDirect->toolTip(), QStringLiteral("Sofort drucken in die PDF-Datei: ") + file);

    ScopedMsgResponder r;
    f.bnPrintDirectClick();
    ASSERT_EQ(r.Calls().size(), 1u) << qPrintable(r.Messages().join(QLatin1Char('\n')));
    EXPECT_EQ(r.Last().Msg, PrintFileSavedText(file));
    EXPECT_EQ(backend->JobCount(), 0);
    EXPECT_NO_THROW(CheckGeneratedPDF(file, Preview().PreviewPageCount));
    // Both the shared settings and the form's own must lose the permission, or the next printout
    // from either would replace the file unasked.
    EXPECT_FALSE(shared.ReplaceConfirmed);
    EXPECT_FALSE(f.NativePrintInfo().ReplaceConfirmed);

    // The finished printout is the reference: after "Nein" the file must hold exactly these bytes.
    const QByteArray printed = qlmtest::ReadBytes(file);
    r.Clear();
    r.Queue(mrNo);
    f.bnPrintDirectClick();
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, ExportReplaceQuestion(file));
    EXPECT_EQ(r.Last().FocusResult, mrNo);
    EXPECT_EQ(qlmtest::ReadBytes(file), printed);
    EXPECT_EQ(backend->JobCount(), 0);
    EXPECT_TRUE(f.pnPrint->isEnabled());
}

// The system's print panel shows the file that a printout to a file goes to: the proposal of the
// job, not a name in whatever folder the program was started from.
TEST(SystemPrintBackend, ThePanelProposesTheJobsFile)
{
    QTemporaryDir dir;
    // The real backend of the platform, not the spooling one, because its own panel is under test.
    const std::unique_ptr<TPrintBackend> backend = CreateSystemPrintBackend();
    TPrintSettings s;
    s.OutputFile = dir.filePath(QStringLiteral("Quillmap-Ausdruck.pdf"));
    // A value that is neither empty nor a path, so a name field that was not found can be told
    // from an empty one.
    QString shown = QStringLiteral("-");
    // RunPrintPanel blocks in its own event loop, so the check is queued beforehand and runs once
    // that loop is going. Capturing by reference is fine because the panel returns before this
    // function does.
    QTimer::singleShot(0, [&] {
        QWidget *panel = QApplication::activeModalWidget();
        ASSERT_NE(panel, nullptr);
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("filename")))
            shown = name->text();
        // The panel has to be closed from here, or RunPrintPanel would not return. Rejecting it is
        // also why false is expected.
        qobject_cast<QDialog *>(panel)->reject();
    });
    EXPECT_FALSE(backend->RunPrintPanel(s, 1, nullptr));
    EXPECT_EQ(shown, s.OutputFile);
}

// After a spooled label job the stored start position must move behind the last label printed, so
// that the next job goes on there. A printout to a file uses up no labels and leaves the position
// alone.
TEST_F(SpoolFixture, LabelJobStoresThePositionAfterTheLastPrintedPage)
{
    // A stand-in label printout of five pages whose last label on page n is column 1, row n.
    SetRenderer(EttikettenUser, [](TPrintCanvas &, int Nr) {
        TPreviewState &p = Preview();
        // The first call only counts: it reports five pages, clears the flag and draws nothing.
        // Later calls are for a page and set the label position.
        if (p.CountingPass) {
            p.PreviewPageCount = 5;
            p.CountingPass = false;
            return;
        }
        p.LastLabelCol = 1;
        p.LastLabelRow = Nr;
    });
    SetAddresses(NumberedAddresses(3));
    PrintChoices().PrintKind = EttikettenUser;
    // Pages 2 to 3 end at row 3, so field 8 becomes 4 and field 9 keeps column 1. All pages end at
    // row 5, which gives 6. Saving to a file leaves the 1|1 of the format as it was.
    struct Case {
        bool all;
        TPrintDisposition disposition;
        QString expected; // fields 8 and 9 after the job
    } cases[] = {{false, TPrintDisposition::Spool, QStringLiteral("4|1")},
                 {true, TPrintDisposition::Spool, QStringLiteral("6|1")},
                 {false, TPrintDisposition::Save, QStringLiteral("1|1")}};
    for (const Case &c : cases) {
        IniWriteInteger(QStringLiteral("Labels"), QStringLiteral("NrOf"), 0);
        // Each round starts from a fresh format at position 1|1, so the result of the round before
        // does not carry over.
        Session().LabelFormats.Clear();
        Session().LabelFormats.Add(QStringLiteral("Test|2|7|99|42|0|0|1|1|Arial|7|Arial|9|"));
        PrintChoices().LabelFormatIndex = 0;
        TF_Preview f;
        f.FormCreate();
        ASSERT_EQ(Preview().PreviewPageCount, 5);
        const QString file = dir.filePath(QStringLiteral("etiketten.pdf"));
        backend->PrintPanelAnswers.push_back({true, [c, file](TPrintSettings &s) {
                                                  // The page range is set in every case. With AllPages
                                                  // on it must be ignored, which shows in the expected
                                                  // 6 instead of 4.
                                                  s.AllPages = c.all;
                                                  s.FirstPage = 2;
                                                  s.LastPage = 3;
                                                  s.Disposition = c.disposition;
                                                  s.OutputFile = file;
                                              }});
        ScopedMsgResponder r;
        f.bnPrintClick();
        // Only a printout to a file says where it went.
        EXPECT_EQ(r.Calls().size(), c.disposition == TPrintDisposition::Save ? 1u : 0u);
        const QString line = Session().LabelFormats[0];
        EXPECT_EQ(GetSepField(QLatin1Char('|'), line, 8) + QLatin1Char('|') + GetSepField(QLatin1Char('|'), line, 9),
                  c.expected);
        // For a spooled job the new position must be in the settings file as well, not just in
        // memory.
        if (c.disposition == TPrintDisposition::Spool) {
            EXPECT_EQ(IniReadString(QStringLiteral("Labels"), QStringLiteral("Label1"), QString()), line);
        }
        // The label position of the screen is put back after the job.
        EXPECT_EQ(Preview().LastLabelRow, 1);
    }
    RegisterSheetRenderers();
}

// Checks how many entries each scope puts on the print list, and that the preview copes with an
// empty one by disabling both print buttons.
TEST_F(SpoolFixture, ScopesAndNothingToPrint)
{
    SetAddresses({{{"Name", "Abel"}, {"Telefon1", "1"}}, {{"Name", "Berg"}, {"Telefon1", "2"}, {"Markiert", "1"}}});
    PrintChoices().PrintKind = TelefonListeA4;
    // For a single address the copies set the entries: 3 give 3, and 0 still gives 1. Without a
    // current address (-1) there are none. The marked scope finds the one marked address, and the
    // full scope both.
    struct Case {
        int scope, copies, current;
        int entries;
    } cases[] = {{Eine, 3, 1, 3}, {Eine, 0, 1, 1}, {Eine, 2, -1, 0}, {Markierte, 1, -1, 1}, {Alle, 1, -1, 2}};
    for (const Case &c : cases) {
        Session().ViewList.ItemIndex = c.current;
        PrintChoices().PrintScope = c.scope;
        PrintChoices().PrintCopies = c.copies;
        TF_Preview f;
        f.FormCreate();
        EXPECT_EQ(Preview().PrintList.Count(), c.entries);
        if (c.entries == 0) {
            EXPECT_EQ(Preview().PreviewPageCount, 0);
            EXPECT_EQ(f.pnStatus->text(), QStringLiteral("Keine Adressen zum Drucken"));
            EXPECT_FALSE(f.bnPrint->isEnabled());
            EXPECT_FALSE(f.bnPrintDirect->isEnabled());
            // Paging has nothing to page.
            f.bnLastPageClick();
            f.bnIncPageClick();
            EXPECT_EQ(Preview().CurPage, 1);
            EXPECT_EQ(f.pnStatus->text(), QStringLiteral("Keine Adressen zum Drucken"));
        }
    }
    // Marked scope with no marked address left.
    Session().AdrList.Items(1)->Markiert = false;
    PrintChoices().PrintScope = Markierte;
    TF_Preview f;
    f.FormCreate();
    EXPECT_EQ(Preview().PreviewPageCount, 0);
}

// The order of the print list must be that of the list on the screen, for all addresses as well as
// for the marked ones alone.
TEST_F(SpoolFixture, PrintedAddressesFollowTheListAsShownDescendingToo)
{
    SetAddresses({{{"Name", "Abel"}, {"Markiert", "1"}}, {{"Name", "Berg"}}, {{"Name", "Cramer"}, {"Markiert", "1"}}});
    PrintChoices().PrintKind = TelefonListeA4;
    const auto printedNames = [] {
        QStringList names;
        for (int i = 0; i < Preview().PrintList.Count(); ++i)
            names << Session().AdrList.Items(Preview().PrintList.Objects(i))->Name;
        return names;
    };
    const struct {
        bool ascending;
        int scope;
        QStringList names;
    } cases[] = {
        {true, Alle, {"Abel", "Berg", "Cramer"}},
        {false, Alle, {"Cramer", "Berg", "Abel"}},
        {false, Markierte, {"Cramer", "Abel"}},
    };
    for (const auto &c : cases) {
        // Only the flag changes and the addresses stay as they were set, so descending has to come
        // from how the print list is filled.
        Session().SortAscending = c.ascending;
        PrintChoices().PrintScope = c.scope;
        TF_Preview f;
        f.FormCreate();
        EXPECT_EQ(printedNames(), c.names) << c.ascending << " " << c.scope;
    }
    // The session is shared with other tests, so the order is put back to ascending.
    Session().SortAscending = true;
}

// Paging must stop at both ends, zooming must switch between a fixed size and one that fits the
// window, and closing must wait for a running job.
TEST_F(SpoolFixture, PagingZoomAndClosingWhileBusy)
{
    SetAddresses(NumberedAddresses(60));
    PrintChoices().PrintKind = TelefonListeA4;
    PrintChoices().ListLayout.FontSize = 0;
    TF_Preview f;
    // A fixed window size, shown before the form is set up, gives the viewport a real height for
    // the fitted page.
    f.resize(800, 600);
    f.show();
    f.FormCreate();
    f.bnLastPageClick();
    EXPECT_EQ(f.pnStatus->text(), QStringLiteral("Seite 3 von 3"));
    f.bnIncPageClick();
    EXPECT_EQ(Preview().CurPage, 3);
    f.bnDecPageClick();
    EXPECT_EQ(f.pnStatus->text(), QStringLiteral("Seite 2 von 3"));
    f.bnFirstPageClick();
    f.bnDecPageClick();
    EXPECT_EQ(Preview().CurPage, 1);
    f.bnZoom->click();
    // Half of the 2100 x 2970 pixels of an A4 page.
    EXPECT_EQ(f.Image1->size(), QSize(1050, 1485));
    f.bnUnzoom->click();
    // The fitted page leaves at least 20 pixels of the visible height free.
    EXPECT_LE(f.Image1->height(), f.ScrollBox1->viewport()->height() - 20);

    // The window refuses to close while a job runs.
    bool busy = false, visible = false;
    // The function runs inside bnPrintClick, so the form is in the middle of a job when the close
    // button is clicked. The results are stored and checked after the job.
    backend->PrintPanelAnswers.push_back({true, [&](TPrintSettings &) {
                                              busy = f.Busy();
                                              f.bnESC->click();
                                              visible = f.isVisible();
                                          }});
    f.bnPrintClick();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(visible);
    // The same click must work once the job is over, which shows that the busy state was cleared.
    f.bnESC->click();
    EXPECT_FALSE(f.isVisible());
}

// A kind of printout for which no renderer is registered must still give a valid preview: one
// page, entirely white.
TEST_F(SpoolFixture, KindWithoutRendererGivesOneBlankPage)
{
    SetAddresses(NumberedAddresses(2));
    PrintChoices().PrintKind = KalenderA4Quer3Spalten80x125;
    TF_Preview f;
    f.FormCreate();
    EXPECT_EQ(Preview().PreviewPageCount, 1);
    // The reference takes its size from the page itself, so the comparison is about the content
    // alone.
    QImage white(f.PageBitmap().size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(f.PageBitmap(), white);
}
