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
#include <QSet>
#include <QStyle>
#include <QTableView>

#include <array>

QStringList GridColumnIds;
QStringList GridColumnFields;

void EnsureGridColumnFields()
{
    if (!GridColumnFields.isEmpty())
        return;
    QStringList ids;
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

// The window's commands and controls by component name, found in one walk over the window's
// objects: the view is brought up to date after every change of the shown list, and looking up
// each of its hundred and more names on its own walked the whole window every time. Nothing is
// kept between updates, so controls made or removed meanwhile are always seen as they are.
class TWindowNames {
public:
    explicit TWindowNames(const QObject *Window) { visit(Window); }

    // What a command name addresses (as Tfrm_Main::Action, then Control): a menu's own item, a
    // menu item, or a control; nullptr when the window has none.
    QObject *Command(const QString &Name) const
    {
        if (QObject *m = m_menus.value(Name))
            return static_cast<QMenu *>(m)->menuAction();
        if (QObject *a = m_actions.value(Name))
            return a;
        return m_widgets.value(Name);
    }
    QWidget *Widget(const QString &Name) const { return static_cast<QWidget *>(m_widgets.value(Name)); }
    const QList<QLineEdit *> &LineEdits() const { return m_edits; }

    // Every name the view update asks for.
    static QSet<QString> &Wanted()
    {
        static QSet<QString> names;
        return names;
    }

private:
    // In the order in which findChild() meets objects (a parent's direct children first, then
    // each child's own), so that of two objects with one name the same one is chosen.
    void visit(const QObject *Parent)
    {
        const QObjectList &children = Parent->children();
        const QSet<QString> &wanted = Wanted();
        for (QObject *c : children) {
            if (auto *e = qobject_cast<QLineEdit *>(c))
                m_edits.append(e);
            const QString name = c->objectName();
            if (name.isEmpty() || !wanted.contains(name))
                continue;
            if (qobject_cast<QMenu *>(c) && !m_menus.contains(name))
                m_menus.insert(name, c);
            if (qobject_cast<QAction *>(c) && !m_actions.contains(name))
                m_actions.insert(name, c);
            if (c->isWidgetType() && !m_widgets.contains(name))
                m_widgets.insert(name, c);
        }
        for (QObject *c : children)
            visit(c);
    }

    QHash<QString, QObject *> m_menus, m_actions, m_widgets;
    QList<QLineEdit *> m_edits;
};

// The names of a group of commands that are switched together.
struct TNameGroup {
    QStringList Names;
    TNameGroup(std::initializer_list<const char *> List)
    {
        for (const char *n : List) {
            Names << QString::fromLatin1(n);
            TWindowNames::Wanted().insert(Names.back());
        }
    }
};

void SetEnabled(const TWindowNames &Window, const TNameGroup &Group, bool Enabled)
{
    for (const QString &n : Group.Names) {
        QObject *o = Window.Command(n);
        if (auto *a = qobject_cast<QAction *>(o))
            a->setEnabled(Enabled);
        else if (o)
            static_cast<QWidget *>(o)->setEnabled(Enabled);
    }
}

// The status line's panels 0 to 5, found in one walk (as Tfrm_Main::GetStatusPanel finds each).
class TStatusPanels {
public:
    TStatusPanels()
    {
        const QList<QLabel *> labels = AppWindows.frm_Main->findChildren<QLabel *>();
        for (QLabel *l : labels) {
            const QString name = l->objectName();
            if (name.size() != 7 || !name.startsWith(QLatin1String("panels"), Qt::CaseInsensitive))
                continue;
            const int i = name.at(6).digitValue();
            if (i >= 0 && i < int(m_panels.size()) && !m_panels[std::size_t(i)])
                m_panels[std::size_t(i)] = l;
        }
    }
    void SetText(int Panel, const QString &Text) const
    {
        if (QLabel *p = m_panels[std::size_t(Panel)])
            p->setText(Text);
    }

private:
    std::array<QLabel *, 6> m_panels{};
};

// "yyyymmddhhnnss" -> "dd.mm.yyyy".
QString StampDate(const QString &stamp)
{
    return stamp.mid(6, 2) + QLatin1Char('.') + stamp.mid(4, 2) + QLatin1Char('.') + stamp.left(4);
}

QStringList Group(const QStringList &groups, int index)
{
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
    if (!AppWindows.frm_Main)
        return;
    // Commands on the shown address.
    static const TNameGroup onAddress{
        "MNU_Edit", "MNU_AdresseLoeschen", "MNU_AdresseInWinword", "mnu_Print", "MNU_Export", "mnu_EineAdresse",
        "VorgabenFeldlisteninhalte1", "mnu_Tools", "Kommunikation1", "Markierung1", "bnClose", "bnSyncFiles",
        "bnChangeLinks", "bnExport", "bnFilterKat", "bnNewMore", "bnDummyPrint", "bnOffer", "bnFileProperty",
        "Suchen1", "Auswahl1", "AuswahlTemp1", "Duplizieren1", "eMailVerteiler1", "NeueeMailerstellen1",
        "bnSerBrief", "bnWord", "bnDial", "mnu_doubleAdress", "bnPrint", "bnTable", "bnUndoDelete", "bnEdit",
        "bnMin", "Adresseduplizieren1", "bnClipCopy", "bnFind", "bnFilter", "bnDoubleX", "bnSerBriefX",
        "bnWordX", "bnDialX", "bnPrintX", "bnTableX", "bnEditX", "bnMinX", "bnClipCopyX", "bnFindX", "bnMailX",
        "bnBillX", "bnNewLetterX", "mnu_SaveAs", "mnu_Save_CopyAs", "bnMail", "bnInternet", "bnNewLetter",
        "bnBill", "bnDouble", "bnAnonymize"};
    // Commands that need an open file.
    static const TNameGroup onFile{
        "bnImport", "bnAdd", "bnAddX", "MNU_AdresseNeu", "mnu_Adresse", "MNU_Import", "mnu_Birthday", "CDAdr",
        "VonCDbernehmen1", "mnu_Eigenschaften", "mnu_close", "mnu_Abgleich", "mnu_AutoDoc", "bnSaveMini",
        "bnCloseMini", "bnVerlauf", "bnPLZ", "bnLaenderCode", "bnLaender", "bnPersonas", "bnSelectPerDlg",
        "bnSaveSelection", "bnRestoreSelection", "bnShowMarked", "bnCheckAdr", "bnChangeSort", "bnSelectFields",
        "bnShowAll", "bnShowLetterManager", "bnCreateQRCode", "bnTempAdr", "bnTakeBirthDays", "bnMailing",
        "bnAddDocs", "bnChangeConditional", "bnAddCustomNo", "bnFindDoubleAddress", "bnImportVC", "bnSaveAsVC",
        "bnSaveAs", "bnSaveAsIphone", "bnSaveSelFile", "bnSaveAsCopy"};
    static const TNameGroup notAllCategories{"sbAll"};
    static const TNameGroup unsaved{"bnSaveX"};
    // Commands that need addresses in the file (deleted ones count).
    static const TNameGroup onAddresses{
        "mnu_Save", "mnu_SaveAsIphone", "mnu_SaveSelection", "mnu_KatFromFile", "mnu_Internet", "cboAnsicht",
        "bnSwapSelect", "NeuerBrief1", "Serienbriefdrucken1", "SerienbriefManageranzeigen1", "mnu_ConChange",
        "mnu_AddCustomNo", "mnu_ChangeLinks", "mnu_FindBrokenLinks"};
    static const TNameGroup always{"bnKatverwaltung", "bnVorgaben"};
    static const TNameGroup noAddresses{"Auswahl1", "Alleanzeigen1", "SortierungAendern1"};
    static const TNameGroup onLiveAddresses{"Alleanzeigen1", "Auswahl1", "bnSwapSelect", "SortierungAendern1"};
    static const TNameGroup detail{"memo1", "TabSet1", "TabN1", "sgNames"};
    static const TNameGroup hidden{"bnShowLetterManager"};

    const TWindowNames window(AppWindows.frm_Main);
    const bool fileOpen = !OpenFileName().isEmpty();
    SetEnabled(window, onAddress, EnableCommands);
    SetEnabled(window, onFile, fileOpen);
    auto *cboAnsicht = qobject_cast<QComboBox *>(window.Widget(QStringLiteral("cboAnsicht")));
    SetEnabled(window, notAllCategories, fileOpen && cboAnsicht && cboAnsicht->currentText() != QLatin1String("*.* Alle"));
    SetEnabled(window, unsaved, FileModified());
    SetEnabled(window, onAddresses, Session().AdrList.Count() > 0);

    for (const QString &n : hidden.Names)
        if (QWidget *w = window.Widget(n))
            w->setVisible(false);

    // The address list object always exists here.
    SetEnabled(window, always, true);
    if (Session().AdrList.Count() == 0) {
        SetEnabled(window, noAddresses, false);
    } else {
        bool anyLive = false;
        for (const TAdresse *adr : Session().AdrList)
            if (adr && adr->Deleted == 0) {
                anyLive = true;
                break;
            }
        if (anyLive)
            SetEnabled(window, onLiveAddresses, true);
    }

    // Every plain single-line edit box of the window itself: not the edit parts of combo and
    // spin boxes, not the edits of dialogs the window owns, and not the search box, which is a
    // search field with its own button: emptying it would end a search that found nothing.
    for (QLineEdit *e : window.LineEdits()) {
        QWidget *p = e->parentWidget();
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p))
            continue;
        if (e->window() != AppWindows.frm_Main || e->objectName() == QLatin1String("txtSuchen"))
            continue;
        if (!EnableCommands)
            e->clear();
        e->setEnabled(EnableCommands);
    }

    if (auto *memo1 = qobject_cast<QPlainTextEdit *>(window.Widget(QStringLiteral("memo1"))); memo1 && !EnableCommands)
        memo1->clear();
    SetEnabled(window, detail, EnableCommands);
}

