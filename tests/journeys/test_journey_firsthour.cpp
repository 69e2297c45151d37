// Journeys of a new user's first hour: a search for a street written with "ss" finds the streets
// written with "ß" and search and replace changes them; a click on a column header keeps the
// chosen address; labels of addresses abroad carry their country; the address window, the
// new-file dialog and every page of the function bar show everything at 1024 x 768; the RTF
// table without columns and the hidden button row stand as they should.
#include "adr_session.h"
#include "frm_adrwork.h"
#include "f_print.h"
#include "file_menu_newfile.h"
#include "frm_exporttable.h"
#include "frm_find.h"
#include "journey_print.h"
#include "journey_support.h"
#include "namelist.h"
#include "print_country.h"
#include "print_state.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

using journey::ClickHeader;

using journey::PdfInfoValue;
using journey::PdfImages;
using journey::Poppler;
using journey::SpoolPrinter;

// The IDs of the addresses the name list shows.
QSet<QString> ShownIds()
{
    QSet<QString> ids;
    TNameListModel *model = TNameList::Instance()->Model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (const TAdresse *a = model->AdrOfRow(r))
            ids.insert(QString::number(a->ID));
    return ids;
}

// The ID of the address in the name list's selected row (empty without one).
QString SelectedRowId()
{
    TNameList *n = TNameList::Instance();
    const QModelIndex i = n->Grid()->currentIndex();
    const TAdresse *a = i.isValid() ? n->Model()->AdrOfRow(i.row()) : nullptr;
    return a ? QString::number(a->ID) : QString();
}

QString CurrentId()
{
    const int i = Session().CurrentAdrIndex;
    return i >= 0 && i < Session().AdrList.Count() ? QString::number(Session().AdrList[i]->ID) : QString();
}

// The text lines printed on each label of a 2 x 7 sheet of 99 x 42 mm labels that holds any,
// column by column: bands of rows with ink, counted on the page image (10 pixels a millimetre).
QList<int> LinesPerLabel(const QImage &Page)
{
    QList<int> counts;
    const QImage gray = Page.convertToFormat(QImage::Format_Grayscale8);
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 7; ++row) {
            const QRect label(50 + col * 990, 50 + row * 420, 990, 420);
            // The heights of the runs of rows with ink; the dots of "Ö" above a line of capitals
            // are a run of their own, far lower than any line of text, and no line.
            QList<int> runs;
            bool inInk = false;
            for (int y = label.top(); y <= label.bottom() && y < gray.height(); ++y) {
                const uchar *line = gray.constScanLine(y);
                bool ink = false;
                for (int x = label.left(); x <= label.right() && x < gray.width() && !ink; ++x)
                    ink = line[x] < 128;
                if (ink && !inInk)
                    runs << 0;
                if (ink)
                    ++runs.last();
                inInk = ink;
            }
            const int tallest = runs.isEmpty() ? 0 : *std::max_element(runs.begin(), runs.end());
            const int bands = int(std::count_if(runs.begin(), runs.end(), [tallest](int h) { return h * 4 > tallest; }));
            if (bands > 0)
                counts << bands;
        }
    return counts;
}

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

// Whether W lies whole inside Window's client area and inside every widget between them, so no
// parent cuts it off.
bool WholeInside(const QWidget *W, const QWidget *Window)
{
    QRect r = W->rect();
    for (const QWidget *c = W; c && c != Window; c = c->parentWidget()) {
        r.translate(c->pos());
        if (!c->parentWidget() || !c->parentWidget()->rect().contains(r))
            return false;
    }
    return true;
}

class FirstHourJourney : public Journey {
protected:
    bool Settled() { return WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }); }
    void SaveAndEnd()
    {
        Keys(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
        ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    }
};

} // namespace

