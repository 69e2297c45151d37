/*
 * Two dialogs manage the address filters: Tf_Auswahl lists them and picks one, Tf_Abfrage edits a
 * single one. A filter travels as one string, the description, a "|" and the conditions; the list
 * shows the description and carries the whole string in the item's UserRole. List1 is the master
 * list, and the search list lbFilter holds copies of its hits and passes its selection back to
 * List1. Edits run through changeList, which takes the lock, changes List1, lets listChanged copy
 * List1 into the session's FilterList, and releases the lock.
 */
#include "filter_dialogs.h"

#include "adr_session.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "filter_def.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>


namespace {

const QString Optionen = QStringLiteral("Optionen");
const QString HelpTopic = QStringLiteral("Auswahlfilter.htm");

using formparts::named;

// The fields for which cboFeldChange offers the relative dates such as "<Heute>" as ready-made
// values.
bool isDateField(const QString &Field)
{
    return Field == u"[Erfaßt]" || Field == u"[Geändert]";
}

int compareDescriptions(const QString &a, const QString &b)
{
    // Built on the first call and kept, because sorting calls this many times. German rules put
    // "Ä" beside "A" instead of behind "Z". Only the descriptions count, so two filters with the
    // same description but different conditions compare as equal.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(FilterDescription(a), FilterDescription(b));
}

} // namespace

// ---------------------------------------------------------------- definition dialog

QStringList Tf_Abfrage::FieldChoices()
{
    // Four columns are left out under their raw names, and four bracketed entries are added at the
    // end. LoadDefinition looks fields up by these exact texts, so a renamed entry would no longer
    // be found in stored filters.
    QStringList fields;
    for (const QString &f : AdrFieldNamesText.split(QLatin1Char(';')))
        if (f != u"CreateTime" && f != u"LastTime" && f != u"DocFiles" && f != u"PicturePath")
            fields << f;
    fields << QStringLiteral("[Bild]") << QStringLiteral("[Dokument]") << QStringLiteral("[Erfaßt]") << QStringLiteral("[Geändert]");
    return fields;
}

QStringList Tf_Abfrage::Comparisons()
{
    // These texts are written into the filter rows as they stand and looked up again by
    // LoadDefinition, so they are part of the stored form and not mere captions.
    return {QStringLiteral("="), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
            QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("enthält"), QStringLiteral("enthält nicht")};
}

