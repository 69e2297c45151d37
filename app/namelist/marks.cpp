#include "marks.h"

#include "adr_session.h"
#include "tw_formparts.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "export_target.h"
#include "file_menu.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "namelist.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_stringlist.h"
#include "tw_winman.h"
#include "viewmodes.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <functional>

namespace {

template <class T = QWidget>
T *Ctl(const char *name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(QString::fromUtf8(name)) : nullptr;
}

const QString MarkFilter = QStringLiteral("Markierungsdateien (*.mak)|*.MAK");

void setToggles(bool Down)
{
    for (const char *n : {"bnSwapSelect", "bnShowMarked"})
        if (auto *b = Ctl<QAbstractButton>(n)) {
            const QSignalBlocker block(b);
            b->setChecked(Down);
        }
}

void finish()
{
    RepaintNameList();
    UpdateMarkedCount();
}

TAdresse *currentRowAdr()
{
    if (Session().ViewList.Count() == 0 || Session().ViewList.ItemIndex < 0 || Session().ViewList.ItemIndex >= Session().ViewList.Count())
        return nullptr;
    return Session().AdrList[Session().ViewList.Objects(SortedIndex(Session().ViewList.ItemIndex))];
}

void forShown(const std::function<void(TAdresse *)> &Fn)
{
    for (int p = 0; p < Session().ViewList.Count(); ++p)
        Fn(Session().AdrList[Session().ViewList.Objects(p)]);
}

} // namespace

// ---------------------------------------------------------------- range dialog

std::function<int(TF_SelectDlg *)> &TF_SelectDlg::ExecHook()
{
    static std::function<int(TF_SelectDlg *)> fn;
    return fn;
}

int TF_SelectDlg::Run(TF_SelectDlg *Dialog)
{
    return ExecHook() ? ExecHook()(Dialog) : Dialog->exec();
}

TF_SelectDlg::TF_SelectDlg(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_SelectDlg"));
    setWindowTitle(QStringLiteral("Markierung über Dialog festlegen..."));
    auto *col = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    seStart = new QSpinBox(this);
    seStart->setObjectName(QStringLiteral("seStart"));
    seStop = new QSpinBox(this);
    seStop->setObjectName(QStringLiteral("seStop"));
    form->addRow(QStringLiteral("Bereich-Start"), seStart);
    form->addRow(QStringLiteral("Bereich-Ende"), seStop);
    col->addLayout(form);
    formparts::addOkCancelRow(col, this, {}, bnOK, bnCancel);
    connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    WinMan.InitRescale(this);
}

TF_SelectDlg::~TF_SelectDlg()
{
    WinMan.RemoveFrm(this);
}

// ---------------------------------------------------------------- commands

void MarkCurrentAdr(bool Marked)
{
    if (TAdresse *a = currentRowAdr())
        a->Markiert = Marked;
    finish();
}

void MarkAllAdrs(QObject *Sender)
{
    const bool state = Sender && Sender->objectName() == u"AlleMarkieren1";
    forShown([state](TAdresse *a) { a->Markiert = state; });
    if (!state)
        if (auto *b = Ctl<QAbstractButton>("bnSwapSelect")) {
            const QSignalBlocker block(b);
            b->setChecked(false);
        }
    finish();
}

void InvertMarks()
{
    forShown([](TAdresse *a) { a->Markiert = !a->Markiert; });
    finish();
}

void MarkLinkedAdrs(QObject *Sender)
{
    if (Session().ViewList.Count() > 0 && Sender) {
        const int i = Session().AdrList.IndexOfLiveID(Sender->property("Tag").toInt());
        if (i >= 0)
            Session().AdrList[i]->Markiert = true;
    }
    finish();
}

void MarkRowRange(int Start, int Stop)
{
    for (int row = Start; row <= Stop; ++row)
        if (row >= 1 && row <= Session().ViewList.Count())
            Session().AdrList[Session().ViewList.Objects(SortedIndex(row - 1))]->Markiert = true;
}

void ShowSelectDialog()
{
    const int n = Session().ViewList.Count();
    TF_SelectDlg dlg(AppWindows.frm_Main);
    dlg.seStart->setRange(0, n);
    dlg.seStop->setRange(0, n);
    dlg.seStart->setValue(1);
    dlg.seStop->setValue(n);
    if (TF_SelectDlg::Run(&dlg) != QDialog::Accepted)
        return;
    const int start = dlg.seStart->value();
    MarkRowRange(start, dlg.seStop->value());
    if (start >= 1 && start <= n)
        if (TNameList *list = TNameList::Instance())
            list->MakeEntryCurrent(SortedIndex(start - 1));
    finish();
}

void UpdateMarkedCount()
{
    if (QLabel *panel = AppWindows.frm_Main ? AppWindows.frm_Main->GetStatusPanel(1) : nullptr)
        panel->setText(QString::number(MarkedShownCount()) + QStringLiteral(" ma"));
}

void ShowMarkedAdrs(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Counted from the marks, and the status panel brought up to date on the way, so marks set
    // by other code without a count update are not overlooked.
    UpdateMarkedCount();
    const int n = MarkedShownCount();
    if (n <= 0) {
        setToggles(false);
        MsgDlg(QStringLiteral("Es sind in dieser Kategorie bzw. Auswahl oder Ansicht keine Adressen markiert, dieangezeigt werden "
                              "könnten!") +
                   QStringLiteral("\n\n") + QStringLiteral("Um markierte Adressen einer anderen Kategorie bzw. aller") +
                   QLatin1Char('\n') + QStringLiteral("Kategorien anzuzeigen, wählen Sie zunächst eine andere") + QLatin1Char('\n') +
                   QStringLiteral("Kategorie bzw. die Kategorie \"*.* Alle\".") + QStringLiteral("\n\n") +
                   QStringLiteral("Rufen Sie dann den Befehl erneut auf."),
               mtInformation, mbOK, 0);
        return;
    }
    setToggles(true);
    const int id = Session().CurrentAdrIndex >= 0 && Session().CurrentAdrIndex < Session().AdrList.Count() ? Session().AdrList[Session().CurrentAdrIndex]->ID : -1;
    if (FilterPanelShown())
        ShowSelectionInFilterView();
    else
        cboAnsichtChange();
    for (int p = 0; p < Session().ViewList.Count(); ++p)
        if (Session().AdrList[Session().ViewList.Objects(p)]->ID == id) {
            if (TNameList *list = TNameList::Instance())
                list->MakeEntryCurrent(p);
            break;
        }
    RepaintNameList();
}

