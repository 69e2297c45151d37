/*
 * Lets the user choose printer, scope and layout for a printout, and leaves the result in the
 * shared print choices and the settings file. The constructor builds and connects the widgets and
 * ends with FormCreate, which restores the stored settings and makes the first call of
 * sbListenClick. From then on a page button or layout tab goes through sbListenClick, which
 * refills the list, and a list row goes through List1Click, which loads that row's layout or label
 * format. OK runs bnOkClick before the dialog is accepted. List rows are tied by position to
 * settings sections, print kinds and the stored selection, so reordering a list changes what is
 * printed.
 */
#include "f_print.h"
#include "print_canvas.h"

#include "f_etformat.h"
#include "f_layout.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "label_formats.h"
#include "options.h"
#include "print_job.h"
#include "print_settings.h"
#include "print_sheets.h"
#include "print_state.h"
#include "print_userlists.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Cuts the last three characters off the caption and reads the rest as a number, so "12" followed
// by three more characters gives 12. A caption of three characters or fewer leaves an empty
// string, which counts as 0, as does text that is no number.
int MarkedCountOfPanel(const QString &Caption)
{
    return StrToIntDef(Caption.left(qMax(0, Caption.size() - 3)).trimmed(), 0);
}

namespace {

// The order is binding. Even rows are A4 and odd rows A5, which sbListenClick relies on for the
// paper column. The row number also picks the default title in List1Click, the "StdListen" section
// and the print kind in bnOkClick.
const QStringList StandardListNames = {
    QStringLiteral("Telefonliste A4"), QStringLiteral("Telefonliste A5"), QStringLiteral("Anschriftenliste A4"),
    QStringLiteral("Anschriftenliste A5"), QStringLiteral("Anschriftenliste + Kommunikationsdaten A4"),
    QStringLiteral("Anschriftenliste + Kommunikationsdaten A5"), QStringLiteral("Geburtstagsliste A4"),
    QStringLiteral("Geburtstagsliste A5")};

// Multi-line text is kept on one line in the settings file, with # standing for the line break. S
// is taken by value, so the caller's string stays unchanged.
QString HashToLines(QString S)
{
    return S.replace(QLatin1Char('#'), QLatin1Char('\n'));
}

QString LinesToHash(QString S)
{
    // Windows line ends are reduced first, so that a pair becomes one #: "A\r\nB" gives "A#B".
    // Without this step the carriage return would stay in the stored text.
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return S.replace(QLatin1Char('\n'), QLatin1Char('#'));
}

// Items cut at their tabs, part i drawn at i times the width of "12345678901" + 2; on the label
// page the line is shown with its sheet and size.
class TListDelegate : public QStyledItemDelegate {
public:
    // The dialog is also the QObject parent and so deletes the delegate; setItemDelegate does not
    // take ownership.
    TListDelegate(Tf_Print *Dialog) : QStyledItemDelegate(Dialog), m_dlg(Dialog) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        QString text = o.text;
        o.text.clear();
        // The background and selection only; the text is drawn below.
        QStyle *style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        // The page is asked for at each paint, because one list widget and one delegate serve the
        // different pages. The items keep the raw label line, which other methods split and save,
        // so it is made readable only here.
        if (m_dlg->ActivePage() == QLatin1String("Etiketten"))
            text = LabelText(text);
        const int step = o.fontMetrics.horizontalAdvance(QStringLiteral("12345678901")) + 2;
        const QStringList parts = text.split(QLatin1Char('\t'));
        p->save();
        p->setPen(o.state & QStyle::State_Selected ? o.palette.highlightedText().color() : o.palette.text().color());
        // Part i at i column steps, pushed right when the part before it is wider than a step.
        int x = 0;
        // Example with a step of 80 pixels: part 0 is drawn at 0 and takes 108 with its two
        // blanks, so part 1 starts at 108 instead of 80. If part 1 takes 28, the position is 136,
        // and part 2 is back on its column at 160. Every part is shifted by a further 4 pixels as
        // left margin.
        for (int i = 0; i < parts.size(); ++i) {
            x = qMax(x, i * step);
            const QRect r = o.rect.adjusted(4 + x, 0, 0, 0);
            p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, parts.at(i));
            x += o.fontMetrics.horizontalAdvance(parts.at(i) + QStringLiteral("  "));
        }
        p->restore();
    }
    // Turns a label line into the three tabbed columns that paint draws. A line "Name|3|8|70|37"
    // becomes "A4 Hoch", " (3x8) (70x37 mm)" and "Name". The numbers shown are the raw fields; the
    // defaults of StrToIntDef only help to choose the sheet name.
    static QString LabelText(const QString &Line)
    {
        const QStringList f = SplitSepFields(QLatin1Char('|'), Line);
        // Fields are counted from 1 here, and one past the end of a short line reads as an empty
        // string instead of running over the list.
        auto field = [&f](int i) { return i <= f.size() ? f.at(i - 1) : QString(); };
        const int cols = StrToIntDef(field(2), 1), rows = StrToIntDef(field(3), 1);
        QString sheet = QStringLiteral("A4 Hoch");
        // One column and one row means a single label rather than a sheet. Its orientation follows
        // from the size: 90 x 37 is wider than high and gives "EL Quer", while equal sides count
        // as upright.
        if (cols == 1 && rows == 1) {
            const int w = StrToIntDef(field(4), 90), h = StrToIntDef(field(5), 37);
            sheet = QStringLiteral("EL") + (w > h ? QStringLiteral(" Quer") : QStringLiteral("Hoch"));
        }
        return sheet + QLatin1Char('\t') + QStringLiteral(" (") + field(2) + QLatin1Char('x') + field(3) +
               QStringLiteral(") (") + field(4) + QLatin1Char('x') + field(5) + QStringLiteral(" mm)") +
               QLatin1Char('\t') + field(1);
    }

private:
    Tf_Print *m_dlg;
};

// The scope items: the first word in its colour (red "Alle", green "Eine", orange otherwise) and
// the number of addresses concerned at the right.
class TScopeDelegate : public QStyledItemDelegate {
public:
    TScopeDelegate(Tf_Print *Dialog) : QStyledItemDelegate(Dialog), m_dlg(Dialog) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        // The background and selection only; the text is drawn below.
        QStyle *style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const QString word = text.section(QLatin1Char(' '), 0, 0);
        QColor c(0xFF, 0x80, 0x00);
        // The marked count is the default, and the tests below replace it for the other two
        // scopes. They look for words in the item text, so a change of the scope texts must keep
        // "Alle" and "Eine" in them.
        QString count = QString::number(m_dlg->MarkedCount());
        if (text.contains(QLatin1String("Alle"))) {
            c = QColor(0xFF, 0, 0);
            count = QString::number(Session().ViewList.Count());
        } else if (text.contains(QLatin1String("Eine"))) {
            c = QColor(0, 0x80, 0);
            count = QStringLiteral("1");
        }
        const QRect r = o.rect.adjusted(4, 0, -10, 0);
        p->save();
        p->setPen(o.state & QStyle::State_Selected ? o.palette.highlightedText().color() : o.palette.text().color());
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text);
        p->setPen(c);
        // The first word is drawn a second time over the full line, at the same left edge, which
        // is how it alone gets the colour. The count at the right uses the same pen, also on a
        // selected row.
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, word);
        p->drawText(r, Qt::AlignVCenter | Qt::AlignRight, count);
        p->restore();
    }

private:
    Tf_Print *m_dlg;
};

// The range has to be set before the value. A QSpinBox starts with 0 to 99 and clamps what it is
// given, so a value of 150 would end up as 99 if the order were swapped.
QSpinBox *Spin(QWidget *Parent, const char *Name, int Min, int Max, int Value)
{
    auto *s = new QSpinBox(Parent);
    s->setObjectName(QString::fromLatin1(Name));
    s->setRange(Min, Max);
    s->setValue(Value);
    return s;
}

// The object name is more than a label: sbListenClick and FormCreate cut off its first two
// characters to get the page name, so "sbKarten" stands for the page "Karten". A new button must
// follow this pattern.
QToolButton *PageButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Caption);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(110, 40);
    return b;
}

} // namespace

