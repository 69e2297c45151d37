/*
 * Edits the layout of a printed address list: page, font and table columns. The caller fills the
 * controls, partly through SetLayout, and names the settings section; the first show then loads
 * the columns from that section. Which tabs are visible decides what is loaded, checked and
 * stored, so SetStandardList has to run before the dialog is shown. bnOkClick checks all input
 * first, then writes the section and updates the layout shared through PrintChoices. Removing a
 * column goes through a scratch section, so the layout's own section stays untouched until OK.
 */
#include "f_layout.h"
#include "print_canvas.h"

#include "f_print.h"
#include "print_sheets.h"
#include "print_userlists.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "qlm_error.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Fields a list column cannot show: time stamps, linked files and the per-address tables.
const QStringList HiddenListFields = {QStringLiteral("CreateTime"), QStringLiteral("LastTime"),
                                      QStringLiteral("NextRemind"), QStringLiteral("PicturePath"),
                                      QStringLiteral("DocFiles"),   QStringLiteral("Tabelle1"),
                                      QStringLiteral("Tabelle2"),   QStringLiteral("Tabelle3")};

// The order fixes the row numbers used throughout: row 0 holds the field name, row 1 its title and
// row 2 the width. ColumnList, FieldsCalcWidth and bnOkClick address the rows by number.
const QStringList RowTitles = {QStringLiteral("Spalte"), QStringLiteral("Titel"), QStringLiteral("Breite (mm)")};

QLineEdit *Edit(QWidget *Parent, const char *Name)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setMaximumWidth(60);
    return e;
}

