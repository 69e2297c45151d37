/*
 * Builds one flat list of mail candidates from the session's shown addresses when the dialog is
 * created, and lets the user search it and copy rows into the To, Cc and Bcc lists. The grid
 * model, the search and the move step share this list, so a grid row is also an index into it. The
 * three list widgets hold the result themselves: SetTargets adds to them, Targets reads them out.
 * Groups pass through the same lists, with the name check standing before each file access.
 * Changes to the lists or the current row are followed by SetCounter, which recomputes the count
 * labels.
 */
#include "fsendto.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "mail_links.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using formparts::label;
using formparts::named;

namespace {

// The candidates as the one-column grid shows them; a model, so that 100,000 rows cost nothing
// to show.
class TCandidateModel : public QAbstractTableModel {
public:
    // Keeps only a reference to the list, so the list must outlive the model. The model sends no
    // change signals either, so the list must not grow, shrink or be reordered while the grid
    // shows it.
    TCandidateModel(const QList<TMailCandidate> &C, QObject *Parent) : QAbstractTableModel(Parent), m_c(C) {}
    // A valid parent means Qt asks for children of a cell; a flat table has to answer 0 there.
    int rowCount(const QModelIndex &P) const override { return P.isValid() ? 0 : int(m_c.size()); }
    int columnCount(const QModelIndex &P) const override { return P.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &I, int Role) const override
    {
        if (Role == Qt::DisplayRole && I.row() >= 0 && I.row() < m_c.size())
            return QStringLiteral("  ") + m_c[I.row()].Text;
        return {};
    }

private:
    const QList<TMailCandidate> &m_c;
};

// Gives the part a search text after the blank is compared with: "Meier,Anna (2)" yields "(2)",
// while "Meier,Anna" has no blank and comes back whole.
QString AfterFirstSpace(const QString &S)
{
    const qsizetype sp = S.indexOf(QLatin1Char(' '));
    return sp < 0 ? S : S.mid(sp + 1);
}

// Puts the name into the path unchecked, so callers run IsPlainGroupName first, as LoadGroup and
// SaveGroup do.
QString GroupPath(const QString &Name)
{
    return AddTrailingSlash(DataDir) + Name + QStringLiteral(".grp");
}

QStringList Items(const QListWidget *L)
{
    QStringList r;
    for (int i = 0; i < L->count(); ++i)
        r << L->item(i)->text();
    return r;
}

void CountLabel(QLabel *L, int Selected, int Count)
{
    L->setText(QStringLiteral("Anzahl: %1 von %2").arg(Selected).arg(Count));
}

} // namespace

// Walks the shown rows, not the whole address list, and makes up to two candidates per address. An
// address without any e-mail leaves no row. AdrIndex is the position in List, so it stays correct
// when the candidates are sorted afterwards.
QList<TMailCandidate> BuildMailCandidates(const TAdrList &List, const TMyStrList &Shown)
{
    QList<TMailCandidate> r;
    r.reserve(Shown.Count());
    for (int i = 0; i < Shown.Count(); ++i) {
        // The object value of a shown row is used as the index into List; values outside its range
        // are skipped instead of being looked up.
        const int idx = Shown.Objects(i);
        if (idx < 0 || idx >= List.Count())
            continue;
        const TAdresse *a = List.Items(idx);
        // No blank follows the comma. FindMailCandidate splits at the first blank, so "Meier,Anna"
        // counts as one piece.
        const QString name = a->Vorname.isEmpty() ? a->Name : a->Name + QLatin1Char(',') + a->Vorname;
        if (!a->eMail.isEmpty())
            r.append({name, idx, false});
        if (!a->eMail2.isEmpty())
            r.append({name + QStringLiteral(" (2)"), idx, true});
    }
    // The stable sort keeps candidates with equal text in the order they were shown. "Meier,Anna"
    // comes before "Meier,Anna (2)" because the shorter text is the beginning of the longer one.
    std::stable_sort(r.begin(), r.end(), [](const TMailCandidate &x, const TMailCandidate &y) {
        return x.Text.compare(y.Text, Qt::CaseInsensitive) < 0;
    });
    return r;
}