// The widgets are created first, then connected, and FormCreate runs last. It sets values whose
// signals reach the handlers, and those handlers use widgets from all parts of the dialog, so
// nothing may be created after that call.
Tf_Print::Tf_Print(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Print"));
    setWindowTitle(QStringLiteral("Adressen drucken..."));
    auto *outer = new QHBoxLayout(this);

    // The page buttons.
    auto *left = new QVBoxLayout;
    sbListen = PageButton(this, "sbListen", QStringLiteral("&Listen"));
    sbKalender = PageButton(this, "sbKalender", QStringLiteral("&Kalender"));
    sbEtiketten = PageButton(this, "sbEtiketten", QStringLiteral("&Etiketten"));
    sbKarten = PageButton(this, "sbKarten", QStringLiteral("Ka&rten"));
    sbUmschlaege = PageButton(this, "sbUmschlaege", QStringLiteral("&Umschläge"));
    auto *pages = new QButtonGroup(this);
    pages->setExclusive(true);
    for (QToolButton *b : {sbListen, sbKalender, sbEtiketten, sbKarten, sbUmschlaege}) {
        pages->addButton(b);
        left->addWidget(b);
        // The connection is to clicked, not toggled. The setChecked call in FormCreate therefore
        // presses the right button down without starting a page change of its own.
        connect(b, &QToolButton::clicked, this, [this, b] { sbListenClick(b); });
    }
    left->addStretch(1);
    outer->addLayout(left);

    auto *main = new QVBoxLayout;
    auto *printerRow = new QHBoxLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("Drucker:"), this));
    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    cbPrinter->setToolTip(QStringLiteral(" Drucker für die Druckausgabe festlegen. |"));
    cbPrinter->setMinimumWidth(260);
    printerRow->addWidget(cbPrinter, 1);
    bnPrinterOptions = new QToolButton(this);
    bnPrinterOptions->setObjectName(QStringLiteral("bnPrinterOptions"));
    bnPrinterOptions->setText(QStringLiteral("Einstellungen..."));
    printerRow->addWidget(bnPrinterOptions);
    main->addLayout(printerRow);

    cbHowMuch = new QComboBox(this);
    cbHowMuch->setObjectName(QStringLiteral("cbHowMuch"));
    cbHowMuch->addItems({ScopeOneText, ScopeMarkedText, ScopeAllText});
    cbHowMuch->setItemDelegate(new TScopeDelegate(this));
    cbHowMuch->setMinimumWidth(420);
    auto *scopeRow = new QHBoxLayout;
    scopeRow->addWidget(cbHowMuch, 1);
    lbAnzahl = new QLabel(QStringLiteral("Anzahl:"), this);
    lbAnzahl->setObjectName(QStringLiteral("lbAnzahl"));
    seCount = Spin(this, "seCount", 1, 50, 1);
    lbAnzahl->setBuddy(seCount);
    scopeRow->addWidget(lbAnzahl);
    scopeRow->addWidget(seCount);
    main->addLayout(scopeRow);

    // QTabBar reports a current tab as soon as the first one is added. The connection to
    // currentChanged is made further down, after the list and the pages exist, so this early
    // signal does not reach sbListenClick.
    pc1 = new QTabBar(this);
    pc1->setObjectName(QStringLiteral("pc1"));
    pc1->addTab(QStringLiteral("Standard-Layouts"));
    pc1->addTab(QStringLiteral("Benutzer-Layouts"));
    pc1->setTabData(0, QStringLiteral("Standard"));
    pc1->setTabData(1, QStringLiteral("User"));
    main->addWidget(pc1);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setItemDelegate(new TListDelegate(this));
    List1->setMinimumSize(520, 180);
    main->addWidget(List1, 1);
    auto *layoutRow = new QHBoxLayout;
    bnLayout = new QPushButton(QStringLiteral("Layou&t ... "), this);
    bnLayout->setObjectName(QStringLiteral("bnLayout"));
    layoutRow->addWidget(bnLayout);
    layoutRow->addStretch(1);
    main->addLayout(layoutRow);
    // This field is in no layout and stays hidden. It carries the title of the selected list or
    // calendar from List1Click to bnOkClick, where it becomes the headline of the printout, and it
    // hands the title to the layout dialog.
    edHeadLine = new QLineEdit(this);
    edHeadLine->setObjectName(QStringLiteral("edHeadLine"));
    edHeadLine->setVisible(false);

    pop_Listen = new QMenu(this);
    pop_Listen->setObjectName(QStringLiteral("pop_Listen"));
    QAction *listNew = pop_Listen->addAction(QStringLiteral("&Neu"));
    listNew->setObjectName(QStringLiteral("ListNew"));
    QAction *listEdit = pop_Listen->addAction(QStringLiteral("&Bearbeiten"));
    listEdit->setObjectName(QStringLiteral("ListEdit"));
    QAction *listDelete = pop_Listen->addAction(QStringLiteral("&Löschen"));
    listDelete->setObjectName(QStringLiteral("ListDelete"));
    pop_Listen->addSeparator();
    pop_Listen->addAction(QStringLiteral("&Abbruch"));
    pop_Et = new QMenu(this);
    pop_Et->setObjectName(QStringLiteral("pop_Et"));
    QAction *etNew = pop_Et->addAction(QStringLiteral("&Neu"));
    etNew->setObjectName(QStringLiteral("Neu1"));
    QAction *etEdit = pop_Et->addAction(QStringLiteral("&Bearbeiten"));
    etEdit->setObjectName(QStringLiteral("Bearbeiten1"));
    QAction *etDelete = pop_Et->addAction(QStringLiteral("&Löschen"));
    etDelete->setObjectName(QStringLiteral("Loeschen1"));
    pop_Et->addSeparator();
    pop_Et->addAction(QStringLiteral("&Abbruch"))->setObjectName(QStringLiteral("Abbruch1"));
    connect(listNew, &QAction::triggered, this, [this] { ListNewClick(); });
    connect(listEdit, &QAction::triggered, this, [this] { listEditClick(); });
    connect(listDelete, &QAction::triggered, this, [this] { ListDeleteClick(); });
    connect(etNew, &QAction::triggered, this, [this] { Neu1Click(); });
    connect(etEdit, &QAction::triggered, this, [this] { Bearbeiten1Click(); });
    connect(etDelete, &QAction::triggered, this, [this] { Loeschen1Click(); });

    // Page-specific settings.
    tab1 = new QStackedWidget(this);
    tab1->setObjectName(QStringLiteral("tab1"));
    // showPage finds a page by this object name, so the names must equal the button names without
    // their first two letters. The order matters as well, since the label and envelope settings
    // are put into widgets 2 and 4 by index.
    for (const char *name : {"Listen", "Kalender", "Etiketten", "Karten", "Umschlaege"}) {
        auto *w = new QWidget(tab1);
        w->setObjectName(QString::fromLatin1(name));
        tab1->addWidget(w);
    }
    {
        QWidget *et = tab1->widget(2);
        auto *g = new QGridLayout(et);
        auto *start = new QGroupBox(QStringLiteral(" Beginne Ausdruck auf Ettikett "), et);
        auto *sg = new QHBoxLayout(start);
        sg->addWidget(new QLabel(QStringLiteral("Spalte:"), start));
        edSpalteStart = Spin(start, "edSpalteStart", 1, 50, 1);
        sg->addWidget(edSpalteStart);
        sg->addWidget(new QLabel(QStringLiteral("Zeile:"), start));
        edZeileStart = Spin(start, "edZeileStart", 1, 50, 1);
        sg->addWidget(edZeileStart);
        g->addWidget(start, 0, 0);
        cbMemory = new QCheckBox(QStringLiteral("Druckposition des zuletzt bedruckten Etikettens merken"), et);
        cbMemory->setObjectName(QStringLiteral("cbMemory"));
        g->addWidget(cbMemory, 1, 0);
        chkAbsender = new QCheckBox(QStringLiteral("Absenderangabe drucken"), et);
        chkAbsender->setObjectName(QStringLiteral("chkAbsender"));
        g->addWidget(chkAbsender, 2, 0);
        cbSendernames = new QComboBox(et);
        cbSendernames->setObjectName(QStringLiteral("cbSendernames"));
        g->addWidget(cbSendernames, 3, 0);
        // Starts with 50 x 50 cells, the same limit as the two start position boxes. List1Click
        // cuts the grid down to the columns and rows of the selected label format.
        sgET = new QTableWidget(50, 50, et);
        sgET->setObjectName(QStringLiteral("sgET"));
        sgET->horizontalHeader()->hide();
        sgET->verticalHeader()->hide();
        sgET->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sgET->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sgET->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The fixed size is the basis for the cell sizes in List1Click, which divides the width
        // and height of the grid by the number of labels.
        sgET->setFixedSize(160, 200);
        g->addWidget(sgET, 0, 1, 4, 1);
    }
    {
        QWidget *env = tab1->widget(4);
        auto *v = new QVBoxLayout(env);
        PageControl1 = new QTabWidget(env);
        PageControl1->setObjectName(QStringLiteral("PageControl1"));
        v->addWidget(PageControl1);
        auto *format = new QWidget;
        auto *fl = new QGridLayout(format);
        bnBriefFormat = new QToolButton(format);
        bnBriefFormat->setObjectName(QStringLiteral("bnBriefFormat"));
        bnBriefFormat->setText(QStringLiteral("Briefformat..."));
        fl->addWidget(bnBriefFormat, 0, 0);
        fl->addWidget(new QLabel(QStringLiteral("Schrfitart:"), format), 1, 0);
        cbEnvFont = new QComboBox(format);
        cbEnvFont->setObjectName(QStringLiteral("cbEnvFont"));
        fl->addWidget(cbEnvFont, 1, 1);
        fl->addWidget(new QLabel(QStringLiteral("Größe:"), format), 2, 0);
        seFontSize = Spin(format, "seFontSize", 6, 50, 10);
        fl->addWidget(seFontSize, 2, 1);
        PageControl1->addTab(format, QStringLiteral("Format && Einzug"));
        auto *sender = new QWidget;
        auto *sl = new QGridLayout(sender);
        cbUmschlaegeSender = new QComboBox(sender);
        cbUmschlaegeSender->setObjectName(QStringLiteral("cbUmschlaegeSender"));
        // The texts of entries 1 to 3 are used directly as key names in the section "Umschlaege",
        // so changing a text loses access to the addresses stored under it. The first entry is the
        // exception and stands for the key "Absender".
        cbUmschlaegeSender->addItems({QStringLiteral("Zuletzt verwendet"), QStringLiteral("Absender1"),
                                      QStringLiteral("Absender2"), QStringLiteral("Absender3")});
        sl->addWidget(cbUmschlaegeSender, 0, 0);
        saveUmschlag = new QToolButton(sender);
        saveUmschlag->setObjectName(QStringLiteral("saveUmschlag"));
        saveUmschlag->setText(QStringLiteral("Speichern"));
        DelUmschlag = new QToolButton(sender);
        DelUmschlag->setObjectName(QStringLiteral("DelUmschlag"));
        DelUmschlag->setText(QStringLiteral("Löschen"));
        sl->addWidget(saveUmschlag, 0, 1);
        sl->addWidget(DelUmschlag, 0, 2);
        mSender = new QPlainTextEdit(sender);
        mSender->setObjectName(QStringLiteral("mSender"));
        sl->addWidget(mSender, 1, 0, 1, 3);
        chkEnvelopePrintSender = new QCheckBox(QStringLiteral("Absender drucken"), sender);
        chkEnvelopePrintSender->setObjectName(QStringLiteral("chkEnvelopePrintSender"));
        chkEnvelopePrintSender->setChecked(true);
        sl->addWidget(chkEnvelopePrintSender, 2, 0);
        PageControl1->addTab(sender, QStringLiteral("Absender"));
        auto *pos = new QWidget;
        auto *pl = new QGridLayout(pos);
        auto *sg = new QGroupBox(QStringLiteral(" Absenderadresse "), pos);
        auto *sgl = new QGridLayout(sg);
        sgl->addWidget(new QLabel(QStringLiteral("Von links:"), sg), 0, 0);
        seSenderLeft = Spin(sg, "seSenderLeft", 0, 500, 15);
        sgl->addWidget(seSenderLeft, 0, 1);
        sgl->addWidget(new QLabel(QStringLiteral("Von oben:"), sg), 1, 0);
        seSenderTop = Spin(sg, "seSenderTop", 0, 500, 15);
        sgl->addWidget(seSenderTop, 1, 1);
        auto *rg = new QGroupBox(QStringLiteral(" Empfängeradresse "), pos);
        auto *rgl = new QGridLayout(rg);
        rgl->addWidget(new QLabel(QStringLiteral("Von rechts:"), rg), 0, 0);
        seRecieverLeft = Spin(rg, "seRecieverLeft", 0, 500, 65);
        rgl->addWidget(seRecieverLeft, 0, 1);
        rgl->addWidget(new QLabel(QStringLiteral("Von unten:"), rg), 1, 0);
        seRecieverTop = Spin(rg, "seRecieverTop", 0, 500, 45);
        rgl->addWidget(seRecieverTop, 1, 1);
        pl->addWidget(sg, 0, 0);
        pl->addWidget(rg, 0, 1);
        PageControl1->addTab(pos, QStringLiteral("Druckposition"));
        auto *extra = new QWidget;
        auto *el = new QGridLayout(extra);
        mZusatz = new QPlainTextEdit(extra);
        mZusatz->setObjectName(QStringLiteral("mZusatz"));
        el->addWidget(mZusatz, 0, 0, 1, 2);
        seFontSizeZusatz = Spin(extra, "seFontSizeZusatz", 6, 50, 10);
        el->addWidget(seFontSizeZusatz, 1, 0);
        el->addWidget(new QLabel(QStringLiteral("(Schriftgröße)"), extra), 1, 1);
        PageControl1->addTab(extra, QStringLiteral("Zusätze"));
    }
    main->addWidget(tab1);

    auto *buttons = new QHBoxLayout;
    cbPreview = new QCheckBox(QStringLiteral("&Vorschau zeigen"), this);
    cbPreview->setObjectName(QStringLiteral("cbPreview"));
    cbPreview->setChecked(true);
    buttons->addWidget(cbPreview);
    buttons->addStretch(1);
    AddPrintDialogButtons(this, buttons, bnOk, bnESC, bnHelp);
    main->addLayout(buttons);
    outer->addLayout(main, 1);

    // A null sender means that the page stays and only its list is filled again, this time for the
    // other tab.
    connect(pc1, &QTabBar::currentChanged, this, [this](int) { sbListenClick(nullptr); });
    connect(List1, &QListWidget::currentRowChanged, this, [this](int) { List1Click(); });
    // The double click presses the OK button instead of calling bnOkClick, so the check of the
    // label format applies here too.
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { bnOk->click(); });
    connect(cbHowMuch, &QComboBox::currentIndexChanged, this, [this](int) { cbHowMuchClick(); });
    // activated is sent for a choice by the user, not for changes made in code. Filling the box
    // again therefore cannot be mistaken for the choice of a printer.
    connect(cbPrinter, &QComboBox::activated, this, [this](int) { SetNewPrinterClick(); });
    connect(bnPrinterOptions, &QToolButton::clicked, this, [this] { bnPrinterOptionsClick(); });
    connect(bnBriefFormat, &QToolButton::clicked, this, [this] { bnBriefFormatClick(); });
    connect(cbUmschlaegeSender, &QComboBox::activated, this, [this](int) { cbUmschlaegeSenderClick(); });
    // Entry 0 is the sender used last, not a stored slot, so there is nothing to save or delete
    // for it. Unlike activated above, this signal also comes when the index is changed by code.
    connect(cbUmschlaegeSender, &QComboBox::currentIndexChanged, this, [this](int i) {
        saveUmschlag->setEnabled(i > 0);
        DelUmschlag->setEnabled(i > 0);
    });
    connect(saveUmschlag, &QToolButton::clicked, this, [this] { saveUmschlagClick(); });
    connect(DelUmschlag, &QToolButton::clicked, this, [this] { DelUmschlagClick(); });
    connect(cbEnvFont, &QComboBox::activated, this, [this](int) { cbEnvFontClick(); });
    connect(seFontSize, &QSpinBox::valueChanged, this, [this](int) { cbEnvFontClick(); });
    connect(seFontSizeZusatz, &QSpinBox::valueChanged, this, [this](int) { cbEnvFontClick(); });
    connect(sgET, &QTableWidget::cellClicked, this, [this](int r, int c) { sgETClick(r, c); });
    // Together with sgETClick this keeps the boxes and the grid on the same label. The boxes count
    // from 1 and the cells from 0. It cannot run in a circle, because setCurrentCell does not send
    // cellClicked.
    connect(edSpalteStart, &QSpinBox::valueChanged, this, [this](int v) { sgET->setCurrentCell(sgET->currentRow(), v - 1); });
    connect(edZeileStart, &QSpinBox::valueChanged, this, [this](int v) { sgET->setCurrentCell(v - 1, sgET->currentColumn()); });
    connect(bnLayout, &QPushButton::clicked, this, [this] {
        QMenu *m = ActivePage() == QLatin1String("Etiketten") ? pop_Et : pop_Listen;
        if (m == pop_Listen) {
            // The built-in lists can only be edited, so "Neu" and "Löschen" are reserved for the
            // user layouts, and these need at least one layout for editing or deleting. The
            // actions are addressed by position, so a new menu entry must not be put before them.
            const bool user = pc1->currentIndex() == 1;
            m->actions().at(0)->setEnabled(user);
            m->actions().at(1)->setEnabled(!user || List1->count() > 0);
            m->actions().at(2)->setEnabled(user && List1->count() > 0);
        }
        m->popup(bnLayout->mapToGlobal(QPoint(0, bnLayout->height())));
    });
    connect(bnOk, &QPushButton::clicked, this, [this] {
        // A label format without a usable sheet prints nothing: the dialog stays open.
        if (m_page == QLatin1String("Etiketten") && !CurrentLabelFormatUsable()) {
            List1Click(); // says what is wrong with the line
            return;
        }
        // The choices and settings must be complete before accept ends the dialog, because the
        // caller goes on from there.
        bnOkClick();
        accept();
    });
    connect(bnESC, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Drucken.htm")); });

    FormCreate();
}

