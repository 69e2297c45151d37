/*
 * Edits the properties of the open address file: its password, sixteen field names, the view shown
 * after loading and three table definitions. The constructor builds the pages, fills them from
 * Session() and connects the handlers last. Changes then take three routes: a password change is
 * in the session as soon as it is made, field names and start view are written by bnOkClick, and
 * table edits collect in slTableEdit, which the installed hook passes to its caller after OK. In
 * network mode the password controls are disabled, the table page is taken out and the file is not
 * marked as modified.
 */
#include "frm_fileprop.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_recordline.h"
#include "autobackup.h"
#include "file_copies.h"
#include "file_commands.h"
#include "tw_formparts.h"
#include "frm_main_interface.h"
#include "frm_passw.h"
#include "password_copies.h"
#include "session_hooks.h"
#include "tw_input.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using formparts::named;

// A table definition is one string: table name, TableNameSep, then the columns joined by
// ColumnSep. A table "Kunden" with columns Nr and Ort is "Kunden\x01Nr\x02Ort", so field 1 by
// TableNameSep is the name and field 2 the whole column list.
const QChar TableNameSep(u'\x01');
const QChar ColumnSep(u'\x02');

// Shown by bnEditClick when IsValidFieldCaption refuses a name; keep the wording in step with the
// characters tested there.
const QString FieldCaptionRefused = QStringLiteral(
    "Ein Feldname darf weder das Zeichen \"#\" noch Steuerzeichen enthalten, da diese Zeichen die Feldnamen in der Datei "
    "trennen.");

QLabel *hint(QWidget *Parent, const QString &Text)
{
    auto *l = new QLabel(Text, Parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: blue;"));
    return l;
}

// A password change is a change of the file: it reaches the disk only with the next save.
void markFileChanged()
{
    // In network mode neither the modified flag nor the status line is touched.
    if (Session().NetworkMode)
        return;
    Session().AdrFileModified = true;
    SessionUpdateStatusLine();
}

} // namespace