// Works in two passes: the first finds the first row that begins with the name part, the second
// narrows it down by the rest. For "mei an" the parts are "mei" and "an"; "Meier,Bernd" stops the
// first pass, and the second goes on to "Meier,Carla Anna", whose text after the blank contains
// "an".
int FindMailCandidate(const QList<TMailCandidate> &Candidates, const QString &Search, int Current)
{
    QString name = Search, rest;
    const qsizetype sp = Search.indexOf(QLatin1Char(' '));
    if (sp >= 0) {
        name = Search.left(sp);
        // At most 255 characters after the blank take part in the comparison. A blank at the end
        // of the search leaves the rest empty, so the second pass is left out.
        rest = Search.mid(sp + 1, 255);
    }
    int row = -1;
    for (int i = 0; i < Candidates.size(); ++i)
        if (Candidates[i].Text.startsWith(name, Qt::CaseInsensitive)) {
            row = i;
            break;
        }
    // Returning Current leaves the selection where it is while the user types something that
    // matches no row.
    if (row < 0)
        return Current;
    // Starting at row loses nothing, since no earlier candidate begins with the name. If none
    // contains the rest, the first name match found above still counts.
    if (!rest.isEmpty())
        for (int i = row; i < Candidates.size(); ++i)
            if (Candidates[i].Text.startsWith(name, Qt::CaseInsensitive) &&
                AfterFirstSpace(Candidates[i].Text).contains(rest, Qt::CaseInsensitive))
                return i;
    return row;
}

// Guards the step from typed text to file path: GroupPath joins the name to the data folder as it
// stands, so a separator in it would lead to another folder.
bool IsPlainGroupName(const QString &Name)
{
    // A leading dot is refused as well, because on Unix it makes a hidden file, which the folder
    // listing in the constructor would not offer.
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") || Name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : Name)
        if (c.unicode() < 32 || QStringLiteral("/\\<>:\"|?*").contains(c))
            return false;
    return true;
}

// The lists are only appended to, so the caller decides whether to start with empty ones. An
// unreadable file returns false before any list is touched.
bool ReadGroupFile(const QString &FileName, QStringList &To, QStringList &Cc, QStringList &Bcc)
{
    // by name (helper): reads the group file its caller names
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line feed after the last line ends it, it adds no line
    QStringList *target = nullptr;
    for (QString line : lines) {
        // Splitting at the line feed leaves a carriage return on each line of a file with Windows
        // line ends. It has to go before the exact comparison with the markers, and must not end
        // up in an entry.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Markers must match to the letter and in lower case. Any other line belongs to the list
        // chosen last, and a marker may occur more than once.
        if (line == QLatin1String("to:"))
            target = &To;
        else if (line == QLatin1String("cc:"))
            target = &Cc;
        else if (line == QLatin1String("bcc:"))
            target = &Bcc;
        else if (target)
            target->append(line);
    }
    return true;
}

bool WriteGroupFile(const QString &FileName, const QStringList &To, const QStringList &Cc, const QStringList &Bcc)
{
    // All three markers are written even for empty lists. One recipient A in To gives the lines
    // "to:", "A", "cc:", "bcc:".
    QStringList lines{QStringLiteral("to:")};
    lines << To << QStringLiteral("cc:") << Cc << QStringLiteral("bcc:") << Bcc;
    // by name (helper): writes the group file its caller names by TSafeFile
    TSafeFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &l : lines)
        bytes += l.toUtf8() + '\n';
    // The order matters: commit is reached only if every byte was accepted, so a short write
    // reports failure without committing.
    return f.write(bytes) == bytes.size() && f.commit();
}