Tf_Print::~Tf_Print()
{
    WinMan.RemoveFrm(this);
}

QString Tf_Print::ActivePage() const
{
    return m_page;
}

// A scope that is not in the box leaves the selection as it is. This happens for the marked
// addresses, whose entry FormCreate removes when none are marked.
void Tf_Print::selectScope(const QString &Text)
{
    const int i = cbHowMuch->findText(Text);
    if (i >= 0)
        cbHowMuch->setCurrentIndex(i);
}

// The order of the steps counts: the marked count decides which scopes exist, the printer must be
// known before its box is filled, and page and first-time flags must be set before sbListenClick
// reads them.
void Tf_Print::FormCreate()
{
    WinMan.InitRescale(this);
    // The count is taken from the caption of the marked panel when the hook is set, otherwise by
    // going through the current view and counting the marked addresses. It is read once, and the
    // scope texts and presets use this value for as long as the dialog lives.
    m_marked = PrintDialogHooks().MarkedPanelText ? MarkedCountOfPanel(PrintDialogHooks().MarkedPanelText()) : [] {
        int n = 0;
        for (int i = 0; i < Session().ViewList.Count(); ++i)
            if (Session().AdrList.Items(Session().ViewList.Objects(i))->Markiert)
                ++n;
        return n;
    }();
    cbUmschlaegeSender->setCurrentIndex(0);
    if (m_marked > 0) {
        selectScope(ScopeMarkedText);
    } else {
        // Without marked addresses the scope is taken out of the box altogether, so it cannot be
        // chosen for an empty printout, and all addresses become the preset.
        cbHowMuch->removeItem(cbHowMuch->findText(ScopeMarkedText));
        selectScope(ScopeAllText);
    }
    // by name (private): the settings file
    const TIniFile ini(IniFileName);
    const QString et = QStringLiteral("Etiketten"), env = QStringLiteral("Umschlaege");
    chkAbsender->setChecked(ini.ReadBool(et, QStringLiteral("PrintSender"), false));
    cbSendernames->addItem(ini.ReadString(et, QStringLiteral("UserAdress"), QStringLiteral("Bitte Absender eingeben...")));
    // Empty senders are skipped, so the position in the box is not the number in the key: with
    // "UserAdress2" empty, "UserAdress3" is at index 1. The stored position counts entries of the
    // box and is checked against their number below.
    for (const char *k : {"UserAdress2", "UserAdress3"}) {
        const QString s = ini.ReadString(et, QString::fromLatin1(k), QString());
        if (!s.isEmpty())
            cbSendernames->addItem(s);
    }
    const int last = ini.ReadInteger(QStringLiteral("Etiketten,"), QStringLiteral("LastUserAdress"), 0);
    if (last >= 0 && last < cbSendernames->count())
        cbSendernames->setCurrentIndex(last);
    cbPreview->setChecked(ini.ReadBool(QStringLiteral("Drucken"), QStringLiteral("Preview"), true));
    cbMemory->setChecked(ini.ReadBool(et, QStringLiteral("Memory"), false));
    QString page = ini.ReadString(QStringLiteral("Drucken"), QStringLiteral("ActivePage"), QStringLiteral("Listen"));
    // The page name comes from a file that can hold anything. With an unknown name no button would
    // be pressed and no branch of sbListenClick would fill the list, so it falls back to "Listen".
    if (!QStringList{QStringLiteral("Listen"), QStringLiteral("Kalender"), QStringLiteral("Etiketten"),
                     QStringLiteral("Karten"), QStringLiteral("Umschlaege")}
             .contains(page))
        page = QStringLiteral("Listen");
    mSender->setPlainText(HashToLines(ini.ReadString(env, QStringLiteral("Absender"), QString())));
    // The sender used last is copied into the slot "Absender1" as long as that slot is empty, so
    // the address can be called up from the box. A filled slot is left alone.
    if (!mSender->toPlainText().isEmpty() && ini.ReadString(env, QStringLiteral("Absender1"), QString()).isEmpty())
        IniWriteString(env, QStringLiteral("Absender1"), LinesToHash(mSender->toPlainText()));
    mZusatz->setPlainText(HashToLines(ini.ReadString(env, QStringLiteral("Zusaetze"), QString())));
    seRecieverLeft->setValue(ini.ReadInteger(env, QStringLiteral("RecieverLeft"), 65));
    seRecieverTop->setValue(ini.ReadInteger(env, QStringLiteral("RecieverTop"), 45));
    seSenderLeft->setValue(ini.ReadInteger(env, QStringLiteral("SenderLeft"), 15));
    seSenderTop->setValue(ini.ReadInteger(env, QStringLiteral("SenderTop"), 15));
    chkEnvelopePrintSender->setChecked(ini.ReadBool(env, QStringLiteral("EnvelopePrintSender"), true));
    // A single address is preset only if nothing is marked, since marked addresses show what the
    // user wants to print. Labels, cards and envelopes each have their own switch for it; lists
    // and calendars have none.
    if (m_marked == 0 &&
        ((page == QLatin1String("Etiketten") && ini.ReadBool(et, QStringLiteral("PrintOneLabelStd"), false)) ||
         (page == QLatin1String("Karten") && ini.ReadBool(QStringLiteral("Karteikarten"), QStringLiteral("PrintOneCard"), false)) ||
         (page == QLatin1String("Umschlaege") && ini.ReadBool(env, QStringLiteral("PrintOneEnvelopeStd"), false))))
        selectScope(ScopeOneText);

    const QString stored = ini.ReadString(QStringLiteral("Drucken"), QStringLiteral("ActivePrinter"), QString());
    // The stored printer is taken over only if the system still has it; otherwise the shared
    // settings keep their printer. This has to come before FillPrinterCombo, which selects the
    // printer named in these settings.
    if (!stored.isEmpty() && PrintBackend().Printers().contains(stored))
        SharedPrintSettings().Printer = stored;
    FillPrinterCombo();

    const QStringList families = QFontDatabase::families();
    cbEnvFont->addItems(families);
    // A name that is not an installed family ("Arial" where Liberation Sans meets it) selects the
    // family the printout draws it in, as the other printouts do; never the first of the list.
    if (!SelectFontFamily(cbEnvFont, ini.ReadString(env, QStringLiteral("Schriftart"), Options().OptFontname)) &&
        !SelectFontFamily(cbEnvFont, Options().OptFontname))
        cbEnvFont->setCurrentIndex(cbEnvFont->count() > 0 ? 0 : -1);
    seFontSize->setValue(ini.ReadInteger(env, QStringLiteral("Schriftgroesse"), 10));
    seFontSizeZusatz->setValue(ini.ReadInteger(env, QStringLiteral("ZusatzSchriftgroesse"), 10));
    // Called once by hand, because the boxes send valueChanged only when the stored size differs
    // from the preset 10, and the font box is connected to activated, which does not come from
    // code.
    cbEnvFontClick();

    // With these flags set, the first visit to the list page and to the label page selects the row
    // stored last time. sbListenClick clears each one after use, so later visits start at the
    // first row.
    m_firstList = true;
    m_firstLabels = true;
    m_page = page;
    for (QToolButton *b : {sbListen, sbKalender, sbEtiketten, sbKarten, sbUmschlaege})
        if (b->objectName().mid(2) == page)
            b->setChecked(true);
    sbListenClick(nullptr);
    // The initial selection need not have sent a signal, and on pages other than the labels
    // List1Click does not call this. Without it the copies box could show for a scope it does not
    // belong to.
    cbHowMuchClick();
}

