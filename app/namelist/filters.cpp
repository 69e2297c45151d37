/*
 * Lists the addresses that match a selection filter or a choice of categories, and ties these
 * filters to the main window's commands, the popFilter menu and the session's signals. ApplyFilter
 * and FilterByCategories take the same path: reset the earlier marks, collect hits as AdrList
 * indexes, mark them InFilter, pass them to BuildViewList and ShowRebuiltViewList, then show the
 * panel. State is shared through Session(), chiefly ActiveFilterDef, CategoryFilter and
 * SearchFound, while RemoveFilter takes the panel itself as the sign of an active filter.
 */
#include "filters.h"

#include "adr_session.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "detailpanes.h"
#include "filter_def.h"
#include "filter_dialogs.h"
#include "filter_eval.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_morekat.h"
#include "list_search.h"
#include "main_view.h"
#include "namelist.h"
#include "net_notify.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "viewmodes.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <algorithm>
#include <QTextDocument>
#include <QLabel>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableView>

namespace {

template <class T = QWidget>
T *Ctl(const char *name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(QString::fromUtf8(name)) : nullptr;
}

void focusNameList()
{
    if (AppWindows.frm_Main && AppWindows.frm_Main->isVisible())
        if (QWidget *grid = Ctl("sgNames"); grid && grid->isEnabled())
            grid->setFocus();
}

void showPanel(const QString &Text)
{
    if (QWidget *panel = Ctl("pnAuswahlInfo"))
        panel->setVisible(true);
    if (auto *memo = Ctl<QPlainTextEdit>("mAuswahl")) {
        memo->setPlainText(Text);
        if (QTextDocument *doc = memo->document())
            doc->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    }
    if (QWidget *sbAll = Ctl("sbAll"))
        sbAll->setEnabled(true);
}

// Counts the shown list, so it gives the number of hits after BuildViewList has run; 12 listed
// addresses give " ( 12 )".
QString countText()
{
    return QStringLiteral(" ( ") + QString::number(Session().ViewList.Count()) + QStringLiteral(" )");
}

} // namespace

// Splits the definition, tests the addresses in scope and rebuilds the shown list from the hits.
// An empty definition leaves the stored filter as it is and just refreshes the details and the
// painting.
void ApplyFilter(const QString &Definition)
{
    // 0, also the default when the setting is missing, searches the whole AdrList; another value
    // narrows down what is shown at the moment.
    const bool allAddresses = IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("FilterSuchumfang"), 0) == 0;
    Session().SearchFound = false;
    focusNameList();
    if (Definition.isEmpty()) {
        ShowAdrDetails();
        RepaintNameList();
        return;
    }
    Session().ActiveFilterDef = Definition;
    const QString description = FilterDescription(Definition);
    Session().CategoryFilter = (allAddresses ? QStringLiteral("Aus allen Adressen: ") : QStringLiteral("Aus aktueller Auswahl: ")) + description;
    // Index -1 leaves the box without a selected view. Signals are blocked so that this does not
    // set off a view change in the middle of filtering.
    if (auto *box = Ctl<QComboBox>("cboAnsicht")) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(-1);
    }
    // The run below is built from Session().FilterParts, so the definition is split first. Old
    // marks go before the test sets new ones.
    SplitFilterDefinition(Definition);
    ResetFilterHits();

    // The hits are collected first and handed to the shown list once, sorted once.
    const TFilterRun run(Session().FilterParts);
    QList<int> hits;
    auto test = [&](int i) {
        TAdresse *a = Session().AdrList[i];
        if (a->Deleted == 0 && run.Hit(a)) {
            a->InFilter = true;
            hits << i;
        }
    };
    if (allAddresses) {
        for (int i = 0; i < Session().AdrList.Count(); ++i)
            test(i);
    } else {
        // ViewList.Objects(p) holds the AdrList index of the address at position p: if address 7
        // is shown first, p = 0 calls test(7). ViewList stays unchanged until the loop is over.
        for (int p = 0; p < Session().ViewList.Count(); ++p)
            test(Session().ViewList.Objects(p));
    }
    Session().SearchFound = !hits.isEmpty();
    if (hits.isEmpty()) {
        ShowMsg(QStringLiteral("Es wurden keine passenden Adressen gefunden zum Filter:") + LineBreaks(2) + description);
        Session().ActiveFilterDef.clear();
        ShowMarkedOrAll();
        return;
    }
    BuildViewList(hits);
    ShowRebuiltViewList();
    showPanel(QStringLiteral("Filter: ") + Session().CategoryFilter + countText());
    UpdateStatusLine();
}

// Compares whole category names, with case, after trimming both sides. Choice "Kunde + Presse"
// gives the names "Kunde" and "Presse", and an address with "Presse+Verein" matches by its first
// part. The indexes come out in ascending order, without deleted addresses.
QList<int> CategoryFilterHits(const QString &Choice)
{
    QStringList wanted;
    for (const QString &p : Choice.split(QLatin1Char('+')))
        wanted << p.trimmed();
    QList<int> hits;
    for (int i = 0; i < Session().AdrList.Count(); ++i) {
        const TAdresse *a = Session().AdrList[i];
        if (a->Deleted != 0)
            continue;
        for (QStringView part : a->Kategorie.view().split(QLatin1Char('+')))
            if (wanted.contains(part.trimmed())) {
                hits << i;
                // One matching part is enough; going on would list an address twice when two of
                // its categories are wanted.
                break;
            }
    }
    return hits;
}