// Creates the widgets, lays them out, fills them and connects the signals last, so that filling
// them does not trigger the handlers.
Tf_SendTo::Tf_SendTo(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("f_SendTo"));
    setWindowTitle(QStringLiteral("E-Mail Empfänger auswählen..."));
    cbGroup = named(new QComboBox(this), "cbGroup");
    cbGroup->setEditable(true);
    // Typed group names must not become items by pressing Enter; the items stand for group files
    // found in the data folder.
    cbGroup->setInsertPolicy(QComboBox::NoInsert);
    cbGroup->setToolTip(QStringLiteral("Gruppe auswählen|"));
    sbSaveGroup = named(new QToolButton(this), "sbSaveGroup");
    sbSaveGroup->setText(QStringLiteral("Speichern"));
    sbSaveGroup->setToolTip(QStringLiteral("Empfänger-Auswahl speichern|"));
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setToolTip(QStringLiteral("Namen eingeben |"));
    sgMails = named(new QTableView(this), "sgMails");
    sgMails->horizontalHeader()->hide();
    sgMails->verticalHeader()->hide();
    sgMails->horizontalHeader()->setStretchLastSection(true);
    sgMails->verticalHeader()->setDefaultSectionSize(sgMails->fontMetrics().height() + 4);
    sgMails->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgMails->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgMails->setShowGrid(false);
    pnInfo = label(QStringLiteral("pnInfo"), QString(), this);
    pnInfo->setFrameShape(QFrame::StyledPanel);
    lbAllCount = label(QStringLiteral("lbAllCount"), QString(), this);
    bnTo = named(new QToolButton(this), "bnTo");
    bnTo->setText(QStringLiteral("&An -->"));
    bncc = named(new QToolButton(this), "bncc");
    bncc->setText(QStringLiteral("&cc -->"));
    bnbcc = named(new QToolButton(this), "bnbcc");
    bnbcc->setText(QStringLiteral("&bcc -->"));
    lbTo = named(new QListWidget(this), "lbTo");
    lbcc = named(new QListWidget(this), "lbcc");
    lbbcc = named(new QListWidget(this), "lbbcc");
    lbToCount = label(QStringLiteral("lbToCount"), QString(), this);
    lbCCCount = label(QStringLiteral("lbCCCount"), QString(), this);
    lbBCCCount = label(QStringLiteral("lbBCCCount"), QString(), this);
    cbAddNames = named(new QCheckBox(QStringLiteral("Adressen mit Namenszusätzen verwenden"), this), "cbAddNames");
    // Only a starting value; the stored setting "MailWithNames" replaces it further down.
    cbAddNames->setChecked(true);
    lbDirInfo = label(QStringLiteral("lbDirInfo"), QString(), this);
    popListEdit = named(new QMenu(this), "popListEdit");
    removeItem = named(popListEdit->addAction(QStringLiteral("Eintrag entfernen")), "removeItem");
    AlleEintrgeentfernen1 = named(popListEdit->addAction(QStringLiteral("Alle Einträge entfernen")), "AlleEintrgeentfernen1");
    BitBtn1 = named(new QPushButton(QStringLiteral("OK"), this), "BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = named(new QPushButton(QStringLiteral("Abbrechen"), this), "BitBtn2");
    BitBtn3 = named(new QPushButton(QStringLiteral("&Hilfe"), this), "BitBtn3");

    auto *left = new QVBoxLayout;
    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(label(QStringLiteral("lbGroup"), QStringLiteral("Gruppe:"), this));
    groupRow->addWidget(cbGroup, 1);
    groupRow->addWidget(sbSaveGroup);
    left->addLayout(groupRow);
    left->addWidget(Edit1);
    left->addWidget(sgMails, 1);
    left->addWidget(pnInfo);
    left->addWidget(lbAllCount);
    auto *right = new QGridLayout;
    int r = 0;
    // Each target takes two grid rows, the list above its counter: To uses rows 0 and 1, Cc 2 and
    // 3, Bcc 4 and 5.
    for (auto [bn, lb, cnt] : {std::tuple{bnTo, lbTo, lbToCount}, std::tuple{bncc, lbcc, lbCCCount}, std::tuple{bnbcc, lbbcc, lbBCCCount}}) {
        lb->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Mouse presses on a list arrive at its viewport, not at the list widget, so the filter
        // has to sit there. eventFilter reads all three list pointers, which are therefore set
        // before the first filter is installed.
        lb->viewport()->installEventFilter(this);
        right->addWidget(bn, r, 0, Qt::AlignTop);
        right->addWidget(lb, r, 1);
        right->addWidget(cnt, r + 1, 1);
        r += 2;
    }
    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn3);
    buttons->addWidget(cbAddNames);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *col = new QVBoxLayout(this);
    col->addLayout(lists, 1);
    col->addWidget(lbDirInfo);
    col->addLayout(buttons);
    resize(760, 520);

    // Creation.
    WinMan.InitRescale(this);
    lbDirInfo->setText(QStringLiteral("Pfad für *.grp-Dateien: ") + DataDir);
    m_candidates = BuildMailCandidates(Session().AdrList, Session().ViewList);
    // setModel gives the view a new selection model, so the connection to selectionModel() below
    // has to come after this line.
    sgMails->setModel(new TCandidateModel(m_candidates, this));
    if (!m_candidates.isEmpty())
        SelectRow(0);
    // by name (user-named): the group files in the data folder the user set (by default in his Documents)
    for (const QString &f : QDir(DataDir).entryList({QStringLiteral("*.grp")}, QDir::Files, QDir::Name))
        cbGroup->addItem(QFileInfo(f).completeBaseName());
    // A combo box makes its first item current when it is filled. Resetting the index keeps a
    // group from looking chosen although none was loaded.
    cbGroup->setCurrentIndex(-1);
    SetCounter();
    cbAddNames->setChecked(IniReadBool(QStringLiteral("Optionen"), QStringLiteral("MailWithNames"), false));

    // Without a current row, -1 is handed in as the fallback; SelectRow ignores it when nothing
    // matches.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &t) {
        const QModelIndex cur = sgMails->currentIndex();
        SelectRow(FindMailCandidate(m_candidates, t, cur.isValid() ? cur.row() : -1));
    });
    // Runs for mouse, keyboard and search alike, because all of them change the current row.
    connect(sgMails->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &I) {
        if (I.isValid() && I.row() < m_candidates.size())
            pnInfo->setText(QLatin1Char(' ') + MailOf(m_candidates[I.row()]));
        SetCounter();
    });
    connect(bnTo, &QToolButton::clicked, this, [this] { MoveSelected(lbTo); });
    connect(bncc, &QToolButton::clicked, this, [this] { MoveSelected(lbcc); });
    connect(bnbcc, &QToolButton::clicked, this, [this] { MoveSelected(lbbcc); });
    connect(sgMails, &QTableView::doubleClicked, this, [this] { MoveSelected(lbTo); });
    for (QListWidget *l : {lbTo, lbcc, lbbcc})
        connect(l, &QListWidget::itemSelectionChanged, this, &Tf_SendTo::SetCounter);
    // The caption is made anew each time the menu opens: two selected entries give "[2] Einträge
    // entfernen", one or none the singular.
    connect(popListEdit, &QMenu::aboutToShow, this, [this] {
        const int n = m_aktlb ? int(m_aktlb->selectedItems().size()) : 0;
        removeItem->setText(QStringLiteral("[%1] ").arg(n) + (n < 2 ? QStringLiteral("Eintrag entfernen") : QStringLiteral("Einträge entfernen")));
    });
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a separate
    // list of pointers, so the deletion does not disturb the walk over it.
    connect(removeItem, &QAction::triggered, this, [this] {
        if (m_aktlb)
            qDeleteAll(m_aktlb->selectedItems());
        SetCounter();
    });
    connect(AlleEintrgeentfernen1, &QAction::triggered, this, [this] {
        if (m_aktlb)
            m_aktlb->clear();
        SetCounter();
    });
    // activated fires only on a choice by the user, so setting the index in code loads no group.
    connect(cbGroup, &QComboBox::activated, this, [this](int i) { LoadGroup(cbGroup->itemText(i)); });
    connect(sbSaveGroup, &QToolButton::clicked, this, &Tf_SendTo::SaveGroup);
    // clicked, unlike toggled, is not sent by setChecked, so restoring the setting in the
    // constructor does not write it back.
    connect(cbAddNames, &QCheckBox::clicked, this, [this](bool on) {
        if (isVisible())
            IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("MailWithNames"), on);
    });
    // OK is refused while all three lists are empty, so a result of mrOk from this button means at
    // least one recipient.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (lbTo->count() == 0 && lbcc->count() == 0 && lbbcc->count() == 0) {
            MsgDlg(QStringLiteral("Bitte wählen Sie einen oder mehrere Empfänger oder drücken Sie \"Abbrechen\"."), mtWarning, mbOK, 0);
            return;
        }
        done(mrOk);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(BitBtn3, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Mailadressen_Auswahl.htm")); });
}

