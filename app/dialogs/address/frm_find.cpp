/*
 * Searches the address list, with or without replacing, and shows the hits as the new content of
 * the name list. SearchText is the way in: with a sender it opens Tf_Find, copies the dialog's
 * choices into the session and runs; without one it runs again on what the session still holds.
 * SearchAndReplace turns that session state into parameters and hooks for RunSearchReplace, then
 * marks the hits and rebuilds the view, and showResult reports what the run left in the session.
 * So the session has to be filled before a run, and the run has to come before showResult.
 */
#include "frm_find.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_superedit.h"
#include "list_search.h"
#include "main_view.h"
#include "namelist.h"
#include "net_notify.h"
#include "netcom.h"
#include "searchreplace.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "viewmodes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

template <class T = QWidget>
T *Ctl(const char *name)
{
    // Yields null without a main window, so the callers test the pointer before they use it.
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(QString::fromUtf8(name)) : nullptr;
}

const QString AllCategories = QStringLiteral("Alle Kategorien");

void loadHistory(QComboBox *Box, const QString &Section)
{
    // Stops at the first empty entry, so a gap in the numbering hides whatever is stored behind
    // it.
    for (int i = 0; i <= 18; ++i) {
        const QString v = IniReadString(Section, QStringLiteral("Entry") + QString::number(i), QString());
        if (v.isEmpty())
            break;
        Box->addItem(v);
    }
}

void saveHistory(QComboBox *Box, const QString &Section)
{
    // Written in box order: the newest text, which pushHistory keeps at index 0, becomes Entry0
    // and is first again at the next loading.
    for (int i = 0; i < Box->count() && i <= 20; ++i)
        IniWriteString(Section, QStringLiteral("Entry") + QString::number(i), Box->itemText(i));
}

// The text of the box goes to the top of its history (moved there when it is already in it).
void pushHistory(QComboBox *Box)
{
    // Copied before anything is removed, because removing an item can change the current index and
    // with it the edit text.
    const QString text = Box->currentText();
    if (text.isEmpty())
        return;
    // Compared with case, so "Berlin" and "berlin" stay two separate entries.
    const int at = Box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        Box->removeItem(at);
    Box->insertItem(0, text);
    // Selecting the new item puts the text back into the edit, where SearchText reads it after the
    // dialog has closed.
    Box->setCurrentIndex(0);
}

QStringList viewCategories()
{
    QStringList cats;
    // Starts at 1: the first entry of cboAnsicht is left out, and SearchText puts "Alle
    // Kategorien" in its place.
    if (auto *box = Ctl<QComboBox>("cboAnsicht"))
        for (int i = 1; i < box->count(); ++i)
            cats << box->itemText(i);
    return cats;
}

TReplaceAnswer askReplace(const QString &Question)
{
    TMsgDlgButtons buttons{mbYes, mbNo, mbCancel};
    // Without asking, a whole run would pass the server's locks by; so "All" only on a local file.
    if (!Session().NetworkMode)
        buttons.Include(mbAll);
    switch (MsgDlg(Question, mtInformation, buttons, 0)) {
    case mrYes:
        return TReplaceAnswer::Yes;
    case mrAll:
        return TReplaceAnswer::All;
    case mrNo:
        return TReplaceAnswer::No;
    // Whatever is not Yes, All or No counts as Cancel, so closing the box never leads to a
    // replacement.
    default:
        return TReplaceAnswer::Cancel;
    }
}

