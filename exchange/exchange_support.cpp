/*
 * Gives the import and export dialogs their file pickers, progress, file writing and wizard frame.
 * The pickers, ExecExchangeDialog and the progress look in the one table behind ExchangeHooks() at
 * the moment of the call and use Qt's own dialogs where a hook is empty. A save dialog request
 * travels by reference, so the answer comes back in the same struct that carried the question.
 * Writing ends in WriteExchangeFileWith, which turns the outcome into a message and a bool. A
 * wizard derived from TExchangeWizard builds its pages after the base constructor, then calls
 * AddWizardButtons and RestoreWizardPos; the base destructor stores the window place.
 */
#include "exchange_support.h"
#include "adr_session.h"

#include "adr_lists.h"
#include "export_target.h"
#include "session_hooks.h"
#include "tw_input.h"
#include "tw_codepage.h"
#include "tw_fileidentity.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The table is made on the first call and is the same object for all callers. An assignment
// through the returned reference takes effect from the next dialog on, because no caller here
// keeps a copy of a hook.
TExchangeHooks &ExchangeHooks()
{
    static TExchangeHooks hooks;
    return hooks;
}

namespace {

// Turns a filter of "text|patterns" pairs into Qt's form, where the patterns stand in parentheses.
// "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)".
QStringList nameFilters(const QString &Filter)
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList r;
    // An unpaired last part is dropped. An empty Filter splits into one empty part, so the loop
    // does not run and the list stays empty.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        // A text that has a parenthesis already is taken as it is, and its pattern part is then
        // not used: Qt reads the patterns from the parentheses in the text.
        if (!text.contains(QLatin1Char('(')))
            text += QStringLiteral(" (") + QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                    QLatin1Char(')');
        r << text;
    }
    return r;
}

// Request is written only after the dialog was accepted; on a cancel it still holds the caller's
// values.
bool runDialog(TSaveDialogRequest &Request, bool Save)
{
    // Without a folder of its own a dialog starts in the data folder, not wherever the program
    // happened to be started.
    QFileDialog d(QApplication::activeWindow(), Request.Title, Request.InitialDir.isEmpty() ? DataDir : Request.InitialDir);
    d.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's own dialog is used on all platforms, not the system's.
    d.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = nameFilters(Request.Filter);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        // FilterIndex counts from 1. With three filters, 2 selects the second; 0 or 4 lies outside
        // the list and falls back to the first.
        d.selectNameFilter(filters.value(Request.FilterIndex - 1, filters.first()));
    }
    if (!Request.DefaultExt.isEmpty())
        d.setDefaultSuffix(Request.DefaultExt);
    if (!Request.FileName.isEmpty())
        // by name (look only): proposes a free name in the folder the dialog opens in; the user chooses the file
        d.selectFile(Request.ProposeFreeName ? FreeExportName(d.directory().absoluteFilePath(Request.FileName)) : Request.FileName);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return false;
    Request.FileName = d.selectedFiles().first();
    // Back to counting from 1. A filter that is not in the list gives -1 + 1 = 0, which means
    // none.
    Request.FilterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
    return true;
}

} // namespace

// Without an open file, or with a blank name, the answer is False. Blanks around FileName are
// ignored.
bool IsOpenAddressFile(const QString &FileName)
{
    const QString open = Session().CurrentFileName;
    if (FileName.trimmed().isEmpty() || open.isEmpty())
        return false;
    const QFileInfo a(FileName.trimmed()), b(open);
    // by name (look only): whether a name is the open address file, to refuse it
    const QString ca = a.canonicalFilePath(), cb = b.canonicalFilePath();
    // The canonical path resolves links but is empty for a file that does not exist. If either one
    // is empty, the absolute paths are compared, which still catches relative spellings.
    return !ca.isEmpty() && !cb.isEmpty() ? ca == cb : a.absoluteFilePath() == b.absoluteFilePath();
}

bool ExchangeOpenDialog(TSaveDialogRequest &Request)
{
    if (ExchangeHooks().OpenDialog)
        return ExchangeHooks().OpenDialog(Request);
    return runDialog(Request, false);
}