// Captions are stored as one string split at '#', so a '#' inside a name would shift the names
// after it by one field. Control characters (codes below 32, and 127) are refused too. An empty
// name passes; bnEditClick sorts that out before it calls this.
bool IsValidFieldCaption(const QString &Name)
{
    for (QChar c : Name)
        if (c == u'#' || c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

// Builds the start view as four fields split at '#': last used category, fixed category, filter,
// and "ID" for the last address. The number of '#' puts the value into its field: category
// "Kunden" gives "#Kunden##", and with LastAddress "#Kunden##ID". The constructor reads the same
// four fields back, so both must change together.
QString BuildStartViewSetting(const QString &Current, bool UseLastKat, const QString &CurrentCategory, bool StartKat,
                              const QString &Kat, bool StartFilter, const QString &Filter, bool LastAddress)
{
    // Current survives only when none of the three choices is set. The dialog's radio buttons
    // exclude each other and one starts out checked, so from bnOkClick one of the branches
    // replaces it.
    QString s = Current;
    if (UseLastKat)
        s = CurrentCategory + QStringLiteral("###");
    else if (StartKat)
        s = QLatin1Char('#') + Kat + QStringLiteral("##");
    else if (StartFilter)
        s = QStringLiteral("##") + Filter + QLatin1Char('#');
    // Each branch above ends with the third '#', so the appended "ID" lands in field 4.
    if (LastAddress)
        s += QStringLiteral("ID");
    return s;
}

// The order matters: widgets first, then their contents from the session, then the connections.
// Filling the combos and edits therefore runs none of the change handlers.
Tf_fileprop::Tf_fileprop(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("f_fileprop"));
    setWindowTitle(QStringLiteral("Eigenschaften der Datei"));
    WinMan.InitRescale(this);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    // Passwort
    TabSheet1 = named(new QWidget, "TabSheet1");
    cbPassWord = named(new QCheckBox(QStringLiteral("Datei vor Zugriff durch Passwort schützen"), TabSheet1), "cbPassWord");
    sbPassword = named(new QPushButton(QStringLiteral("Passwort ändern..."), TabSheet1), "sbPassword");
    {
        auto *col = new QVBoxLayout(TabSheet1);
        col->addWidget(cbPassWord);
        col->addWidget(named(hint(TabSheet1,
                                  QStringLiteral("Wenn Sie diese Option aktivieren, wird beim Öffnen der Datei nach dem von "
                                                 "Ihnen vergebenen Passwort gefragt. Die Datei wird außerdem verschlüsselt "
                                                 "gespeichert. ")),
                             "Label1"));
        col->addWidget(sbPassword, 0, Qt::AlignLeft);
        col->addWidget(named(hint(TabSheet1, QStringLiteral("Ein einmal angelegtes Passwort weisen Sie mit dem Schalter "
                                                            "\"Passwort ändern\" neu zu.")),
                             "Label4"));
        col->addWidget(named(hint(TabSheet1, QStringLiteral("HINWEIS: Die Passworteinstellungen können nicht bei Dateien "
                                                            "geändert werden, die im Netzwerkmodus geöffnet sind (also mit "
                                                            "anderen Anwendern gleichzeitig bearbeitet werden.).")),
                             "Label6"));
        auto *l7 = named(new QLabel(QStringLiteral("Verschlüsselungsmethode: AES-256"), TabSheet1), "Label7");
        QFont f = l7->font();
        f.setBold(true);
        l7->setFont(f);
        col->addWidget(l7);
        col->addStretch(1);
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("Passwort"));
    // Felder
    TabSheet2 = named(new QWidget, "TabSheet2");
    ListBox1 = named(new QListWidget(TabSheet2), "ListBox1");
    bnEdit = named(new QPushButton(QStringLiteral("&Bearbeiten"), TabSheet2), "bnEdit");
    {
        auto *col = new QVBoxLayout(TabSheet2);
        auto *l2 = named(new QLabel(QStringLiteral("&Feldnamen:"), TabSheet2), "Label2");
        l2->setBuddy(ListBox1);
        col->addWidget(l2);
        auto *row = new QHBoxLayout;
        row->addWidget(ListBox1, 1);
        auto *bcol = new QVBoxLayout;
        bcol->addWidget(bnEdit);
        bcol->addStretch(1);
        row->addLayout(bcol);
        col->addLayout(row);
        col->addWidget(named(hint(TabSheet2, QStringLiteral("Wählen Sie einen Feldnamen aus und klicken Sie auf "
                                                            "\"Bearbeiten\", um ihn umzubenennen.")),
                             "Label3"));
    }
    PageControl1->addTab(TabSheet2, QStringLiteral("Felder"));
    // Ladevorgang
    Ladevorgang = named(new QWidget, "Ladevorgang");
    rbUselastKat = named(new QRadioButton(QStringLiteral("der zuletzt benutzten Kategorie"), Ladevorgang), "rbUselastKat");
    rbStartKat = named(new QRadioButton(QStringLiteral("der Kategorie:"), Ladevorgang), "rbStartKat");
    cboKat = named(new QComboBox(Ladevorgang), "cboKat");
    cboKat->setMaxVisibleItems(14);
    rbStartFilter = named(new QRadioButton(QStringLiteral("des Filters:"), Ladevorgang), "rbStartFilter");
    cboFilter = named(new QComboBox(Ladevorgang), "cboFilter");
    cbLastAdress = named(new QCheckBox(QStringLiteral("Wenn möglich, zuletzt benutzte Adresse anzeigen"), Ladevorgang),
                         "cbLastAdress");
    // Default when StartViewSetting names no view; it also ensures that one of the three radio
    // buttons is checked when OK is pressed.
    rbStartKat->setChecked(true);
    {
        auto *col = new QVBoxLayout(Ladevorgang);
        auto *l5 = named(new QLabel(QStringLiteral("Nach laden der Datei, zeige Adressen"), Ladevorgang), "Label5");
        QFont f = l5->font();
        f.setBold(true);
        l5->setFont(f);
        col->addWidget(l5);
        col->addWidget(rbUselastKat);
        auto *r1 = new QHBoxLayout;
        r1->addWidget(rbStartKat);
        r1->addWidget(cboKat, 1);
        col->addLayout(r1);
        auto *r2 = new QHBoxLayout;
        r2->addWidget(rbStartFilter);
        r2->addWidget(cboFilter, 1);
        col->addLayout(r2);
        col->addWidget(cbLastAdress);
        col->addStretch(1);
    }
    PageControl1->addTab(Ladevorgang, QStringLiteral("Ladevorgang"));
    // Tabellen
    Tabellen = named(new QWidget, "Tabellen");
    cbTables = named(new QComboBox(Tabellen), "cbTables");
    cbTables->addItems({QStringLiteral("Tabelle1"), QStringLiteral("Tabelle2"), QStringLiteral("Tabelle3")});
    edTableName = named(new QLineEdit(Tabellen), "edTableName");
    mFields = named(new QPlainTextEdit(Tabellen), "mFields");
    // Shares the place of mFields in pnFieldsBack. SetDataForTable shows one of the two: the free
    // text for a table without data, this list with its two buttons for a table that holds data.
    lbTableFields = named(new QListWidget(Tabellen), "lbTableFields");
    lbTableFields->hide();
    bnAddTableCol = named(new QPushButton(QStringLiteral("Spalte hinzufügen"), Tabellen), "bnAddTableCol");
    bnRenameTableCol = named(new QPushButton(QStringLiteral("Spalte umbenennen"), Tabellen), "bnRenameTableCol");
    {
        auto *col = new QVBoxLayout(Tabellen);
        auto *r = new QHBoxLayout;
        r->addWidget(named(new QLabel(QStringLiteral("Name für :"), Tabellen), "Label8"));
        r->addWidget(cbTables);
        r->addWidget(edTableName, 1);
        col->addLayout(r);
        col->addWidget(named(new QLabel(QStringLiteral("Felder:"), Tabellen), "Label9"));
        auto *pnFieldsBack = named(new QWidget(Tabellen), "pnFieldsBack");
        auto *pcol = new QVBoxLayout(pnFieldsBack);
        pcol->setContentsMargins(0, 0, 0, 0);
        pcol->addWidget(mFields);
        pcol->addWidget(lbTableFields);
        col->addWidget(pnFieldsBack, 1);
        auto *b = new QHBoxLayout;
        b->addWidget(bnAddTableCol);
        b->addWidget(bnRenameTableCol);
        b->addStretch(1);
        col->addLayout(b);
    }
    PageControl1->addTab(Tabellen, QStringLiteral("Tabellen"));

    lbFileName = named(new QLabel(this), "lbFileName");
    bnOk = named(new QPushButton(QStringLiteral("OK"), this), "bnOk");
    bnOk->setDefault(true);
    BitBtn2 = named(new QPushButton(QStringLiteral(" &Abbrechen"), this), "BitBtn2");
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl1, 1);
    main->addWidget(lbFileName);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOk);
    buttons->addWidget(BitBtn2);
    main->addLayout(buttons);
    resize(560, 420);

    // Creation, in this order.
    cbPassWord->setEnabled(!Session().NetworkMode);
    sbPassword->setEnabled(!Session().NetworkMode);
    PageControl1->setCurrentWidget(TabSheet1);
    if (!Session().FileInfo.PassWordUtf8.isEmpty())
        cbPassWord->setChecked(true);
    // The item has to exist before setFieldName looks it up. Rows count from 0 and caption fields
    // from 1, hence i - 1 beside i.
    for (int i = 1; i <= 16; ++i) {
        ListBox1->addItem(QString());
        setFieldName(i - 1, GetSepField(QLatin1Char('#'), Session().FieldCaptions, i));
    }
    // The part of a filter entry before the first '|' is shown in the combo, and this same text is
    // what the start view stores and looks up again.
    for (int i = 0; i < Session().FilterList.Count(); ++i)
        cboFilter->addItem(GetSepField(QLatin1Char('|'), Session().FilterList[i], 1));
    if (Session().FilterList.Count() == 0) {
        rbStartFilter->setEnabled(false);
        cboFilter->setEnabled(false);
    }
    // The first item added to an empty combo becomes current by itself; -1 undoes that, so no
    // filter looks chosen until one is picked or loaded.
    cboFilter->setCurrentIndex(-1);
    cboKat->addItems(SessionGetCategories());
    cboKat->setCurrentIndex(cboKat->count() > 0 ? 0 : -1);
    // Reverse of BuildStartViewSetting: "##Firma#ID" gives f3 "Firma" and f4 "ID", which checks
    // the filter button, selects "Firma" and ticks the last address box.
    const QString f1 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 1);
    const QString f2 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 2);
    const QString f3 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 3);
    const QString f4 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 4);
    if (!f1.isEmpty())
        rbUselastKat->setChecked(true);
    // The radio buttons exclude each other, so if more than one field is filled the later test
    // wins. findText with MatchFixedString ignores case and returns -1 for a name that no longer
    // exists, which leaves the combo without a selection.
    if (!f2.isEmpty()) {
        rbStartKat->setChecked(true);
        cboKat->setCurrentIndex(cboKat->findText(f2, Qt::MatchFixedString));
    }
    if (!f3.isEmpty()) {
        rbStartFilter->setChecked(true);
        cboFilter->setCurrentIndex(cboFilter->findText(f3, Qt::MatchFixedString));
    }
    if (!f4.isEmpty())
        cbLastAdress->setChecked(true);
    ListBox1->setCurrentRow(0);
    // A working copy: the table page edits these lines and leaves TableDefList alone, so
    // cancelling drops the edits.
    slTableEdit = Session().TableDefList.ToStringList();
    // Padding to three lines keeps slTableEdit[tableIndex()] in range, since tableIndex returns 0
    // to 2.
    while (slTableEdit.size() < 3)
        slTableEdit << QString();
    // removeTab takes the page out of the tab widget but does not delete it, so SetDataForTable
    // can still fill its controls below.
    if (Session().NetworkMode)
        PageControl1->removeTab(PageControl1->indexOf(Tabellen));
    SetDataForTable(QStringLiteral("Tabelle1"));

    // Wraps a handler so that it runs through GuardedCall with the dialog as context. The lambda
    // keeps its own copy of the handler, as it outlives the constructor. Cancel and help are
    // connected without it.
    const auto guard = [this](auto fn) { return [this, fn] { GuardedCall(this, fn); }; };
    // The signal is clicked and not toggled: setChecked, used here and in the password handlers,
    // does not emit it, so correcting the box in code does not start cbPassWordClick again.
    connect(cbPassWord, &QCheckBox::clicked, this, guard([this] { cbPassWordClick(); }));
    connect(sbPassword, &QPushButton::clicked, this, guard([this] { sbPasswordClick(); }));
    connect(bnEdit, &QPushButton::clicked, this, guard([this] { bnEditClick(); }));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, guard([this] { bnEditClick(); }));
    connect(rbStartKat, &QRadioButton::clicked, this, guard([this] { rbStartKatClick(); }));
    connect(rbStartFilter, &QRadioButton::clicked, this, guard([this] { rbStartFilterClick(); }));
    connect(cbTables, &QComboBox::currentIndexChanged, this, guard([this] { cbTablesChange(); }));
    connect(edTableName, &QLineEdit::textChanged, this, guard([this] { edTableNameChange(); }));
    connect(mFields, &QPlainTextEdit::textChanged, this, guard([this] { mFieldsChange(); }));
    connect(bnAddTableCol, &QPushButton::clicked, this, guard([this] { bnAddTableColClick(); }));
    connect(bnRenameTableCol, &QPushButton::clicked, this, guard([this] { bnRenameTableColClick(); }));
    connect(bnOk, &QPushButton::clicked, this, guard([this] { bnOkClick(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Datei_Eigenschaften.htm")); });
}

Tf_fileprop::~Tf_fileprop()
{
    // Counterpart of InitRescale in the constructor, which was given the same window.
    WinMan.RemoveFrm(this);
}

// Row counts from 0 and must already have an item. The bare name is kept in UserRole, the text
// adds a prefix: row 2 with "Telefon" shows "Feld3: Telefon". An empty name becomes "Feld3" in the
// stored value as well, so OK writes that default into the captions.
void Tf_fileprop::setFieldName(int Row, const QString &Name)
{
    const QString shown = Name.isEmpty() ? QStringLiteral("Feld") + QString::number(Row + 1) : Name;
    QListWidgetItem *item = ListBox1->item(Row);
    item->setData(Qt::UserRole, shown);
    item->setText(QStringLiteral("Feld") + QString::number(Row + 1) + QStringLiteral(": ") + shown);
}

// Reads UserRole and not the item text, which would bring the "FeldN: " prefix into the saved
// captions.
QStringList Tf_fileprop::FieldNames() const
{
    QStringList names;
    for (int i = 0; i < ListBox1->count(); ++i)
        names << ListBox1->item(i)->data(Qt::UserRole).toString();
    return names;
}

// ---------------------------------------------------------------- password page

namespace {

// Taking the password away rewrites none of the file's copies: the user is told that they still
// need the password they were made with (restoring one asks which password the file keeps).
QString copiesKeepTheirPasswordText()
{
    // Without a named file, or when no copies are found, the addition is empty and the message
    // stays at its first sentence.
    const QString file = Session().CurrentFileName;
    // by name (user-named): the address file open in the window (the user opened it)
    if (file.isEmpty() || file == UnnamedFileName || ListCopiesOfFile(file).isEmpty())
        return QString();
    return LineBreaks(2) +
           QStringLiteral("Die Datei wird beim nächsten Speichern ohne Passwort gespeichert. Ihre Kopien (die \".BAK\"-Datei "
                          "neben ihr, die automatischen Sicherungskopien und die Wiederherstellungskopien) behalten das "
                          "Passwort, mit dem sie gespeichert wurden: Sie lassen sich nur mit diesem Passwort öffnen oder "
                          "wiederherstellen.");
}

} // namespace

// The click has already switched the box, so isChecked is the state the user wants. Switching on
// asks for a password if there is none and takes the tick back if there still is none afterwards;
// switching off clears the password in the session at once, without waiting for OK.
void Tf_fileprop::cbPassWordClick()
{
    if (!isVisible())
        return;
    if (cbPassWord->isChecked()) {
        if (Session().FileInfo.PassWordUtf8.isEmpty()) {
            sbPasswordClick();
            if (Session().FileInfo.PassWordUtf8.isEmpty())
                cbPassWord->setChecked(false);
        }
    } else if (!Session().FileInfo.PassWordUtf8.isEmpty()) {
        // by name (user-named): as above
        NoteFilePasswordChange(Session().FileInfo.PassWordUtf8, QString());
        // Cleared only after NoteFilePasswordChange has received the old password; the other way
        // round it would be passed an empty one.
        Session().FileInfo.PassWordUtf8.clear();
        markFileChanged();
        ShowMsg(QStringLiteral("Passwort-Schutz aufgehoben!") + copiesKeepTheirPasswordText());
    }
}

void Tf_fileprop::sbPasswordClick()
{
    // QPointer turns null if the dialog is destroyed during exec, for instance together with its
    // parent, and deleting null does nothing. The result is kept in rc because the dialog is gone
    // before it is evaluated.
    QPointer<Tf_Passw> dlg = new Tf_Passw(this);
    const int rc = dlg->exec();
    delete dlg.data();
    // The outcome is read from the session. Accepting with a password set ticks the box and marks
    // the file; cancelling without one clears the tick. Cancelling while a password exists changes
    // nothing, so the box stays ticked.
    if (rc == QDialog::Accepted && !Session().FileInfo.PassWordUtf8.isEmpty()) {
        cbPassWord->setChecked(true);
        markFileChanged();
    } else if (rc != QDialog::Accepted && Session().FileInfo.PassWordUtf8.isEmpty()) {
        cbPassWord->setChecked(false);
    }
}

// ---------------------------------------------------------------- field names

void Tf_fileprop::bnEditClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    // The input starts from the bare name in UserRole, so the "FeldN: " prefix is never offered
    // for editing.
    QString value = ListBox1->item(row)->data(Qt::UserRole).toString();
    if (!InputText(QStringLiteral("Feldnamen ändern"), QStringLiteral("Bitte geben Sie eine neue Bezeichnung ein."), value, false))
        return;
    // An empty input keeps the old name, without a message.
    if (value.isEmpty())
        return;
    if (!IsValidFieldCaption(value)) {
        ShowMsg(FieldCaptionRefused);
        return;
    }
    setFieldName(row, value);
    ListBox1->setCurrentRow(row);
}

// ---------------------------------------------------------------- start view

void Tf_fileprop::rbStartKatClick()
{
    // Choosing a category by radio button needs a selected entry: rbStartFilterClick clears the
    // combo, so coming back selects the first category. An existing selection is kept.
    if (cboKat->currentIndex() < 0 && cboKat->count() > 0)
        cboKat->setCurrentIndex(0);
}

void Tf_fileprop::rbStartFilterClick()
{
    // Only the display is cleared; BuildStartViewSetting ignores the category while the filter
    // button is checked.
    cboKat->setCurrentIndex(-1);
    if (cboFilter->currentIndex() < 0 && cboFilter->count() > 0)
        cboFilter->setCurrentIndex(0);
}

// ---------------------------------------------------------------- tables

int Tf_fileprop::tableIndex() const
{
    // The digit at position 7 picks the line: "Tabelle2" gives 2 - 1 = 1. A character that is no
    // digit has the value -1 and would give -2, which qBound lifts to 0; names shorter than 8
    // characters also give 0.
    const QString name = cbTables->currentText();
    const int i = name.size() >= 8 ? name.at(7).digitValue() - 1 : 0;
    return qBound(0, i, 2);
}

// Loads one line of slTableEdit into the controls, taking the index from TableName by the same
// rule as tableIndex. Whether the table holds data decides between free editing and the list that
// only allows adding and renaming.
void Tf_fileprop::SetDataForTable(const QString &TableName)
{
    const int idx = TableName.size() >= 8 ? qBound(0, TableName.at(7).digitValue() - 1, 2) : 0;
    const QString line = slTableEdit.value(idx);
    const QString columns = GetSepField(TableNameSep, line, 2);
    // setText and setPlainText emit textChanged; while the flag is set, edTableNameChange and
    // mFieldsChange return at once and loading is not written back as an edit.
    m_loadingTable = true;
    edTableName->setText(GetSepField(TableNameSep, line, 1));
    if (TableHasData(TableName)) {
        // Columns of a table that holds data can only be added or renamed.
        mFields->hide();
        // split keeps empty parts, so a row of the list matches the column at the same position;
        // bnRenameTableColClick relies on this.
        lbTableFields->clear();
        if (!columns.isEmpty())
            lbTableFields->addItems(columns.split(ColumnSep));
        lbTableFields->show();
        bnAddTableCol->show();
        bnRenameTableCol->show();
    } else {
        // One column per line: "Nr\x02Ort" appears as Nr and Ort below each other, and
        // mFieldsChange turns it back. The copy is needed because replace changes the string it is
        // called on and columns is const.
        mFields->setPlainText(QString(columns).replace(ColumnSep, QLatin1Char('\n')));
        mFields->show();
        lbTableFields->hide();
        bnAddTableCol->hide();
        bnRenameTableCol->hide();
    }
    m_loadingTable = false;
}

void Tf_fileprop::cbTablesChange()
{
    SetDataForTable(cbTables->currentText());
}

// Writes each keystroke into the working copy. A blank name is not taken over: the line keeps the
// last one that was not blank, and choosing the table again shows it.
void Tf_fileprop::edTableNameChange()
{
    if (m_loadingTable || edTableName->text().trimmed().isEmpty())
        return;
    QString &line = slTableEdit[tableIndex()];
    SetSepField(TableNameSep, line, edTableName->text(), 1);
}

void Tf_fileprop::mFieldsChange()
{
    if (m_loadingTable)
        return;
    // A reference into the list, so SetSepField changes the stored line itself. Field 2 is
    // replaced as a whole and the table name in field 1 stays.
    QString &line = slTableEdit[tableIndex()];
    SetSepField(TableNameSep, line, mFields->toPlainText().replace(QLatin1Char('\n'), ColumnSep), 2);
}

void Tf_fileprop::bnAddTableColClick()
{
    QString value;
    if (!InputText(QStringLiteral("Bitte geben Sie den Namen für das neue Feld an:"), QStringLiteral("Name: "), value, false) ||
        value.trimmed().isEmpty())
        return;
    // The new column goes to the end, so the existing ones keep their positions:
    // "Kunden\x01Nr\x02Ort" with "Tel" becomes "Kunden\x01Nr\x02Ort\x02Tel". The line is put
    // together from name and columns alone, so nothing beyond field 2 is carried over.
    QString &line = slTableEdit[tableIndex()];
    const QString old = GetSepField(TableNameSep, line, 2).trimmed();
    line = GetSepField(TableNameSep, line, 1) + TableNameSep + old + ColumnSep + value;
    lbTableFields->addItem(value);
    lbTableFields->setCurrentRow(lbTableFields->count() - 1);
}

void Tf_fileprop::bnRenameTableColClick()
{
    const int row = lbTableFields->currentRow();
    if (row < 0)
        return; // nothing selected: nothing to rename
    QString value;
    if (!InputText(QStringLiteral("Bitte geben Sie den geänderten Namen für Feld ") + lbTableFields->item(row)->text() +
                       QStringLiteral(" an:"),
                   QStringLiteral("Name: "), value, false) ||
        value.trimmed().isEmpty())
        return;
    QString &line = slTableEdit[tableIndex()];
    // Two levels of fields: the column list is taken out of the line, one column in it is
    // replaced, and the line is joined again. Fields count from 1, so row 1 of "Nr\x02Ort" is
    // field 2, "Ort".
    QString columns = GetSepField(TableNameSep, line, 2);
    SetSepField(ColumnSep, columns, value, row + 1);
    line = GetSepField(TableNameSep, line, 1) + TableNameSep + columns;
    lbTableFields->item(row)->setText(value.trimmed());
}

// ---------------------------------------------------------------- OK

void Tf_fileprop::bnOkClick()
{
    // Every name is followed by '#', the last one too, as in "Name#Ort#". The constructor reads
    // them back by position, so all sixteen rows are written in order.
    QString captions;
    for (const QString &n : FieldNames())
        captions += n + QLatin1Char('#');
    // Set before the signals, so that a receiver reading the session already sees the new
    // captions.
    Session().FieldCaptions = captions;
    emit Session().FieldCaptionsChanged(Session().FieldCaptions);
    emit Session().FieldPresetsChanged(false);
    if (!Session().NetworkMode)
        Session().AdrFileModified = true;
    // With "last used category" checked, the category stored is the one current in the session
    // when OK is pressed.
    Session().StartViewSetting = BuildStartViewSetting(Session().StartViewSetting, rbUselastKat->isChecked(), SessionCategoryText(),
                                             rbStartKat->isChecked(), cboKat->currentText(), rbStartFilter->isChecked(),
                                             cboFilter->currentText(), cbLastAdress->isChecked());
    // The table definitions are not written here; slTableEdit stays in the dialog for the hook,
    // which reads it after exec.
    accept();
}

// ---------------------------------------------------------------- installation

void InstallFilePropertiesDialog()
{
    // The caller's TableDefs is overwritten only on OK and is unchanged after a cancel.
    SessionHooks().FilePropertiesDialog = [](const QString &FileName, QStringList &TableDefs) {
        QPointer<Tf_fileprop> dlg = new Tf_fileprop(QApplication::activeWindow());
        dlg->lbFileName->setText(FileName);
        // dlg is tested after exec has returned: if the dialog was destroyed meanwhile it is null,
        // and the result is false instead of a read from a deleted object.
        const bool ok = dlg->exec() == QDialog::Accepted && dlg;
        if (ok)
            TableDefs = dlg->slTableEdit;
        delete dlg.data();
        return ok;
    };
    // Without an open file the command does nothing. The result of EditFileProperties is not used,
    // so the status line is refreshed after a cancel too.
    RegisterMainCommand(QStringLiteral("mnu_EigenschaftenClick"), [](QObject *) {
        if (Session().CurrentFileName.isEmpty())
            return;
        EditFileProperties();
        SessionUpdateStatusLine();
    });
}
