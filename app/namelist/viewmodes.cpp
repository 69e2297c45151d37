/*
 * Decides which addresses the name list shows and rebuilds Session().ViewList for a category, the
 * marked-only mode or a filter result. A choice in the view box, a toggle click or a registered
 * command leads to a rebuild with a test per address, and ShowRebuiltViewList then brings grid,
 * commands and details into line. The mode is not kept in variables here but read back from the
 * widgets: the box's text, the state of bnShowMarked and whether pnAuswahlInfo is hidden. These
 * must therefore be set before a rebuild is started. InstallViewModes connects all this to the
 * main form and withdraws its hooks and commands when the form is destroyed.
 */
#include "viewmodes.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "detailpanes.h"
#include "filters.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "list_search.h"
#include "main_view.h"
#include "namelist.h"
#include "session_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>

namespace {

// Gives null while there is no main form, so callers test the result before using it.
template <class T = QWidget>
T *Ctl(const char *name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(QString::fromUtf8(name)) : nullptr;
}

QComboBox *ViewBox()
{
    return Ctl<QComboBox>("cboAnsicht");
}

// Brings both toggles to one state, which lets MarkedOnlyMode ask just one of them.
void SetMarkedToggles(bool Down)
{
    for (const char *n : {"bnSwapSelect", "bnShowMarked"})
        if (auto *b = Ctl<QAbstractButton>(n)) {
            // The blocker lasts for one turn of the loop, so setChecked emits no toggled signal;
            // callers start the rebuild themselves once both buttons agree.
            const QSignalBlocker block(b);
            b->setChecked(Down);
        }
}

// Prefers the name list's own update, which keeps the search; before an instance exists the plain
// update has to do.
void KeepSearchUpdate(bool EnableCommands)
{
    if (TNameList *n = TNameList::Instance())
        n->UpdateAdrViewKeepSearch(EnableCommands);
    else
        UpdateAdrView(EnableCommands);
}

} // namespace

void ShowRebuiltViewList()
{
    if (Session().ViewList.Count() == 0) {
        // The index is set before the update calls, as one left over from a longer list could
        // point past the end of the new one.
        Session().ViewList.ItemIndex = -1;
        RefreshNameList();
        KeepSearchUpdate(false);
    } else {
        Session().ViewList.ItemIndex = 0;
        KeepSearchUpdate(true);
        RefreshNameList();
        // Entry 0 of ViewList goes with grid row 1, so the two counts differ by one.
        SetNameListRow(1);
    }
    ShowAdrDetails();
    RepaintNameList();
    // Sent last, when list, index and display already agree for the receivers.
    emit Session().ShownCountChanged();
}

namespace {

void UpdateMarkedCount()
{
    emit Session().MarksChanged();
}

void Run(const QString &Handler, QObject *Sender)
{
    if (AppWindows.frm_Main)
        AppWindows.frm_Main->Run(Handler, Sender);
}

} // namespace

// Text counts only with an entry selected: at index -1, or without a box, the result is empty.
QString ViewBoxText()
{
    QComboBox *box = ViewBox();
    return box && box->currentIndex() >= 0 ? box->currentText() : QString();
}

// Turns the empty result of ViewBoxText into AllCategoriesText, so one comparison with that
// constant covers both "all chosen" and "nothing chosen".
QString CurrentViewText()
{
    const QString t = ViewBoxText();
    return t.isEmpty() ? AllCategoriesText : t;
}

bool MarkedOnlyMode()
{
    auto *b = Ctl<QAbstractButton>("bnShowMarked");
    return b && b->isChecked();
}

bool FilterPanelShown()
{
    // isHidden asks for the panel's own state, so a panel that was not hidden counts as shown even
    // while the main window itself is not visible.
    QWidget *p = Ctl("pnAuswahlInfo");
    return p && !p->isHidden();
}