void Tf_Print::showPage(const QString &Page)
{
    m_page = Page;
    for (int i = 0; i < tab1->count(); ++i)
        if (tab1->widget(i)->objectName() == Page)
            tab1->setCurrentIndex(i);
}

// Fills the dialog for a page. With a sender the page is taken from the button's name and the
// standard tab is chosen; with nullptr the current page and tab are only read again, as after
// adding or deleting a layout. It ends in List1Click, so the choices match the new row.
void Tf_Print::sbListenClick(QObject *Sender)
{
    if (Sender) {
        m_page = Sender->objectName().mid(2);
        // Without the blocker the tab change would call this method again in the middle of the
        // page change. Going back to tab 0 also comes before the user tab is hidden below, so the
        // hidden tab is not the current one.
        const QSignalBlocker block(pc1);
        pc1->setCurrentIndex(0);
    }
    showPage(m_page);
    const QString page = m_page;
    pc1->setTabVisible(1, page == QLatin1String("Listen"));
    // The user tab is restored only on the first visit to the lists. If the dialog opens with
    // another page, this still works on the first click on "Listen", because the flag is kept
    // until then. A later click on the button leads to the standard tab.
    if (page == QLatin1String("Listen") && m_firstList &&
        IniReadString(QStringLiteral("Listen"), QStringLiteral("Activepage"), QStringLiteral("Standard")) ==
            QLatin1String("User")) {
        const QSignalBlocker block(pc1);
        pc1->setCurrentIndex(1);
    }
    const bool user = page == QLatin1String("Listen") && pc1->currentIndex() == 1;
    pc1->setVisible(page == QLatin1String("Listen") || page == QLatin1String("Etiketten"));
    bnLayout->setVisible(page == QLatin1String("Listen") || page == QLatin1String("Etiketten"));
    List1->setVisible(page != QLatin1String("Umschlaege"));

    // The marked count is read as FormCreate reads it: a caption that is no number counts as 0.
    const int marked = m_marked;
    // Clearing and filling would otherwise send currentRowChanged for a half-built list and run
    // List1Click on it. The blocker lasts until the end of the method, which is why List1Click is
    // called explicitly in the last line.
    const QSignalBlocker block(List1);
    List1->clear();
    List1->setSortingEnabled(false);
    int P = 0;
    if (page == QLatin1String("Listen")) {
        if (!user) {
            // The index i % 2 follows the alternating order of the names: row 5 gets "A5-Hoch" and
            // "Anschriftenliste + Kommunikationsdaten A5".
            const QStringList papers = {QStringLiteral("A4-Hoch"), QStringLiteral("A5-Hoch")};
            for (int i = 0; i < StandardListNames.size(); ++i)
                List1->addItem(papers.at(i % 2) + QStringLiteral("\t1 Spalte\t") + StandardListNames.at(i));
        } else {
            List1->addItems(UserLayoutNames());
        }
        if (m_firstList) {
            P = IniReadInteger(QStringLiteral("Listen"), QStringLiteral("ItemIndex"), 0);
            m_firstList = false;
        }
    } else if (page == QLatin1String("Kalender")) {
        // The order of these four rows is repeated in the titles of List1Click and in the print
        // kinds of bnOkClick; the three must be changed together.
        List1->addItems({QStringLiteral("A4-Quer\t3 Spalten (8x12,5 cm)\t(Westentaschenformat kurz)"),
                         QStringLiteral("A4-Quer\t3 Spalten (8,5x14 cm)\t(Westentaschenformat lang)"),
                         QStringLiteral("A5-Hoch\t1 Spalte  (15x21 cm)\t(Zeitplanerformat 1)"),
                         QStringLiteral("A5-Hoch\t2 Spalte  (15x21 cm)\t(Zeitplanerformat 2)")});
    } else if (page == QLatin1String("Etiketten")) {
        if (marked == 0 && IniReadBool(QStringLiteral("Etiketten"), QStringLiteral("PrintOneLabelStd"), false))
            selectScope(ScopeOneText);
        // The lines are shown sorted, and equal lines are all kept. The stored "LastType" is a row
        // of this sorted list, so the order must be the same at saving and at reading;
        // selectLabelLine sorts in the same way for that reason.
        TStringList sorted(true, dupAccept);
        sorted.AddStrings(ReadLabelLines());
        for (int i = 0; i < sorted.Count(); ++i)
            List1->addItem(sorted[i]);
        if (m_firstLabels) {
            P = IniReadInteger(QStringLiteral("Etiketten"), QStringLiteral("LastType"), 0);
            m_firstLabels = false;
        }
    } else if (page == QLatin1String("Umschlaege")) {
        if (marked == 0 && IniReadBool(QStringLiteral("Umschlaege"), QStringLiteral("PrintOneEnvelopeStd"), false))
            selectScope(ScopeOneText);
        TPrintSettings &shared = SharedPrintSettings();
        shared.SetOrientation(IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("Ausrichtung"), 1));
        // The envelope size is in tenths of a millimetre, so the defaults 2200 and 1100 are 220 x
        // 110 mm. The list stays empty on this page and its current row is -1, which the code
        // after it has to cope with.
        Preview().UserPaperWidth = IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageWidth"), 2200);
        Preview().UserPaperHeight = IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageHeight"), 1100);
    } else if (page == QLatin1String("Karten")) {
        List1->addItems({QStringLiteral("A4-Hoch\tKarteikarte-Format 1"), QStringLiteral("A5-Quer\tKarteikarte-Format 2")});
        if (marked == 0 && IniReadBool(QStringLiteral("Karteikarten"), QStringLiteral("PrintOneCard"), false))
            selectScope(ScopeOneText);
    }
    // A stored position past the list (formats or layouts deleted since) chooses the first item.
    if (P < 0 || P >= List1->count())
        P = 0;
    if (List1->count() > 0)
        List1->setCurrentRow(P);
    List1Click();
}

