/*
 * Binds the fields of an address record to what shows them: the columns of sgNames and the
 * controls of the address window. SetupAdrGridColumns labels the model's columns with field ids;
 * the dialog lists those labels, hides or shows columns directly on the grid and stores the result
 * as text in the settings. The address window works by name: FindControlByName finds the control
 * for a field id, and SetMaskFieldsToEditFields fills it according to its type. InstallGridColumns
 * runs the column setup and registers the command that opens the dialog.
 */
#include "gridcolumns.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_load.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "info_memo.h"
#include "list_search.h"
#include "main_view.h"
#include "namelist.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>


namespace {

QTableView *NameGrid()
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<QTableView>(QStringLiteral("sgNames")) : nullptr;
}

// Searches depth first: a child is compared before its own children, and those before its next
// sibling. Children that are not widgets are not compared but still searched. Found is also the
// stop sign for the calls further up, so it has to come in as nullptr.
void FindByName(QObject *Parent, const QString &Name, QWidget *&Found)
{
    for (QObject *child : Parent->children()) {
        if (Found)
            return;
        auto *w = qobject_cast<QWidget *>(child);
        if (w && w->objectName().compare(Name, Qt::CaseInsensitive) == 0) {
            Found = w;
            return;
        }
        FindByName(child, Name, Found);
    }
}

// Gives 0 for a hidden column as well as for one of zero width, so the dialog treats both as not
// shown.
int ColumnWidth(const QTableView *Grid, int Column)
{
    return Grid->isColumnHidden(Column) ? 0 : Grid->columnWidth(Column);
}

} // namespace

// Works without a name list too: the model calls are skipped, but GridColumnFields is still
// filled. While FieldList is empty, the ids come from AdrFieldIds().
void SetupAdrGridColumns()
{
    TNameList *n = TNameList::Instance();
    TNameListModel *model = n ? n->Model() : nullptr;
    const QStringList ids = FieldList.Count() > 0 ? FieldList.ToStringList() : [] {
        QStringList l;
        for (const QString &id : AdrFieldIds())
            l << id;
        return l;
    }();
    GridColumnIds.clear();
    GridColumnFields.clear();
    if (model)
        model->SetColumnCount(int(ids.size()));
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        // NEXTREMIND keeps its column but gets field number -1 and no place in GridColumnFields,
        // so column and field numbers part after it. With the ids A, NEXTREMIND, B the columns 0,
        // 1, 2 carry the numbers 0, -1, 1, and GridColumnFields is A, B.
        if (id == u"NEXTREMIND") {
            if (model)
                model->setHeaderData(i, Qt::Horizontal, -1, GridFieldIdRole);
            continue;
        }
        if (model) {
            model->setHeaderData(i, Qt::Horizontal, id, TNameListModel::HeaderIdRole);
            model->setHeaderData(i, Qt::Horizontal, int(GridColumnFields.size()), GridFieldIdRole);
        }
        GridColumnFields << id;
    }
}