Tf_Abfrage::Tf_Abfrage(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Abfrage"));
    setWindowTitle(QStringLiteral("Abfrage"));
    auto *col = new QVBoxLayout(this);
    auto *box = named(new QGroupBox(QStringLiteral("Filterbeschreibung"), this), "GroupBox1");
    auto *boxRow = new QHBoxLayout(box);
    txtDescribe = named(new QLineEdit(box), "txtDescribe");
    boxRow->addWidget(txtDescribe);
    col->addWidget(box);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Feld"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Vergleich"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Vergleichen mit"), this), 0, 2);
    const QStringList fields = FieldChoices();
    for (int k = 0; k < 3; ++k) {
        const QString digit = QString::number(k + 1);
        cboFeld[k] = new QComboBox(this);
        cboFeld[k]->setObjectName(QStringLiteral("cboFeld") + digit);
        cboFeld[k]->addItems(fields);
        cboFeld[k]->setMaxVisibleItems(12);
        // No selection means an unused row; bnOKClick turns index -1 into an empty field name.
        cboFeld[k]->setCurrentIndex(-1);
        cboVgl[k] = new QComboBox(this);
        cboVgl[k]->setObjectName(QStringLiteral("cboVgl") + digit);
        cboVgl[k]->addItems(Comparisons());
        cboVgl[k]->setCurrentIndex(-1);
        txtVglMit[k] = new QComboBox(this);
        txtVglMit[k]->setObjectName(QStringLiteral("txtVglMit") + digit);
        txtVglMit[k]->setEditable(true);
        // Otherwise pressing Enter would add the typed text to the drop-down list.
        txtVglMit[k]->setInsertPolicy(QComboBox::NoInsert);
        txtVglMit[k]->setMinimumWidth(180);
        // The three condition rows take grid rows 1, 3 and 5, which leaves rows 2 and 4 for the
        // "und"/"oder" panels between them.
        const int row = 1 + 2 * k;
        grid->addWidget(cboFeld[k], row, 0);
        grid->addWidget(cboVgl[k], row, 1);
        grid->addWidget(txtVglMit[k], row, 2);
        // Connected after the box is filled and reset, so building the dialog does not trigger it.
        // The row number k is captured by value, since the loop variable is gone when the signal
        // arrives.
        connect(cboFeld[k], &QComboBox::currentIndexChanged, this, [this, k] { cboFeldChange(k); });
    }
    // Radio buttons exclude each other within the same parent widget. Each pair therefore gets its
    // own panel; with the dialog as common parent, choosing Und2 would clear Und1.
    auto makeLink = [&](const char *panel, QRadioButton *&und, QRadioButton *&oder, const char *undName, const char *oderName,
                        int row) {
        auto *p = named(new QWidget(this), panel);
        auto *r = new QHBoxLayout(p);
        r->setContentsMargins(0, 0, 0, 0);
        und = named(new QRadioButton(QStringLiteral("und"), p), undName);
        oder = named(new QRadioButton(QStringLiteral("oder"), p), oderName);
        r->addWidget(und);
        r->addWidget(oder);
        r->addStretch(1);
        grid->addWidget(p, row, 0, 1, 3);
    };
    makeLink("Panel1", Und1, Oder1, "Und1", "Oder1", 2);
    makeLink("Panel2", Und2, Oder2, "Und2", "Oder2", 4);
    col->addLayout(grid);

    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    bnClear = named(new QPushButton(QStringLiteral("&Rücksetzen"), this), "bnClear");
    formparts::addOkCancelRow(col, this,
                              {.CancelName = QStringLiteral("bnEsc"), .OkText = QStringLiteral("&OK"),
                               .CancelText = QStringLiteral(" &Abbrechen"), .Leading = {bnHelp, bnClear}},
                              bnOK, bnEsc);
    connect(bnOK, &QPushButton::clicked, this, [this] { bnOKClick(); });
    connect(bnEsc, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnClear, &QPushButton::clicked, this, [this] { bnClearClick(); });
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(HelpTopic); });
    WinMan.InitRescale(this);
}

Tf_Abfrage::~Tf_Abfrage()
{
    // Counterpart of WinMan.InitRescale at the end of the constructor.
    WinMan.RemoveFrm(this);
}

void Tf_Abfrage::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Brings the value lists in line with the fields chosen before the dialog was shown; texts
    // already entered survive, as cboFeldChange puts them back.
    for (int k = 0; k < 3; ++k)
        cboFeldChange(k);
}

void Tf_Abfrage::cboFeldChange(int Row)
{
    if (Row < 0 || Row > 2)
        return;
    QComboBox *values = txtVglMit[Row];
    // The text is saved first because clear() also empties the edit line, and adding items to an
    // empty combo box selects the first one. Without the restore at the end, a typed "01.05.2020"
    // would turn into "<Heute>" on changing to a date field.
    const QString text = values->currentText();
    values->clear();
    if (cboFeld[Row]->currentIndex() >= 0 && isDateField(cboFeld[Row]->currentText()))
        values->addItems({QStringLiteral("<Heute>"), QStringLiteral("<Gestern>"), QStringLiteral("<Wochenanfang>"),
                          QStringLiteral("<Wochenende>")});
    values->setEditText(text);
}

