/*
 * Provides three dialogs and one reader for lists kept in a settings section. The rename and order
 * dialogs only collect input: their opener fills them through SetOldPath or SetItems and has to
 * act on the fields or Items() afterwards. Tf_ListEdit does its own storage: the constructor loads
 * through ReadListEditSection, the buttons change only the list widget, and bnOKClick writes it
 * back, so Cancel drops the edits. Reader and writer share one format, the count NrOf plus keys
 * Kat1, Kat2 and so on, and must be changed together.
 */
#include "frm_linkfiles.h"

#include "tw_formparts.h"
#include "tw_inifile.h"
#include "tw_input.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Appends values in key order and skips empty ones, so the result can be shorter than the stored
// count. With NrOf = 3 and an empty Kat2, List gains the values of Kat1 and Kat3.
void ReadListEditSection(const QString &ListEditIniFile, const QString &ListEditSection, QStringList &List)
{
    if (ListEditIniFile.isEmpty())
        return;
    // by name (helper): reads the list of the settings file its caller names
    TIniFile ini(ListEditIniFile);
    // A missing count reads as 0; the loop then does not run and List stays as it was.
    const int n = ini.ReadInteger(ListEditSection, QStringLiteral("NrOf"), 0);
    for (int i = 1; i <= n; ++i) {
        const QString v = ini.ReadString(ListEditSection, QStringLiteral("Kat") + QString::number(i), QString());
        if (!v.isEmpty())
            List << v;
    }
}

QString ChooseLinkFolder(QWidget *Parent, const QString &Caption)
{
    // Yields an empty string when the user cancels, which callers have to test for. Each call
    // starts in the home folder, not in the folder chosen last.
    return QFileDialog::getExistingDirectory(Parent, Caption, QDir::homePath(), QFileDialog::DontUseNativeDialog);
}

namespace {

using formparts::named;

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    return named(new QPushButton(text, parent), name);
}

} // namespace

// ---------------------------------------------------------------- Tf_Rename

Tf_Rename::Tf_Rename(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("f_Rename"));
    setWindowTitle(QStringLiteral("Verknüpfung (ggfls. auch Datei) umbennen..."));
    auto *col = new QVBoxLayout(this);
    edOld = named(new QLineEdit(this), "edOld");
    edOld->setReadOnly(true);
    lbFileNotThere = named(new QLabel(QStringLiteral("(Datei im angegebenen Verzeichnis nicht vorhanden!)"), this), "lbFileNotThere");
    lbFileNotThere->setVisible(false);
    lbFileNotThere->setStyleSheet(QStringLiteral("color: red"));
    edNew = named(new QLineEdit(this), "edNew");
    SpeedButton1 = named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("..."));
    cbRenameFile = named(new QCheckBox(QStringLiteral("Auch Datei auf Datenträger entspechend umbenennen / verschieben"), this), "cbRenameFile");
    cbRenameFile->setChecked(true);
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("OK"));
    BitBtn2 = button(this, "BitBtn2", QStringLiteral("Abbrechen"));
    BitBtn1->setDefault(true);

    col->addWidget(new QLabel(QStringLiteral("Bisherige Bezeichnung:"), this));
    col->addWidget(edOld);
    col->addWidget(lbFileNotThere);
    auto *lbNew = new QLabel(QStringLiteral("Neue Bezeichnung:"), this);
    lbNew->setBuddy(edNew);
    col->addWidget(lbNew);
    auto *row = new QHBoxLayout;
    row->addWidget(edNew, 1);
    row->addWidget(SpeedButton1);
    col->addLayout(row);
    col->addWidget(cbRenameFile);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    col->addLayout(buttons);
    // The height comes from the finished layout, so this has to follow the last addLayout; only
    // the width is a fixed number.
    resize(620, sizeHint().height());

    // Both buttons merely end the dialog. Nothing is renamed or moved here, so whoever opened it
    // has to read edNew and cbRenameFile after acceptance.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        const QString start = edNew->text();
        // A save dialog fits because the new name need not exist yet. DontConfirmOverwrite
        // suppresses the question about replacing a file, as the choice only fills edNew. It
        // starts from the text already in edNew, or from the home folder when that is empty.
        const QString chosen = QFileDialog::getSaveFileName(
            this, QStringLiteral("Dateiverknüpfung bzw. Datei umbennen..."), start.isEmpty() ? QDir::homePath() : start,
            QStringLiteral("Alle Dateien (*)"), nullptr, QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        // Cancelling returns an empty string, which must not wipe out the name already typed.
        if (!chosen.isEmpty())
            edNew->setText(chosen);
    });
    WinMan.InitRescale(this);
}