// Places the direct children by row number and leaves x alone. With M = 7, a reference height of
// 21, ScaleFactor 1 and a 96 dpi screen, H is 23; on a screen higher than 600 pixels P is 5, so a
// line edit with Tag 2 that takes this height moves to y = 7 + 2 * (23 + 5) + 1 = 64.
void ArrangeEditRows(QWidget *Container, int LayoutTopMargin)
{
    if (!Container)
        return;
    const int M = LayoutTopMargin;
    QWidget *edHoch = AppWindows.frm_Main ? AppWindows.frm_Main->Control(QStringLiteral("edHoch")) : nullptr;
    const double ref = (edHoch ? edHoch->height() : 21) * WinMan.ScaleFactor;
    // In the default rounding mode 22.5 becomes 22 and 23.5 becomes 24.
    int H = int(std::nearbyint(ref)); // halves to even
    QScreen *screen = Container->screen();
    if (M != 0 && (!screen || screen->logicalDotsPerInch() <= 96))
        H += 2;
    const int P = screen && screen->geometry().height() > 600 ? 5 : -1;
    for (QObject *child : Container->children()) {
        auto *c = qobject_cast<QWidget *>(child);
        if (!c)
            continue;
        // A control without a Tag yields 0 and lands in the first row.
        const int R = c->property("Tag").toInt();
        if (qobject_cast<QLineEdit *>(c)) {
            c->resize(c->width(), H);
            // The height is read back after the resize, since the control's size limits may keep
            // it from becoming H; the row distance then follows the real height.
            c->move(c->x(), M + R * (c->height() + P) + 1);
        } else if (qobject_cast<QComboBox *>(c)) {
            c->resize(c->width(), H);
            c->move(c->x(), M + R * (H + P) + 1);
        } else if (auto *l = qobject_cast<QLabel *>(c)) {
            if (!l->pixmap().isNull()) {
                c->move(c->x(), M + R * (H + P) + 4);
            } else {
                c->resize(c->width(), H);
                c->move(c->x(), M + R * (c->height() + P) + 4);
            }
        }
    }
}

void SetFieldCaptions(QWidget *Form, const QString &Captions)
{
    if (!Form)
        return;
    for (int i = 1; i <= 16; ++i) {
        const QString name = GetSepField(QLatin1Char('#'), Captions, i);
        // The character after & becomes the access key, so labels 9 to 16 start again at 1: field
        // 9 with the caption "Hobby" reads " &1 Hobby:".
        const int digit = i <= 8 ? i : i - 8;
        if (auto *label = qobject_cast<QLabel *>(FindControlByName(Form, QStringLiteral("lbFeld") + QString::number(i))))
            label->setText(QStringLiteral(" &") + QString::number(digit) + QLatin1Char(' ') + name + QLatin1Char(':'));
    }
}

QWidget *FindControlByName(QWidget *Root, const QString &Name)
{
    QWidget *found = nullptr;
    if (Root && !Name.isEmpty())
        FindByName(Root, Name, found);
    return found;
}