void Tf_Abfrage::bnClearClick()
{
    for (int k = 0; k < 3; ++k) {
        cboFeld[k]->setCurrentIndex(-1);
        cboVgl[k]->setCurrentIndex(-1);
        txtVglMit[k]->setEditText(QString());
    }
    txtDescribe->clear();
    for (QRadioButton *b : {Und1, Oder1, Und2, Oder2}) {
        // An exclusive radio button that is checked cannot be unchecked by setChecked(false), so
        // exclusivity is switched off for the moment of clearing. This leaves both buttons of a
        // pair unchecked.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

void Tf_Abfrage::bnOKClick()
{
    // The dialog stays open while something is missing or cannot be stored, so the rows typed
    // so far are not lost.
    const QString description = txtDescribe->text();
    // The description and the three values are free text, so all four go through FilterTextProblem
    // below; field and comparison come from fixed lists and need no check.
    QStringList texts{description};
    std::array<TFilterRow, 3> rows;
    for (int k = 0; k < 3; ++k) {
        rows[size_t(k)].Field = cboFeld[k]->currentIndex() >= 0 ? cboFeld[k]->currentText() : QString();
        rows[size_t(k)].Op = cboVgl[k]->currentIndex() >= 0 ? cboVgl[k]->currentText() : QString();
        rows[size_t(k)].Value = txtVglMit[k]->currentText();
        texts << rows[size_t(k)].Value;
    }
    for (const QString &t : texts) {
        const QString problem = FilterTextProblem(t);
        if (!problem.isEmpty()) {
            ShowMsg(problem);
            return;
        }
    }
    if (description.isEmpty()) {
        MsgBox(nullptr, QStringLiteral("Abfrage muß eine Beschreibung haben!"), QString(), MB_OK);
        txtDescribe->setFocus();
        return;
    }
    // The rows were read above, so a value entered as '' still reaches the definition in that
    // form; only the visible box is emptied. Moving this loop before the reading would change the
    // stored filter.
    for (int k = 0; k < 3; ++k)
        if (txtVglMit[k]->currentText() == u"''")
            txtVglMit[k]->setEditText(QString());
    // Set before accept(), because bnEditClick recognises a confirmed dialog by this string being
    // filled. For the links only the "und" buttons are passed: "oder" and no choice at all both
    // arrive as false.
    FilterDefinitionResult = description + QLatin1Char('|') + BuildFilterConditions(rows, Und1->isChecked(), Und2->isChecked());
    accept();
}

void Tf_Abfrage::LoadDefinition(const QString &Definition)
{
    const TFilterDefinition d = ParseFilterDefinition(Definition);
    txtDescribe->setText(d.Description);
    for (int k = 0; k < 3; ++k) {
        const TFilterRow &r = d.Rows[size_t(k)];
        // findText returns -1 for a text that is not in the list, so an empty or unknown field or
        // comparison leaves the box without a selection instead of picking a wrong one.
        cboFeld[k]->setCurrentIndex(cboFeld[k]->findText(r.Field));
        cboVgl[k]->setCurrentIndex(cboVgl[k]->findText(r.Op));
        txtVglMit[k]->setEditText(r.Value);
    }
    // Both buttons are cleared first, so a link that is neither AND nor OR leaves the pair without
    // a choice, even if one was set before.
    auto setLink = [](QRadioButton *und, QRadioButton *oder, const QString &k) {
        for (QRadioButton *b : {und, oder}) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        if (k == u"AND")
            und->setChecked(true);
        else if (k == u"OR")
            oder->setChecked(true);
    };
    setLink(Und1, Oder1, d.K1);
    setLink(Und2, Oder2, d.K2);
}

// ---------------------------------------------------------------- selection dialog

std::function<int(Tf_Abfrage *)> &Tf_Auswahl::ExecDefinitionDialog()
{
    // One replaceable function for the whole run, empty at first. It is handed out by reference so
    // that a caller can assign its own way of running the definition dialog.
    static std::function<int(Tf_Abfrage *)> fn;
    return fn;
}

namespace {
int runDefinitionDialog(Tf_Abfrage *d)
{
    // An assigned function takes the place of the modal exec() and must return a dialog code,
    // since bnNewClick compares it with Accepted.
    if (Tf_Auswahl::ExecDefinitionDialog())
        return Tf_Auswahl::ExecDefinitionDialog()(d);
    return d->exec();
}
} // namespace

Tf_Auswahl::Tf_Auswahl(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Auswahl"));
    setWindowTitle(QStringLiteral("Adressen-Auswahl anzeigen..."));
    setSizeGripEnabled(true);
    auto *col = new QVBoxLayout(this);
    auto *searchRow = new QHBoxLayout;
    edFilter = named(new QLineEdit(this), "edFilter");
    edFilter->setPlaceholderText(QStringLiteral("Suchen..."));
    bnClear = named(new QPushButton(QStringLiteral("x"), this), "bnClear");
    bnClear->setFixedWidth(28);
    searchRow->addWidget(edFilter, 1);
    searchRow->addWidget(bnClear);
    col->addLayout(searchRow);
    auto *label = new QLabel(QStringLiteral("Li&ste"), this);
    col->addWidget(label);
    auto *listRow = new QHBoxLayout;
    auto *lists = new QVBoxLayout;
    List1 = named(new QListWidget(this), "List1");
    lbFilter = named(new QListWidget(this), "lbFilter");
    // Both lists sit in the same layout and trade places: edFilterChange shows lbFilter during a
    // search and List1 otherwise.
    lbFilter->setVisible(false);
    label->setBuddy(List1);
    lists->addWidget(List1);
    lists->addWidget(lbFilter);
    listRow->addLayout(lists, 1);
    auto *side = new QVBoxLayout;
    bnNew = named(new QPushButton(QStringLiteral("&Neu"), this), "bnNew");
    bnEdit = named(new QPushButton(QStringLiteral("&Editieren"), this), "bnEdit");
    bnDel = named(new QPushButton(QStringLiteral("&Löschen"), this), "bnDel");
    side->addWidget(bnNew);
    side->addWidget(bnEdit);
    side->addWidget(bnDel);
    side->addStretch(1);
    listRow->addLayout(side);
    col->addLayout(listRow);
    cbAuswahl = named(new QComboBox(this), "cbAuswahl");
    cbAuswahl->addItems({QStringLiteral("In allen Adressen suchen"), QStringLiteral("In der aktuellen Auswahl suchen")});
    cbAuswahl->setMaxVisibleItems(15);
    col->addWidget(cbAuswahl);
    auto *buttons = new QHBoxLayout;
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    bnOK = named(new QPushButton(QStringLiteral("An&wenden"), this), "bnOK");
    bnESC = named(new QPushButton(QStringLiteral("&Abbrechen"), this), "bnESC");
    bnOK->setDefault(true);
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnESC);
    col->addLayout(buttons);

    connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnESC, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(HelpTopic); });
    connect(bnNew, &QPushButton::clicked, this, [this] { bnNewClick(); });
    connect(bnEdit, &QPushButton::clicked, this, [this] { bnEditClick(); });
    connect(bnDel, &QPushButton::clicked, this, [this] { bnDelClick(); });
    connect(edFilter, &QLineEdit::textChanged, this, [this] { edFilterChange(); });
    connect(bnClear, &QPushButton::clicked, this, [this] {
        edFilter->clear();
        // Clearing a line that is already empty sends no textChanged, so the direct call makes
        // sure that List1 is shown and gets the focus in that case too.
        edFilterChange();
    });
    connect(lbFilter, &QListWidget::itemClicked, this, [this] { lbFilterClick(); });
    // itemClicked alone would miss moves with the arrow keys; both signals lead to the same
    // selection in List1.
    connect(lbFilter, &QListWidget::currentRowChanged, this, [this] { lbFilterClick(); });
    for (QListWidget *l : {List1, lbFilter})
        connect(l, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    WinMan.InitRescale(this);
    // by name (private): the settings file
    if (!LoadWindowPos(this, IniFileName, QStringLiteral("Adr-Filter"), false))
        resize(420, 380);
    const int last = IniReadInteger(Optionen, QStringLiteral("LastFilter"), -1);
    const int scope = IniReadInteger(Optionen, QStringLiteral("FilterSuchumfang"), 0);
    // Any stored value other than 0 counts as a search in the current selection, so the index
    // stays within the two entries.
    cbAuswahl->setCurrentIndex(scope == 0 ? 0 : 1);
    SetDefinitions(Session().FilterList.ToStringList());
    // The stored row is used only if it still exists: 7 with five filters left falls back to row
    // 0, as does the default -1.
    if (List1->count() > 0)
        List1->setCurrentRow(last != -1 && last >= 0 && last < List1->count() ? last : 0);
    edFilter->setFocus();
}