QCheckBox *Check(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *c = new QCheckBox(Caption, Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

// The extra field's caption: field n of the file's "#"-separated captions, n from "FeldN".
QString ExtraFieldCaption(const QString &Field)
{
    // At most two digits are read after the four letters: "Feld3" gives 3 and "Feld12" gives 12.
    // Anything that is no number gives 0 and so an empty caption.
    const int n = StrToIntDef(Field.mid(4, 2), 0);
    return n >= 1 ? GetSepField(QLatin1Char('#'), Session().FieldCaptions, n) : QString();
}

bool IsExtraField(const QString &Field)
{
    // The number must be at least 1, so a name that merely begins with the same letters is an
    // ordinary field: "Feldweg" yields the default 0 and is rejected.
    return Field.startsWith(QLatin1String("Feld"), Qt::CaseInsensitive) && StrToIntDef(Field.mid(4), 0) >= 1;
}

// Paper width in mm by size and orientation; 0 without a paper.
int PaperWidthMM(const QString &Paper, bool Landscape)
{
    // Compares with the exact texts that the constructor puts into cbPaperSize; a renamed entry
    // there would fall through to 0. FieldsCalcWidth uses the result to show the space left.
    if (Paper == QLatin1String("DIN A3"))
        return Landscape ? 422 : 297;
    if (Paper == QLatin1String("DIN A4"))
        return Landscape ? 297 : 211;
    if (Paper == QLatin1String("DIN A5"))
        return Landscape ? 211 : 149;
    return 0;
}

} // namespace

Tf_Layout::Tf_Layout(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Layout"));
    setWindowTitle(QStringLiteral("Layout festlegen"));
    auto *col = new QVBoxLayout(this);
    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setFrameShape(QFrame::StyledPanel);
    QFont bold = lbInfo->font();
    bold.setBold(true);
    lbInfo->setFont(bold);
    col->addWidget(lbInfo);

    pcLayout = new QTabWidget(this);
    pcLayout->setObjectName(QStringLiteral("pcLayout"));
    col->addWidget(pcLayout, 1);

    // "Allgemein": the layout's name.
    tsGlobal = new QWidget;
    tsGlobal->setObjectName(QStringLiteral("tsGlobal"));
    {
        auto *g = new QGridLayout(tsGlobal);
        auto *l = new QLabel(QStringLiteral("Name des Layouts"), tsGlobal);
        edDescr = new QLineEdit(tsGlobal);
        edDescr->setObjectName(QStringLiteral("edDescr"));
        l->setBuddy(edDescr);
        g->addWidget(l, 0, 0);
        g->addWidget(edDescr, 1, 0);
        g->setRowStretch(2, 1);
    }
    pcLayout->addTab(tsGlobal, QStringLiteral("Allgemein"));

    // "Seite": headline, paper, margins, index letters and lines.
    tsPage = new QWidget;
    tsPage->setObjectName(QStringLiteral("tsPage"));
    {
        auto *g = new QGridLayout(tsPage);
        auto *l = new QLabel(QStringLiteral("Text für Kopfzeile"), tsPage);
        edTitle = new QLineEdit(tsPage);
        edTitle->setObjectName(QStringLiteral("edTitle"));
        l->setBuddy(edTitle);
        g->addWidget(l, 0, 0, 1, 2);
        g->addWidget(edTitle, 1, 0, 1, 2);

        auto *paper = new QGroupBox(QStringLiteral("Papier"), tsPage);
        auto *pl = new QGridLayout(paper);
        cbPaperSize = new QComboBox(paper);
        cbPaperSize->setObjectName(QStringLiteral("cbPaperSize"));
        cbPaperSize->addItems({QStringLiteral("DIN A3"), QStringLiteral("DIN A4"), QStringLiteral("DIN A5")});
        cbOrientation = new QComboBox(paper);
        cbOrientation->setObjectName(QStringLiteral("cbOrientation"));
        cbOrientation->addItems({QStringLiteral("Hoch"), QStringLiteral("Quer")});
        pl->addWidget(cbPaperSize, 0, 0);
        pl->addWidget(cbOrientation, 0, 1);
        g->addWidget(paper, 2, 0);

        auto *margins = new QGroupBox(QStringLiteral("Seitenränder in mm"), tsPage);
        auto *ml = new QGridLayout(margins);
        edLeft = Edit(margins, "edLeft");
        edRight = Edit(margins, "edRight");
        edTop = Edit(margins, "edTop");
        edBottom = Edit(margins, "edBottom");
        // The captions go through fromUtf8, so this source text has to stay in UTF-8 once a
        // caption contains an umlaut.
        const std::pair<const char *, QLineEdit *> edits[] = {
            {"Links:", edLeft}, {"Rechts:", edRight}, {"Oben:", edTop}, {"Unten:", edBottom}};
        int r = 0;
        for (const auto &[caption, e] : edits) {
            auto *cl = new QLabel(QString::fromUtf8(caption), margins);
            cl->setBuddy(e);
            // Two pairs per row: r = 0 puts its label in row 0, column 0, and r = 3 puts its label
            // in row 1, column 2, with the edit beside it in column 3.
            ml->addWidget(cl, r / 2, (r % 2) * 2);
            ml->addWidget(e, r / 2, (r % 2) * 2 + 1);
            ++r;
        }
        g->addWidget(margins, 2, 1);

        auto *index = new QGroupBox(tsPage);
        auto *il = new QVBoxLayout(index);
        lbIndexBuchstaben = new QLabel(QStringLiteral("Indexbuchstaben"), index);
        lbIndexBuchstaben->setObjectName(QStringLiteral("lbIndexBuchstaben"));
        il->addWidget(lbIndexBuchstaben);
        cbIndexInText = Check(index, "cbIndexInText", QStringLiteral("Indexbuchstaben im Text drucken"));
        cbIndexRight = Check(index, "cbIndexRight", QStringLiteral("Indexregister am rechten Rand drucken"));
        cbIndexNewPage = Check(index, "cbIndexNewPage", QStringLiteral("Bei Buchstabenwechsel neue Seite"));
        CbNumering = Check(index, "CbNumering", QStringLiteral("Adressenliste numerieren"));
        for (QCheckBox *c : {cbIndexInText, cbIndexRight, cbIndexNewPage, CbNumering})
            il->addWidget(c);
        g->addWidget(index, 3, 0);

        auto *lines = new QGroupBox(QStringLiteral("Linien"), tsPage);
        auto *ll = new QVBoxLayout(lines);
        cbHorzLine = Check(lines, "cbHorzLine", QStringLiteral("Horizontale Linien drucken"));
        cbVertLine = Check(lines, "cbVertLine", QStringLiteral("Vertikale Linien drucken"));
        ll->addWidget(cbHorzLine);
        ll->addWidget(cbVertLine);
        ll->addStretch(1);
        g->addWidget(lines, 3, 1);
        g->setRowStretch(4, 1);
    }
    pcLayout->addTab(tsPage, QStringLiteral("Seite"));

    // "Schriftart": font, size and a sample address.
    tsFont = new QWidget;
    tsFont->setObjectName(QStringLiteral("tsFont"));
    {
        auto *g = new QGridLayout(tsFont);
        CbFont = new QComboBox(tsFont);
        CbFont->setObjectName(QStringLiteral("CbFont"));
        QStringList families = QFontDatabase::families();
        families.sort(Qt::CaseInsensitive);
        CbFont->addItems(families);
        CbFont->setCurrentIndex(CbFont->count() > 0 ? 0 : -1);
        seFontSize = new QSpinBox(tsFont);
        seFontSize->setObjectName(QStringLiteral("seFontSize"));
        // Also limits sizes set by code: a stored size of 20 passed in by SetLayout becomes 16.
        seFontSize->setRange(6, 16);
        seFontSize->setValue(10);
        // Changed only with the arrows: a typed size could leave the range the lines are made for.
        if (QLineEdit *e = seFontSize->findChild<QLineEdit *>())
            e->setReadOnly(true);
        g->addWidget(new QLabel(QStringLiteral("Schriftart:"), tsFont), 0, 0);
        g->addWidget(CbFont, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Größe:"), tsFont), 1, 0);
        g->addWidget(seFontSize, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("(Wert zwischen 6 und 16)"), tsFont), 1, 2);
        lbReciever = new QLabel(QStringLiteral("Herrn Karl Muster\nHauptstraße 12\n70173 Stuttgart\nFax 0711 123456"),
                                tsFont);
        lbReciever->setObjectName(QStringLiteral("lbReciever"));
        lbReciever->setFrameShape(QFrame::Box);
        lbReciever->setAutoFillBackground(true);
        lbReciever->setStyleSheet(QStringLiteral("QLabel#lbReciever { background: white; color: black; }"));
        lbReciever->setMinimumHeight(110);
        g->addWidget(lbReciever, 2, 0, 1, 3);
        g->setRowStretch(3, 1);
    }
    pcLayout->addTab(tsFont, QStringLiteral("Schriftart"));

    // "Felder": the table columns.
    tsFields = new QWidget;
    tsFields->setObjectName(QStringLiteral("tsFields"));
    {
        auto *g = new QGridLayout(tsFields);
        // Fields are columns here and their three properties are rows, so adding a field means
        // inserting a column. SetFieldList supplies the columns.
        sgListFields = new QTableWidget(3, 0, tsFields);
        sgListFields->setObjectName(QStringLiteral("sgListFields"));
        sgListFields->setVerticalHeaderLabels(RowTitles);
        sgListFields->horizontalHeader()->hide();
        sgListFields->horizontalHeader()->setSectionsMovable(true);
        sgListFields->setSelectionMode(QAbstractItemView::SingleSelection);
        sgListFields->setMinimumSize(520, 120);
        g->addWidget(sgListFields, 0, 0, 1, 4);
        cbFields = new QComboBox(tsFields);
        cbFields->setObjectName(QStringLiteral("cbFields"));
        cbFields->setMinimumWidth(220);
        sbAdd = new QPushButton(QStringLiteral("Hinzufügen"), tsFields);
        sbAdd->setObjectName(QStringLiteral("sbAdd"));
        sbRemove = new QPushButton(QStringLiteral("Entfernen"), tsFields);
        sbRemove->setObjectName(QStringLiteral("sbRemove"));
        g->addWidget(cbFields, 1, 0);
        g->addWidget(sbAdd, 1, 1);
        g->addWidget(sbRemove, 1, 2);
        lbWidth = new QLabel(QStringLiteral("Breite: 0"), tsFields);
        lbWidth->setObjectName(QStringLiteral("lbWidth"));
        g->addWidget(lbWidth, 2, 0, 1, 4);
        g->setRowStretch(3, 1);
    }
    pcLayout->addTab(tsFields, QStringLiteral("Felder"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Fills the three button pointers, so it has to come before the caption change and the
    // connections that use them.
    AddPrintDialogButtons(this, buttons, bnOk, bnESC, bnHelp);
    bnOk->setText(QStringLiteral("&Ok"));
    col->addLayout(buttons);

    // Connected after all pages are built, because the handlers read controls from several of
    // them. Changes made during construction therefore trigger nothing.
    connect(CbFont, &QComboBox::currentIndexChanged, this, [this](int) { applySampleFont(); });
    connect(seFontSize, &QSpinBox::valueChanged, this, [this](int) { applySampleFont(); });
    connect(sbAdd, &QPushButton::clicked, this, [this] { sbAddClick(); });
    connect(sbRemove, &QPushButton::clicked, this, [this] { sbRemoveClick(); });
    // Reacts to cells the user edits. Code that fills the table blocks this signal and calls
    // FieldsCalcWidth once at the end.
    connect(sgListFields, &QTableWidget::cellChanged, this, [this](int, int) { FieldsCalcWidth(); });
    connect(pcLayout, &QTabWidget::currentChanged, this, [this](int) { FieldsCalcWidth(); });
    // The rest follows every value it is made of, not only the column widths.
    for (QComboBox *c : {cbPaperSize, cbOrientation})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) { FieldsCalcWidth(); });
    for (QLineEdit *e : {edLeft, edRight})
        connect(e, &QLineEdit::textChanged, this, [this] { FieldsCalcWidth(); });
    connect(CbNumering, &QCheckBox::toggled, this, [this] { FieldsCalcWidth(); });
    connect(bnOk, &QPushButton::clicked, this, [this] { bnOkClick(); });
    connect(bnESC, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Drucklayout_Festlegen.htm")); });

    WinMan.InitRescale(this);
    // The font was selected before the connections were made, so the sample needs this direct
    // call.
    applySampleFont();
}

Tf_Layout::~Tf_Layout()
{
    // Takes back the registration made by InitRescale in the constructor.
    WinMan.RemoveFrm(this);
}

void Tf_Layout::applySampleFont()
{
    // Built from both controls each time, so the same function serves a change of font, a change
    // of size and the first show.
    QFont f(CbFont->currentText());
    f.setPointSize(seFontSize->value());
    lbReciever->setFont(f);
}

void Tf_Layout::SetLayout(const TListLayout &L)
{
    const int paper = cbPaperSize->findText(L.PaperSize);
    // An unknown paper name selects index 1, which is "DIN A4". In the same way any orientation
    // other than "Quer" becomes "Hoch".
    cbPaperSize->setCurrentIndex(paper >= 0 ? paper : 1);
    cbOrientation->setCurrentIndex(L.Orientation == QLatin1String("Quer") ? 1 : 0);
    // Setting the left and right margins already runs FieldsCalcWidth through their signals. The
    // name and the headline are not set here, yet bnOkClick writes both, so whoever opens the
    // dialog has to fill edDescr and edTitle.
    edLeft->setText(QString::number(L.Left));
    edRight->setText(QString::number(L.Right));
    edTop->setText(QString::number(L.Top));
    edBottom->setText(QString::number(L.Bottom));
    cbIndexInText->setChecked(L.IndexOnPage);
    cbIndexRight->setChecked(L.IndexRight);
    cbIndexNewPage->setChecked(L.IndexNewPage);
    CbNumering->setChecked(L.IndexNumering);
    cbHorzLine->setChecked(L.PrintHorzLine);
    cbVertLine->setChecked(L.PrintVertLine);
    // If the stored font is not found, the first family is taken, and OK then stores that one
    // while the font tab is shown.
    if (!SelectFontFamily(CbFont, L.FontName))
        CbFont->setCurrentIndex(CbFont->count() > 0 ? 0 : -1);
    seFontSize->setValue(L.FontSize);
}

void Tf_Layout::SetStandardList(bool LimitedOptions)
{
    // Hiding the tabs does more than tidy the view: IsTabShown then makes FormShow skip the
    // columns, and bnOkClick skip the name check, the columns and the paper settings.
    pcLayout->setTabVisible(pcLayout->indexOf(tsFields), false);
    pcLayout->setTabVisible(pcLayout->indexOf(tsGlobal), false);
    pcLayout->setCurrentWidget(tsPage);
    // Disabled boxes keep their values, and bnOkClick still reads the line options from them, so
    // these are written back as SetLayout set them. The casts are needed because all elements of
    // the braced list must have one type.
    for (QWidget *w : {static_cast<QWidget *>(cbHorzLine), static_cast<QWidget *>(cbVertLine),
                       static_cast<QWidget *>(cbPaperSize), static_cast<QWidget *>(cbOrientation)})
        w->setEnabled(false);
    // Takes the index options and the margins away as well. Headline, numbering and font stay open
    // to the user.
    if (LimitedOptions)
        for (QWidget *w : {static_cast<QWidget *>(cbIndexInText), static_cast<QWidget *>(cbIndexRight),
                           static_cast<QWidget *>(cbIndexNewPage), static_cast<QWidget *>(edLeft),
                           static_cast<QWidget *>(edRight), static_cast<QWidget *>(edTop),
                           static_cast<QWidget *>(edBottom)})
            w->setEnabled(false);
}

bool Tf_Layout::IsTabShown(QWidget *Page) const
{
    // Asks whether the tab is offered at all, not whether it is the selected one, so the answer
    // does not change while the user switches pages.
    return pcLayout->isTabVisible(pcLayout->indexOf(Page));
}

void Tf_Layout::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    // A window can receive several show events, for instance when it is hidden and shown again.
    // Running FormShow again would reload the columns from the file and lose what the user has
    // edited.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tf_Layout::FormShow()
{
    // Numbering is offered only when the font or the column tab exists. Hiding the box does not
    // uncheck it; its state still counts in FieldsCalcWidth and is stored on OK.
    CbNumering->setVisible(false);
    lbIndexBuchstaben->setText(QStringLiteral("Indexbuchstaben"));
    if (IsTabShown(tsFont)) {
        applySampleFont();
        CbNumering->setVisible(true);
        lbIndexBuchstaben->setText(QStringLiteral("Indexbuchstaben / Numerierung"));
    }
    if (IsTabShown(tsFields)) {
        // Section must be set before the dialog is shown, since the columns are read from it here
        // and written back to it by bnOkClick.
        SetFieldList(Section);
        CbNumering->setVisible(true);
        lbIndexBuchstaben->setText(QStringLiteral("Indexbuchstaben / Numerierung"));
    }
}

QString Tf_Layout::FieldTitle(const QString &Field)
{
    // Supplies the title proposed for a newly added column. An extra field takes the caption from
    // the open file, which may be empty; other fields use their own name.
    return IsExtraField(Field) ? ExtraFieldCaption(Field) : Field;
}

void Tf_Layout::SetFieldList(const QString &IniSecName)
{
    // by name (private): the settings file
    const TIniFile ini(IniFileName);
    const QString fieldsText = ini.ReadString(IniSecName, QStringLiteral("Fields"), QStringLiteral("Name@Vorname@Telefon1@"));
    const QStringList fields = SplitSepFields(QLatin1Char('@'), fieldsText);
    // Without stored titles the field list itself is the default, so every column is headed by its
    // field name.
    const QStringList titles = SplitSepFields(QLatin1Char('@'), ini.ReadString(IniSecName, QStringLiteral("FieldNames"), fieldsText));
    const QStringList widths = SplitSepFields(QLatin1Char('@'), ini.ReadString(IniSecName, QStringLiteral("Fieldwidth"), QStringLiteral("50@50@50")));

    cbFields->clear();
    for (const QString &f : AdrFieldNamesText.split(QLatin1Char(';'))) {
        // Fields already used as columns are left out, so the same one cannot be added twice. This
        // comparison ignores case, while the hidden names must match exactly.
        if (HiddenListFields.contains(f) || fields.contains(f, Qt::CaseInsensitive))
            continue;
        // An extra field shows the file's name for it.
        cbFields->addItem(IsExtraField(f) ? f + QStringLiteral(" (") + ExtraFieldCaption(f) + QLatin1Char(')') : f, f);
    }
    cbFields->setCurrentIndex(cbFields->count() > 0 ? 0 : -1);

    // Stops a cellChanged signal, and with it a recalculation, for each cell set below.
    // FieldsCalcWidth runs once at the end instead.
    const QSignalBlocker block(sgListFields);
    // Passing through 0 columns drops the old cells and any moved column order, so the shown order
    // starts again as the stored one.
    sgListFields->setColumnCount(0);
    sgListFields->setColumnCount(int(fields.size()));
    const QFontMetrics fm(sgListFields->font());
    int colWidth = fm.horizontalAdvance(QStringLiteral(" Breite (mm) "));
    for (int i = 0; i < fields.size(); ++i) {
        // value() gives empty text past the end, so title or width lists shorter than the field
        // list leave empty cells instead of failing.
        const QString cells[] = {fields.at(i), titles.value(i), widths.value(i)};
        for (int r = 0; r < 3; ++r)
            sgListFields->setItem(r, i, new QTableWidgetItem(cells[r]));
        // Finds one common width from the caption text, the field names and the titles; the width
        // numbers are not measured. All columns then get it, plus 4 pixels.
        colWidth = qMax(colWidth, qMax(fm.horizontalAdvance(cells[0]), fm.horizontalAdvance(cells[1])));
    }
    for (int i = 0; i < fields.size(); ++i)
        sgListFields->setColumnWidth(i, colWidth + 4);
    FieldsCalcWidth();
}

void Tf_Layout::FieldsCalcWidth()
{
    const int paper = PaperWidthMM(cbPaperSize->currentText(), cbOrientation->currentText() == QLatin1String("Quer"));
    int total = 0;
    for (int c = 0; c < sgListFields->columnCount(); ++c) {
        const QTableWidgetItem *it = sgListFields->item(2, c);
        // Empty widths are skipped and unreadable ones count as 0, so the display keeps working
        // while the user is still typing.
        if (it && !it->text().trimmed().isEmpty())
            total += StrToIntDef(it->text().trimmed(), 0);
    }
    // The number column takes room on the paper only when numbering is switched on.
    const int numbering = CbNumering->isChecked() ? NumberColWidth : 0;
    // An unreadable margin counts as 10 here. For example, "DIN A4" upright is 211 wide; three
    // columns of 50 and two margins of 10 leave a rest of 41 without numbering. The rest turns
    // negative when the columns are too wide for the paper.
    const int left = StrToIntDef(edLeft->text(), 10), right = StrToIntDef(edRight->text(), 10);
    lbWidth->setText(QStringLiteral("Textbreite: ") + QString::number(total) + QStringLiteral(" mm,  Rest: ") +
                     QString::number(paper - total - left - right - numbering) + QStringLiteral(" mm"));
}

QString Tf_Layout::ColumnList(int Row) const
{
    // In the order the user sees the columns, which he may have moved.
    const QHeaderView *h = sgListFields->horizontalHeader();
    QString s;
    for (int v = 0; v < sgListFields->columnCount(); ++v) {
        // v is the position on screen and logicalIndex turns it into the table's own column. With
        // Vorname moved before Name, row 0 gives "Vorname@Name@".
        const QTableWidgetItem *it = sgListFields->item(Row, h->logicalIndex(v));
        // A missing cell still adds its separator. The lists for the three rows thus keep the same
        // number of entries, and entry n belongs to the same column in each.
        s += (it ? it->text() : QString()) + QLatin1Char('@');
    }
    return s;
}

void Tf_Layout::sbAddClick()
{
    const int i = cbFields->currentIndex();
    if (i < 0)
        return;
    const QString field = cbFields->itemData(i).toString();
    // Keeps the three setItem calls from recalculating while the column is only partly filled.
    const QSignalBlocker block(sgListFields);
    const int c = sgListFields->columnCount();
    // The new column goes behind the existing ones, with a width of 30 mm as a start. On screen it
    // copies the width of column 0, or takes 100 pixels if it is the first.
    sgListFields->insertColumn(c);
    sgListFields->setItem(0, c, new QTableWidgetItem(field));
    sgListFields->setItem(1, c, new QTableWidgetItem(FieldTitle(field)));
    sgListFields->setItem(2, c, new QTableWidgetItem(QStringLiteral("30")));
    sgListFields->setColumnWidth(c, c > 0 ? sgListFields->columnWidth(0) : 100);
    // Taken out of the choice only after its data was read. A field is thus either a column or on
    // offer, and SetFieldList keeps the same split.
    cbFields->removeItem(i);
    FieldsCalcWidth();
}

void Tf_Layout::sbRemoveClick()
{
    // The last column cannot be removed, so a list keeps at least one. An empty table is caught
    // below, as it has no current column.
    if (sgListFields->columnCount() == 1)
        return;
    const int col = sgListFields->currentColumn();
    if (col < 0)
        return;
    // currentColumn() is the table's own index, but ColumnList delivers the order on screen, so
    // the index must be converted before it is used on those lists.
    const int visual = sgListFields->horizontalHeader()->visualIndex(col);
    QStringList lists[3];
    // The same position is removed from fields, titles and widths; dropping it from only one of
    // them would shift titles or widths to the wrong field.
    for (int r = 0; r < 3; ++r) {
        lists[r] = SplitSepFields(QLatin1Char('@'), ColumnList(r));
        if (visual >= 0 && visual < lists[r].size())
            lists[r].removeAt(visual);
    }
    auto joined = [](const QStringList &l) {
        QString s;
        for (const QString &x : l)
            s += x + QLatin1Char('@');
        return s;
    };
    // The shortened lists take a detour through this section so that SetFieldList can rebuild both
    // the table and the choice box, where the removed field appears again. Titles and widths
    // edited so far are kept, and cancelling leaves the layout's own section as it was.
    const QString scratch = QStringLiteral("utmp");
    {
        // by name (private): the settings file
        TIniFile ini(IniFileName);
        ini.WriteString(scratch, QStringLiteral("Fields"), joined(lists[0]));
        ini.WriteString(scratch, QStringLiteral("FieldNames"), joined(lists[1]));
        ini.WriteString(scratch, QStringLiteral("FieldWidth"), joined(lists[2]));
        // by name (private): the settings file
        ini.UpdateFile();
    }
    SetFieldList(scratch);
}

void Tf_Layout::bnOkClick()
{
    const bool fields = IsTabShown(tsFields), font = IsTabShown(tsFont);
    // A layout without a name is not listed and its section would be taken by the next new one.
    if (IsTabShown(tsGlobal) && edDescr->text().trimmed().isEmpty()) {
        MsgBox(this, IncompleteText, IncompleteTitle, MB_OK);
        edDescr->setFocus();
        return;
    }
    int left = 0, right = 0, top = 0, bottom = 0;
    try {
        // All conversions come before the first write. If one fails, the message is shown and both
        // the settings and the shared layout are still unchanged.
        left = StrToInt(edLeft->text().trimmed());
        right = StrToInt(edRight->text().trimmed());
        top = StrToInt(edTop->text().trimmed());
        bottom = StrToInt(edBottom->text().trimmed());
        // A width that is no whole number would stop every printout of this layout.
        if (fields)
            for (const QString &w : SplitSepFields(QLatin1Char('@'), ColumnList(2)))
                StrToInt(w.trimmed());
    } catch (const Exception &e) {
        ShowMsg(e.Message());
        return;
    }
    // A reference to the layout the printing side shares, not a copy: the assignments below take
    // effect at once, without reading the section again.
    TListLayout &L = PrintChoices().ListLayout;
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    const QString &s = Section;
    // Name and headline are written whichever tabs are shown, so a hidden name edit stores the
    // text it holds.
    ini.WriteString(s, QStringLiteral("Bezeichnung"), edDescr->text());
    ini.WriteString(s, QStringLiteral("Title"), edTitle->text());
    ini.WriteInteger(s, QStringLiteral("Left"), left);
    ini.WriteInteger(s, QStringLiteral("Right"), right);
    ini.WriteInteger(s, QStringLiteral("Top"), top);
    ini.WriteInteger(s, QStringLiteral("Bottom"), bottom);
    L.Left = left;
    L.Right = right;
    L.Top = top;
    L.Bottom = bottom;
    // Each option is stored twice, in the file for later sessions and below in L for the present
    // one. A new option needs both places.
    ini.WriteBool(s, QStringLiteral("IndexOnpage"), cbIndexInText->isChecked());
    ini.WriteBool(s, QStringLiteral("IndexRight"), cbIndexRight->isChecked());
    ini.WriteBool(s, QStringLiteral("IndexNewPage"), cbIndexNewPage->isChecked());
    ini.WriteBool(s, QStringLiteral("IndexNumering"), CbNumering->isChecked());
    ini.WriteBool(s, QStringLiteral("PrintHorzLine"), cbHorzLine->isChecked());
    ini.WriteBool(s, QStringLiteral("PrintVertLine"), cbVertLine->isChecked());
    L.IndexOnPage = cbIndexInText->isChecked();
    L.IndexRight = cbIndexRight->isChecked();
    L.IndexNewPage = cbIndexNewPage->isChecked();
    L.IndexNumering = CbNumering->isChecked();
    L.PrintHorzLine = cbHorzLine->isChecked();
    L.PrintVertLine = cbVertLine->isChecked();
    // Paper size and orientation are tied to the column tab: where SetStandardList hides it, both
    // boxes are disabled too and their values are not written.
    if (fields) {
        // The three lists are taken in screen order, so a moved column is stored at its new place,
        // with its title and width at the same position.
        ini.WriteString(s, QStringLiteral("Fields"), ColumnList(0));
        ini.WriteString(s, QStringLiteral("FieldNames"), ColumnList(1));
        ini.WriteString(s, QStringLiteral("FieldWidth"), ColumnList(2));
        ini.WriteString(s, QStringLiteral("PaperSize"), cbPaperSize->currentText());
        ini.WriteString(s, QStringLiteral("Orientation"), cbOrientation->currentText());
    }
    if (font) {
        ini.WriteString(s, QStringLiteral("FontName"), CbFont->currentText());
        ini.WriteInteger(s, QStringLiteral("FontSize"), seFontSize->value());
        L.FontName = CbFont->currentText();
        L.FontSize = seFontSize->value();
    }
    // by name (private): the settings file
    ini.UpdateFile();
    accept();
}