// For example "Kunden", "Ärzte", "Kunden" becomes the all entry, "Ärzte", "Kunden"; an all entry
// in the input is skipped first and put in front at the end.
QStringList SortedViewBoxItems(const QStringList &Items)
{
    QStringList names;
    // The duplicate test is exact, so "Kunden" and "kunden" both stay. The collator then treats
    // them as equal and the stable sort keeps their incoming order.
    for (const QString &s : Items)
        if (s != AllCategoriesText && !names.contains(s))
            names << s;
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    names.prepend(AllCategoriesText);
    return names;
}

void SetViewBoxItems(const QStringList &Items, int Index)
{
    QComboBox *box = ViewBox();
    if (!box)
        return;
    // Refilling changes the current index several times; blocked signals keep that from looking
    // like a choice.
    const QSignalBlocker block(box);
    box->clear();
    // An empty list leaves the box without any entry, not even the one for all categories.
    if (Items.isEmpty())
        return;
    const QStringList sorted = SortedViewBoxItems(Items);
    box->addItems(sorted);
    // With four sorted entries 0 to 3 are valid, while -1 or 4 selects nothing. The -1 must be set
    // explicitly because Qt selects the first entry when an empty box is filled.
    box->setCurrentIndex(Index >= 0 && Index < sorted.size() ? Index : -1);
    if (QWidget *sbAll = Ctl("sbAll"))
        sbAll->setEnabled(CurrentViewText() != AllCategoriesText);
}

QStringList ViewBoxItems()
{
    QStringList items;
    if (QComboBox *box = ViewBox())
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
    return items;
}

// While the filter panel is shown this repeats the active filter or else the search, and returns.
// Otherwise it builds the list from the category and the marked-only mode.
void cboAnsichtChange()
{
    if (!AppWindows.frm_Main)
        return;
    const QString V = CurrentViewText();
    if (FilterPanelShown()) {
        // A filter definition goes before a search term; if neither can be repeated, the normal
        // rebuild below follows.
        if (!Session().ActiveFilterDef.isEmpty()) {
            ApplyFilter(Session().ActiveFilterDef);
            return;
        }
        if (!Session().SearchTermLower.isEmpty() && HasMainCommand(QStringLiteral("Suchen1Click"))) {
            Run(QStringLiteral("Suchen1Click"), ViewBox());
            return;
        }
    }
    if (QWidget *sbAll = Ctl("sbAll"))
        sbAll->setEnabled(V != AllCategoriesText);
    QComboBox *box = ViewBox();
    if (!box || box->isHidden())
        return;

    Session().CategoryFilter.clear();
    auto *grid = Ctl<QTableView>("sgNames");
    // Remembered before the grid takes the focus, because the search box gets it at the end only
    // if the view box had it.
    const bool boxFocused = QApplication::focusWidget() == box;
    if (AppWindows.frm_Main->isVisible() && grid && grid->isEnabled() && boxFocused)
        grid->setFocus();

    const bool markedOnly = MarkedOnlyMode();
    const bool all = V == AllCategoriesText;
    // Both conditions apply together: with a category chosen in marked-only mode, an address must
    // be marked and belong to that category.
    BuildViewListOf([&](const TAdresse *a) {
        if (markedOnly && !a->Markiert)
            return false;
        return all || AdrInCategory(a, V);
    });
    ShowRebuiltViewList();

    auto *search = Ctl<QLineEdit>("txtSuchen");
    if (search && search->isEnabled()) {
        TNameList *n = TNameList::Instance();
        // Marks the textChanged signal of clear() as part of the rebuild rather than typed input;
        // the flag must be taken back right after.
        if (n)
            n->RebuildRunning = true;
        search->clear();
        if (n)
            n->RebuildRunning = false;
        if (AppWindows.frm_Main->isVisible() && boxFocused)
            search->setFocus();
    }
    UpdateMarkedCount();
}