// ---------------------------------------------------------------- marks files

QStringList MarkFileLines()
{
    QStringList lines;
    for (const TAdresse *a : Session().AdrList)
        if (a->Markiert && a->Deleted == 0)
            lines << QString::number(a->ID);
    return lines;
}

int ApplyMarkFileLines(const QStringList &Lines)
{
    QHash<int, TAdresse *> live;
    live.reserve(Session().AdrList.Count());
    for (TAdresse *a : Session().AdrList)
        if (a->Deleted == 0 && !live.contains(a->ID))
            live.insert(a->ID, a);
    for (int i = 0; i < Lines.size(); ++i) {
        const QString t = Lines[i].trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        const int id = t.toInt(&ok);
        if (!ok)
            return i + 1;
        if (TAdresse *a = live.value(id))
            a->Markiert = true;
    }
    return 0;
}

void SaveMarkFile()
{
    TSaveDialogRequest req;
    req.Filter = MarkFilter;
    req.InitialDir = DataDir;
    req.DefaultExt = QStringLiteral("MAK");
    const auto dialog = [](TSaveDialogRequest &Req) {
        return SessionHooks().SaveFileDialog ? SessionHooks().SaveFileDialog(Req) : ExecuteSaveDialog(Req);
    };
    // Never over the open address file or another program's: the check may send the user back.
    if (!ChooseExportFile(req, dialog, [](const QString &Chosen) { return ReplaceFileExt(Chosen, QStringLiteral(".MAK")); }))
        return;
    TStringList list;
    list.AddStrings(MarkFileLines());
    // Only the numbers, one a line: no byte-order mark in front of the first.
    list.SetWriteBOM(false);
    // Written to a work file that replaces the target only when complete.
    // by name (user-named): the mark file the user chose in the save dialog
    list.SaveToFile(req.FileName);
    if (AppWindows.frm_Main && AppWindows.frm_Main->statusBar())
        AppWindows.frm_Main->statusBar()->showMessage(QStringLiteral("Markierungen gespeichert: ") + req.FileName, 30000);
}

void LoadMarkFile()
{
    TOpenDialogRequest req;
    req.Title = QStringLiteral("Markierungsdateien öffnen");
    req.Filter = MarkFilter;
    req.InitialDir = DataDir;
    if (!ExecuteOpenDialog(req) || req.FileName.isEmpty())
        return;
    TStringList list;
    // by name (user-named): the mark file the user chose in the open dialog
    list.LoadFromFile(req.FileName);
    const QStringList lines = list.ToStringList();
    const int bad = ApplyMarkFileLines(lines);
    finish();
    if (bad > 0)
        ShowMsg(QStringLiteral("Die Markierungsdatei enthält in Zeile ") + QString::number(bad) + QStringLiteral(" keine Adressnummer: \"") +
                lines[bad - 1].trimmed() + QStringLiteral("\".") + QStringLiteral("\n\n") +
                QStringLiteral("Die Markierungen der Zeilen davor wurden übernommen."));
}

void InstallMarkCommands(Tfrm_Main *Form)
{
    QStringList owned;
    auto reg = [&](const char *handler, std::function<void(QObject *)> fn) {
        RegisterOwnCommand(owned, QString::fromUtf8(handler), std::move(fn));
    };
    reg("MarkiereaktuelleAdresse1Click", [](QObject *) { MarkCurrentAdr(true); });
    reg("DemarkiereaktuelleAdresse1Click", [](QObject *) { MarkCurrentAdr(false); });
    reg("AlleMarkieren1Click", [](QObject *Sender) { MarkAllAdrs(Sender); });
    reg("bnSelectAllClick", [](QObject *) { MarkAllAdrs(AppWindows.frm_Main ? AppWindows.frm_Main->Action(QStringLiteral("AlleMarkieren1")) : nullptr); });
    reg("mnuUnselectAllDSClick", [](QObject *Sender) { MarkAllAdrs(Sender); });
    reg("Umkehren1Click", [](QObject *) { InvertMarks(); });
    reg("mnu_SelectDlgClick", [](QObject *) { ShowSelectDialog(); });
    reg("Speichern1Click", [](QObject *) { SaveMarkFile(); });
    reg("Wiederherstellen1Click", [](QObject *) { LoadMarkFile(); });
    for (const char *h : {"Mark_linkedAdress", "mnu_Mark_linkedAdressClick"})
        reg(h, [](QObject *Sender) { MarkLinkedAdrs(Sender); });
    reg("ZeigeMarkierteAlle1Click", [](QObject *Sender) {
        ShowMarkedAdrs(Sender);
        RepaintNameList();
    });
    reg("bnSelectClick", [](QObject *Sender) { ShowMarkedAdrs(Sender); });
    QObject::connect(&Session(), &TAdrSession::MarksChanged, Form, [] { UpdateMarkedCount(); });
    QObject::connect(Form, &QObject::destroyed, [owned] {
        UnregisterOwnCommands(owned);
    });
}