void SetMaskFieldsToEditFields(const TAdresse *Adr, QWidget *AdrWork)
{
    if (!Adr || !AdrWork)
        return;
    const QStringList ids = FieldList.ToStringList();
    for (const QString &id : ids) {
        QWidget *c = nullptr;
        // The first prefix that finds a control wins, so a field with both a txt and a cbo control
        // has just the txt one filled.
        for (const char *prefix : {"txt", "cbo", "clb"})
            if (!c)
                c = FindControlByName(AdrWork, QString::fromLatin1(prefix) + id);
        if (!c)
            continue;
        const QString value = GetAdrFieldValue(id, Adr);
        if (auto *e = qobject_cast<QLineEdit *>(c)) {
            e->setText(value);
        } else if (auto *cb = qobject_cast<QComboBox *>(c)) {
            // An editable box also takes a value that is not among its items. For a fixed one the
            // search ignores case, and a value that is not found gives -1, which leaves the box
            // without a selection.
            if (cb->isEditable())
                cb->setEditText(value);
            else
                cb->setCurrentIndex(cb->findText(value, Qt::MatchFixedString));
        } else if (auto *list = qobject_cast<QListWidget *>(c)) {
            // The value holds several entries joined by +. Each part ticks the first item with the
            // same text, ignoring case: "a+B" ticks the items "A" and "b".
            for (const QString &part : value.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
                for (int i = 0; i < list->count(); ++i) {
                    if (list->item(i)->text().compare(part, Qt::CaseInsensitive) == 0) {
                        list->item(i)->setCheckState(Qt::Checked);
                        break;
                    }
                }
            }
        }
    }
    QWidget *memo = FindControlByName(AdrWork, QStringLiteral("txtInfo"));
    // TInfoMemo gets the stored text as it is. For the plain Qt editors character 2 is turned into
    // a newline, on a copy, as the record is const here.
    if (auto *i = qobject_cast<TInfoMemo *>(memo)) {
        i->FillStoredInfo(Adr->Info);
    } else {
        const QString info = QString(Adr->Info).replace(QChar(2), QLatin1Char('\n'));
        if (auto *m = qobject_cast<QPlainTextEdit *>(memo))
            m->setPlainText(info);
        else if (auto *t = qobject_cast<QTextEdit *>(memo))
            t->setPlainText(info);
    }

    if (auto *kat = qobject_cast<QComboBox *>(FindControlByName(AdrWork, QStringLiteral("cboKategorie")))) {
        // The choices are rebuilt from the main window's view box at each filling, so they follow
        // changes made there. The entry for all categories is left out, as it is not a category of
        // its own.
        kat->clear();
        if (AppWindows.frm_Main)
            if (auto *view = AppWindows.frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht")))
                for (int i = 0; i < view->count(); ++i)
                    if (view->itemText(i) != AllCategoriesText)
                        kat->addItem(view->itemText(i));
        kat->setCurrentIndex(kat->count() > 0 ? 0 : -1);
    }

    // Table k + 1 uses entry k of TableDefList, whose parts are separated by character 1: part 1
    // is the page caption, part 2 the definition. With fewer entries than tables, a frame still
    // gets its values, with an empty definition.
    const QString values[] = {Adr->Tabelle1, Adr->Tabelle2, Adr->Tabelle3};
    for (int k = 0; k < 3; ++k) {
        QWidget *frame = FindControlByName(AdrWork, QStringLiteral("F_AdrSimpleTable") + QString::number(k + 1));
        const QString def = k < Session().TableDefList.Count() ? GetSepField(QChar(1), Session().TableDefList[k], 2) : QString();
        if (frame && Seams.FillTableFrame)
            Seams.FillTableFrame(frame, def, values[k]);
    }
    if (auto *pc = qobject_cast<QTabWidget *>(FindControlByName(AdrWork, QStringLiteral("PCTabelle"))))
        for (int k = 0; k < pc->count() && k < Session().TableDefList.Count(); ++k)
            pc->setTabText(k, GetSepField(QChar(1), Session().TableDefList[k], 1));
}

void SetMaskFieldsToEditFields(QWidget *AdrWork)
{
    SetMaskFieldsToEditFields(Session().AdrList.Items(Session().CurrentAdrIndex), AdrWork);
}

// ---------------------------------------------------------------- the column dialog

Tf_SelectSGFields::Tf_SelectSGFields(QWidget *Owner, QTableView *Grid) : QDialog(Owner), SG(Grid)
{
    setObjectName(QStringLiteral("f_SelectSGFields"));
    setWindowTitle(QStringLiteral("Anzuzeigende Felder auswählen"));
    setModal(true);
    auto *top = new QVBoxLayout(this);
    auto *info = new QLabel(QStringLiteral("Wählen Sie die anzuzeigenden Felder aus und klicken Sie dann auf "
                                           "\"Speichern\", oder stellen Sie einen zuvor gespeicherten Standard wieder her."),
                            this);
    info->setObjectName(QStringLiteral("Label3"));
    info->setWordWrap(true);
    top->addWidget(info);
    auto *lbFields = new QLabel(QStringLiteral("Anzuzeigende Felder:"), this);
    lbFields->setObjectName(QStringLiteral("Label1"));
    top->addWidget(lbFields);
    clbFields = new QListWidget(this);
    clbFields->setObjectName(QStringLiteral("clbFields"));
    clbFields->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(clbFields, 1);
    auto *hint = new QLabel(QStringLiteral("Klicken Sie mit der rechten Maustaste auf die Felder-Liste, um alle "
                                           "auszuwählen oder abzuwählen."),
                            this);
    hint->setObjectName(QStringLiteral("Label4"));
    hint->setWordWrap(true);
    top->addWidget(hint);
    auto *lbSave = new QLabel(QStringLiteral("Einstellungen speichern für:"), this);
    lbSave->setObjectName(QStringLiteral("Label2"));
    top->addWidget(lbSave);
    cbSaveType = new QComboBox(this);
    cbSaveType->setObjectName(QStringLiteral("cbSaveType"));
    cbSaveType->addItems({QStringLiteral("Geladende Datei"), QStringLiteral("Als Standard")});
    cbSaveType->setCurrentIndex(0);
    top->addWidget(cbSaveType);
    auto makeButton = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf8(name));
        // Buttons in a QDialog are auto-default, so the one with the focus would take Enter;
        // switching this off leaves Enter with bnOK, the default set below.
        b->setAutoDefault(false);
        return b;
    };
    bnRestoreGridStandard = makeButton("bnRestoreGridStandard", QStringLiteral("Eigener Standard Wiederherstellen"));
    bnRestoreFactorySettings = makeButton("bnRestoreFactorySettings", QStringLiteral("Werkzustand wiederherstellen"));
    bnOK = makeButton("bnOK", QStringLiteral("Speichern"));
    bnCancel = makeButton("bnCancel", QStringLiteral(" &Abbrechen"));
    bnOK->setDefault(true);
    auto *restoreRow = new QHBoxLayout;
    restoreRow->addWidget(bnRestoreGridStandard);
    restoreRow->addWidget(bnRestoreFactorySettings);
    top->addLayout(restoreRow);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(bnOK);
    row->addWidget(bnCancel);
    top->addLayout(row);

    popSelFields = new QMenu(this);
    popSelFields->setObjectName(QStringLiteral("popSelFields"));
    QAction *none = popSelFields->addAction(QStringLiteral("Alle abwählen"));
    none->setObjectName(QStringLiteral("Alleabwhlen1"));
    QAction *all = popSelFields->addAction(QStringLiteral("Alle auswählen"));
    all->setObjectName(QStringLiteral("Alleauswhlen1"));
    connect(none, &QAction::triggered, this, [this] { Alleabwhlen1Click(); });
    connect(all, &QAction::triggered, this, [this] { Alleauswhlen1Click(); });
    // For a scroll area such as QListWidget, Qt gives the position in viewport coordinates, so the
    // viewport does the mapping.
    connect(clbFields, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popSelFields->popup(clbFields->viewport()->mapToGlobal(pos)); });

    connect(bnOK, &QPushButton::clicked, this, [this] { GuardedCall(this, [this] { bnOKClick(); }); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnRestoreGridStandard, &QPushButton::clicked, this,
            [this] { GuardedCall(this, [this] { bnRestoreGridStandardClick(); }); });
    connect(bnRestoreFactorySettings, &QPushButton::clicked, this,
            [this] { GuardedCall(this, [this] { bnRestoreFactorySettingsClick(); }); });
    // Comes last because it fills clbFields and sets cbSaveType, which must exist by then.
    FormCreate();
}