void ShowMarkedOrAll()
{
    // The panel has to be hidden before cboAnsichtChange runs, which would otherwise repeat the
    // filter instead of showing all categories.
    if (QWidget *panel = Ctl("pnAuswahlInfo"); panel && !panel->isHidden()) {
        panel->setVisible(false);
        Session().ActiveFilterDef.clear();
        Session().SearchTermLower.clear();
    }
    SetMarkedToggles(false);
    auto *search = Ctl<QLineEdit>("txtSuchen");
    // Focus and text are saved here because cboAnsichtChange moves the one and clears the other.
    const bool hadFocus = search && search->hasFocus();
    const QString text = search ? search->text() : QString();
    if (QComboBox *box = ViewBox()) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(box->findText(AllCategoriesText));
    }
    cboAnsichtChange();
    RepaintNameList();
    if (!search)
        return;
    // Without addresses there is nothing to search, so the saved text is dropped.
    if (Session().ViewList.Count() == 0) {
        search->clear();
        return;
    }
    // Put back after the rebuild, when RebuildRunning is off again, so that the change counts as
    // ordinary search input.
    search->setText(text);
    if (hadFocus && AppWindows.frm_Main->isVisible() && search->isEnabled()) {
        search->setFocus();
        search->setCursorPosition(search->text().size());
    }
}

// Relies on the InFilter flags as they stand and evaluates no filter itself. An unmarked address
// with InFilter set is listed in normal mode and left out in marked-only mode.
void ShowSelectionInFilterView()
{
    const bool markedOnly = MarkedOnlyMode();
    BuildViewListOf([&](const TAdresse *a) { return a->InFilter && (!markedOnly || a->Markiert); });
    ShowRebuiltViewList();
    UpdateMarkedCount();
}

void MarkedOnlyDispatch()
{
    if (MarkedOnlyMode()) {
        // The show-marked command lists the marked addresses of the view; without it the
        // rebuild of the view does the same.
        if (HasMainCommand(QStringLiteral("ZeigeMarkierteAlle1Click")))
            Run(QStringLiteral("ZeigeMarkierteAlle1Click"), Ctl("bnShowMarked"));
        else if (FilterPanelShown())
            ShowSelectionInFilterView();
        else
            cboAnsichtChange();
    } else if (FilterPanelShown()) {
        // The filter result stays listed and regains its unmarked addresses.
        ShowSelectionInFilterView();
    } else {
        // Leaving the mode without a filter result goes to all categories, not back to the
        // category chosen before.
        ShowMarkedOrAll();
    }
}

namespace {

class TViewBoxFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Only Return and Enter are consumed; for a FocusIn the result is false, so the box still
    // handles it.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        auto *box = qobject_cast<QComboBox *>(Watched);
        if (!box)
            return false;
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                GuardedCall(box, [] { cboAnsichtChange(); });
                return true;
            }
        } else if (Event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(Event)->reason();
            GuardedCall(box, [box, reason] {
                const bool returnToList = Session().ListFocusReturn && !FocusMovedByUser(reason);
                // Valid for one focus change only: the flag is cleared whether or not the focus
                // goes back to the list.
                Session().ListFocusReturn = false;
                if (returnToList) {
                    if (AppWindows.frm_Main && AppWindows.frm_Main->isVisible())
                        if (QWidget *grid = Ctl("sgNames"))
                            grid->setFocus();
                } else if (Session().ViewList.Count() > 0 && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
                           reason != Qt::ActiveWindowFocusReason && reason != Qt::OtherFocusReason) {
                    // Reached for example with shortcut focus on a non-empty list. The popup is
                    // queued because the focus change is still under way, and by the time it opens
                    // the box may be gone or have lost the focus, hence both tests.
                    QMetaObject::invokeMethod(box, [b = QPointer<QComboBox>(box)] {
                        if (b && b->hasFocus())
                            b->showPopup();
                    }, Qt::QueuedConnection);
                }
            });
        }
        return false;
    }
};

} // namespace