void RefreshViewKeepCurrent(int ID)
{
    if (!AppWindows.frm_Main)
        return;
    auto *cboAnsicht = AppWindows.frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    if (cboAnsicht && !cboAnsicht->currentText().isEmpty())
        CallMainCommand(QStringLiteral("cboAnsichtChange"), cboAnsicht);

    for (int i = 0; i < Session().ViewList.Count(); ++i) {
        const int adrIndex = Session().ViewList.Objects(i);
        if (adrIndex < 0 || adrIndex >= Session().AdrList.Count())
            continue;
        if (Session().AdrList.Items(adrIndex)->ID == ID) {
            // ItemIndex is the display position, which differs from the entry's index while
            // the list is shown in descending order.
            Session().ViewList.ItemIndex = SortedIndex(i);
            if (MainHooks().lbNamesClick)
                MainHooks().lbNamesClick(nullptr);
            if (MainHooks().SetNameListRow)
                MainHooks().SetNameListRow(Session().ViewList.ItemIndex + 1);
            if (QWidget *w = AppWindows.frm_Main->Control(QStringLiteral("sgNames")))
                w->update();
            if (QWidget *w = AppWindows.frm_Main->Control(QStringLiteral("sgAdress")))
                w->update();
            break;
        }
    }
    UpdateStatusLine();
}