Tf_Auswahl::~Tf_Auswahl()
{
    WinMan.RemoveFrm(this);
}

void Tf_Auswahl::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    edFilter->setFocus();
}

void Tf_Auswahl::done(int r)
{
    // accept() and reject() both end here, so the settings are saved on Cancel as well. The flag
    // keeps a second call from writing them again.
    if (!m_closed) {
        m_closed = true;
        // This is a row in the sorted list, not the name of a filter; after filters were added or
        // removed it may point to a different one.
        IniWriteInteger(Optionen, QStringLiteral("LastFilter"), List1->currentRow());
        IniWriteInteger(Optionen, QStringLiteral("FilterSuchumfang"), cbAuswahl->currentIndex());
        // by name (private): the settings file
        SaveWindowPos(this, IniFileName, QStringLiteral("Adr-Filter"));
    }
    QDialog::done(r);
}

QString Tf_Auswahl::SelectedDefinition() const
{
    // Read from List1 even while a search is shown, because lbFilterClick has already carried the
    // choice over. Without a current row the result is an empty string.
    const QListWidgetItem *i = List1->currentItem();
    return i ? i->data(Qt::UserRole).toString() : QString();
}

void Tf_Auswahl::SetDefinitions(const QStringList &Definitions)
{
    // Taken before clear(), which drops the selection together with the items.
    const QString selected = SelectedDefinition();
    List1->clear();
    QStringList sorted = Definitions;
    // The stable sort keeps filters with equal descriptions in the order they were passed in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return compareDescriptions(a, b) < 0; });
    for (const QString &d : sorted) {
        auto *item = new QListWidgetItem(FilterDescription(d), List1);
        item->setData(Qt::UserRole, d);
    }
    // The old selection is found by its whole definition, not by its row, which sorting may have
    // changed. Among identical definitions the last one ends up selected.
    if (!selected.isEmpty())
        for (int i = 0; i < List1->count(); ++i)
            if (List1->item(i)->data(Qt::UserRole).toString() == selected)
                List1->setCurrentRow(i);
}