Tf_SendTo::~Tf_SendTo()
{
    WinMan.RemoveFrm(this);
}

// Looks the mail up in the session's address list at the time of use. The index was taken when the
// dialog was created, so its range is checked again; an empty result tells MoveSelected to skip
// the row.
QString Tf_SendTo::MailOf(const TMailCandidate &C) const
{
    if (C.AdrIndex < 0 || C.AdrIndex >= Session().AdrList.Count())
        return {};
    const TAdresse *a = Session().AdrList.Items(C.AdrIndex);
    return C.Second ? a->eMail2.value() : a->eMail.value();
}

// Ignores rows outside the list, including the -1 that an unsuccessful search can return. Setting
// the current index also triggers the handler that refreshes pnInfo and the counters.
void Tf_SendTo::SelectRow(int Row)
{
    if (Row < 0 || Row >= m_candidates.size())
        return;
    const QModelIndex i = sgMails->model()->index(Row, 0);
    sgMails->setCurrentIndex(i);
    sgMails->scrollTo(i);
}

// Adds to what the lists already hold, so loading a second group joins it to the first. Entries
// are not compared here; only MoveSelected checks for duplicates.
void Tf_SendTo::SetTargets(const QStringList &To, const QStringList &Cc, const QStringList &Bcc)
{
    lbTo->addItems(To);
    lbcc->addItems(Cc);
    lbbcc->addItems(Bcc);
    SetCounter();
}