// Unlike ApplyFilter, it tests the whole address list whatever the scope setting says, and a
// choice without hits shows the empty result instead of a message.
void FilterByCategories()
{
    QString choice;
    {
        Tf_MoreKat dlg(AppWindows.frm_Main);
        dlg.bnSaveKat->setVisible(true);
        dlg.bnOpen->setVisible(true);
        dlg.setWindowTitle(QStringLiteral("Adressen per Kategorienauswahl filtern..."));
        dlg.lbHeader->setText(QStringLiteral("Adressen mit Kategorie anzeigen:"));
        dlg.lbInfo->setText(QStringLiteral("Wählen Sie hier die Adress-Kategorien aus, die angezeigt werden sollen."));
        QStringList items = ViewBoxItems();
        items.removeAll(AllCategoriesText);
        dlg.SetItems(items);
        if (Tf_MoreKat::Run(&dlg) != QDialog::Accepted)
            return;
        choice = dlg.CheckedItems().join(QStringLiteral(" + "));
    }
    if (choice.isEmpty())
        return;
    // An earlier selection filter's hits are not hits of this one.
    ResetFilterHits();
    const QList<int> hits = CategoryFilterHits(choice);
    for (int i : hits)
        Session().AdrList[i]->InFilter = true;
    BuildViewList(hits);
    ShowRebuiltViewList();
    if (hits.isEmpty())
        for (int p : {4, 5})
            if (QLabel *panel = AppWindows.frm_Main ? AppWindows.frm_Main->GetStatusPanel(p) : nullptr)
                panel->clear();
    showPanel(QStringLiteral("Kategorienfilter: ") + choice + countText());
    Session().CategoryFilter = choice;
    UpdateStatusLine();
}

// Looks for "/K:" first, so a text with both marks counts as a category. The name starts three
// characters after the mark and is cut at 255: "/K:Kunden" has k = 0 and gives "Kunden". A text
// with neither mark changes nothing.
void ApplyStartFilter(const QString &StartView)
{
    if (int k = StartView.indexOf(QLatin1String("/K:")); k >= 0) {
        const QString name = StartView.mid(k + 3, 255);
        auto *box = Ctl<QComboBox>("cboAnsicht");
        if (!box)
            return;
        const int i = box->findText(name, Qt::MatchExactly);
        if (i >= 0) {
            {
                // The box is set silently and cboAnsichtChange is called directly, so the handler
                // also runs when the index was already current and Qt would send no signal.
                const QSignalBlocker block(box);
                box->setCurrentIndex(i);
            }
            cboAnsichtChange();
        } else if (box->count() > 0) {
            const QSignalBlocker block(box);
            box->setCurrentIndex(0);
        }
    } else if (int f = StartView.indexOf(QLatin1String("/F:")); f >= 0) {
        const QString description = StartView.mid(f + 3, 255);
        // The mark carries a description, not a definition, so saved filters are compared by
        // description. The first equal one is applied; without a match nothing happens.
        for (int i = 0; i < Session().FilterList.Count(); ++i)
            if (FilterDescription(Session().FilterList[i]) == description) {
                ApplyFilter(Session().FilterList[i]);
                return;
            }
    }
}

void ShowSelectionDialog()
{
    // The definition is copied out and the dialog destroyed at the end of the block, so
    // ApplyFilter, which may open a message, runs after the dialog is gone.
    QString taken;
    {
        Tf_Auswahl dlg(AppWindows.frm_Main);
        // A list the server changed while the dialog is up is shown at once.
        QObject::connect(&NetNotices(), &TNetNotices::FilterListChanged, &dlg,
                         [&dlg] { dlg.SetDefinitions(Session().FilterList.ToStringList()); });
        const int r = dlg.exec();
        if (r == QDialog::Accepted)
            taken = dlg.SelectedDefinition();
    }
    if (!taken.isEmpty())
        ApplyFilter(taken);
}

void ShowTempSelection()
{
    QString definition;
    {
        Tf_Abfrage dlg(AppWindows.frm_Main);
        dlg.setWindowTitle(QStringLiteral("Temporäre Auswahl anzeigen..."));
        dlg.txtDescribe->setText(QStringLiteral("Temporäre Auswahl"));
        dlg.exec();
        // The dialog's return code is not used; a non-empty result here decides whether a filter
        // is applied.
        definition = dlg.FilterDefinitionResult;
    }
    Session().SearchFound = false;
    if (!definition.isEmpty())
        ApplyFilter(definition);
}