Tf_SelectSGFields::~Tf_SelectSGFields()
{
    WinMan.RemoveFrm(this);
}

// Creates one list item per column in column order, so item c stands for column c; bnOKClick
// relies on that. Without a loaded file there is nothing to save the settings for, so the choice
// is fixed to the standard.
void Tf_SelectSGFields::FormCreate()
{
    WinMan.InitRescale(this);
    if (Session().CurrentFileName.isEmpty()) {
        cbSaveType->setCurrentIndex(1);
        cbSaveType->setEnabled(false);
    }
    const QAbstractItemModel *model = SG ? SG->model() : nullptr;
    const int count = model ? model->columnCount() : 0;
    for (int c = 0; c < count; ++c) {
        auto *item = new QListWidgetItem(model->headerData(c, Qt::Horizontal, TNameListModel::HeaderIdRole).toString(), clbFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ColumnWidth(SG, c) > 0 ? Qt::Checked : Qt::Unchecked);
    }
}

// Applies the ticks to the grid, then saves the grid's new state. An unticked column is hidden, a
// ticked one that was not shown returns with the default width, and one already visible keeps the
// width it had.
void Tf_SelectSGFields::bnOKClick()
{
    const int count = SG && SG->model() ? SG->model()->columnCount() : 0;
    for (int c = 0; c < count && c < clbFields->count(); ++c) {
        if (clbFields->item(c)->checkState() != Qt::Checked) {
            SG->setColumnHidden(c, true);
        } else if (ColumnWidth(SG, c) == 0) {
            SG->setColumnHidden(c, false);
            SG->setColumnWidth(c, NameListDefaultColWidth);
        }
    }
    const QString T = GridSettingsToText(SG);
    // For the loaded file the file name without its folder is used: "/daten/adr.dat" is stored
    // under "adr.dat".
    if (cbSaveType->currentIndex() == 0)
        IniWriteStringTo(GridSettingsIniFile, QFileInfo(Session().CurrentFileName).fileName(), GridSettingsKey, T);
    else
        IniWriteString(QStringLiteral("QLMAP7"), GridSettingsKey, T);
    accept();
}