// Loads what belongs to the current row into the shared choices. For lists this is the layout from
// the row's settings section, for calendars just the title, for labels the parsed format together
// with the start position and the grid. It is also called to discard changes to the layout, since
// it reads the stored values again.
void Tf_Print::List1Click()
{
    TPrintChoices &c = PrintChoices();
    const QString page = m_page;
    const bool user = pc1->currentIndex() == 1 && page == QLatin1String("Listen");
    const int pos = List1->currentRow();
    // The section is made of tab, page and row, such as "StdListen3" or "UsrListen0". No selected
    // row counts as row 0. ListNewClick and ListDeleteClick build the same names for user layouts.
    c.ListLayout.Section = (user ? QStringLiteral("Usr") : QStringLiteral("Std")) + page +
                          QString::number(pos < 0 ? 0 : pos);
    if (page == QLatin1String("Listen")) {
        const QString std = (!user && pos >= 0 && pos < StandardListNames.size()) ? StandardListNames.at(pos) : QString();
        // by name (private): the settings file
        const TIniFile ini(IniFileName);
        const QString s = c.ListLayout.Section;
        edHeadLine->setText(ini.ReadString(s, QStringLiteral("Title"), std));
        TListLayout &L = c.ListLayout;
        // A layout that was never stored gets the defaults given here: margins of 10, "DIN A4",
        // "Hoch" and Arial in size 10, with the index on the page and at the right.
        L.Left = ini.ReadInteger(s, QStringLiteral("Left"), 10);
        L.Top = ini.ReadInteger(s, QStringLiteral("Top"), 10);
        L.Right = ini.ReadInteger(s, QStringLiteral("Right"), 10);
        L.Bottom = ini.ReadInteger(s, QStringLiteral("Bottom"), 10);
        L.PaperSize = ini.ReadString(s, QStringLiteral("PaperSize"), QStringLiteral("DIN A4"));
        L.Orientation = ini.ReadString(s, QStringLiteral("Orientation"), QStringLiteral("Hoch"));
        L.IndexOnPage = ini.ReadBool(s, QStringLiteral("IndexOnPage"), true);
        L.IndexRight = ini.ReadBool(s, QStringLiteral("IndexRight"), true);
        L.IndexNewPage = ini.ReadBool(s, QStringLiteral("IndexNewPage"), false);
        L.IndexNumering = ini.ReadBool(s, QStringLiteral("IndexNumering"), false);
        L.PrintHorzLine = ini.ReadBool(s, QStringLiteral("PrintHorzLine"), false);
        L.PrintVertLine = ini.ReadBool(s, QStringLiteral("PrintVertLine"), false);
        L.FontName = ini.ReadString(s, QStringLiteral("FontName"), QStringLiteral("Arial"));
        L.FontSize = ini.ReadInteger(s, QStringLiteral("FontSize"), 10);
    } else if (page == QLatin1String("Kalender")) {
        static const char *const names[] = {" Westentaschenformat - Kurz", " Westentaschenformat - Lang",
                                            " Zeitplaner 1", " Zeitplaner 2"};
        if (pos >= 0 && pos < 4)
            edHeadLine->setText(SessionProgramTitle() + QString::fromUtf8(names[pos]));
    } else if (page == QLatin1String("Etiketten") && pos >= 0) {
        const QString line = List1->item(pos)->text();
        const QStringList f = SplitSepFields(QLatin1Char('|'), line);
        auto field = [&f](int i) { return i <= f.size() ? f.at(i - 1) : QString(); };
        auto orDefault = [](const QString &v, const char *d) { return v.isEmpty() ? QString::fromLatin1(d) : v; };
        // A line whose numbers are no numbers is reported; the dialog stays usable.
        try {
            // The numbers go into local variables first and reach the choices only after all are
            // converted and the format is found usable. A bad line thus leaves the whole former
            // format in place instead of a mixture of two.
            const int cols = StrToInt(field(2));
            const int rows = StrToInt(field(3));
            const double w = StrToFloat(field(4)), h = StrToFloat(field(5));
            const double cl = StrToFloat(field(6)), ct = StrToFloat(field(7));
            // A sheet without labels would place no address on any page.
            if (!LabelFormatUsable(field(2), field(3), field(4), field(5))) {
                MsgBox(this, IncompleteText, IncompleteTitle, MB_OK);
                return;
            }
            c.LabelColumns = cols;
            c.LabelRows = rows;
            c.LabelWidthMM = w;
            c.LabelHeightMM = h;
            c.LabelCorrLeft = cl;
            c.LabelCorrTop = ct;
        } catch (const Exception &e) {
            ShowMsg(e.Message());
            return;
        }
        c.LabelSenderFont = orDefault(field(10), "Arial");
        c.LabelSenderSize = orDefault(field(11), "7");
        c.LabelRecvFont = orDefault(field(12), "Arial");
        c.LabelRecvSize = orDefault(field(13), "9");
        c.LabelPicFile = field(14);
        c.LabelPicWidth = field(15);
        c.LabelPicHeight = field(16);
        // Only the grid is limited to 50 x 50; the choices keep the real numbers of the format.
        const int cols = qBound(1, c.LabelColumns, 50), rows = qBound(1, c.LabelRows, 50);
        sgET->setColumnCount(cols);
        sgET->setRowCount(rows);
        for (int i = 0; i < cols; ++i)
            sgET->setColumnWidth(i, qMax(1, sgET->width() / cols - 1));
        for (int i = 0; i < rows; ++i)
            sgET->setRowHeight(i, qMax(1, sgET->height() / rows - 1));
        // The maximum must be set before the values below. After a format with 2 columns, a stored
        // start column 3 would otherwise be clamped to 2, although the new format has room for it.
        edSpalteStart->setMaximum(cols);
        edZeileStart->setMaximum(rows);
        const int row = StrToIntDef(field(8), 1), col = StrToIntDef(field(9), 1);
        // The position kept in fields 8 and 9 of the line counts only if the user wants it
        // remembered and it lies on the sheet. Otherwise printing starts at the first label.
        // Fields that are missing or no numbers read as 1.
        if (cbMemory->isChecked() && row <= rows && col <= cols) {
            edZeileStart->setValue(row);
            edSpalteStart->setValue(col);
        } else {
            edZeileStart->setValue(1);
            edSpalteStart->setValue(1);
        }
        // Setting the boxes only moves the current cell, so the marks on the sheet have to be
        // drawn again for the new size and start.
        cbHowMuchClick();
    }
}