void Tf_SendTo::Targets(QStringList &To, QStringList &Cc, QStringList &Bcc) const
{
    To = Items(lbTo);
    Cc = Items(lbcc);
    Bcc = Items(lbbcc);
}

// Rows count from 0 and "no current row" is -1, so adding 1 gives both the displayed position and
// a 0 for none.
void Tf_SendTo::SetCounter()
{
    const QModelIndex cur = sgMails->currentIndex();
    CountLabel(lbAllCount, cur.isValid() ? cur.row() + 1 : 0, int(m_candidates.size()));
    CountLabel(lbToCount, lbTo->currentRow() + 1, lbTo->count());
    CountLabel(lbCCCount, lbcc->currentRow() + 1, lbcc->count());
    CountLabel(lbBCCCount, lbbcc->currentRow() + 1, lbbcc->count());
}

// The candidates stay in the grid; only their text is copied into Target, so the same person can
// be put into several lists.
void Tf_SendTo::MoveSelected(QListWidget *Target)
{
    QList<int> rows;
    for (const QModelIndex &i : sgMails->selectionModel()->selectedRows())
        rows << i.row();
    // With nothing selected, the row the cursor stands on is taken.
    if (rows.isEmpty() && sgMails->currentIndex().isValid())
        rows << sgMails->currentIndex().row();
    // The selection model promises no order for its rows; sorting makes the entries arrive in grid
    // order.
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        const TMailCandidate &c = m_candidates[row];
        const QString mail = MailOf(c);
        if (mail.isEmpty())
            continue;
        QString entry = mail;
        if (cbAddNames->isChecked()) {
            // The index can be used without another check, since a non-empty mail means MailOf has
            // already found it in range. Commas are taken out of the name because mail headers use
            // them to separate recipients: "Meier, Anna" becomes "Meier Anna".
            QString name = MailDisplayName(Session().AdrList.Items(c.AdrIndex));
            entry = name.remove(QLatin1Char(',')) + QStringLiteral(" <") + mail + QLatin1Char('>');
        }
        // The whole entry is compared, ignoring letter case, and only within Target. The same mail
        // with and without a name therefore counts as two entries.
        bool present = false;
        for (int i = 0; i < Target->count() && !present; ++i)
            present = Target->item(i)->text().compare(entry, Qt::CaseInsensitive) == 0;
        if (!present)
            Target->addItem(entry);
    }
    SetCounter();
    // Selects the search text so that the next name typed replaces it.
    if (Edit1->hasFocus())
        Edit1->selectAll();
}