Tf_Rename::~Tf_Rename()
{
    // Counterpart of the InitRescale call in the constructor; the other dialogs here keep the same
    // pairing.
    WinMan.RemoveFrm(this);
}

// The new name starts as a copy of the old one, so the user changes only the part that differs.
// Passing false for FileExists works one way: a later call with true neither enables the check box
// nor hides the note, so use a fresh dialog for each link.
void Tf_Rename::SetOldPath(const QString &Path, bool FileExists)
{
    edOld->setText(Path);
    edNew->setText(Path);
    if (!FileExists) {
        cbRenameFile->setChecked(false);
        cbRenameFile->setEnabled(false);
        lbFileNotThere->setVisible(true);
    }
}

// ---------------------------------------------------------------- Tf_Order

Tf_Order::Tf_Order(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("f_Order"));
    setWindowTitle(QStringLiteral("Anzeigenreihenfolge der Bilder..."));
    auto *col = new QVBoxLayout(this);
    auto *lbInfo1 = named(new QLabel(QStringLiteral("Mit den Pfeilen können Sie die Reihenfolge der Bilder ändern: Markieren Sie ein "
                                                    "Bild und klicken dann auf einen der Pfeile."),
                                     this),
                          "lbInfo1");
    lbInfo1->setWordWrap(true);
    auto *lbInfo2 = named(new QLabel(QStringLiteral("Das Bild in der Liste ganz oben, wird beim Karteikartendrucken verwendet."), this), "lbInfo2");
    lbInfo2->setWordWrap(true);
    lbOrder = named(new QListWidget(this), "lbOrder");
    sbUp = named(new QToolButton(this), "sbUp");
    sbUp->setArrowType(Qt::UpArrow);
    sbUp->setToolTip(QStringLiteral("Nach oben"));
    sbDown = named(new QToolButton(this), "sbDown");
    sbDown->setArrowType(Qt::DownArrow);
    sbDown->setToolTip(QStringLiteral("Nach unten"));
    auto *bnOk = button(this, "bnOk", QStringLiteral("OK"));
    auto *bnCancel = button(this, "bnCancel", QStringLiteral("Abbrechen"));
    bnOk->setDefault(true);

    col->addWidget(lbInfo1);
    auto *row = new QHBoxLayout;
    row->addWidget(lbOrder, 1);
    auto *arrows = new QVBoxLayout;
    arrows->addWidget(sbUp);
    arrows->addWidget(sbDown);
    arrows->addStretch(1);
    row->addLayout(arrows);
    col->addLayout(row, 1);
    col->addWidget(lbInfo2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bnOk);
    buttons->addWidget(bnCancel);
    col->addLayout(buttons);
    resize(520, 380);

    connect(sbUp, &QToolButton::clicked, this, &Tf_Order::sbUpClick);
    connect(sbDown, &QToolButton::clicked, this, &Tf_Order::sbDownClick);
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    WinMan.InitRescale(this);
}

Tf_Order::~Tf_Order()
{
    WinMan.RemoveFrm(this);
}

void Tf_Order::SetItems(const QStringList &Items, int Selected)
{
    lbOrder->clear();
    lbOrder->addItems(Items);
    // An index outside the list, such as -1 or any index for an empty list, is ignored instead of
    // being passed on.
    if (Selected >= 0 && Selected < lbOrder->count())
        lbOrder->setCurrentRow(Selected);
}

// Returns the texts from top to bottom, so the row order itself is the dialog's result.
QStringList Tf_Order::Items() const
{
    QStringList r;
    for (int i = 0; i < lbOrder->count(); ++i)
        r << lbOrder->item(i)->text();
    return r;
}