bool ExchangeSaveDialog(TSaveDialogRequest &Request)
{
    if (ExchangeHooks().SaveDialog)
        return ExchangeHooks().SaveDialog(Request);
    return runDialog(Request, true);
}

QString ExchangeChooseFolder(const QString &Caption, const QString &StartFolder)
{
    if (ExchangeHooks().ChooseFolder)
        return ExchangeHooks().ChooseFolder(Caption, StartFolder);
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), Caption, StartFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

// Runs the dialog and survives its deletion while it is open. The caller keeps the ownership, as
// nothing is deleted here.
int ExecExchangeDialog(QDialog *Dialog)
{
    if (ExchangeHooks().ExecDialog)
        return ExchangeHooks().ExecDialog(Dialog);
    QPointer<QDialog> guard(Dialog);
    const int r = Dialog->exec();
    // The guard turns null when the dialog was destroyed inside exec(). Reporting Rejected then
    // keeps the caller from reading the fields of a dialog that is gone.
    return guard ? r : QDialog::Rejected;
}

// No window is made yet; the first call of operator() does that, so a job that never reports shows
// nothing.
TExchangeProgress::TExchangeProgress(QWidget *Owner, const QString &Label) : m_owner(Owner), m_label(Label) {}

TExchangeProgress::~TExchangeProgress()
{
    // The window is also a child of m_owner, so this object has to end before its owner does.
    // Deleting a null pointer, when no window was made, does nothing.
    delete m_dialog;
}

// Has to be called repeatedly during the work, since the window is updated and a click on
// "Abbrechen" is noticed only in here.
bool TExchangeProgress::operator()(qint64 Done, qint64 Total)
{
    if (ExchangeHooks().Progress)
        return ExchangeHooks().Progress(m_label, Done, Total);
    // Sizes in KiB keep a file of several gigabytes within the dialog's int range.
    const int total = int(std::max<qint64>(1, Total / 1024));
    // A total below 1024 bytes is raised to 1, because a range of 0 to 0 would show Qt's busy
    // display. Done is capped at the total. With Total 1500 and Done 1024 both become 1, so the
    // bar can be full shortly before the end.
    const int done = int(std::min<qint64>(Done / 1024, total));
    // The range is set once, from the Total of the first call. Later calls only move the value, so
    // Total should stay the same throughout one job.
    if (!m_dialog) {
        m_dialog = new QProgressDialog(m_label, QStringLiteral("Abbrechen"), 0, total, m_owner);
        m_dialog->setObjectName(QStringLiteral("ExchangeProgress"));
        m_dialog->setWindowTitle(QStringLiteral("Bitte warten..."));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(500);
        // Since the rounded value can reach the maximum early, the window must neither close nor
        // reset itself there. It stays until the destructor.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
    }
    m_dialog->setValue(done);
    // Lets a waiting click on "Abbrechen" arrive while the work occupies the window thread. It has
    // to come before wasCanceled(), or the cancel would be seen one call later.
    QApplication::processEvents();
    return !m_dialog->wasCanceled();
}

QString ExchangeWriteErrorText(const QString &FileName, const QString &Reason, bool Unchanged)
{
    return QStringLiteral("Die Datei \"") + FileName + QStringLiteral("\" konnte nicht geschrieben werden.\r\r") + Reason +
           (Unchanged ? QStringLiteral("\r\rEine vorhandene Datei dieses Namens ist unverändert geblieben.")
                      : QStringLiteral("\r\rDie Datei wurde ersetzt, doch das System hat nicht bestätigt, dass ihr neuer Inhalt "
                                       "auf dem Datenträger steht. Bitte prüfen Sie sie."));
}

QString ExportDoneText(int Count, const QString &File)
{
    return QStringLiteral("Insgesamt ") + QString::number(Count) + QStringLiteral(" Adressen exportiert!\r\rZieldatei: ") + File;
}

// A write that takes fewer bytes than given makes the writer return False, and so counts as a
// failure.
bool WriteExchangeFile(const QString &FileName, const QByteArray &Bytes)
{
    // by name (helper): writes the export file its caller names
    return WriteExchangeFileWith(FileName, [&Bytes](QIODevice &Out) { return Out.write(Bytes) == Bytes.size(); });
}