// Makes the same test as List1Click but shows no message and changes no choices, so the OK button
// can ask first. An empty list or no current row counts as not usable.
bool Tf_Print::CurrentLabelFormatUsable() const
{
    const QListWidgetItem *item = List1->currentItem();
    if (!item)
        return false;
    const QStringList f = SplitSepFields(QLatin1Char('|'), item->text());
    auto field = [&f](int i) { return i <= f.size() ? f.at(i - 1) : QString(); };
    return LabelFormatUsable(field(2), field(3), field(4), field(5));
}

void Tf_Print::cbHowMuchClick()
{
    const bool one = cbHowMuch->currentText() == ScopeOneText;
    lbAnzahl->setVisible(one);
    seCount->setVisible(one);
    // The sheet shows "==" on every label the printout will fill, column by column.
    const int r0 = edZeileStart->value() - 1, c0 = edSpalteStart->value() - 1;
    for (int r = 0; r < sgET->rowCount(); ++r)
        for (int c = 0; c < sgET->columnCount(); ++c) {
            // Example with 3 columns and 8 rows, starting at column 2, row 3: column 2 is marked
            // from row 3 down and column 3 completely, while column 1 stays empty. For a single
            // address nothing is marked.
            const bool filled = !one && ((c == c0 && r >= r0) || c > c0);
            auto *item = new QTableWidgetItem(filled ? QStringLiteral("==") : QString());
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the new item and deletes the one that was in the cell,
            // so redrawing does not pile up items.
            sgET->setItem(r, c, item);
        }
}

void Tf_Print::sgETClick(int Row, int Column)
{
    edSpalteStart->setValue(Column + 1);
    edZeileStart->setValue(Row + 1);
    // The boxes' own signals only move the current cell, so a click needs this call to show the
    // new marks.
    cbHowMuchClick();
}

// Writes the complete list in the order shown, so the rows of List1 must hold the raw label lines
// whenever this is called.
void Tf_Print::saveLabelLines()
{
    QStringList lines;
    for (int i = 0; i < List1->count(); ++i)
        lines << List1->item(i)->text();
    SaveLabelList(lines);
}

// Adds a line at its sorted place, selects it and saves the list. An edited line must be taken out
// by the caller beforehand, or both versions would remain, since equal and similar lines are all
// kept.
void Tf_Print::selectLabelLine(const QString &Line)
{
    {
        const QSignalBlocker block(List1);
        // The same order as the list is read in.
        TStringList sorted(true, dupAccept);
        for (int i = 0; i < List1->count(); ++i)
            sorted.Add(List1->item(i)->text());
        // Add returns the position the sorted list gave the line, which is also its row after
        // refilling. Searching for the text afterwards would not tell equal lines apart.
        const int at = sorted.Add(Line);
        List1->clear();
        for (int i = 0; i < sorted.Count(); ++i)
            List1->addItem(sorted[i]);
        List1->setCurrentRow(at);
    }
    // The blocker has ended, but the row was chosen while it was active, so List1Click has to be
    // called here to load the new format.
    saveLabelLines();
    List1Click();
}

void Tf_Print::Neu1Click()
{
    // The dialog is a child of this one, and exec runs its own event loop. Should the parent be
    // destroyed during that time, the child goes with it and the QPointer becomes null; the method
    // then returns without touching any member. The other edit methods follow the same pattern.
    QPointer<Tf_EtFormat> dlg = new Tf_EtFormat(this);
    dlg->setWindowTitle(QStringLiteral("Neues Etikettenformat erstellen..."));
    const bool ok = dlg->exec() == QDialog::Accepted;
    if (!dlg)
        return;
    // The line is fetched before the dialog is deleted, and it is used only if the dialog was
    // accepted.
    const QString line = dlg->NewLine();
    delete dlg;
    if (ok)
        selectLabelLine(line);
}

void Tf_Print::Bearbeiten1Click()
{
    const int i = List1->currentRow();
    if (i < 0)
        return;
    const QString old = List1->item(i)->text();
    QPointer<Tf_EtFormat> dlg = new Tf_EtFormat(this);
    dlg->setWindowTitle(QStringLiteral("Etikettenformat bearbeiten..."));
    dlg->SetLine(old);
    const bool ok = dlg->exec() == QDialog::Accepted;
    if (!dlg)
        return;
    // The old line is passed along, so the edited line is built from it and the dialog's fields.
    // Nothing in the list has been changed up to here, which makes cancelling harmless.
    const QString line = dlg->EditedLine(old);
    delete dlg;
    if (!ok)
        return;
    {
        const QSignalBlocker block(List1);
        // takeItem only removes the item from the list and hands over its ownership, so it has to
        // be deleted here. The signals are blocked because the row change would load the
        // neighbouring format for a moment.
        delete List1->takeItem(i);
    }
    selectLabelLine(line);
}

void Tf_Print::Loeschen1Click()
{
    if (List1->count() <= 1) {
        MsgBox(nullptr, QStringLiteral("Es muß mindestens 1 Format erhalten bleiben"), QStringLiteral("Info"), MB_OK);
        return;
    }
    const int i = List1->currentRow();
    if (i < 0)
        return;
    {
        const QSignalBlocker block(List1);
        delete List1->takeItem(i);
        // The row that moves up takes the selection. After deleting the last of five rows, row 4
        // no longer exists and qMin(4, 3) chooses row 3. At least one row is left because of the
        // check above.
        List1->setCurrentRow(qMin(i, List1->count() - 1));
    }
    saveLabelLines();
    List1Click();
}

void Tf_Print::ListNewClick()
{
    TListLayout &L = PrintChoices().ListLayout;
    // User layouts are numbered from 0 without gaps, so the number of rows is the next free
    // section: with two layouts present the new one is "UsrListen2".
    L.Section = QStringLiteral("UsrListen") + QString::number(List1->count());
    QPointer<Tf_Layout> dlg = new Tf_Layout(this);
    dlg->Section = L.Section;
    TListLayout fresh;
    fresh.FontName.clear(); // the first font of the list
    dlg->SetLayout(fresh);
    dlg->edTitle->setText(edHeadLine->text());
    dlg->lbInfo->setText(QStringLiteral("Neues Layout1"));
    dlg->pcLayout->setCurrentWidget(dlg->tsGlobal);
    const bool ok = dlg->exec() == QDialog::Accepted;
    if (!dlg)
        return;
    delete dlg;
    // The number of rows before reloading is the row the new layout will get. Reloading also takes
    // the section in the choices back to the selected row, which matters after cancelling, as it
    // was pointing to the new number.
    const int added = List1->count();
    sbListenClick(nullptr);
    // The new layout is the one the user wants to print next.
    if (ok && added < List1->count())
        List1->setCurrentRow(added);
    else
        List1Click();
}