// Does nothing without a selected row or at the top; row -1, meaning no current row, falls under i
// <= 0. A row can be current without being selected, hence the separate isSelected test.
void Tf_Order::sbUpClick()
{
    const int i = lbOrder->currentRow();
    if (i <= 0 || !lbOrder->currentItem() || !lbOrder->currentItem()->isSelected())
        return;
    // takeItem removes the row and hands over its ownership before insertItem puts it back, so the
    // target index counts in the shortened list. With A, B, C and i = 2, taking C leaves A, B, and
    // inserting at 1 gives A, C, B.
    lbOrder->insertItem(i - 1, lbOrder->takeItem(i));
    // The selection follows the moved entry, so repeated clicks carry the same picture further.
    lbOrder->setCurrentRow(i - 1);
}

void Tf_Order::sbDownClick()
{
    const int i = lbOrder->currentRow();
    if (i < 0 || i >= lbOrder->count() - 1 || !lbOrder->currentItem()->isSelected())
        return;
    // The target is i + 1 because the list is one shorter after takeItem. With A, B, C and i = 0,
    // taking A leaves B, C, and inserting at 1 gives B, A, C. The bound count() - 1 above keeps
    // the last row in place.
    lbOrder->insertItem(i + 1, lbOrder->takeItem(i));
    lbOrder->setCurrentRow(i + 1);
}

// ---------------------------------------------------------------- Tf_ListEdit

Tf_ListEdit::Tf_ListEdit(QWidget *Parent, const QString &IniFile, const QString &Section)
    : QDialog(Parent), ListEditIniFile(IniFile), ListEditSection(Section)
{
    setObjectName(QStringLiteral("f_ListEdit"));
    setWindowTitle(QStringLiteral("OHNE TITEL"));
    auto *row = new QHBoxLayout(this);
    lbEdit = named(new QListWidget(this), "lbEdit");
    row->addWidget(lbEdit, 1);
    auto *col = new QVBoxLayout;
    bnNew = button(this, "bnNew", QStringLiteral("&Neu"));
    bnEdit = button(this, "bnEdit", QStringLiteral("&Editieren"));
    bnDel = button(this, "bnDel", QStringLiteral("&Löschen"));
    bnOK = button(this, "bnOK", QStringLiteral("OK"));
    bnEsc = button(this, "bnEsc", QStringLiteral("Abbrechen"));
    bnHelpInfo = button(this, "bnHelpInfo", QStringLiteral("&Hilfe"));
    for (QPushButton *b : {bnNew, bnEdit, bnDel})
        col->addWidget(b);
    col->addStretch(1);
    for (QPushButton *b : {bnOK, bnEsc, bnHelpInfo})
        col->addWidget(b);
    row->addLayout(col);
    resize(560, 320);

    QStringList entries;
    // by name (helper): reads the list of the settings file its maker names
    ReadListEditSection(ListEditIniFile, ListEditSection, entries);
    // Sorting on load makes the stored order irrelevant; OK later writes the entries back in the
    // sorted order.
    for (const QString &e : entries)
        addSorted(e);

    connect(bnNew, &QPushButton::clicked, this, &Tf_ListEdit::bnNewClick);
    connect(bnEdit, &QPushButton::clicked, this, &Tf_ListEdit::bnEditClick);
    // The lambda drops the item the signal carries, since bnEditClick works on the current item.
    connect(lbEdit, &QListWidget::itemDoubleClicked, this, [this] { bnEditClick(); });
    connect(bnDel, &QPushButton::clicked, this, &Tf_ListEdit::bnDelClick);
    // by name (helper): the dialog writes the list into the settings file its maker named
    connect(bnOK, &QPushButton::clicked, this, &Tf_ListEdit::bnOKClick);
    connect(bnEsc, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelpInfo, &QPushButton::clicked, this, [this] {
        // The tool tip doubles as the key for the help page. It is not set in this constructor, so
        // the button does nothing until the dialog's opener assigns this text.
        if (bnHelpInfo->toolTip() == u"Vorgabeverzeichnisse")
            OpenHelpTopic(QStringLiteral("Vorgabeverzeichnisse.htm"));
    });
    WinMan.InitRescale(this);
}

