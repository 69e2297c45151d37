// Journey of a printout into a PDF file chosen in the print dialog's settings: "Datei" ->
// "Drucken..." -> "Einstellungen..." -> print into a file, "Vorschau zeigen" off, OK. The file is
// written without any printer and the message names it; read back in a fresh process it holds the
// pages. A printer chosen in the dialog afterwards prints on paper again.
#include "journey_print.h"
#include "journey_support.h"

#include "f_print.h"
#include "print_settings.h"
#include "print_spool_backend.h"
#include "test_support.h"
#include "tw_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QToolButton>

using journey::PdfImageCount;
using journey::PdfInfoValue;
using journey::SpoolPrinter;

TEST_F(Journey, APdfChosenInThePrintSettingsIsWrittenAndNamed)
{
    SpoolPrinter printer(Path(QStringLiteral("spool")));
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString pdf = Path(QStringLiteral("Telefonliste.pdf"));
    StartProgram({file});

    // The panel of "Einstellungen...": print into a file, the proposal replaced by a name of the
    // user's own.
    QString proposed;
    printer.backend.PrintPanelAnswers.push_back({true, [&](TPrintSettings &s) {
                                                     proposed = s.OutputFile;
                                                     s.Disposition = TPrintDisposition::Save;
                                                     s.OutputFile = pdf;
                                                 }});
    QString shownInTheBox;
    int chosenPrinter = 0;
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<Tf_Print *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
        QTest::mouseClick(d->bnPrinterOptions, Qt::LeftButton);
        shownInTheBox = d->cbPrinter->placeholderText();
        chosenPrinter = d->cbPrinter->currentIndex();
        journey::PrintAllShown(m, false);
    });
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert"));
    Menu(QStringLiteral("mnu_Print"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 30000))
        << qPrintable(ModalLog());
    // The program's version is not part of the proposed name.
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("Quillmap-Ausdruck.pdf"));
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QDir(DataDir).absolutePath());
    EXPECT_EQ(shownInTheBox, QStringLiteral("PDF-Datei: Telefonliste.pdf"));
    EXPECT_EQ(chosenPrinter, -1);
    EXPECT_TRUE(QString(Modals().back().Text).remove(QChar(0x200B)).contains(pdf)) << qPrintable(ModalLog());
    EXPECT_EQ(printer.backend.JobCount(), 0);

    // The printer chosen in the dialog: the same printout goes to the printer, the file stays.
    const QByteArray written = qlmtest::ReadBytes(pdf);
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_Print *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
        const int at = d->cbPrinter->findText(QStringLiteral("Testdrucker"));
        ASSERT_GE(at, 0);
        d->cbPrinter->setFocus();
        d->cbPrinter->setCurrentIndex(at);
        emit d->cbPrinter->activated(at);
        journey::PrintAllShown(m, false);
    });
    Keys(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return printer.backend.JobCount() == 1 && !QApplication::activeModalWidget(); }, 30000))
        << qPrintable(ModalLog());
    EXPECT_EQ(qlmtest::ReadBytes(pdf), written);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // Read back by poppler in processes of their own: the pages of the printout, each one page
    // image, on A4 - as many as went to the printer.
    const QString pages = PdfInfoValue(pdf, QStringLiteral("Pages"));
    EXPECT_GE(pages.toInt(), 1);
    EXPECT_EQ(pages, PdfInfoValue(printer.backend.JobPdf(1), QStringLiteral("Pages")));
    EXPECT_TRUE(PdfInfoValue(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595.276 x 841.89")));
    EXPECT_EQ(PdfImageCount(pdf), pages.toInt());
}