// Showing every column at the default width first gives RestoreGridDefaults the same start
// whatever was hidden before. An empty text leaves the grid unchanged after a message. The dialog
// closes in both cases, and the ticks in its list are not read.
void Tf_SelectSGFields::Restore(const QString &Text)
{
    if (Text.isEmpty()) {
        MsgBox(nullptr, QStringLiteral("Es wurde noch keine Standard-Einstellungen gespeichert."), QString(), MB_OK);
    } else {
        const int count = SG && SG->model() ? SG->model()->columnCount() : 0;
        for (int c = 0; c < count; ++c) {
            SG->setColumnHidden(c, false);
            SG->setColumnWidth(c, NameListDefaultColWidth);
        }
        RestoreGridDefaults(Text);
    }
    accept();
}

void Tf_SelectSGFields::bnRestoreGridStandardClick()
{
    Restore(IniReadString(QStringLiteral("QLMAP7"), GridSettingsKey, QString()));
}

void Tf_SelectSGFields::bnRestoreFactorySettingsClick()
{
    Restore(DefaultGridSettings());
}

void Tf_SelectSGFields::Alleabwhlen1Click()
{
    for (int i = 0; i < clbFields->count(); ++i)
        clbFields->item(i)->setCheckState(Qt::Unchecked);
}

void Tf_SelectSGFields::Alleauswhlen1Click()
{
    for (int i = 0; i < clbFields->count(); ++i)
        clbFields->item(i)->setCheckState(Qt::Checked);
}

void ShowSelectGridFields()
{
    // The main window is the dialog's parent and would delete it if it were destroyed during exec;
    // the QPointer is then null and the delete does nothing.
    QPointer<Tf_SelectSGFields> dlg = new Tf_SelectSGFields(AppWindows.frm_Main, NameGrid());
    dlg->exec();
    delete dlg.data();
}

void InstallGridColumns(Tfrm_Main *Form)
{
    SetupAdrGridColumns();
    if (QWidget *bn = Form->Control(QStringLiteral("bnSelectFields")))
        bn->setToolTip(QStringLiteral("Zeigt Dialog zur Auswahl der anzuzeigenden Felder an."));
    QStringList owned;
    // Registered before the destroyed handler below is connected, because that handler works on a
    // copy of owned.
    RegisterOwnCommand(owned, QStringLiteral("AnzuzeigendeFelderauswhlen1Click"), [](QObject *) { ShowSelectGridFields(); });
    // The column lists live as long as the main window.
    QObject::connect(Form, &QObject::destroyed, [owned] {
        UnregisterOwnCommands(owned);
        GridColumnFields.clear();
        GridColumnIds.clear();
    });
}
