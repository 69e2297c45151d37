/*
 * Keeps the main window in step with the session: it enables and clears controls, finds the
 * current address again after the view is rebuilt, fills the status bar, and turns the name grid's
 * column layout into text and back. The data comes from Session(), and controls are reached by
 * their component names. The ids in a layout text are positions in GridColumnFields, so that list
 * has to be filled before a layout is applied; GridSettingsFromText sees to this itself. The ids
 * it applies are noted in GridColumnIds, which GridSettingsToText consults when it writes the
 * layout.
 */
#include "main_view.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "options.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_tools.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableView>

// Field ids of the layout applied last, as decimal text; rebuilt by GridSettingsFromText.
QStringList GridColumnIds;
// Field names by column id. Changing the order gives stored layout texts another meaning.
QStringList GridColumnFields;

void EnsureGridColumnFields()
{
    // Filled only while empty, so a later change of FieldList does not renumber the columns.
    if (!GridColumnFields.isEmpty())
        return;
    QStringList ids;
    // FieldList has precedence; the ids of AdrFieldIds serve only when it has no entries.
    if (FieldList.Count() > 0) {
        ids = FieldList.ToStringList();
    } else {
        for (const QString &id : AdrFieldIds())
            ids << id;
    }
    // The reminder days are no column of the name list: the layout texts number the fields
    // without them (58 ids).
    for (const QString &id : ids)
        if (id != QLatin1String("NEXTREMIND"))
            GridColumnFields << id;
}

namespace {

// The width a column needs to show its whole heading (text, margins and sort arrow).
int headingWidth(const QTableView *Grid, int Column)
{
    const QHeaderView *h = Grid->horizontalHeader();
    // A width of 0 sets no minimum, because the caller takes the larger of this and the layout's
    // width.
    if (!h || !Grid->model())
        return 0;
    const QString text = Grid->model()->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty())
        return 0;
    return h->fontMetrics().horizontalAdvance(text) + 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) +
           h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
}

QString OpenFileName()
{
    return Session().CurrentFileName;
}

bool FileModified()
{
    return Session().AdrFileModified;
}

// Sets the enabled state of a command by its component name: a menu item (or a whole menu),
// or a control. Names the window does not have are skipped.
void SetEnabled(const QString &name, bool enabled)
{
    if (!frm_Main)
        return;
    // A menu item wins: a control of the same name is looked for only when there is no such
    // action.
    if (QAction *a = frm_Main->Action(name)) {
        a->setEnabled(enabled);
        return;
    }
    if (QWidget *w = frm_Main->Control(name))
        w->setEnabled(enabled);
}

void SetEnabled(std::initializer_list<const char *> names, bool enabled)
{
    for (const char *n : names)
        SetEnabled(QString::fromUtf8(n), enabled);
}

void SetText(int panel, const QString &text)
{
    // The caller must have checked frm_Main, as UpdateStatusLine does at its start. A missing
    // panel is skipped.
    if (QLabel *p = frm_Main->GetStatusPanel(panel))
        p->setText(text);
}

// "yyyymmddhhnnss" -> "dd.mm.yyyy".
QString StampDate(const QString &stamp)
{
    // For "20240315093000" the parts are "15", "03" and "2024", giving "15.03.2024". An empty
    // stamp gives "..".
    return stamp.mid(6, 2) + QLatin1Char('.') + stamp.mid(4, 2) + QLatin1Char('.') + stamp.left(4);
}

QStringList Group(const QStringList &groups, int index)
{
    // Splitting an empty text would give one empty entry, which would then be parsed as a number;
    // an empty list avoids that.
    if (index >= groups.size() || groups.at(index).isEmpty())
        return {};
    return groups.at(index).split(QLatin1Char(','));
}

int ParseInt(const QString &s)
{
    return StrToInt(s.trimmed());
}

} // namespace