Tf_ListEdit::~Tf_ListEdit()
{
    WinMan.RemoveFrm(this);
}

void Tf_ListEdit::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    // Gives Edit and Delete a row to act on, but leaves an already current row alone.
    if (lbEdit->count() > 0 && lbEdit->currentRow() < 0)
        lbEdit->setCurrentRow(0);
}

QStringList Tf_ListEdit::Entries() const
{
    QStringList r;
    for (int i = 0; i < lbEdit->count(); ++i)
        r << lbEdit->item(i)->text();
    return r;
}

// Inserts before the first entry that is not smaller, ignoring letter case, and makes the new row
// current. Adding "b" to a, B, c stops at index 1 and gives a, b, B, c. Duplicates are kept.
void Tf_ListEdit::addSorted(const QString &Text)
{
    int at = 0;
    while (at < lbEdit->count() && QString::compare(lbEdit->item(at)->text(), Text, Qt::CaseInsensitive) < 0)
        ++at;
    lbEdit->insertItem(at, Text);
    lbEdit->setCurrentRow(at);
}

void Tf_ListEdit::bnNewClick()
{
    const QString folder = ChooseLinkFolder(this, QStringLiteral("Bitte wählen Sie ein Verzeichnis"));
    if (!folder.isEmpty())
        addSorted(folder);
}

// The list changes only after the input was confirmed and is not empty; otherwise the old entry
// stays.
void Tf_ListEdit::bnEditClick()
{
    if (lbEdit->count() == 0 || !lbEdit->currentItem())
        return;
    QString value = lbEdit->currentItem()->text();
    if (!InputText(QStringLiteral("Bezeichnung bearbeiten..."), QStringLiteral("Bitte Text ändern:"), value, false))
        return;
    lbEdit->setFocus();
    if (value.isEmpty())
        return;
    // The entry is removed and inserted again instead of changed in place, because a new text may
    // belong at another position. takeItem gives up ownership, so the item has to be deleted here.
    delete lbEdit->takeItem(lbEdit->currentRow());
    addSorted(value);
}

void Tf_ListEdit::bnDelClick()
{
    if (lbEdit->count() > 0 && lbEdit->currentItem()) {
        const int i = lbEdit->currentRow();
        if (MsgDlg(QStringLiteral("Bezeichnung ") + lbEdit->currentItem()->text() + QStringLiteral(" wirklich löschen?"), mtWarning,
                   mbYesNo, 0) == mrYes) {
            delete lbEdit->takeItem(i);
            // Moves to the entry above the deleted one: after deleting row 3, row 2 is current;
            // after deleting row 0, the entry that moved up to row 0 is.
            if (lbEdit->count() > 0)
                lbEdit->setCurrentRow(std::max(0, i - 1));
        }
    }
    lbEdit->setFocus();
}

void Tf_ListEdit::bnOKClick()
{
    if (!ListEditIniFile.isEmpty()) {
        // by name (helper): writes the list into the settings file its maker named
        TIniFile ini(ListEditIniFile);
        const QStringList entries = Entries();
        // The previous count has to be read before NrOf is overwritten, as the clean-up loop below
        // needs it. With 5 old and 3 new entries, Kat1 to Kat3 are written and Kat4 and Kat5
        // emptied.
        const int old = ini.ReadInteger(ListEditSection, QStringLiteral("NrOf"), 0);
        ini.WriteInteger(ListEditSection, QStringLiteral("NrOf"), int(entries.size()));
        for (int i = 0; i < entries.size(); ++i)
            ini.WriteString(ListEditSection, QStringLiteral("Kat") + QString::number(i + 1), entries[i]);
        // Entries beyond the count are no longer read; empty them so no old folder comes back.
        for (int i = int(entries.size()) + 1; i <= old; ++i)
            ini.WriteString(ListEditSection, QStringLiteral("Kat") + QString::number(i), QString());
        // by name (helper): as above
        ini.UpdateFile();
    }
    // Reached without a file name too: nothing is stored then, but the dialog still ends as
    // accepted and Entries() holds the result.
    accept();
}