// The run over the addresses with the stored search state; True when anything was found.
bool SearchAndReplace(bool Replace)
{
    TAdrSession &s = Session();
    QList<int> visit;
    // visit holds indexes into AdrList: in list order for all addresses, or in the order of the
    // view, whose entries carry the index in Objects.
    if (s.SearchAllAdrs) {
        visit.reserve(s.AdrList.Count());
        for (int i = 0; i < s.AdrList.Count(); ++i)
            visit << i;
    } else {
        for (int p = 0; p < s.ViewList.Count(); ++p)
            visit << s.ViewList.Objects(p);
    }
    TSearchReplaceParams params;
    params.Term = s.SearchTerm;
    params.TermLower = s.SearchTermLower;
    params.Replacement = s.ReplaceTerm;
    params.FieldName = s.SearchFieldName;
    params.Category = s.SearchCategory;
    params.MatchCase = s.SearchMatchCase;
    params.WholeWord = s.SearchWholeWord;
    TSearchReplaceHooks hooks;
    hooks.Ask = askReplace;
    // One text of 14 digits, year down to seconds, made before the run, so it does not move on
    // while questions are open.
    hooks.Now = SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    // In network mode an address is asked for through CanEditAdr before its change and goes out
    // through SendUpdateAndRelease after it. Locally both hooks stay unset.
    if (s.NetworkMode) {
        hooks.BeforeChange = [](TAdresse *a) { return NetCom()->CanEditAdr(a); };
        hooks.AfterChange = [](TAdresse *a) { SendUpdateAndRelease(a); };
    }
    bool modified = false;
    const QList<int> found = RunSearchReplace(s.AdrList, visit, params, Replace, hooks, &modified);
    // Only set here and not cleared: an earlier unsaved change must outlast a run that changes
    // nothing.
    if (modified)
        s.AdrFileModified = true;
    for (int i : found)
        s.AdrList[i]->InFilter = true;
    // showResult reads this from the session. Without a hit the function ends here and the name
    // list stays as it was.
    s.SearchFound = !found.isEmpty();
    if (!s.SearchFound)
        return false;

    BuildViewList(found);
    if (auto *box = Ctl<QComboBox>("cboAnsicht")) {
        // Index -1 shows that no category describes the list any more. The blocker keeps this
        // change from sending signals, which could lead back into Suchen1Click, where cboAnsicht
        // as the sender repeats the search.
        const QSignalBlocker block(box);
        box->setCurrentIndex(-1);
    }
    ShowRebuiltViewList();
    if (AppWindows.frm_Main && AppWindows.frm_Main->isVisible())
        if (QWidget *grid = Ctl("sgNames"))
            grid->setFocus();
    UpdateStatusLine();
    RepaintNameList();
    return true;
}

void showResult()
{
    if (!Session().SearchFound) {
        MsgDlg(QStringLiteral("Es wurde kein passender Text gefunden"), mtInformation, mbOK, 0);
        return;
    }
    if (QWidget *panel = Ctl("pnAuswahlInfo"))
        panel->setVisible(true);
    if (auto *memo = Ctl<QPlainTextEdit>("mAuswahl")) {
        // With the term "Berlin" and 3 addresses in the view this reads "Suchergebnis von Berlin (
        // 3 )".
        memo->setPlainText(QStringLiteral("Suchergebnis von ") + Session().SearchTerm + QStringLiteral(" ( ") +
                           QString::number(Session().ViewList.Count()) + QStringLiteral(" )"));
        if (QTextDocument *doc = memo->document())
            doc->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    }
    if (Session().ViewList.Count() > 0)
        if (TNameList *list = TNameList::Instance())
            list->MakeEntryCurrent(SortedIndex(0));
    if (QWidget *sbAll = Ctl("sbAll"))
        sbAll->setEnabled(true);
}

} // namespace

QString SearchFieldCaption(const QString &FieldName)
{
    if (FieldName == u"PicturePath")
        return QStringLiteral("[Bild]");
    if (FieldName == u"DocFiles")
        return QStringLiteral("[Dokument]");
    // "Alle Felder" contains "feld" as well, so it has to be excepted before the test for the
    // numbered fields.
    if (FieldName != AllFieldsText && FieldName.toLower().contains(QStringLiteral("feld")))
        return GetFieldDisplayName(FieldName, true);
    return FieldName;
}