void UpdateStatusLine()
{
    if (!AppWindows.frm_Main || Session().AdrList.Count() == 0)
        return;
    const bool modified = FileModified();
    const TStatusPanels panels;
    panels.SetText(3, modified ? QStringLiteral(" * ") : QStringLiteral(" "));
    QString position = QString::number(Session().ViewList.ItemIndex + 1) + QStringLiteral(" von ") +
                       QString::number(Session().ViewList.Count()) + QStringLiteral(" / ") + QString::number(GetAdrCount());
    const QString filter = Session().CategoryFilter;
    if (!filter.isEmpty())
        position += QLatin1Char(' ') + filter;
    panels.SetText(0, position);

    if (QWidget *bnSave = AppWindows.frm_Main->Control(QStringLiteral("bnSave")))
        bnSave->setEnabled(modified);

    // Without a current address there are no dates to show.
    if (Session().CurrentAdrIndex < 0 || Session().CurrentAdrIndex >= Session().AdrList.Count()) {
        panels.SetText(4, QString());
        panels.SetText(5, QString());
        return;
    }
    const TAdresse *adr = Session().AdrList.Items(Session().CurrentAdrIndex);
    const QString created = StampDate(adr->CreateTime);
    QString changed;
    if (adr->CreateTime != adr->LastTime) {
        const QString last = StampDate(adr->LastTime);
        changed = last != created ? QStringLiteral("Geändert ") + last : QStringLiteral(" ");
    }
    panels.SetText(4, QStringLiteral("Erfasst ") + created);
    panels.SetText(5, changed);
}