void InstallViewModes(Tfrm_Main *Form)
{
    if (QComboBox *box = Form->Control<QComboBox>(QStringLiteral("cboAnsicht"))) {
        box->setMaxVisibleItems(18);
        box->setToolTip(QStringLiteral(" Eine Adressen-Kategorie auswählen (Alt+K) |"));
        // Keeps the box out of the Tab order.
        box->setFocusPolicy(Qt::ClickFocus);
        // The box owns the filter, so both end together.
        box->installEventFilter(new TViewBoxFilter(box));
        // activated comes from user choices only, also when the same entry is chosen again;
        // setCurrentIndex in the functions above does not raise it.
        QObject::connect(box, &QComboBox::activated, Form, [box] {
            GuardedCall(box, [] {
                // Choosing in the view box leaves a listed filter result.
                if (QWidget *panel = Ctl("pnAuswahlInfo"); panel && !panel->isHidden()) {
                    // Hidden before the rebuild, so that cboAnsichtChange takes the category path;
                    // it also clears and focuses the search box only when that is enabled.
                    panel->setVisible(false);
                    if (QWidget *search = Ctl("txtSuchen"))
                        search->setEnabled(true);
                }
                cboAnsichtChange();
            });
        });
    }
    // setChecked has no effect on a button that is not checkable, and MarkedOnlyMode would stay
    // false.
    if (auto *b = Form->Control<QAbstractButton>(QStringLiteral("bnShowMarked")))
        b->setCheckable(true);
    if (auto *b = Form->Control<QAbstractButton>(QStringLiteral("bnSwapSelect")))
        b->setCheckable(true);
    if (QWidget *sbAll = Form->Control(QStringLiteral("sbAll")))
        sbAll->setToolTip(QStringLiteral("Wieder alle Kategorien zeigen|"));

    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("cboAnsichtChange"), [](QObject *) { cboAnsichtChange(); });
    RegisterOwnCommand(owned, QStringLiteral("sbAllClick"), [](QObject *) { ShowMarkedOrAll(); });
    RegisterOwnCommand(owned, QStringLiteral("lblKatClick"), [](QObject *) { ShowMarkedOrAll(); });
    RegisterOwnCommand(owned, QStringLiteral("bnSwapSelectClick"), [](QObject *) {
        // The click has already changed bnSwapSelect, so its new state is copied to both;
        // MarkedOnlyMode would still give the old state of the other toggle.
        auto *swap = Ctl<QAbstractButton>("bnSwapSelect");
        SetMarkedToggles(swap && swap->isChecked());
        MarkedOnlyDispatch();
        RepaintNameList();
    });
    RegisterOwnCommand(owned, QStringLiteral("bnShowMarkedClick"), [](QObject *) {
        SetMarkedToggles(MarkedOnlyMode());
        MarkedOnlyDispatch();
    });
    RegisterOwnCommand(owned, QStringLiteral("ZeigeMarkierteOderAlleClick"), [](QObject *) {
        auto *swap = Ctl<QAbstractButton>("bnSwapSelect");
        // No button was clicked for this command, so it inverts the state itself: not checked
        // becomes checked for both.
        SetMarkedToggles(!(swap && swap->isChecked()));
        MarkedOnlyDispatch();
        RepaintNameList();
    });

    TSessionHooks &h = SessionHooks();
    // Remembers whether the hook was set here, since only then may it be cleared later.
    const bool ownGet = InstallHookIfEmpty<std::function<QStringList()>>(h.GetCategories, [] { return ViewBoxItems(); });
    QObject::connect(&Session(), &TAdrSession::CategoriesChanged, Form,
                     [](const QStringList &Items, int Index) { SetViewBoxItems(Items, Index); });
    const bool ownText = InstallHookIfEmpty<std::function<QString()>>(h.CategoryText, [] { return ViewBoxText(); });
    // Captured by value after the last registration, because the locals are gone when the form is
    // destroyed.
    QObject::connect(Form, &QObject::destroyed, [ownGet, ownText, owned] {
        TSessionHooks &hooks = SessionHooks();
        if (ownGet)
            hooks.GetCategories = nullptr;
        if (ownText)
            hooks.CategoryText = nullptr;
        UnregisterOwnCommands(owned);
    });
}