void UpdateAdrView(bool EnableCommands)
{
    if (!frm_Main)
        return;
    // An empty file name is the sign that no file is open.
    const bool fileOpen = !OpenFileName().isEmpty();

    // Commands on the shown address.
    SetEnabled({"MNU_Edit", "MNU_AdresseLoeschen", "MNU_AdresseInWinword", "mnu_Print", "MNU_Export", "mnu_EineAdresse",
                "VorgabenFeldlisteninhalte1", "mnu_Tools", "Kommunikation1", "Markierung1", "bnClose", "bnSyncFiles",
                "bnChangeLinks", "bnExport", "bnFilterKat", "bnNewMore", "bnDummyPrint", "bnOffer", "bnFileProperty",
                "Suchen1", "Auswahl1", "AuswahlTemp1", "Duplizieren1", "eMailVerteiler1", "NeueeMailerstellen1",
                "bnSerBrief", "bnWord", "bnDial", "mnu_doubleAdress", "bnPrint", "bnTable", "bnUndoDelete", "bnEdit",
                "bnMin", "Adresseduplizieren1", "bnClipCopy", "bnFind", "bnFilter", "bnDoubleX", "bnSerBriefX",
                "bnWordX", "bnDialX", "bnPrintX", "bnTableX", "bnEditX", "bnMinX", "bnClipCopyX", "bnFindX", "bnMailX",
                "bnBillX", "bnNewLetterX", "mnu_SaveAs", "mnu_Save_CopyAs", "bnMail", "bnInternet", "bnNewLetter",
                "bnBill", "bnDouble", "bnAnonymize"},
               EnableCommands);

    // Commands that need an open file.
    SetEnabled({"bnImport", "bnAdd", "bnAddX", "MNU_AdresseNeu", "mnu_Adresse", "MNU_Import", "mnu_Birthday", "CDAdr",
                "VonCDbernehmen1", "mnu_Eigenschaften", "mnu_close", "mnu_Abgleich", "mnu_AutoDoc", "bnSaveMini",
                "bnCloseMini", "bnVerlauf", "bnPLZ", "bnLaenderCode", "bnLaender", "bnPersonas", "bnSelectPerDlg", "bnSaveSelection", "bnRestoreSelection", "bnShowMarked", "bnCheckAdr",
                "bnChangeSort", "bnSelectFields", "bnShowAll", "bnShowLetterManager", "bnCreateQRCode", "bnTempAdr",
                "bnTakeBirthDays", "bnMailing", "bnAddDocs", "bnChangeConditional", "bnAddCustomNo",
                "bnFindDoubleAddress", "bnImportVC", "bnSaveAsVC", "bnSaveAs", "bnSaveAsIphone", "bnSaveSelFile",
                "bnSaveAsCopy"},
               fileOpen);
    auto *cboAnsicht = frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    // Off while the view already stands on "*.* Alle", and also when the combo box is missing.
    SetEnabled(QStringLiteral("sbAll"),
               fileOpen && cboAnsicht && cboAnsicht->currentText() != QLatin1String("*.* Alle"));

    // bnSaveX follows the modified flag here, but bnSave does so in UpdateStatusLine; a change of
    // the flag shows on both buttons only after both functions ran.
    SetEnabled(QStringLiteral("bnSaveX"), FileModified());

    const bool haveAddresses = Session().AdrList.Count() > 0; // deleted ones count
    SetEnabled({"mnu_Save", "mnu_SaveAsIphone", "mnu_SaveSelection", "mnu_KatFromFile", "mnu_Internet", "cboAnsicht",
                "bnSwapSelect", "NeuerBrief1", "Serienbriefdrucken1", "SerienbriefManageranzeigen1", "mnu_ConChange",
                "mnu_AddCustomNo", "mnu_ChangeLinks", "mnu_FindBrokenLinks"},
               haveAddresses);

    // The button was enabled with the open file above, yet it is hidden on every call.
    if (QWidget *w = frm_Main->Control(QStringLiteral("bnShowLetterManager")))
        w->setVisible(false);

    // The address list object always exists here.
    SetEnabled({"bnKatverwaltung", "bnVorgaben"}, true);
    // This has to come after the first block, which set "Auswahl1" from EnableCommands: an empty
    // list switches it off and one live address switches it on, whatever EnableCommands says. With
    // deleted addresses only, neither branch acts and the earlier states stay.
    if (Session().AdrList.Count() == 0) {
        SetEnabled({"Auswahl1", "Alleanzeigen1", "SortierungAendern1"}, false);
    } else {
        bool anyLive = false;
        for (const TAdresse *adr : Session().AdrList)
            if (adr && adr->Deleted == 0) {
                anyLive = true;
                break;
            }
        if (anyLive)
            SetEnabled({"Alleanzeigen1", "Auswahl1", "bnSwapSelect", "SortierungAendern1"}, true);
    }

    // Every plain single-line edit box of the window itself: not the edit parts of combo and
    // spin boxes, not the edits of dialogs the window owns, and not the search box, which is a
    // search field with its own button: emptying it would end a search that found nothing.
    const QList<QLineEdit *> edits = frm_Main->findChildren<QLineEdit *>();
    for (QLineEdit *e : edits) {
        QWidget *p = e->parentWidget();
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p))
            continue;
        if (e->window() != frm_Main || e->objectName() == QLatin1String("txtSuchen"))
            continue;
        // Disabling alone would leave the last address readable in the boxes.
        if (!EnableCommands)
            e->clear();
        e->setEnabled(EnableCommands);
    }

    if (auto *memo1 = frm_Main->Control<QPlainTextEdit>(QStringLiteral("memo1")); memo1 && !EnableCommands)
        memo1->clear();
    SetEnabled({"memo1", "TabSet1", "TabN1", "sgNames"}, EnableCommands);
}

