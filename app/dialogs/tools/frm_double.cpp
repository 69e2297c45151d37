/*
 * Searches the open address file for entries recorded more than once and marks them. The
 * constructor builds the dialog and has FormCreate fill the check list from the settings;
 * bnOKClick then clears the old marks, passes the ticked field ids to FindDuplicateRecords and
 * sets Markiert on the records at the returned positions. The marks live in the session's address
 * list, so they outlast the dialog. Closing goes through done(), which writes the ticks back.
 */
#include "frm_double.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "duplicates.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "marks.h"
#include "namelist.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"
#include "viewmodes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString Section = QStringLiteral("Optionen");

} // namespace

// The signals are connected before FormCreate fills the list, which is why FormCreate has to block
// the list's signals itself. InitRescale comes last, when all widgets exist, and is paired with
// RemoveFrm in the destructor.
Tf_double::Tf_double(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_double"));
    setWindowTitle(QStringLiteral("Nach doppelten Adressen suchen"));
    auto *col = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Eine Adresse gilt als doppelt erfasst, wenn folgende Felder übereinstimmen:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    col->addWidget(Label1);

    // Four columns of check boxes: the list flows top to bottom and wraps into columns.
    lbDouble = new QListWidget(this);
    lbDouble->setObjectName(QStringLiteral("lbDouble"));
    lbDouble->setFlow(QListView::TopToBottom);
    lbDouble->setWrapping(true);
    lbDouble->setResizeMode(QListView::Adjust);
    // Not uniform: the first field's caption ("Name") is short, and every longer caption
    // ("Kategorie", "Ansprechpartner") would be cut to its width.
    col->addWidget(lbDouble, 1);

    cbMarkOnlyOne = new QCheckBox(QStringLiteral("Nur eine der doppelten Adressen markieren"), this);
    cbMarkOnlyOne->setObjectName(QStringLiteral("cbMarkOnlyOne"));
    col->addWidget(cbMarkOnlyOne);
    Label3 = new QLabel(QStringLiteral("Wählen Sie hier die von Ihnen benötigte Suchgenauigkeit aus und drücken OK,  um die Suche zu "
                                       "starten. Alle doppelten Adressen werden markiert, nur die markierten Adressen werden dann "
                                       "angzeigt, so dass Sie die Adressen ggfls. bearbeiten und löschen können."),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    col->addWidget(Label3);
    pgDouble = new QProgressBar(this);
    pgDouble->setObjectName(QStringLiteral("pgDouble"));
    pgDouble->setVisible(false);
    col->addWidget(pgDouble);

    formparts::addOkCancelRow(col, this, {}, bnOK, bnCancel);
    connect(bnOK, &QPushButton::clicked, this, [this] { GuardedCall(bnOK, [this] { bnOKClick(); }); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbDouble, &QListWidget::itemChanged, this, [this](QListWidgetItem *Item) { colourItem(lbDouble->row(Item)); });
    resize(640, 420);
    FormCreate();
    WinMan.InitRescale(this);
}

Tf_double::~Tf_double()
{
    WinMan.RemoveFrm(this);
}

void Tf_double::FormCreate()
{
    // The starting ticks come from one combined value plus three single flags. Without stored
    // entries the inputs are an empty string, PLZ off, Ort on and Strasse off. The result is read
    // by position below, so it needs an entry for each name in DuplicateFieldNames.
    const QList<bool> ticks = DuplicateTicksFromSettings(
        IniReadString(Section, QStringLiteral("Doppelte-Adressen-Werte"), QString()),
        IniReadBool(Section, QStringLiteral("Doppelte-Adressen-PLZ"), false),
        IniReadBool(Section, QStringLiteral("Doppelte-Adressen-Ort"), true),
        IniReadBool(Section, QStringLiteral("Doppelte-Adressen-Strasse"), false));
    const QStringList &names = DuplicateFieldNames();
    // Each item belongs to the list from its construction, so setting its data or check state
    // would emit itemChanged. With the signal blocked, colourItem is called once by hand when the
    // item is complete.
    const QSignalBlocker block(lbDouble);
    for (int i = 0; i < names.size(); ++i) {
        auto *item = new QListWidgetItem(GetFieldDisplayName(names[i], false), lbDouble);
        // The caption is only for display; the field id travels with the item, and CheckedFieldIds
        // reads it back from this role.
        item->setData(Qt::UserRole, names[i]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ticks[i] ? Qt::Checked : Qt::Unchecked);
        colourItem(i);
    }
    cbMarkOnlyOne->setChecked(IniReadBool(Section, QStringLiteral("Doppelte-Adressen-OnlyOne"), false));
}

void Tf_double::colourItem(int Row)
{
    QListWidgetItem *item = lbDouble->item(Row);
    if (!item)
        return;
    // Changing the foreground is itself an item change and would call this slot again. The blocker
    // restores the state it found, so a call from FormCreate leaves the outer block in force.
    const QSignalBlocker block(lbDouble);
    // A ticked field stands out in red; the selection keeps its own colours.
    item->setForeground(item->checkState() == Qt::Checked ? QBrush(Qt::red) : QBrush());
}

QStringList Tf_double::CheckedFieldIds() const
{
    QStringList ids;
    for (int i = 0; i < lbDouble->count(); ++i)
        if (lbDouble->item(i)->checkState() == Qt::Checked)
            ids << lbDouble->item(i)->data(Qt::UserRole).toString().toUpper();
    return ids;
}

void Tf_double::bnOKClick()
{
    bnOK->setEnabled(false);
    bnCancel->setEnabled(false);
    // A range of 0 to 0 would turn the bar into a busy indicator, so an empty file gets a maximum
    // of 1.
    pgDouble->setRange(0, std::max(1, Session().AdrList.Count()));
    pgDouble->setValue(0);
    pgDouble->setVisible(true);

    // All addresses of all categories, without marks, before the search.
    ShowMarkedOrAll();
    MarkAllAdrs(nullptr);
    // The search box may still narrow the list: no mark of an earlier run may survive unseen.
    for (TAdresse *a : Session().AdrList)
        a->Markiert = false;

    // The hits are positions in AdrList, not in the visible list, so AdrList must keep its order
    // until the marks are set.
    const QList<int> hits = FindDuplicateRecords(Session().AdrList, CheckedFieldIds(), cbMarkOnlyOne->isChecked());
    for (int i : hits)
        Session().AdrList[i]->Markiert = true;
    pgDouble->setValue(pgDouble->maximum());

    if (!hits.isEmpty()) {
        cboAnsichtChange();
        ShowMarkedAdrs(nullptr);
        RepaintNameList();
    } else {
        UpdateMarkedCount();
        ShowMsg(QStringLiteral("Keine doppelten Adressen gefunden!"));
    }
    bnOK->setEnabled(true);
    bnCancel->setEnabled(true);
    accept();
}

// The ticks are stored by position without field names. Reordering the list of field names would
// therefore attach saved ticks to other fields.
void Tf_double::saveSettings()
{
    IniWriteBool(Section, QStringLiteral("Doppelte-Adressen-OnlyOne"), cbMarkOnlyOne->isChecked());
    QList<bool> ticks;
    for (int i = 0; i < lbDouble->count(); ++i)
        ticks << (lbDouble->item(i)->checkState() == Qt::Checked);
    IniWriteString(Section, QStringLiteral("Doppelte-Adressen-Werte"), DuplicateTicksToSettings(ticks));
}

// accept() and reject() both end here, so Abbrechen, Esc and the window's close button save the
// ticks as well.
void Tf_double::done(int Result)
{
    // The ticks are kept however the dialog closes.
    saveSettings();
    QDialog::done(Result);
}

void ShowDuplicateDialog()
{
    Tf_double dlg(AppWindows.frm_Main);
    dlg.exec();
}

void InstallDuplicateCommands(Tfrm_Main *Form)
{
    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("mnu_doubleAdressClick"), [](QObject *) { ShowDuplicateDialog(); });
    // The lambda copies the list at this point, so a further command has to be registered above
    // this line to be in the copy.
    QObject::connect(Form, &QObject::destroyed, [owned] { UnregisterOwnCommands(owned); });
}