Tf_Find::Tf_Find(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Find"));
    setWindowTitle(QStringLiteral("Suchen oder ersetzen..."));
    auto *col = new QVBoxLayout(this);
    nb1 = new QTabWidget(this);
    nb1->setObjectName(QStringLiteral("nb1"));
    for (const char *page : {"Suchen", "Ersetzen"}) {
        auto *w = new QWidget(nb1);
        w->setObjectName(QString::fromUtf8(page));
        new QVBoxLayout(w);
        nb1->addTab(w, QString::fromUtf8(page));
    }
    col->addWidget(nb1);

    // One set of controls serves both pages; it moves to the page shown.
    m_body = new QWidget(this);
    auto *form = new QFormLayout(m_body);
    txtFind = new QComboBox(m_body);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setEditable(true);
    txtFind->setInsertPolicy(QComboBox::NoInsert);
    txtFind->setMinimumWidth(320);
    auto *lblFind = new QLabel(QStringLiteral("Suche &nach:"), m_body);
    lblFind->setBuddy(txtFind);
    form->addRow(lblFind, txtFind);
    txtReplace = new QComboBox(m_body);
    txtReplace->setObjectName(QStringLiteral("txtReplace"));
    txtReplace->setEditable(true);
    txtReplace->setInsertPolicy(QComboBox::NoInsert);
    lblReplace = new QLabel(QStringLiteral("Ersetze &durch:"), m_body);
    lblReplace->setBuddy(txtReplace);
    form->addRow(lblReplace, txtReplace);
    cbKats = new QComboBox(m_body);
    cbKats->setObjectName(QStringLiteral("cbKats"));
    form->addRow(QStringLiteral("Kategorie:"), cbKats);
    cbFields = new QComboBox(m_body);
    cbFields->setObjectName(QStringLiteral("cbFields"));
    cbFields->setMaxVisibleItems(20);
    // Each entry carries its field name as data beside the caption. ChosenField reads the data, so
    // a caption may change without touching the search.
    cbFields->addItem(AllFieldsText, AllFieldsText);
    for (const QString &f : SearchFieldChoices())
        cbFields->addItem(SearchFieldCaption(f), f);
    form->addRow(QStringLiteral("Feld:"), cbFields);
    cbAuswahl = new QComboBox(m_body);
    cbAuswahl->setObjectName(QStringLiteral("cbAuswahl"));
    // SearchText takes index 0 as "all addresses", so the order of these two entries must stay.
    cbAuswahl->addItems({QStringLiteral("In allen Adressen"), QStringLiteral("In der aktuellen Auswahl")});
    form->addRow(QStringLiteral("Suchbereich:"), cbAuswahl);
    cbUplowCheck = new QCheckBox(QStringLiteral("Groß-/Kleinschreibung beachten"), m_body);
    cbUplowCheck->setObjectName(QStringLiteral("cbUplowCheck"));
    form->addRow(QString(), cbUplowCheck);
    cbWordCheck = new QCheckBox(QStringLiteral("Nur ganze Wörter suchen"), m_body);
    cbWordCheck->setObjectName(QStringLiteral("cbWordCheck"));
    form->addRow(QString(), cbWordCheck);
    Label6 = new QLabel(QStringLiteral("Hinweis: In den Feldern [Bild] bzw. [Dokument] kann nur gesucht oder Text ersetzt werden, wenn diese "
                                       "explizit zur Suche ausgewählt werden."),
                        m_body);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);
    form->addRow(Label6);

    auto *buttons = new QHBoxLayout;
    bnHelp = new QPushButton(QStringLiteral("&Hilfe"), this);
    bnHelp->setObjectName(QStringLiteral("bnHelp"));
    bnHelp->setAutoDefault(false);
    bnOK = new QPushButton(QStringLiteral("&Ok"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->setDefault(true);
    bnESC = new QPushButton(QStringLiteral("&Abbrechen"), this);
    bnESC->setObjectName(QStringLiteral("bnESC"));
    bnESC->setAutoDefault(false);
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnESC);
    col->addLayout(buttons);

    connect(bnOK, &QPushButton::clicked, this, [this] { bnOKClick(); });
    connect(bnESC, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [this] { GuardedCall(bnHelp, [] { OpenHelpTopic(QStringLiteral("Dialog_Suchen_Ersetzen.htm")); }); });
    // Connected only now: adding the first tab already changed the current index, and nb1Change
    // would have used m_body and txtReplace before they existed.
    connect(nb1, &QTabWidget::currentChanged, this, [this] { nb1Change(); });

    loadHistory(txtFind, QStringLiteral("Find"));
    loadHistory(txtReplace, QStringLiteral("Replace"));
    txtFind->setCurrentIndex(txtFind->count() > 0 ? 0 : -1);
    txtReplace->setCurrentIndex(-1);
    nb1->setCurrentIndex(0);
    // Called by hand, since the index is 0 already and setCurrentIndex sends no signal; m_body
    // would otherwise sit in no page.
    nb1Change();
    WinMan.InitRescale(this);
}

