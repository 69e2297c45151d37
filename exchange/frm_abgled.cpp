/*
 * Lets the user edit one data line of an external address file beside a matching address of the
 * open file. The constructor splits the line into grid cells, entry lists and a memo, and the
 * transfer buttons copy from the left half to the right. EditedLine turns the right-hand widgets
 * back into a data line, which EditExtLine writes to Ext when the dialog ends with 1. Row numbers
 * tie the three grids together, so filling, comparing and reading back rely on the order given by
 * RowFields.
 */
#include "frm_abgled.h"

#include "exchange_support.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const QColor DiffColour(255, 0, 0);

// The fixed 50 rows must match the number of ids from RowFields. markDifferences walks rowCount()
// and reads the cell items without a null check, so a row left unfilled would crash it.
QTableWidget *grid(const char *Name, QWidget *Parent, bool Editable)
{
    auto *g = new QTableWidget(50, 1, Parent);
    g->setObjectName(QString::fromLatin1(Name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(Editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

QListWidget *list(const char *Name, QWidget *Parent)
{
    auto *l = new QListWidget(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
}

QPushButton *arrow(const char *Name, const QString &Hint, QWidget *Parent)
{
    QPushButton *b = ExchangeButton(Name, QStringLiteral(">"), Parent);
    b->setToolTip(Hint);
    b->setFixedWidth(28);
    return b;
}

// Entries of a #2-separated field, each inserted at the top: the list shows the last one first.
void fillEntries(QListWidget *List, const QString &Value)
{
    // Splitting an empty string still yields one empty part, which would show up as a blank row.
    if (Value.isEmpty())
        return;
    for (const QString &e : Value.split(SepItems)) {
        // The row shows just the part before SepFileInfo; the complete entry stays in UserRole, so
        // storedEntries can write it back with its additional data.
        auto *it = new QListWidgetItem(e.section(SepFileInfo, 0, 0));
        it->setData(Qt::UserRole, e);
        List->insertItem(0, it);
    }
}

// The entries back in the order in which they are stored (bottom row first).
QString storedEntries(const QListWidget *List)
{
    // Counting down undoes the insertion at the top: stored a, b, c is displayed as c, b, a and
    // joined here as a, b, c again.
    QStringList parts;
    for (int i = List->count() - 1; i >= 0; --i)
        parts << List->item(i)->data(Qt::UserRole).toString();
    return parts.join(SepItems);
}

// Expects a stamp that starts with yyyymmdd: "20240131" becomes "31.01.2024". An empty stamp gives
// "..".
QString dateOf(const QString &Stamp)
{
    return Stamp.mid(6, 2) + QLatin1Char('.') + Stamp.mid(4, 2) + QLatin1Char('.') + Stamp.left(4);
}

// Column numbers count from 1, and 0 stands for a field the other file does not have. Only the id
// is put into upper case, so the names in ExtFieldNames must already be upper case to match.
int extColumn(const TExtFile &Ext, const QString &FieldId)
{
    const qsizetype i = Ext.ExtFieldNames.indexOf(FieldId.toUpper());
    return i < 0 ? 0 : int(i) + 1;
}

} // namespace

// Indexes 0 to 43 give 44 ids and 50 to 55 give 6 more, 50 in all; 44 to 49 get no row. The
// position in this list is the row number in all three grids, and EditedLine uses the same order
// to read the cells back.
QStringList Tf_Abgled::RowFields()
{
    QStringList ids;
    const auto &all = AdrFieldIds();
    for (int i = 0; i <= 43; ++i)
        ids << all[size_t(i)];
    for (int i = 50; i <= 55; ++i)
        ids << all[size_t(i)];
    return ids;
}

QString Tf_Abgled::DatePanelText(const QString &CreateTime, const QString &LastTime)
{
    // Equal stamps leave the change part empty. Stamps that differ within one day give a single
    // blank, and the date of the change is spelled out only when the days differ.
    QString change;
    if (CreateTime != LastTime)
        change = dateOf(CreateTime) == dateOf(LastTime) ? QStringLiteral(" ")
                                                        : QStringLiteral("Geändert ") + dateOf(LastTime);
    return QStringLiteral(" Erfasst: ") + dateOf(CreateTime) + QStringLiteral("   ") + change;
}

// Line must be a valid index into Ext.ExtLines. The line is copied, but Ext is held by reference
// until EditedLine needs it, so it has to outlive the dialog.
Tf_Abgled::Tf_Abgled(QWidget *Owner, const TExtFile &Ext, int Line, const TAdresse *Left)
    : QDialog(Owner), m_ext(Ext), m_line(Ext.ExtLines.at(Line))
{
    setObjectName(QStringLiteral("f_Abgled"));
    setWindowTitle(QStringLiteral("Externe Adresse bearbeiten..."));
    auto *main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("Bearbeiten Sie ggfls. die externe Adresse (Klick ins Feld)"), this));

    auto *g = new QGridLayout;
    auto *lbField = new QLabel(QStringLiteral("Feld:"), this);
    lbField->setObjectName(QStringLiteral("lbField"));
    g->addWidget(lbField, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Adresse aus aktuell geladener Datei:"), this), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Adresse aus externer Datei:"), this), 0, 3);
    sgFields = grid("sgFields", this, false);
    sgAkt = grid("sgAkt", this, false);
    sgExt = grid("sgExt", this, true);
    sbSetField = arrow("sbSetField", QStringLiteral("Inhalt des Feldes übertragen "), this);
    g->addWidget(sgFields, 1, 0);
    g->addWidget(sgAkt, 1, 1);
    g->addWidget(sbSetField, 1, 2, Qt::AlignVCenter);
    g->addWidget(sgExt, 1, 3);
    pnAkt = new QLabel(this);
    pnAkt->setObjectName(QStringLiteral("pnAkt"));
    PnExt = new QLabel(this);
    PnExt->setObjectName(QStringLiteral("PnExt"));
    g->addWidget(pnAkt, 2, 1);
    g->addWidget(PnExt, 2, 3);

    g->addWidget(new QLabel(QStringLiteral("Verknüpfte Bilder und Dokumente"), this), 3, 1);
    lbAktPic = list("lbAktPic", this);
    lbExtPic = list("lbExtPic", this);
    sbSetPic = arrow("sbSetPic", QStringLiteral("Eintrag übertragen "), this);
    g->addWidget(lbAktPic, 4, 1);
    g->addWidget(sbSetPic, 4, 2, Qt::AlignVCenter);
    g->addWidget(lbExtPic, 4, 3);
    lbAktDoc = list("lbAktDoc", this);
    lbExtDoc = list("lbExtDoc", this);
    SbSetDoc = arrow("SbSetDoc", QStringLiteral("Eintrag übertragen "), this);
    g->addWidget(lbAktDoc, 5, 1);
    g->addWidget(SbSetDoc, 5, 2, Qt::AlignVCenter);
    g->addWidget(lbExtDoc, 5, 3);

    g->addWidget(new QLabel(QStringLiteral("Infofeld:"), this), 6, 1);
    g->addWidget(new QLabel(QStringLiteral("Infofeld:"), this), 6, 3);
    mAkt = ExchangeMemo("mAkt", QString(), this);
    mExt = new QPlainTextEdit(this);
    mExt->setObjectName(QStringLiteral("mExt"));
    sbSetMemo = arrow("sbSetMemo", QStringLiteral("(Markierten) Text übertragen "), this);
    g->addWidget(mAkt, 7, 1);
    g->addWidget(sbSetMemo, 7, 2, Qt::AlignVCenter);
    g->addWidget(mExt, 7, 3);
    // The field grids take the room; the lists and memos keep a few lines each.
    for (QWidget *w : {static_cast<QWidget *>(lbAktPic), static_cast<QWidget *>(lbExtPic),
                       static_cast<QWidget *>(lbAktDoc), static_cast<QWidget *>(lbExtDoc)})
        w->setMaximumHeight(72);
    for (QWidget *w : {static_cast<QWidget *>(mAkt), static_cast<QWidget *>(mExt)}) {
        w->setMinimumHeight(80);
        w->setMaximumHeight(110);
    }
    for (QTableWidget *t : {sgFields, sgAkt, sgExt})
        t->setMinimumHeight(320);
    g->setRowStretch(1, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    main->addLayout(g, 1);
    main->addWidget(new QLabel(QStringLiteral("Tabellen-Felder sind hier nicht bearbeitbar."), this));

    auto *buttons = new QHBoxLayout;
    bnHelp = ExchangeButton("bnHelp", QStringLiteral("&Hilfe"), this);
    bnOk = ExchangeButton("bnOk", QStringLiteral("OK"), this);
    bnCancel = ExchangeButton("bnCancel", QStringLiteral("Abbrechen"), this);
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOk);
    buttons->addWidget(bnCancel);
    main->addLayout(buttons);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *remove = PopupMenu1->addAction(QStringLiteral("Eintrag entfernen"));
    remove->setObjectName(QStringLiteral("Eintragentfernen1"));

    // ---- filling
    const QStringList rows = RowFields();
    for (int r = 0; r < rows.size(); ++r) {
        QString caption = GetFieldDisplayName(rows[r], false);
        // Only a to z are raised, so umlauts and ß keep their form: "Straße" becomes "STRAßE".
        for (QChar &c : caption)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = c.toUpper();
        sgFields->setItem(r, 0, new QTableWidgetItem(caption));
        // Without a left address the cells are still created, just empty, because the comparison
        // and the transfer button dereference them.
        sgAkt->setItem(r, 0, new QTableWidgetItem(Left ? GetAdrFieldValue(rows[r], Left) : QString()));
        sgExt->setItem(r, 0, new QTableWidgetItem(ExtLineField(m_line, extColumn(Ext, rows[r]))));
    }
    auto extValue = [&](const char *Id) { return ExtLineField(m_line, extColumn(Ext, QString::fromLatin1(Id))); };
    if (Left) {
        fillEntries(lbAktPic, Left->PicturePath);
        fillEntries(lbAktDoc, Left->DocFiles);
        // Line breaks are stored as SepItems inside the field; EditedLine converts the right-hand
        // memo back the same way.
        mAkt->setPlainText(QString(Left->Info).replace(SepItems, QLatin1Char('\n')));
        pnAkt->setText(DatePanelText(Left->CreateTime, Left->LastTime));
    }
    fillEntries(lbExtPic, extValue("PICTUREPATH"));
    fillEntries(lbExtDoc, extValue("DOCFILES"));
    mExt->setPlainText(extValue("INFO").replace(SepItems, QLatin1Char('\n')));
    PnExt->setText(DatePanelText(extValue("CREATETIME"), extValue("LASTTIME")));
    // Called by hand because itemChanged is connected further down. Connected earlier, it would
    // run during filling and meet rows that have no items yet.
    markDifferences();

    // ---- behaviour
    connect(sgExt, &QTableWidget::itemChanged, this, [this] { markDifferences(); });
    for (QTableWidget *t : {sgFields, sgAkt, sgExt}) {
        // Each scroll bar sets the other two. This comes to rest by itself, since setValue with
        // the current value emits no valueChanged.
        connect(t->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int V) {
            for (QTableWidget *o : {sgFields, sgAkt, sgExt})
                o->verticalScrollBar()->setValue(V);
        });
        connect(t, &QTableWidget::currentCellChanged, this, [this](int Row) { syncRows(Row); });
    }
    connect(sbSetField, &QPushButton::clicked, this, [this] {
        // syncRows keeps the current row equal in the grids, so the row number from sgAkt also
        // addresses sgExt. It is -1 while nothing is selected. The setText triggers itemChanged
        // and thereby recolours the row.
        const int r = sgAkt->currentRow();
        if (r >= 0)
            sgExt->item(r, 0)->setText(sgAkt->item(r, 0)->text());
    });
    auto copyEntry = [](QListWidget *From, QListWidget *To) {
        const QListWidgetItem *it = From->currentItem();
        if (!it)
            return;
        // Entries are compared by their complete stored value, not the visible text, and one
        // already present on the right is not added twice.
        for (int i = 0; i < To->count(); ++i)
            if (To->item(i)->data(Qt::UserRole) == it->data(Qt::UserRole))
                return;
        // Appending at the bottom makes the entry the first one in storage, as storedEntries
        // starts with the last row: with b, a displayed, adding x stores x, a, b.
        To->addItem(it->clone());
    };
    connect(sbSetPic, &QPushButton::clicked, this, [=, this] { copyEntry(lbAktPic, lbExtPic); });
    connect(SbSetDoc, &QPushButton::clicked, this, [=, this] { copyEntry(lbAktDoc, lbExtDoc); });
    connect(sbSetMemo, &QPushButton::clicked, this, [this] {
        // selectedText marks line breaks with the Unicode paragraph separator, which would not be
        // recognised as a newline later.
        const QString marked = mAkt->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        if (marked.isEmpty()) {
            ShowMsg(QStringLiteral("Bitte markieren Sie zunächst im linken Memofeld einen Text, der an die aktuelle "
                                   "Textposition in das rechte Memofeld eingefügt werden soll!"));
            return;
        }
        // textCursor returns a copy, so the moved cursor must be set again. With nothing selected
        // on the right, it ends up in front of the inserted text.
        QTextCursor c = mExt->textCursor();
        const int pos = c.position();
        c.insertText(marked);
        c.setPosition(pos);
        mExt->setTextCursor(c);
    });
    for (QListWidget *l : {lbExtPic, lbExtDoc}) {
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(l, &QListWidget::customContextMenuRequested, this, [this, l, remove](const QPoint &At) {
            // A right click first selects the row under the pointer; on empty space the current
            // row stays the target of the removal.
            if (QListWidgetItem *it = l->itemAt(At))
                l->setCurrentItem(it);
            if (PopupMenu1->exec(l->viewport()->mapToGlobal(At)) == remove && l->currentItem())
                delete l->takeItem(l->currentRow());
        });
    }
    connect(bnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(bnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Adressabgleich_Editor.htm")); });
    resize(900, 700);
    WinMan.InitRescale(this);
}

Tf_Abgled::~Tf_Abgled()
{
    WinMan.RemoveFrm(this);
}

// setCurrentCell emits currentCellChanged in the other grids, which leads back here; m_syncing
// ends that at the first level. A negative row means no selection and is ignored.
void Tf_Abgled::syncRows(int Row)
{
    if (m_syncing || Row < 0)
        return;
    m_syncing = true;
    for (QTableWidget *t : {sgFields, sgAkt, sgExt})
        t->setCurrentCell(Row, 0);
    m_syncing = false;
}

void Tf_Abgled::markDifferences()
{
    // Setting the colour counts as an item change, so without the blocker on sgExt this method
    // would call itself again through itemChanged.
    const QSignalBlocker block(sgExt);
    for (int r = 0; r < sgExt->rowCount(); ++r) {
        const bool differs = sgAkt->item(r, 0)->text() != sgExt->item(r, 0)->text();
        // The default brush removes a red set earlier once both texts are equal again. The
        // comparison is exact, so case and blanks count as differences.
        const QBrush brush = differs ? QBrush(DiffColour) : QBrush();
        for (QTableWidget *t : {sgFields, sgAkt, sgExt})
            t->item(r, 0)->setForeground(brush);
    }
}

// Starts from the original line, so that address fields without a row keep what was parsed, then
// overwrites the 50 row fields, both entry lists and the memo from the widgets.
QString Tf_Abgled::EditedLine() const
{
    TAdresse adr;
    ParseExtLine(&adr, m_line, QString(), m_ext);
    const QStringList rows = RowFields();
    for (int r = 0; r < rows.size(); ++r)
        SetAdrFieldValue(rows[r], sgExt->item(r, 0)->text(), &adr);
    adr.PicturePath = storedEntries(lbExtPic);
    adr.DocFiles = storedEntries(lbExtDoc);
    adr.Info = mExt->toPlainText().replace(QLatin1Char('\n'), SepItems);
    return ExtLineFromAdr(&adr, m_ext, m_line);
}

bool EditExtLine(QWidget *Owner, TExtFile &Ext, int Line, const TAdresse *Left)
{
    // The owner may delete the dialog while its event loop runs. The QPointer then turns null, and
    // the edit counts as cancelled.
    QPointer<Tf_Abgled> f = new Tf_Abgled(Owner, Ext, Line, Left);
    const int r = ExecExchangeDialog(f);
    if (!f)
        return false;
    // Must happen before the delete, as EditedLine reads the widgets. The line keeps its index, so
    // indexes held by callers stay valid.
    if (r == 1)
        Ext.ExtLines[Line] = f->EditedLine();
    delete f;
    return r == 1;
}