void Tf_Print::listEditClick()
{
    const bool user = pc1->currentIndex() == 1;
    const int pos = List1->currentRow();
    if (user && pos < 0)
        return;
    // The layout dialog gets its values from the shared choices, so these are first read again
    // from the settings. For a user layout without a selected row the method has already returned.
    List1Click(); // the layout as stored
    QPointer<Tf_Layout> dlg = new Tf_Layout(this);
    dlg->Section = PrintChoices().ListLayout.Section;
    dlg->SetLayout(PrintChoices().ListLayout);
    dlg->edTitle->setText(edHeadLine->text());
    if (pos >= 0) {
        // Takes the part after the last tab: "A4-Hoch", "1 Spalte" and "Telefonliste A4" in one
        // row give "Telefonliste A4". A row without tabs is used as a whole.
        dlg->lbInfo->setText(QStringLiteral("Einstellungen für: ") + List1->item(pos)->text().section(QLatin1Char('\t'), -1));
        if (user)
            dlg->edDescr->setText(List1->item(pos)->text());
    }
    if (!user)
        dlg->SetStandardList(pos >= 3);
    const bool ok = dlg->exec() == QDialog::Accepted;
    if (!dlg)
        return;
    const QString title = dlg->edTitle->text();
    delete dlg;
    if (!ok)
        return;
    edHeadLine->setText(title);
    if (user) {
        // The name may have changed.
        const QSignalBlocker block(List1);
        // Only the text of the row is replaced, so the selection stays. value returns an empty
        // string instead of failing if the list of names has become shorter.
        List1->item(pos)->setText(UserLayoutNames().value(pos));
    }
    // Loads the edited layout into the choices; the row has not changed, so no signal would do it.
    List1Click();
}