TEST_F(FirstHourJourney, StrasseFindsTheStreetsWithSharpSAndReplacingChangesJustThoseStretches)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    const QList<journey::Address> before = journey::ReadAddresses(file);
    QSet<QString> withSharpS;
    for (const journey::Address &a : before)
        if (a.value(QStringLiteral("Strasse")).contains(QStringLiteral("straße"), Qt::CaseInsensitive))
            withSharpS.insert(a.value(QStringLiteral("ID")));
    ASSERT_GE(withSharpS.size(), 2);

    // The search box: "Strasse" lists every street written with "ß".
    auto *search = w->Control<QLineEdit>(QStringLiteral("txtSuchen"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    journey::Type(search, QStringLiteral("Strasse"));
    EXPECT_TRUE(WaitUntil([&] { return ShownIds() == withSharpS; })) << ShownIds().size() << " shown";
    Keys(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return search->text().isEmpty(); }));

    // Search and replace over all fields: "strasse" by "str.", every hit at once.
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_Find *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        QTabBar *tabs = d->nb1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
        ASSERT_TRUE(d->txtReplace->isVisible());
        journey::Retype(d->txtFind, QStringLiteral("strasse"));
        journey::Retype(d->txtReplace, QStringLiteral("str."));
        journey::PressButton(d, QStringLiteral("Ok"));
    });
    AnswerMessage(QStringLiteral("Alle"), QStringLiteral("der Begriff \" strasse \""));
    Keys(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    SaveAndEnd();
    if (HasFatalFailure())
        return;

    // The matched stretch of each street is replaced, the rest of the value kept.
    const QList<journey::Address> after = journey::ReadAddresses(file);
    for (const journey::Address &old : before) {
        const journey::Address now = journey::FindAddress(after, QStringLiteral("ID"), old.value(QStringLiteral("ID")));
        QString expected = old.value(QStringLiteral("Strasse"));
        expected.replace(QStringLiteral("straße"), QStringLiteral("str."), Qt::CaseInsensitive);
        EXPECT_EQ(now.value(QStringLiteral("Strasse")), expected);
    }
}