void Tf_Auswahl::addSorted(const QString &Definition)
{
    // Expects List1 to be sorted already. Because of "<=" a new entry goes behind those with the
    // same description: "Hamburg" added to "Berlin", "Hamburg", "Köln" lands at row 2.
    int pos = 0;
    while (pos < List1->count() && compareDescriptions(List1->item(pos)->data(Qt::UserRole).toString(), Definition) <= 0)
        ++pos;
    auto *item = new QListWidgetItem(FilterDescription(Definition));
    item->setData(Qt::UserRole, Definition);
    List1->insertItem(pos, item);
    List1->setCurrentRow(pos);
}

void Tf_Auswahl::edFilterChange()
{
    const QString text = edFilter->text();
    if (text.isEmpty()) {
        lbFilter->setVisible(false);
        List1->setVisible(true);
        List1->setFocus();
        return;
    }
    // A hidden lbFilter still holds the hits of an earlier search, so its row counts only while it
    // is visible.
    const int remembered = lbFilter->isVisible() ? lbFilter->currentRow() : -1;
    const QString needle = text.toLower();
    QList<QListWidgetItem *> matches;
    // The search covers the visible descriptions, without regard to case; the conditions are not
    // searched.
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->text().toLower().contains(needle))
            matches << List1->item(i);
    // Without a hit the display stays as it was, showing List1 or the previous hits, although the
    // typed text no longer matches them.
    if (matches.isEmpty())
        return;
    lbFilter->clear();
    for (QListWidgetItem *m : matches) {
        auto *item = new QListWidgetItem(m->text(), lbFilter);
        item->setData(Qt::UserRole, m->data(Qt::UserRole));
    }
    List1->setVisible(false);
    lbFilter->setVisible(true);
    // The row number is kept, not the entry. Setting it also moves the selection in List1 through
    // lbFilterClick.
    if (remembered >= 0 && remembered < lbFilter->count())
        lbFilter->setCurrentRow(remembered);
}