// There are three outcomes: failed (message, False), written but not confirmed (message, True),
// and written (no message, True). The caller need not show an error of its own.
bool WriteExchangeFileWith(const QString &FileName, const std::function<bool(QIODevice &)> &Write)
{
    QString reason;
    // A failure after the new file took the place of the old one (its folder not synced) must
    // not claim that the old one stayed.
    // by name (helper): the identity of the file its caller names, to tell whether a failed write changed it
    const std::optional<TFileIdentity> before = FileIdentityOf(FileName);
    // by name (helper): writes the export file its caller names
    if (!WriteFileSafelyWith(FileName, Write, reason)) {
        // by name (helper): the identity of the file its caller names, to tell whether a failed write changed it
        ShowMsg(ExchangeWriteErrorText(FileName, reason, FileIdentityOf(FileName) == before));
        return false;
    }
    // Written, though the system did not confirm it on the disk: said as it is, and the export
    // counts as done.
    if (!reason.isEmpty())
        ShowMsg(reason);
    return true;
}

bool ExchangeInputQuery(const QString &Caption, const QString &Prompt, QString &Value)
{
    return InputText(Caption, Prompt, Value, false);
}

// The row goes through two steps: SortedIndex turns the shown position into an index of the view
// list, and the number kept there is the index in AdrList. Both ends are range checked, so a row
// without a valid address gives nullptr.
TAdresse *CurrentRowAddress()
{
    TMyStrList &view = Session().ViewList;
    if (view.Count() == 0 || view.ItemIndex < 0 || view.ItemIndex >= view.Count())
        return nullptr;
    const int adr = view.Objects(SortedIndex(view.ItemIndex));
    return adr >= 0 && adr < Session().AdrList.Count() ? Session().AdrList.Items(adr) : nullptr;
}

QPushButton *ExchangeButton(const char *Name, const QString &Text, QWidget *Parent)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    // In a QDialog a push button is otherwise auto-default and would take Enter when it has the
    // focus. The wizard names its default button explicitly instead.
    b->setAutoDefault(false);
    return b;
}

QPlainTextEdit *ExchangeMemo(const char *Name, const QString &Text, QWidget *Parent)
{
    auto *m = new QPlainTextEdit(Text, Parent);
    m->setObjectName(QString::fromLatin1(Name));
    m->setReadOnly(true);
    m->setMaximumHeight(90);
    return m;
}