// Reads into local lists first; a refused name or an unreadable file leaves the dialog's lists
// unchanged.
void Tf_SendTo::LoadGroup(const QString &Name)
{
    if (Name.isEmpty() || !IsPlainGroupName(Name))
        return;
    QStringList to, cc, bcc;
    // by name (user-named): a group file in the data folder the user set (by default in his Documents)
    if (!ReadGroupFile(GroupPath(Name), to, cc, bcc))
        return;
    SetTargets(to, cc, bcc);
}

// Saves the lists as they stand. The name check comes first and stops the evaluation, so a refused
// name never reaches WriteGroupFile; a failed write ends in the same message.
void Tf_SendTo::SaveGroup()
{
    const QString name = cbGroup->currentText();
    if (name.isEmpty()) {
        MsgBox(nullptr, QStringLiteral("Sie müssen zunächst in die Gruppentextzeile einen Dateinamen (ohne Endung) eingeben"), QString(), MB_OK);
        return;
    }
    // A group name is a file name in the data folder, never a path leading out of it.
    // by name (user-named): as above
    if (!IsPlainGroupName(name) || !WriteGroupFile(GroupPath(name), Items(lbTo), Items(lbcc), Items(lbbcc)))
        MsgBox(nullptr, QStringLiteral("Dateiname ist ungültig, bitte ohne Sonderzeichen (\"<, >, :\") eingeben!"), QString(), MB_OK);
}

// Opens the context menu for the target lists and remembers in m_aktlb which one it belongs to,
// since the three share one menu.
bool Tf_SendTo::eventFilter(QObject *Watched, QEvent *E)
{
    if (E->type() == QEvent::MouseButtonPress) {
        for (QListWidget *l : {lbTo, lbcc, lbbcc})
            if (Watched == l->viewport()) {
                auto *me = static_cast<QMouseEvent *>(E);
                if (me->button() == Qt::RightButton && l->count() > 0) {
                    // A click below the last entry hits no item; the menu still opens and works on
                    // the existing selection.
                    if (QListWidgetItem *it = l->itemAt(me->position().toPoint())) {
                        l->setCurrentItem(it);
                        it->setSelected(true);
                    }
                    // Has to be set before popup, because the menu's aboutToShow handler counts
                    // the selected entries of m_aktlb.
                    m_aktlb = l;
                    popListEdit->popup(me->globalPosition().toPoint());
                    // Returning true keeps the right click from the list, so its own mouse
                    // handling cannot change the selection the menu is about to use.
                    return true;
                }
                SetCounter();
            }
    }
    return QDialog::eventFilter(Watched, E);
}