void Tf_Print::ListDeleteClick()
{
    if (pc1->currentIndex() != 1 || List1->currentRow() < 0)
        return;
    if (MsgBox(this, QStringLiteral("Soll dieses Layout tatsächlich gelöscht werden?"), SessionProgramTitle(),
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The row is the number in the section name, so the list must show the layouts in stored
    // order. The list is read again afterwards and selects its first row, with the user tab still
    // active.
    DeleteUserLayout(QStringLiteral("UsrListen") + QString::number(List1->currentRow()));
    sbListenClick(nullptr);
}

// Brings the box in line with the shared print settings and is called again whenever these may
// have changed. The printers are asked for anew each time, so added or removed ones show up.
void Tf_Print::FillPrinterCombo()
{
    const QSignalBlocker block(cbPrinter);
    cbPrinter->clear();
    QStringList names = PrintBackend().Printers();
    names.sort(Qt::CaseInsensitive);
    cbPrinter->addItems(names);
    const TPrintSettings &shared = SharedPrintSettings();
    // Printing into a file chosen in the settings: no printer is chosen, the box names the file.
    cbPrinter->setPlaceholderText(shared.SavesToFile()
                                      ? QStringLiteral("PDF-Datei: ") + QFileInfo(shared.OutputFile).fileName()
                                      : QString());
    cbPrinter->setToolTip(shared.SavesToFile() ? QStringLiteral(" In die PDF-Datei drucken: ") + shared.OutputFile +
                                                     QStringLiteral(" |")
                                               : QStringLiteral(" Drucker für die Druckausgabe festlegen. |"));
    // The index -1 makes the placeholder visible that names the PDF file. It also results when the
    // printer in the settings is not in the list, and the box then shows no choice.
    cbPrinter->setCurrentIndex(shared.SavesToFile() ? -1 : cbPrinter->findText(shared.Printer));
    cbPrinter->setEnabled(cbPrinter->count() > 0);
}

void Tf_Print::SetNewPrinterClick()
{
    const QString name = cbPrinter->currentText();
    // A printer can vanish while the dialog is open. The choice is then dropped, the settings stay
    // as they were, and the box is filled with what is there now.
    if (!PrintBackend().Printers().contains(name)) {
        FillPrinterCombo();
        return;
    }
    // A printer chosen prints on paper again, not into the file of earlier settings.
    TPrintSettings &shared = SharedPrintSettings();
    const bool wasFile = shared.SavesToFile();
    shared.Printer = name;
    shared.Disposition = TPrintDisposition::Spool;
    shared.ReplaceConfirmed = false;
    // Only a change from file to printer needs a refill, to remove the file name from placeholder
    // and tooltip. Otherwise the box already shows the chosen printer.
    if (wasFile)
        FillPrinterCombo();
}

void Tf_Print::bnPrinterOptionsClick()
{
    // The panel works on a copy: cancelled, the settings stay as they were. Printing into a file,
    // it proposes the file chosen before, else a free name in the data folder.
    TPrintSettings settings = SharedPrintSettings();
    if (!settings.SavesToFile()) {
        settings.OutputFile = PrintFileProposal(PrintJobTitle());
        // A confirmation to replace a file belongs to the file it was given for and must not carry
        // over to the newly proposed name.
        settings.ReplaceConfirmed = false;
    }
    if (PrintBackend().RunPrintPanel(settings, 1, this))
        SharedPrintSettings() = settings;
    FillPrinterCombo();
}

void Tf_Print::bnBriefFormatClick()
{
    // The panel gets a copy, so cancelling leaves the shared settings and the stored envelope size
    // untouched.
    TPrintSettings copy = SharedPrintSettings();
    TPreviewState &p = Preview();
    if (p.UserPaperWidth > 0 && p.UserPaperHeight > 0) {
        const int orientation = copy.Orientation;
        // The size is set in orientation 0 with the shorter side as width, and the orientation is
        // put back afterwards. In this way the paper does not depend on which of the two stored
        // sides is the longer one.
        copy.SetOrientation(0);
        // Converts tenths of a millimetre to points, with 254 tenths and 72 points to the inch:
        // 2200 becomes about 623.6 and 1100 about 311.8. The way back below rounds, so an
        // unchanged size comes out as 2200 x 1100 again.
        const double a = p.UserPaperWidth * 72.0 / 254.0, b = p.UserPaperHeight * 72.0 / 254.0;
        copy.SetPaperSize(qMin(a, b), qMax(a, b));
        copy.SetOrientation(orientation);
    }
    if (!PrintBackend().RunPageLayoutPanel(copy, this))
        return;
    p.UserPaperWidth = qRound(copy.PaperWidth * 254.0 / 72.0);
    p.UserPaperHeight = qRound(copy.PaperHeight * 254.0 / 72.0);
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    ini.WriteInteger(QStringLiteral("Umschlaege"), QStringLiteral("Ausrichtung"), copy.Orientation);
    ini.WriteInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageWidth"), p.UserPaperWidth);
    ini.WriteInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageHeight"), p.UserPaperHeight);
    // by name (private): the settings file
    ini.UpdateFile();
    TPrintSettings &shared = SharedPrintSettings();
    shared.Orientation = copy.Orientation;
    shared.SetPaperSize(copy.PaperWidth, copy.PaperHeight);
}

// Loads the address of the chosen slot and replaces the text in the field, including changes not
// saved. The first entry brings back the sender from the last confirmed dialog, and an empty slot
// empties the field.
void Tf_Print::cbUmschlaegeSenderClick()
{
    const int i = cbUmschlaegeSender->currentIndex();
    const QString key = i <= 0 ? QStringLiteral("Absender") : cbUmschlaegeSender->currentText();
    mSender->setPlainText(HashToLines(IniReadString(QStringLiteral("Umschlaege"), key, QString())));
}

void Tf_Print::saveUmschlagClick()
{
    // The key "Absender" behind the first entry is not written here; SavePrintDialogSettings does
    // that on OK.
    if (cbUmschlaegeSender->currentIndex() <= 0)
        return;
    IniWriteString(QStringLiteral("Umschlaege"), cbUmschlaegeSender->currentText(), LinesToHash(mSender->toPlainText()));
}

// Empties the slot by storing an empty string, which reads the same as a missing address in this
// dialog. The text in the field stays, so it can still be printed or saved elsewhere.
void Tf_Print::DelUmschlagClick()
{
    if (cbUmschlaegeSender->currentIndex() <= 0)
        return;
    IniWriteString(QStringLiteral("Umschlaege"), cbUmschlaegeSender->currentText(), QString());
}

// Shows both text fields in the chosen envelope font. They share the family but have separate
// sizes, so this runs after a change of any of the three boxes.
void Tf_Print::cbEnvFontClick()
{
    QFont f(cbEnvFont->currentText());
    f.setPointSize(seFontSize->value());
    mSender->setFont(f);
    QFont z(cbEnvFont->currentText());
    z.setPointSize(seFontSizeZusatz->value());
    mZusatz->setFont(z);
}

// Stores the fields that are the same for every page and passes the texts on to the choices. The
// values are written whichever page is active, so envelope settings are kept even when a list is
// printed.
void Tf_Print::SavePrintDialogSettings()
{
    TPrintChoices &c = PrintChoices();
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    const QString env = QStringLiteral("Umschlaege");
    ini.WriteBool(QStringLiteral("Drucken"), QStringLiteral("Preview"), cbPreview->isChecked());
    ini.WriteString(QStringLiteral("Drucken"), QStringLiteral("ActivePage"), m_page);
    ini.WriteString(QStringLiteral("Drucken"), QStringLiteral("ActivePrinter"), SharedPrintSettings().Printer);
    ini.WriteBool(QStringLiteral("Etiketten"), QStringLiteral("Memory"), cbMemory->isChecked());
    ini.WriteBool(QStringLiteral("Etiketten"), QStringLiteral("PrintSender"), chkAbsender->isChecked());
    ini.WriteInteger(QStringLiteral("Etiketten,"), QStringLiteral("LastUserAdress"), cbSendernames->currentIndex());
    ini.WriteString(env, QStringLiteral("Absender"), LinesToHash(mSender->toPlainText()));
    ini.WriteString(env, QStringLiteral("Zusaetze"), LinesToHash(mZusatz->toPlainText()));
    ini.WriteInteger(env, QStringLiteral("RecieverLeft"), seRecieverLeft->value());
    ini.WriteInteger(env, QStringLiteral("RecieverTop"), seRecieverTop->value());
    ini.WriteInteger(env, QStringLiteral("SenderLeft"), seSenderLeft->value());
    ini.WriteInteger(env, QStringLiteral("SenderTop"), seSenderTop->value());
    ini.WriteString(env, QStringLiteral("Schriftart"), cbEnvFont->currentText());
    ini.WriteInteger(env, QStringLiteral("Schriftgroesse"), seFontSize->value());
    ini.WriteInteger(env, QStringLiteral("ZusatzSchriftgroesse"), seFontSizeZusatz->value());
    ini.WriteBool(env, QStringLiteral("EnvelopePrintSender"), chkEnvelopePrintSender->isChecked());
    // by name (private): the settings file
    ini.UpdateFile();
    c.LabelPrintSender = chkAbsender->isChecked();
    c.EnvPrintSender = chkEnvelopePrintSender->isChecked();
    c.EnvSender = LinesToHash(mSender->toPlainText());
    // Additional text made up only of blanks or line breaks counts as none. Otherwise it would
    // reach the printout as a row of # signs that looks like content.
    c.EnvZusatz = mZusatz->toPlainText().trimmed().isEmpty() ? QString() : LinesToHash(mZusatz->toPlainText());
}

// Turns the dialog into the choices for the printout. The scope and the common settings come
// first, then the branch of the active page sets the print kind and remembers the row. Where a row
// is outside the known range, the print kind keeps its former value.
void Tf_Print::bnOkClick()
{
    TPrintChoices &c = PrintChoices();
    const QString scope = cbHowMuch->currentText();
    if (scope == ScopeOneText) {
        // The number of copies is taken over only for a single address, the one scope for which
        // its box is visible.
        c.PrintCopies = seCount->value();
        c.PrintScope = Eine;
    } else if (scope == ScopeMarkedText) {
        c.PrintScope = Markierte;
    } else if (scope == ScopeAllText) {
        c.PrintScope = Alle;
    }
    // Has to run before the settings file is opened below, because the label branch reads
    // "PrintSender" back from it and must get the state of the check box just saved.
    SavePrintDialogSettings();
    c.PrintHeadLine = edHeadLine->text();
    c.LabelStartCol = edSpalteStart->value();
    c.LabelStartRow = edZeileStart->value();
    // The three switches are cleared first, as the choices are shared and outlive the dialog. The
    // branches set them again from the settings for the pages that use them; without this an
    // earlier printout would still have its effect.
    c.LabelPrintZusatz = false;
    c.ListPrintZusatz = false;
    c.CalendarPrintZusatz = false;
    const int i = List1->currentRow();
    const QString page = m_page;
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    if (page == QLatin1String("Listen") && pc1->currentIndex() == 0) {
        // Maps the rows of the standard lists to print kinds. Rows 0 to 5 are equal to their kind,
        // but the two birthday lists in rows 6 and 7 are kinds 9 and 10.
        static const int kinds[] = {0, 1, 2, 3, 4, 5, 9, 10};
        if (i >= 0 && i < 8)
            c.PrintKind = kinds[i];
        c.ListPrintZusatz = ini.ReadBool(QStringLiteral("Listen"), QStringLiteral("PrintZusatz"), false);
        ini.WriteString(QStringLiteral("Listen"), QStringLiteral("Activepage"), QStringLiteral("Standard"));
        ini.WriteInteger(QStringLiteral("Listen"), QStringLiteral("ItemIndex"), i);
    } else if (page == QLatin1String("Listen")) {
        c.PrintKind = AnwenderListe;
        ini.WriteString(QStringLiteral("Listen"), QStringLiteral("Activepage"), QStringLiteral("User"));
        ini.WriteInteger(QStringLiteral("Listen"), QStringLiteral("ItemIndex"), i);
    } else if (page == QLatin1String("Kalender")) {
        // The calendar rows do not follow the numbers of their kinds: row 0 is 11 and row 1 is 12,
        // while rows 2 and 3 are 8 and 7 in descending order.
        static const int kinds[] = {11, 12, 8, 7};
        if (i >= 0 && i < 4)
            c.PrintKind = kinds[i];
        c.CalendarPrintZusatz = ini.ReadBool(QStringLiteral("Kalender"), QStringLiteral("PrintZusatz"), false);
    } else if (page == QLatin1String("Etiketten")) {
        c.PrintKind = EttikettenUser;
        c.LabelPrintSender = ini.ReadBool(QStringLiteral("Etiketten"), QStringLiteral("PrintSender"), false);
        c.LabelPrintZusatz = ini.ReadBool(QStringLiteral("Etiketten"), QStringLiteral("PrintZusatz"), true);
        c.LabelPrintState = ini.ReadBool(QStringLiteral("Etiketten"), QStringLiteral("PrintState"), false);
        c.ListPrintZusatz = ini.ReadBool(QStringLiteral("Listen"), QStringLiteral("PrintZusatz"), false);
        c.LabelSender = cbSendernames->currentText();
        ini.WriteInteger(QStringLiteral("Etiketten"), QStringLiteral("LastType"), i);
    } else if (page == QLatin1String("Karten")) {
        if (i == 0)
            c.PrintKind = Karteikarte1;
        else if (i == 1)
            c.PrintKind = Karteikarte2;
    } else if (page == QLatin1String("Umschlaege")) {
        c.PrintKind = Envelope;
        c.EnvRecvRight = seRecieverLeft->value();
        c.EnvRecvBottom = seRecieverTop->value();
        c.EnvSenderLeft = seSenderLeft->value();
        c.EnvSenderTop = seSenderTop->value();
    }
    // by name (private): the settings file
    ini.UpdateFile();
    // The row and the lines are handed over together, so that the index fits the list as it stands
    // in the dialog, including formats added or deleted in this session.
    c.LabelFormatIndex = i;
    Session().LabelFormats.Clear();
    for (int k = 0; k < List1->count(); ++k)
        Session().LabelFormats.Add(List1->item(k)->text());
    c.EnvFontSize = seFontSize->value();
    c.EnvZusatzSize = seFontSizeZusatz->value();
    c.EnvFontName = cbEnvFont->currentText();
}

// Creates the three buttons and hands them back through the reference parameters, so the caller
// can connect them; no button has a function of its own yet. Dialog is their parent and deletes
// them. OK is the default button and reacts to the Enter key.
void AddPrintDialogButtons(QWidget *Dialog, QHBoxLayout *Row, QPushButton *&Ok, QPushButton *&Esc, QPushButton *&Help)
{
    Ok = new QPushButton(QStringLiteral("&OK"), Dialog);
    Ok->setObjectName(QStringLiteral("bnOk"));
    Ok->setDefault(true);
    Esc = new QPushButton(QStringLiteral("&Abbrechen"), Dialog);
    Esc->setObjectName(QStringLiteral("bnESC"));
    Help = new QPushButton(QStringLiteral("&Hilfe"), Dialog);
    Help->setObjectName(QStringLiteral("bnHelp"));
    Row->addWidget(Ok);
    Row->addWidget(Esc);
    Row->addWidget(Help);
}