QString GridSettingsToText(const QTableView *Grid)
{
    const QAbstractItemModel *model = Grid ? Grid->model() : nullptr;
    const int count = model ? model->columnCount() : 0;
    QStringList widths, ids, flags;
    for (int i = 0; i < count; ++i) {
        const int w = Grid->isColumnHidden(i) ? 0 : Grid->columnWidth(i);
        widths << QString::number(w);
        flags << (w >= 1 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    const int idCount = GridColumnIds.isEmpty() ? count : qMin<int>(count, GridColumnIds.size());
    for (int i = 0; i < idCount; ++i)
        ids << QString::number(model->headerData(i, Qt::Horizontal, GridFieldIdRole).toInt());
    return QStringList{QString::number(count), widths.join(QLatin1Char(',')), ids.join(QLatin1Char(',')),
                       flags.join(QLatin1Char(','))}
        .join(QLatin1Char('#'));
}

void GridSettingsFromText(QTableView *Grid, const QString &Text)
{
    if (!Grid || !Grid->model() || !Text.contains(QLatin1Char('#')))
        return;
    QAbstractItemModel *model = Grid->model();
    EnsureGridColumnFields();
    const QStringList groups = Text.split(QLatin1Char('#'));
    const QStringList widths = Group(groups, 1);
    const QStringList ids = Group(groups, 2);
    const QStringList flags = Group(groups, 3);

    // Field ids are checked before anything changes, so a bad text leaves the grid as it was.
    QList<int> parsedIds;
    if (!ids.isEmpty()) {
        for (int i = 0; i < NameListColumnCount; ++i) {
            const int id = i < ids.size() ? ParseInt(ids.at(i)) : i;
            if (id != -1 && (id < 0 || id >= GridColumnFields.size()))
                throw Exception(QStringLiteral("Ungültige Spaltennummer %1 im Spaltenlayout.").arg(id));
            parsedIds << id;
        }
    }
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
        model->setHeaderData(i, Qt::Horizontal, id, GridFieldIdRole);
    }
    const int columns = model->columnCount();
    const bool builtIn = Text == DefaultGridSettings();
    for (int i = columns - 1; i >= 0; --i)
        if (i < flags.size() && flags.at(i) == QLatin1String("0"))
            Grid->setColumnHidden(i, true);
    for (int i = 0; i < columns; ++i) {
        const int w = i < parsedWidths.size() ? parsedWidths.at(i) : 100;
        if (w <= 0) {
            Grid->setColumnHidden(i, true);
        } else {
            // The built-in widths were measured with another font: there a column is never
            // narrower than its heading, so "TITEL" and "KATEGORIE" stay readable. A layout the
            // user stored keeps its widths exactly.
            Grid->setColumnHidden(i, false);
            Grid->setColumnWidth(i, builtIn ? qMax(w, headingWidth(Grid, i)) : w);
        }
    }
}

void RestoreGridDefaults(const QString &Text)
{
    if (!AppWindows.frm_Main)
        return;
    GridSettingsFromText(AppWindows.frm_Main->Control<QTableView>(QStringLiteral("sgNames")), Text);
}