void popFilterPopup()
{
    QMenu *menu = AppWindows.frm_Main ? AppWindows.frm_Main->PopupMenu(QStringLiteral("popFilter")) : nullptr;
    if (!menu)
        return;
    for (QAction *a : menu->actions())
        if (a->property("SavedFilter").toBool())
            delete a;
    QList<QAction *> actions = menu->actions();
    // In the menu built by InstallFilterCommands, index 2 is the second separator, so the saved
    // filters land between the two. With fewer than three actions before is null and insertAction
    // appends.
    QAction *before = actions.size() > 2 ? actions.at(2) : nullptr; // after the item and its separator
    for (int i = 0; i < std::min(16, Session().FilterList.Count()); ++i) {
        const QString def = Session().FilterList[i];
        if (def.isEmpty())
            continue;
        // Qt takes a single & in a caption as the access key mark, so "A & B" is passed as "A &&
        // B".
        QString caption = FilterDescription(def);
        auto *a = new QAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
        a->setObjectName(QStringLiteral("FilterSchablone%1").arg(i));
        a->setProperty("SavedFilter", true);
        // The position in FilterList, not in the menu: if entry 1 is empty and skipped, the second
        // saved item carries 2. The FilterSchablone command reads it back.
        a->setProperty("Tag", i);
        a->setProperty("Handler", QStringLiteral("FilterSchablone"));
        Tfrm_Main *form = AppWindows.frm_Main;
        QObject::connect(a, &QAction::triggered, form, [form, a] { form->Run(QStringLiteral("FilterSchablone"), a); });
        menu->insertAction(before, a);
    }
}

void RemoveFilter()
{
    QWidget *panel = Ctl("pnAuswahlInfo");
    // isHidden asks about the panel's own state, so a shown panel is recognised even while the
    // main window is not on the screen, where isVisible would be false.
    if (!panel || panel->isHidden())
        return;
    panel->setVisible(false);
    Session().ActiveFilterDef.clear();
    Session().SearchTermLower.clear();
    if (QWidget *search = Ctl("txtSuchen"))
        search->setEnabled(true);
    ResetFilterHits();
    ShowMarkedOrAll();
}

void InstallFilterCommands(Tfrm_Main *Form)
{
    // Filling the menu just when it is empty keeps a second call from adding the entries and the
    // aboutToShow connection again.
    if (QMenu *menu = Form->PopupMenu(QStringLiteral("popFilter")); menu && menu->actions().isEmpty()) {
        auto add = [&](const char *name, const QString &caption, const char *handler) {
            auto *a = new QAction(caption, menu);
            a->setObjectName(QString::fromUtf8(name));
            const QString h = QString::fromUtf8(handler);
            a->setProperty("Handler", h);
            QObject::connect(a, &QAction::triggered, Form, [Form, a, h] { Form->Run(h, a); });
            menu->addAction(a);
        };
        add("emporreAuswahlzeigen1", QStringLiteral("Temporäre Auswahl zeigen..."), "AuswahlTemp1Click");
        menu->addSeparator();
        menu->addSeparator();
        add("Filterverwaltung", QStringLiteral("Filterverwaltung && Optionen..."), "FilterverwaltungClick");
        QObject::connect(menu, &QMenu::aboutToShow, Form, [Form] { GuardedCall(Form, [] { popFilterPopup(); }); });
    }

    QStringList owned;
    auto reg = [&](const char *handler, std::function<void(QObject *)> fn) {
        RegisterOwnCommand(owned, QString::fromUtf8(handler), std::move(fn));
    };
    for (const char *h : {"Auswahl1Click", "bnFilterClick", "FilterverwaltungClick"})
        reg(h, [](QObject *) { ShowSelectionDialog(); });
    reg("AuswahlTemp1Click", [](QObject *) { ShowTempSelection(); });
    for (const char *h : {"bnFilterKatClick", "Kategorienfilternauswhlen1Click"})
        reg(h, [](QObject *) { FilterByCategories(); });
    reg("bnRemoveFilterClick", [](QObject *) { RemoveFilter(); });
    reg("FilterSchablone", [](QObject *Sender) {
        // Without a sender the position is -1 and nothing is applied. FilterList may have become
        // shorter since the menu was built, so the upper bound is checked at the click.
        const int pos = Sender ? Sender->property("Tag").toInt() : -1;
        if (pos >= 0 && pos < Session().FilterList.Count())
            ApplyFilter(Session().FilterList[pos]);
    });
    reg("bnFilterDummyClick", [](QObject *Sender) {
        QMenu *menu = AppWindows.frm_Main ? AppWindows.frm_Main->PopupMenu(QStringLiteral("popFilter")) : nullptr;
        auto *button = qobject_cast<QWidget *>(Sender);
        if (menu)
            menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
    });

    QObject::connect(&Session(), &TAdrSession::StartFilterRequested, Form,
                     [Form](const QString &T) { GuardedCall(Form, [&T] { ApplyStartFilter(T); }); });
    // Closing the file ends a listed filter.
    QObject::connect(&Session(), &TAdrSession::FileClosed, Form, [] {
        Session().ActiveFilterDef.clear();
        if (QWidget *panel = Ctl("pnAuswahlInfo"))
            panel->setVisible(false);
    });
    // The lambda copies owned, so this connection has to come after the last registration.
    QObject::connect(Form, &QObject::destroyed, [owned] {
        UnregisterOwnCommands(owned);
    });
}