void RefreshViewKeepCurrent(int ID)
{
    if (!frm_Main)
        return;
    // The view's change command runs first, because the search below must go over the view as it
    // stands afterwards.
    auto *cboAnsicht = frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    if (cboAnsicht && !cboAnsicht->currentText().isEmpty())
        CallMainCommand(QStringLiteral("cboAnsichtChange"), cboAnsicht);

    // Stops at the first entry with this ID. When the view does not hold the address, ItemIndex
    // stays as the change command left it and only the status line is renewed.
    for (int i = 0; i < Session().ViewList.Count(); ++i) {
        const int adrIndex = Session().ViewList.Objects(i);
        // Entries of the view hold positions in AdrList; one that is out of range is passed over.
        if (adrIndex < 0 || adrIndex >= Session().AdrList.Count())
            continue;
        if (Session().AdrList.Items(adrIndex)->ID == ID) {
            // ItemIndex is the display position, which differs from the entry's index while
            // the list is shown in descending order.
            Session().ViewList.ItemIndex = SortedIndex(i);
            // ItemIndex must be set before this call, since the hook gets no argument that names
            // the row.
            if (MainHooks().lbNamesClick)
                MainHooks().lbNamesClick(nullptr);
            // ItemIndex counts from 0 and the row passed on from 1: the first address goes out as
            // row 1.
            if (MainHooks().SetNameListRow)
                MainHooks().SetNameListRow(Session().ViewList.ItemIndex + 1);
            if (QWidget *w = frm_Main->Control(QStringLiteral("sgNames")))
                w->update();
            if (QWidget *w = frm_Main->Control(QStringLiteral("sgAdress")))
                w->update();
            break;
        }
    }
    UpdateStatusLine();
}

void UpdateStatusLine()
{
    // With an empty address list the panels keep their last texts.
    if (!frm_Main || Session().AdrList.Count() == 0)
        return;
    const bool modified = FileModified();
    SetText(3, modified ? QStringLiteral(" * ") : QStringLiteral(" "));
    // With ItemIndex 4, 20 entries in the view and an address count of 350 this reads "5 von 20 /
    // 350"; an ItemIndex of -1 shows as 0. A category filter is appended after a blank.
    QString position = QString::number(Session().ViewList.ItemIndex + 1) + QStringLiteral(" von ") +
                       QString::number(Session().ViewList.Count()) + QStringLiteral(" / ") + QString::number(GetAdrCount());
    const QString filter = Session().CategoryFilter;
    if (!filter.isEmpty())
        position += QLatin1Char(' ') + filter;
    SetText(0, position);

    if (QWidget *bnSave = frm_Main->Control(QStringLiteral("bnSave")))
        bnSave->setEnabled(modified);

    // Without a current address there are no dates to show.
    if (Session().CurrentAdrIndex < 0 || Session().CurrentAdrIndex >= Session().AdrList.Count()) {
        SetText(4, QString());
        SetText(5, QString());
        return;
    }
    const TAdresse *adr = Session().AdrList.Items(Session().CurrentAdrIndex);
    const QString created = StampDate(adr->CreateTime);
    QString changed;
    // Equal stamps leave the panel empty. When only the time of day differs, the date would repeat
    // the creation date, so a single blank is shown instead.
    if (adr->CreateTime != adr->LastTime) {
        const QString last = StampDate(adr->LastTime);
        changed = last != created ? QStringLiteral("Geändert ") + last : QStringLiteral(" ");
    }
    SetText(4, QStringLiteral("Erfasst ") + created);
    SetText(5, changed);
}

