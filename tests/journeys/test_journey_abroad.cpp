// Journey of an address abroad: a customer in Toronto typed into the address window (F4) with
// his province and country, saved, and printed on an envelope into a PDF file through the print
// dialog. The envelope's place line stands in Canada's order, "Toronto ON  M5H 2S6", with the
// country under it; the PDF's page is read back after the program has ended, the address in a
// fresh process.
#include "journey_print.h"
#include "journey_support.h"

#include "adr_session.h"
#include "f_print.h"
#include "frm_adrwork.h"
#include "print_canvas.h"
#include "print_country.h"
#include "print_settings.h"
#include "print_spool_backend.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace {

// The envelope's recipient block stands 65 mm from the right edge, its lines 4 mm apart, in
// "Arial" of 10 points: the text alone, drawn by the program's canvas on white, is what a line of
// the page shows there pixel for pixel.
constexpr int RecipientRight = 650, LinePitch = 40, FontHeight = 32;

// The top of the line of Page at the recipient block that shows Text, -1 when none does.
int LineShowing(const QImage &Page, const QString &Text)
{
    const int x0 = Page.width() - RecipientRight;
    QImage line(RecipientRight, LinePitch, QImage::Format_RGB32);
    line.fill(Qt::white);
    {
        TPrintCanvas c(&line);
        c.SetFontName(QStringLiteral("Arial"));
        c.SetFontHeight(FontHeight);
        c.SetFontColor(Qt::black);
        c.TextOut(0, 0, Text);
    }
    const int rows = LinePitch - 4; // the next line's glyphs start below
    int ink = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < line.width(); ++x)
            ink += qGray(line.pixel(x, y)) < 128;
    EXPECT_GT(ink, 0) << qPrintable(Text);
    for (int top = 0; top + rows <= Page.height(); ++top) {
        bool same = true;
        for (int y = 0; y < rows && same; ++y)
            for (int x = 0; x < line.width() && same; ++x)
                same = qAbs(qGray(Page.pixel(x0 + x, top + y)) - qGray(line.pixel(x, y))) <= 8;
        if (same)
            return top;
    }
    return -1;
}

} // namespace

TEST_F(Journey, ACustomerInTorontoTypedInIsPrintedOnAnEnvelopeInCanadasOrder)
{
    HomeCountryOverride() = QStringLiteral("DE");
    journey::SpoolPrinter printer(Path(QStringLiteral("spool")));
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString pdf = Path(QStringLiteral("Toronto.pdf"));
    StartProgram({file});
    ShowCategory(QStringLiteral("Privat")); // the new address gets it

    // F4: the firm, its street, country, postcode, town and province typed; "Speichern" takes the
    // address and saves the file.
    OnModal([](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        journey::Type(f->txtName, QStringLiteral("Maple Leaf Foods"));
        journey::Type(f->txtStrasse, QStringLiteral("350 Bay Street, Suite 700"));
        journey::Retype(f->findChild<QLineEdit *>(QStringLiteral("txtLand")), QStringLiteral("CA"));
        journey::Type(f->txtPLZ, QStringLiteral("M5H 2S6"));
        journey::Type(f->txtOrt, QStringLiteral("Toronto"));
        journey::Type(f->findChild<QComboBox *>(QStringLiteral("txtStaat")), QStringLiteral("ON"));
        journey::PressButton(f, QStringLiteral("Speichern"));
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    const QDateTime before = QFileInfo(file).lastModified();
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !AppWindows.frmAdrWork->isVisible() && QFileInfo(file).lastModified() != before; }, 30000))
        << qPrintable(ModalLog());

    // Ctrl+P: envelopes, the address shown, into a PDF file chosen in the print settings, at once.
    printer.backend.PrintPanelAnswers.push_back({true, [&](TPrintSettings &s) {
                                                     s.Disposition = TPrintDisposition::Save;
                                                     s.OutputFile = pdf;
                                                 }});
    OnModal([](QWidget *m) { journey::PrintEnvelopesAtOnce(m, ScopeOneText); });
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert"));
    Keys(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 30000)) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    HomeCountryOverride().clear();

    // The address as typed, read by a fresh process.
    const journey::Address a = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), QStringLiteral("Maple Leaf Foods"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.value(QStringLiteral("Strasse")), QStringLiteral("350 Bay Street, Suite 700"));
    EXPECT_EQ(a.value(QStringLiteral("Land")), QStringLiteral("CA"));
    EXPECT_EQ(a.value(QStringLiteral("PLZ")), QStringLiteral("M5H 2S6"));
    EXPECT_EQ(a.value(QStringLiteral("Ort")), QStringLiteral("Toronto"));
    EXPECT_EQ(a.value(QStringLiteral("Staat")), QStringLiteral("ON"));

    // One envelope page (DL landscape) in the PDF, read by poppler: the street, under it the
    // place in Canada's order, under that the country; the German order is nowhere.
    EXPECT_EQ(journey::PdfInfoValue(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    const QString images = Path(QStringLiteral("pages"));
    ASSERT_TRUE(QDir().mkpath(images));
    const QList<QImage> pages = journey::PdfImages(pdf, images);
    ASSERT_EQ(pages.size(), 1);
    const QImage page = pages.first().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.size(), QSize(2200, 1100));
    const int place = LineShowing(page, QStringLiteral("Toronto ON  M5H 2S6"));
    ASSERT_GE(place, 0);
    EXPECT_EQ(LineShowing(page, QStringLiteral("350 Bay Street, Suite 700")), place - LinePitch);
    EXPECT_EQ(LineShowing(page, QStringLiteral("KANADA")), place + LinePitch);
    EXPECT_EQ(LineShowing(page, QStringLiteral("M5H 2S6 Toronto")), -1);
    EXPECT_EQ(LineShowing(page, QStringLiteral("Toronto ON M5H 2S6")), -1);
}