QCheckBox *ExchangeCheck(const char *Name, const QString &Text, QWidget *Parent)
{
    auto *c = new QCheckBox(Text, Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

QHBoxLayout *ExchangeRow(std::initializer_list<QWidget *> Widgets)
{
    auto *row = new QHBoxLayout;
    for (QWidget *w : Widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

// Builds only the caption and the empty page stack. The page stack gets the stretch, so extra
// height goes to the pages and not to the caption.
TExchangeWizard::TExchangeWizard(QWidget *Owner, const QString &Name, const QString &Title, const QString &PosKey)
    : QDialog(Owner), m_posKey(PosKey)
{
    setObjectName(Name);
    setWindowTitle(Title);
    setSizeGripEnabled(true);
    m_layout = new QVBoxLayout(this);
    lbSteps = new QLabel(this);
    lbSteps->setObjectName(QStringLiteral("lbSteps"));
    QFont bold = lbSteps->font();
    bold.setBold(true);
    lbSteps->setFont(bold);
    m_layout->addWidget(lbSteps);
    nb1 = new QStackedWidget(this);
    nb1->setObjectName(QStringLiteral("nb1"));
    m_layout->addWidget(nb1, 1);
}

// The place is stored here, so it is kept whichever way the wizard was closed. RemoveFrm undoes
// the registration made by InitRescale.
TExchangeWizard::~TExchangeWizard()
{
    // by name (private): the settings file
    SaveWindowPos(this, IniFileName, m_posKey);
    WinMan.RemoveFrm(this);
}

void TExchangeWizard::AddWizardButtons(const QString &HelpTopic)
{
    auto *nav = new QHBoxLayout;
    bnHelp = ExchangeButton("bnHelp", QStringLiteral("&Hilfe"), this);
    bnBack = ExchangeButton("bnBack", QStringLiteral("<<   &Zurück"), this);
    bnWeiter = ExchangeButton("bnWeiter", QStringLiteral("&Weiter   >>"), this);
    bnWeiter->setDefault(true);
    bnAbbruch = ExchangeButton("bnAbbruch", QStringLiteral("&Abbrechen"), this);
    nav->addWidget(bnHelp);
    nav->addStretch(1);
    nav->addWidget(bnBack);
    nav->addWidget(bnWeiter);
    nav->addWidget(bnAbbruch);
    m_layout->addLayout(nav);

    // The lambdas call the virtual methods, so the click reaches the step logic of the derived
    // wizard.
    connect(bnWeiter, &QPushButton::clicked, this, [this] { bnWeiterClick(); });
    connect(bnBack, &QPushButton::clicked, this, [this] { bnBackClick(); });
    connect(bnAbbruch, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [HelpTopic] { OpenHelpTopic(HelpTopic); });
}

// Width and Height are used only if no stored place could be loaded under m_posKey.
void TExchangeWizard::RestoreWizardPos(int Width, int Height)
{
    WinMan.InitRescale(this);
    // by name (private): the settings file
    if (!LoadWindowPos(this, IniFileName, m_posKey, false))
        resize(Width, Height);
}

QString TExchangeWizard::ChooseOwnFileToSave(const QString &Filter, const QString &Ext, const QString &PathKey,
                                             const QString &DefaultDir)
{
    TSaveDialogRequest req;
    req.Filter = Filter;
    req.DefaultExt = Ext;
    req.InitialDir = IniReadString(QStringLiteral("Optionen"), PathKey, DefaultDir);
    // Replaces the last extension only: with Ext "csv", "liste.v2.txt" becomes "liste.v2.csv" and
    // "liste" becomes "liste.csv". Ext is given without the dot.
    const auto withExt = [&Ext](const QString &Chosen) {
        const QFileInfo fi(Chosen);
        return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') + Ext;
    };
    return ChooseExportFile(req, ExchangeSaveDialog, withExt) ? req.FileName : QString();
}

QList<QRadioButton *> TExchangeWizard::MakeSeparatorButtons(QWidget *Page, const QString &Tabs, const QString &Semicolons,
                                                            const QString &Commas, bool CommaFirst)
{
    auto make = [Page](const QString &Text, const char *Name) {
        auto *b = new QRadioButton(Text, Page);
        b->setObjectName(QString::fromLatin1(Name));
        return b;
    };
    // The semicolon is in the middle either way. The order of creation matters because Qt's tab
    // order follows it.
    QRadioButton *first = CommaFirst ? (optKommas = make(Commas, "optKommas")) : (optTabulatoren = make(Tabs, "optTabulatoren"));
    optSemikolons = make(Semicolons, "optSemikolons");
    QRadioButton *last = CommaFirst ? (optTabulatoren = make(Tabs, "optTabulatoren")) : (optKommas = make(Commas, "optKommas"));
    // The buttons exclude one another through their common parent Page, so this check leaves
    // exactly one chosen.
    optSemikolons->setChecked(true);
    return {first, optSemikolons, last};
}

// Needs MakeSeparatorButtons first, since the button pointers are null until then. The semicolon
// is the answer if neither of the others is checked.
QChar TExchangeWizard::ChosenSeparator() const
{
    if (optKommas->isChecked())
        return QLatin1Char(',');
    if (optTabulatoren->isChecked())
        return QLatin1Char('\t');
    return QLatin1Char(';');
}

// The folder is only read here; storing a new one under PathKey is left to the caller.
QString TExchangeWizard::ChooseOwnFileToOpen(const QString &Filter, const QString &PathKey, const QString &DefaultDir)
{
    TSaveDialogRequest req;
    req.Filter = Filter;
    req.InitialDir = IniReadString(QStringLiteral("Optionen"), PathKey, DefaultDir);
    return ExchangeOpenDialog(req) ? req.FileName : QString();
}