TEST_F(FirstHourJourney, AHeaderClickKeepsTheChosenAddressSelectedAndInView)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    TNameList *n = TNameList::Instance();
    QTableView *grid = n->Grid();
    // The last row chosen with the mouse.
    const int last = n->Model()->rowCount() - 1;
    ASSERT_GT(last, 2);
    grid->scrollTo(n->Model()->index(last, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(n->Model()->index(last, 0)).center());
    ASSERT_TRUE(WaitUntil([&] { return SelectedRowId() == CurrentId() && grid->currentIndex().row() == last; }));
    const QString chosen = CurrentId();

    for (const char *field : {"ORT", "ORT", "NAME"}) {
        ClickHeader(QString::fromLatin1(field));
        ASSERT_TRUE(WaitUntil([&] { return Session().SortKeyField1 == QLatin1String(field); }));
        EXPECT_EQ(CurrentId(), chosen) << field;
        EXPECT_EQ(SelectedRowId(), chosen) << field;
        const QRect row = grid->visualRect(grid->currentIndex());
        EXPECT_TRUE(grid->viewport()->rect().intersects(row)) << field << " row out of view";
    }
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

TEST_F(FirstHourJourney, LabelsOfAddressesAbroadCarryTheirCountryUnlessTheOptionPrintsTheCode)
{
    HomeCountryOverride() = QStringLiteral("DE");
    SpoolPrinter printer(Path(QStringLiteral("spool")));
    const QString csv = Path(QStringLiteral("ausland.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF"
                "Name;Strasse;Land;PLZ;Ort;Staat\n"
                "Berg;Weg 1;D;70173;Stuttgart;\n"
                "Huber;Graben 1;A;1010;Wien;\n"
                "Nowak;Rynek 1;PL;30-001;Kraków;Polen\n");
    }
    const QString file = Path(QStringLiteral("Ausland.qlmap"));
    ASSERT_EQ(journey::RunQlmTool({QStringLiteral("import"), csv, QStringLiteral("--into"), file, QStringLiteral("--separator"), QStringLiteral(";")}).ExitCode, 0);
    StartProgram({file});

    auto printLabels = [&](int Job) {
        OnModal([](QWidget *m) {
            auto *d = qobject_cast<Tf_Print *>(m);
            ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
            QTest::mouseClick(d->sbEtiketten, Qt::LeftButton);
            ClickItem(d->List1, QStringLiteral("Standard1|"));
            journey::PrintAllShown(d, false);
        });
        Keys(Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return printer.backend.JobCount() == Job; })) << qPrintable(ModalLog());
        const QList<QImage> pages = PdfImages(printer.backend.JobPdf(Job), Path(QStringLiteral("job%1").arg(Job)));
        return pages.isEmpty() ? QList<int>() : LinesPerLabel(pages.first());
    };
    QDir().mkpath(Path(QStringLiteral("job1")));
    QDir().mkpath(Path(QStringLiteral("job2")));

    // Default options: Berg at home has name, street and place; Huber and Nowak abroad one line
    // more, their country.
    EXPECT_EQ(printLabels(1), (QList<int>{3, 4, 4}));

    // "Landeskürzel nicht drucken" unticked: the code goes before the postcode, no country line.
    OnModal([](QWidget *m) {
        auto *pages = m->findChild<QListWidget *>(QStringLiteral("lbRegister"));
        ASSERT_NE(pages, nullptr);
        journey::Type(pages, QStringLiteral("Etik"));
        ASSERT_NE(pages->currentItem(), nullptr);
        ASSERT_EQ(pages->currentItem()->text(), QStringLiteral("Etiketten / Adressformat"));
        auto *lkz = m->findChild<QCheckBox *>(QStringLiteral("cbLkz"));
        ASSERT_NE(lkz, nullptr);
        ASSERT_TRUE(lkz->isChecked());
        QTest::mouseClick(lkz, Qt::LeftButton, {}, QPoint(8, lkz->height() / 2));
        ASSERT_FALSE(lkz->isChecked());
        journey::PressButton(m, QStringLiteral("Ok"));
    });
    Menu(QStringLiteral("Options"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    EXPECT_EQ(printLabels(2), (QList<int>{3, 3, 3}));
    HomeCountryOverride().clear();
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

TEST_F(FirstHourJourney, AtTenTwentyFourByHundredSeventySixtyEightTheAddressWindowAndTheNewFileDialogShowEverything)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    w->resize(1024, 738);

    // F2: every button of the bar and every tab lies whole inside the window.
    OnModal([](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        f->resize(1024, 738);
        QTest::qWait(50);
        ASSERT_LE(f->minimumWidth(), 1024);
        for (const char *name : {"bnCounter", "bnFind", "bnListen", "bnHelp", "bnUpdateField", "bnTCopy", "bnOKSave"}) {
            auto *b = f->findChild<QToolButton *>(QString::fromLatin1(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_TRUE(b->isVisible()) << name;
            EXPECT_TRUE(WholeInside(b, f)) << name;
        }
        QTabBar *tabs = f->TabData;
        ASSERT_EQ(tabs->count(), 5);
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << qPrintable(tabs->tabText(i));
        EXPECT_TRUE(WholeInside(tabs, f));
        journey::PressButton(f, QStringLiteral("Schließen"));
    });
    Keys(Qt::Key_F2);
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());

    // "Datei" → "Neu": both columns of both grids whole.
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<TF_Dateivorlagen *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        for (QTableWidget *g : {d->sgFelder1bis8, d->sgFelder9bis16}) {
            EXPECT_GE(g->viewport()->width(), g->columnWidth(0) + g->columnWidth(1)) << qPrintable(g->objectName());
            EXPECT_GE(g->viewport()->height(), g->rowCount() * g->rowHeight(0)) << qPrintable(g->objectName());
            const QFontMetrics fm(g->font());
            for (int r = 0; r < g->rowCount(); ++r) {
                if (const QTableWidgetItem *it = g->item(r, 1)) {
                    EXPECT_LE(fm.horizontalAdvance(it->text()), g->columnWidth(1)) << qPrintable(it->text());
                }
            }
        }
        EXPECT_LE(d->width(), 1024);
        EXPECT_LE(d->height(), 738);
        journey::PressButton(d, QStringLiteral("Abbrechen"));
    });
    Menu(QStringLiteral("mnu_FileNew"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

// At 1024 x 768 each page of the function bar fits its visible width: the user clicks through the
// tabs and finds no scroll bar, every button whole and its caption lines uncut.
TEST_F(FirstHourJourney, AtTenTwentyFourByHundredSeventySixtyEightEveryFunctionBarPageFitsWithoutScrolling)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    w->resize(1024, 738);
    QTest::qWait(50);
    auto *bar = w->Control(QStringLiteral("pnFunc1"));
    ASSERT_NE(bar, nullptr);
    auto *area = bar->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    auto *pages = w->Control<QStackedWidget>(QStringLiteral("nbPages"));
    ASSERT_NE(pages, nullptr);
    const std::pair<const char *, const char *> tabs[] = {{"sbFile", "Datei"},     {"sbStart", "Start"},  {"sbTools", "Tools"},
                                                          {"sbAnsicht", "Ansicht"}, {"sbExtras", "Extras"}, {"sbHilfe", "Hilfe"},
                                                          {"sbAuswertung", "Auswertung"}};
    for (const auto &[tabName, pageName] : tabs) {
        SCOPED_TRACE(tabName);
        QWidget *tab = w->Control(QString::fromLatin1(tabName));
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(tab, Qt::LeftButton);
        QTest::qWait(50);
        QWidget *page = pages->currentWidget();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->objectName(), QString::fromLatin1(pageName));
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << qPrintable(page->objectName()) << ": page "
                                                                << page->minimumSizeHint().width() << " px, visible "
                                                                << area->viewport()->width() << " px";
        int buttons = 0;
        for (QToolButton *b : page->findChildren<QToolButton *>()) {
            if (!b->isVisibleTo(page))
                continue;
            ++buttons;
            EXPECT_TRUE(WholeInside(b, area->viewport())) << qPrintable(b->objectName()) << " at "
                                                          << b->mapTo(area->viewport(), QPoint(0, 0)).x() << " width " << b->width();
            const QFontMetrics fm(b->font());
            for (const QString &line : b->text().split(QLatin1Char('\n')))
                EXPECT_LE(fm.horizontalAdvance(line), b->width()) << qPrintable(b->objectName()) << ": " << qPrintable(line);
            // Broken or not, the caption says what it said.
            if (auto *sb = dynamic_cast<TSpeedButton *>(b)) {
                static const QRegularExpression breaks(QStringLiteral("[\\s-]"));
                EXPECT_EQ(b->text().remove(breaks), sb->Caption().remove(breaks)) << qPrintable(b->objectName());
            }
        }
        EXPECT_GT(buttons, 0) << qPrintable(page->objectName());
    }
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

TEST_F(FirstHourJourney, AnRtfTableWithoutColumnsHasRowsOfTheRowDefinitionAlone)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    const QString target = Path(QStringLiteral("tabelle"));
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<TF_ExportTable *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        // "Alle abwählen" from the list's context menu.
        QListWidget *fields = d->lbFields;
        const QPoint at = fields->visualItemRect(fields->item(0)).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, fields->viewport()->mapToGlobal(at));
        QApplication::sendEvent(fields->viewport(), &menuEvent);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction *none = menu->actions().value(0);
        ASSERT_NE(none, nullptr);
        ASSERT_EQ(none->text(), QStringLiteral("Alle abwählen"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(none).center());
        for (int i = 0; i < fields->count(); ++i)
            ASSERT_EQ(fields->item(i)->checkState(), Qt::Unchecked);
        journey::Retype(d->edFile, target);
        journey::PressButton(d, QStringLiteral("OK"));
    });
    AnswerMessage(QStringLiteral("OK"), QStringLiteral(" Adressen exportiert!"));
    Menu(QStringLiteral("AlsRTFDatei1"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    QFile rtf(target + QStringLiteral(".rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray bytes = rtf.readAll();
    const QByteArray row("\\trowd\\trgaph108\\trleft-108\\trqc\\intbl\n");
    EXPECT_TRUE(bytes.contains("\\fs24\\par\n" + row + row)) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith(row + "\\pard\\ltrpar\\par\n\\par}\n")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("\\cell"));
}

TEST_F(FirstHourJourney, TheHiddenButtonRowStandsFromTwelvePixelsInAfterTheToolbarDialog)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    OnModal([](QWidget *m) { journey::PressButton(m, QStringLiteral("Ok")); });
    Menu(QStringLiteral("Symbolleisten1"));
    ASSERT_TRUE(Settled()) << qPrintable(ModalLog());
    QWidget *row = w->Control(QStringLiteral("pnFuncOld"));
    ASSERT_NE(row, nullptr);
    const std::pair<const char *, QPoint> places[] = {{"bnSaveX", {12, 1}}, {"bnPrintX", {79, 1}}, {"Bev1", {151, 3}}, {"bnAddX", {156, 1}}};
    for (const auto &[name, at] : places) {
        QWidget *c = row->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->pos(), at) << name;
    }
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}
