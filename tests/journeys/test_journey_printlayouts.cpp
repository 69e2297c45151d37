// Journeys of the printouts beyond the lists: the user chooses a printout in the print dialog (or
// a command of the main window), prints it to the spooling test printer and the PDF is checked;
// what a printout stores in the settings file is read back from disk after the program ended.
#include "journey_print.h"
#include "journey_support.h"

#include "f_preview.h"
#include "f_print.h"
#include "f_printone.h"
#include "print_settings.h"
#include "print_spool_backend.h"
#include "tw_settings.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

using journey::PdfImageCount;
using journey::PdfInfoValue;
using journey::SpoolPrinter;

void ClickItem(QListWidget *List, const QString &Contains)
{
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->text().contains(Contains)) {
            List->scrollToItem(List->item(i));
            QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(i)).center());
            return;
        }
    ADD_FAILURE() << "no item " << qPrintable(Contains);
}

} // namespace

TEST_F(Journey, LabelSheetFromTheThirdRowOfTheSecondColumnIsPrintedAndTheNextLabelRemembered)
{
    SpoolPrinter printer(Path(QStringLiteral("spool")));
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_Print *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
        QTest::mouseClick(d->sbEtiketten, Qt::LeftButton);
        ClickItem(d->List1, QStringLiteral("Standard1|"));
        QTest::mouseClick(d->cbMemory, Qt::LeftButton);
        // Column 2, row 3 of the 2 x 7 sheet.
        QTableWidget *sheet = d->sgET;
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->visualItemRect(sheet->item(2, 1)).center());
        ASSERT_EQ(d->edSpalteStart->value(), 2);
        ASSERT_EQ(d->edZeileStart->value(), 3);
        QTest::mouseClick(d->cbPreview, Qt::LeftButton); // print at once
        ASSERT_FALSE(d->cbPreview->isChecked());
        journey::PressButton(d, QStringLiteral("OK"));
    });
    Keys(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return printer.backend.JobCount() == 1; })) << qPrintable(ModalLog());

    // Twelve sample addresses: five labels on the first sheet, seven on the second.
    const QString pdf = printer.backend.JobPdf(1);
    EXPECT_EQ(PdfInfoValue(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_TRUE(PdfInfoValue(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595.276 x 841.89")));
    EXPECT_EQ(PdfImageCount(pdf), 2);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // The last label was column 1, row 7: the next printout starts at column 2, row 1.
    QFile cfg(IniFileName);
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(cfg.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Standard1|2|7|99|42|0|0|1|2|"))) << qPrintable(text);
}

TEST_F(Journey, ChosenElementsOfTheCurrentAddressArePrintedAndTheSetIsKept)
{
    SpoolPrinter printer(Path(QStringLiteral("spool")));
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_PrintOne *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
        EXPECT_EQ(d->cbSelection->currentText(), QStringLiteral("Alle Adresselemente"));
        QTest::mouseClick(d->sbDeselectAll, Qt::LeftButton);
        // Tick NAME and ORT with the space bar.
        for (const QString &key : {QStringLiteral("NAME"), QStringLiteral("ORT")}) {
            QListWidgetItem *item = d->clbPrintInfo->findItems(key, Qt::MatchExactly).value(0);
            ASSERT_NE(item, nullptr);
            QTest::mouseClick(d->clbPrintInfo->viewport(), Qt::LeftButton, {},
                              d->clbPrintInfo->visualItemRect(item).center());
            QTest::keyClick(d->clbPrintInfo, Qt::Key_Space);
        }
        ASSERT_EQ(d->TickedItems(), (QStringList{QStringLiteral("NAME"), QStringLiteral("ORT")}));
        // Saved as a set of its own.
        d->cbSelection->lineEdit()->selectAll();
        QTest::keyClicks(d->cbSelection->lineEdit(), QStringLiteral("Kurz"));
        QTest::mouseClick(d->bnSaveSelectionSet, Qt::LeftButton);
        d->SpinEdit1->selectAll();
        QTest::keyClicks(d->SpinEdit1, QStringLiteral("3"));
        journey::PressButton(d, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("mnu_EineAdresse"));
    ASSERT_TRUE(WaitUntil([&] { return printer.backend.JobCount() == 1; })) << qPrintable(ModalLog());
    const QString pdf = printer.backend.JobPdf(1);
    EXPECT_EQ(PdfInfoValue(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_TRUE(PdfInfoValue(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595.276 x 841.89")));
    EXPECT_EQ(PdfImageCount(pdf), 1);
    QFile job(printer.backend.JobIni(1));
    ASSERT_TRUE(job.open(QIODevice::ReadOnly));
    const QString jobText = QString::fromUtf8(job.readAll());
    EXPECT_TRUE(jobText.contains(QStringLiteral("Copies=3"))) << qPrintable(jobText);
    EXPECT_TRUE(jobText.contains(QStringLiteral("-Einzelausdruck"))) << qPrintable(jobText);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    QFile cfg(IniFileName);
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(cfg.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Kurz=NAME,ORT,"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("LastIndex=1"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("PrintOneOrientation=Hoch"))) << qPrintable(text);
}