Tf_Find::~Tf_Find()
{
    // Runs after Cancel too, but new texts are in the boxes only when bnOKClick has pushed them.
    // The boxes still exist here, as child widgets are destroyed later by the base class.
    saveHistory(txtFind, QStringLiteral("Find"));
    saveHistory(txtReplace, QStringLiteral("Replace"));
    WinMan.RemoveFrm(this);
}

bool Tf_Find::ReplacePage() const
{
    // Follows the order in which the constructor adds the tabs: 0 is "Suchen", 1 is "Ersetzen".
    return nb1->currentIndex() == 1;
}

QString Tf_Find::ChosenField() const
{
    return cbFields->currentIndex() >= 0 ? cbFields->currentData().toString() : AllFieldsText;
}

void Tf_Find::nb1Change()
{
    QWidget *page = nb1->currentWidget();
    // Adding m_body to this layout makes the page its new parent and takes it off the other one;
    // texts typed so far move along.
    page->layout()->addWidget(m_body);
    // Moving to another page hides the controls; they are shown there again.
    m_body->show();
    txtReplace->setVisible(ReplacePage());
    lblReplace->setVisible(ReplacePage());
    txtFind->setFocus();
}

void Tf_Find::bnOKClick()
{
    pushHistory(txtFind);
    pushHistory(txtReplace);
    accept();
}

void SearchText(QObject *Sender)
{
    TAdrSession &s = Session();
    // Term, field and options are those of the last accepted dialog. A repeated run only searches,
    // even if that one replaced.
    if (!Sender) {
        s.SearchFound = false;
        SearchAndReplace(false);
        showResult();
        return;
    }
    bool replace = false;
    {
        Tf_Find dlg(AppWindows.frm_Main);
        auto *search = Ctl<QLineEdit>("txtSuchen");
        // When the user was last typing in the main window's search field, its text takes
        // precedence over the newest history entry.
        if (search && AppWindows.frm_Main && AppWindows.frm_Main->focusWidget() == search)
            dlg.txtFind->setEditText(search->text());
        dlg.txtReplace->setEditText(s.ReplaceTerm);
        dlg.cbKats->addItem(AllCategories);
        dlg.cbKats->addItems(viewCategories());
        dlg.cbKats->setCurrentIndex(0);
        // Cancel leaves before the session is touched, so a later repeat still uses the previous
        // search.
        if (dlg.exec() != QDialog::Accepted)
            return;
        ResetFilterHits();
        s.SearchTerm = dlg.txtFind->currentText();
        s.ReplaceTerm = dlg.txtReplace->currentText();
        // Has to be renewed together with SearchTerm, because SearchAndReplace hands on both.
        s.SearchTermLower = LowerCaseSearch(s.SearchTerm);
        s.SearchFieldName = dlg.ChosenField();
        s.SearchCategory = dlg.cbKats->currentText();
        s.SearchMatchCase = dlg.cbUplowCheck->isChecked();
        s.SearchWholeWord = dlg.cbWordCheck->isChecked();
        s.SearchAllAdrs = dlg.cbAuswahl->currentIndex() == 0;
        s.SearchFound = false;
        replace = dlg.ReplacePage();
        // The dialog closes (and writes its histories) before the run asks its questions.
    }
    SearchAndReplace(replace);
    showResult();
}

void InstallFindCommands(Tfrm_Main *Form)
{
    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("Suchen1Click"), [](QObject *Sender) {
        // A change of the view box repeats the shown search result without the dialog.
        const bool repeat = Sender && Sender->objectName() == u"cboAnsicht";
        // A null sender means "repeat" to SearchText, so a call that has none passes the main
        // window instead to get the dialog.
        SearchText(repeat ? nullptr : (Sender ? Sender : AppWindows.frm_Main));
    });
    // The list is captured by value, since this function has long returned when the form is
    // destroyed. It must therefore be complete before this line.
    QObject::connect(Form, &QObject::destroyed, [owned] { UnregisterOwnCommands(owned); });
}