QString GridSettingsToText(const QTableView *Grid)
{
    // A missing grid or model counts as no columns and gives "0###".
    const QAbstractItemModel *model = Grid ? Grid->model() : nullptr;
    const int count = model ? model->columnCount() : 0;
    QStringList widths, ids, flags;
    for (int i = 0; i < count; ++i) {
        // A hidden column is written with width 0 and flag 0, so its former width is not part of
        // the text.
        const int w = Grid->isColumnHidden(i) ? 0 : Grid->columnWidth(i);
        widths << QString::number(w);
        flags << (w >= 1 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    const int idCount = GridColumnIds.isEmpty() ? count : qMin<int>(count, GridColumnIds.size());
    for (int i = 0; i < idCount; ++i)
        ids << QString::number(model->headerData(i, Qt::Horizontal, GridFieldIdRole).toInt());
    // Columns of width 120, hidden and 80 with the ids 0, 1 and 5 give "3#120,0,80#0,1,5#1,0,1",
    // provided GridColumnIds is empty or holds at least three ids.
    return QStringList{QString::number(count), widths.join(QLatin1Char(',')), ids.join(QLatin1Char(',')),
                       flags.join(QLatin1Char(','))}
        .join(QLatin1Char('#'));
}

void GridSettingsFromText(QTableView *Grid, const QString &Text)
{
    // A text without '#' is no layout; the grid then stays untouched.
    if (!Grid || !Grid->model() || !Text.contains(QLatin1Char('#')))
        return;
    QAbstractItemModel *model = Grid->model();
    EnsureGridColumnFields();
    const QStringList groups = Text.split(QLatin1Char('#'));
    // The column count in group 0 is not read: the grid gets NameListColumnCount columns whatever
    // it says.
    const QStringList widths = Group(groups, 1);
    const QStringList ids = Group(groups, 2);
    const QStringList flags = Group(groups, 3);

    // Field ids are checked before anything changes, so a bad text leaves the grid as it was.
    QList<int> parsedIds;
    // Without ids the headings stay as they are, and GridColumnIds ends up empty.
    if (!ids.isEmpty()) {
        for (int i = 0; i < NameListColumnCount; ++i) {
            // A short id list is filled up with the column's own index: after three ids, column 3
            // gets id 3. An id of -1 is allowed and leaves that column's heading alone.
            const int id = i < ids.size() ? ParseInt(ids.at(i)) : i;
            if (id != -1 && (id < 0 || id >= GridColumnFields.size()))
                throw Exception(QStringLiteral("Ungültige Spaltennummer %1 im Spaltenlayout.").arg(id));
            parsedIds << id;
        }
    }
    // The widths are parsed ahead of the first change to the grid as well.
    QList<int> parsedWidths;
    for (const QString &w : widths)
        parsedWidths << ParseInt(w);

    GridColumnIds.clear();
    const int have = model->columnCount();
    if (have < NameListColumnCount)
        model->insertColumns(have, NameListColumnCount - have);
    else if (have > NameListColumnCount)
        model->removeColumns(NameListColumnCount, have - NameListColumnCount);

    for (int i = 0; i < parsedIds.size(); ++i) {
        const int id = parsedIds.at(i);
        if (id == -1)
            continue;
        GridColumnIds << QString::number(id);
        model->setHeaderData(i, Qt::Horizontal, GridColumnFields.at(id), Qt::DisplayRole);
        // The id is kept in the model beside the heading, because GridSettingsToText reads it back
        // from there.
        model->setHeaderData(i, Qt::Horizontal, id, GridFieldIdRole);
    }
    const int columns = model->columnCount();
    const bool builtIn = Text == DefaultGridSettings();
    for (int i = columns - 1; i >= 0; --i)
        if (i < flags.size() && flags.at(i) == QLatin1String("0"))
            Grid->setColumnHidden(i, true);
    for (int i = 0; i < columns; ++i) {
        // A column without a stored width gets 100; a width of 0 or less hides it.
        const int w = i < parsedWidths.size() ? parsedWidths.at(i) : 100;
        if (w <= 0) {
            Grid->setColumnHidden(i, true);
        } else {
            // The built-in widths were measured with another font: there a column is never
            // narrower than its heading, so "TITEL" and "KATEGORIE" stay readable. A layout the
            // user stored keeps its widths exactly.
            Grid->setColumnHidden(i, false);
            // If a heading needs 62, a built-in width of 40 becomes 62, while 40 in a stored
            // layout stays 40.
            Grid->setColumnWidth(i, builtIn ? qMax(w, headingWidth(Grid, i)) : w);
        }
    }
}

void RestoreGridDefaults(const QString &Text)
{
    if (!frm_Main)
        return;
    // If the window has no "sgNames", the grid is null and GridSettingsFromText returns at once.
    GridSettingsFromText(frm_Main->Control<QTableView>(QStringLiteral("sgNames")), Text);
}