void Tf_Auswahl::lbFilterClick()
{
    const QListWidgetItem *i = lbFilter->currentItem();
    // There is no current item after the hit list was emptied; the selection in List1 then stays
    // as it is.
    if (!i)
        return;
    // The hits are copies, so the original is found by comparing the whole definition; among
    // identical ones the first is taken.
    for (int k = 0; k < List1->count(); ++k)
        if (List1->item(k)->data(Qt::UserRole) == i->data(Qt::UserRole)) {
            List1->setCurrentRow(k);
            return;
        }
}

bool Tf_Auswahl::lockList()
{
    // Without a network there is nothing to lock, and the server is not asked.
    return !Session().NetworkMode || NetCom()->CanEditFilterList();
}

void Tf_Auswahl::releaseList()
{
    if (Session().NetworkMode)
        NetCom()->ServerRequest(QStringLiteral("cmd=ReleaseFilterList") + QChar(5) + QStringLiteral("File=") + Session().CurrentFileName);
}

void Tf_Auswahl::listChanged()
{
    // The session list is rebuilt completely from List1, so List1 must already hold the change
    // when this is called. The session thereby takes over the sorted order.
    Session().FilterList.Clear();
    for (int i = 0; i < List1->count(); ++i)
        Session().FilterList.Add(List1->item(i)->data(Qt::UserRole).toString());
    if (!Session().NetworkMode) {
        // Locally the filters belong to the address file, so the change just marks that file as
        // modified.
        Session().AdrFileModified = true;
        return;
    }
    // A change the server did not take is reported; the local list keeps it.
    ServerTookChange(
        NetCom()->ServerSendUpdateData(QStringLiteral("cmd=ChangeFilterList") + QChar(5) + QStringLiteral("File=") + Session().CurrentFileName, nullptr));
}

// Every change of the list runs under the server's list lock in network mode; the lock is
// released afterwards in every case, and an open search is run again.
void Tf_Auswahl::changeList(const std::function<void()> &Change)
{
    if (!lockList())
        return;
    // For new and edited filters this includes the modal dialog, so the lock is held for as long
    // as the user keeps it open. A return inside Change leaves only the callback, and the release
    // below still runs.
    Change();
    releaseList();
    if (lbFilter->isVisible())
        edFilterChange();
}

void Tf_Auswahl::bnNewClick()
{
    changeList([this] {
        Tf_Abfrage d(this);
        d.setWindowTitle(QStringLiteral("Neuen Auswahlfilter erstellen..."));
        if (runDefinitionDialog(&d) == QDialog::Accepted && !d.FilterDefinitionResult.isEmpty()) {
            addSorted(d.FilterDefinitionResult);
            listChanged();
        }
    });
}

void Tf_Auswahl::bnEditClick()
{
    changeList([this] {
        const int p = List1->currentRow();
        if (p < 0)
            return;
        Tf_Abfrage d(this);
        d.setWindowTitle(QStringLiteral("Auswahlfilter bearbeiten..."));
        d.LoadDefinition(List1->item(p)->data(Qt::UserRole).toString());
        runDefinitionDialog(&d);
        // The result is filled only by a successful bnOKClick, so after Cancel it is empty and the
        // old entry stays.
        if (!d.FilterDefinitionResult.isEmpty()) {
            // takeItem hands the item over to the caller, hence the delete. The edited filter is
            // inserted anew because its description, and with it its place in the order, may have
            // changed; row p is no longer valid for it.
            delete List1->takeItem(p);
            addSorted(d.FilterDefinitionResult);
            listChanged();
        }
    });
}

void Tf_Auswahl::bnDelClick()
{
    changeList([this] {
        const int p = List1->currentRow();
        if (p < 0)
            return;
        delete List1->takeItem(p);
        listChanged();
        // Selects the entry that moved up, or the new last one: deleting row 4 of five leaves four
        // entries and selects row 3, deleting row 1 selects row 1 again.
        if (List1->count() > 0)
            List1->setCurrentRow(std::min(p, List1->count() - 1));
    });
}
