/*
 * Lets the user pick a letter template with a subject and reference line, fills a copy with the
 * current address and hands it to the word processor. FillTemplateList runs at each showing, sets
 * SelPath and lists the templates suited to the configured program; bnOkClick and bnDelReportClick
 * build their paths from SelPath. The subject and reference suggestions come from numbered
 * settings entries, and a short timer turns date placeholders in those boxes into real dates.
 * StartWordProcessor and RestoreSampleLetters are free functions that need no dialog.
 */
#include "ftvtemplate.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "exchange_support.h"
#include "export_target.h"
#include "tw_filepath.h"
#include "handoff.h"
#include "letter_fill.h"
#include "options.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using formparts::label;
using formparts::named;

namespace {

const QString Templates = QStringLiteral("Templates");

// Reads the entries "Kat1" to "KatN", with N stored under "NrOf". If the count is zero or absent,
// the defaults are written first and then read back: three defaults give "NrOf" 3 and "Kat1" to
// "Kat3". A list stored with count 0 therefore starts again with the defaults.
QStringList LoadTextList(const QString &Section, const QStringList &Defaults)
{
    int count = IniReadInteger(Section, QStringLiteral("NrOf"), 0);
    if (count <= 0) {
        IniWriteString(Section, QStringLiteral("NrOf"), QString::number(Defaults.size()));
        for (int i = 0; i < Defaults.size(); ++i)
            IniWriteString(Section, QStringLiteral("Kat%1").arg(i + 1), Defaults[i]);
        count = int(Defaults.size());
    }
    QStringList r;
    // The keys count from 1, not 0. An entry that the count promises but the settings lack shows
    // up as "Fehler".
    for (int i = 1; i <= count; ++i)
        r << IniReadString(Section, QStringLiteral("Kat%1").arg(i), QStringLiteral("Fehler"));
    return r;
}

QString Dmy(const QDate &D)
{
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Takes one of two ways: without a configured program the desktop decides what opens the letter,
// otherwise the program is started with it. Each way reports its own failure to the user, so
// callers get no result.
void StartWordProcessor(const QString &Program, const QString &Path)
{
    if (Program.trimmed().isEmpty()) {
        // by name (helper): opens the letter its caller names with the desktop's program
        if (OpenLinkWithDesktop(QUrl::fromLocalFile(Path)) != HandOverDone)
            ShowMsg(LinkOpenFailedText(Path));
        return;
    }
    // Only the file name is tested, without regard to letter case, so a folder called "winword"
    // does not count. Word gets "/t" and the path joined as a single argument, which makes it open
    // a new document based on that file; other programs get the plain path.
    const bool word = QFileInfo(Program).fileName().toLower().contains(QLatin1String("winword"));
    // by name (helper): starts the word processor its caller names with the letter
    if (StartProgramWith(Program, {word ? QStringLiteral("/t") + Path : Path}) != HandOverDone)
        ShowMsg(ProgramStartFailedText(Program));
}

// Builds the dialog and fills the two text boxes; the template list waits for showEvent. Folder is
// where templates are added and opened for editing.
TF_TVTemplate::TF_TVTemplate(QWidget *owner, const QString &Folder) : QDialog(owner), TemplateFolder(Folder)
{
    setObjectName(QStringLiteral("F_TVTemplate"));
    setWindowTitle(QStringLiteral("Vorlage für neues Dokument wählen..."));
    Label1 = label(QStringLiteral("Label1"),
                   QStringLiteral("Wählen Sie eine Vorlage aus und klicken auf \"OK\", um ein neues Textdokument zu erzeugen."), this);
    Label1->setWordWrap(true);
    lbReports = named(new QListWidget(this), "lbReports");
    lbReports->setSortingEnabled(true);
    lbTemplatePath = label(QStringLiteral("lbTemplatePath"), QString(), this);
    bnNewReport = named(new QPushButton(QStringLiteral("Hinzufügen"), this), "bnNewReport");
    bnNewReport->setToolTip(QStringLiteral("Fügt eine bestehende Vorlage hinzu"));
    bnEditReport = named(new QPushButton(QStringLiteral("Bearbeiten"), this), "bnEditReport");
    bnDelReport = named(new QPushButton(QStringLiteral("Löschen"), this), "bnDelReport");
    edBetreff = named(new QComboBox(this), "edBetreff");
    edBezug = named(new QComboBox(this), "edBezug");
    for (QComboBox *c : {edBetreff, edBezug}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
    }
    bnEditBetreff = named(new QPushButton(QStringLiteral("..."), this), "bnEditBetreff");
    bnEditBezug = named(new QPushButton(QStringLiteral("..."), this), "bnEditBezug");
    for (QPushButton *b : {bnEditBetreff, bnEditBezug})
        b->setFixedWidth(28);
    bnOk = named(new QPushButton(QStringLiteral("OK"), this), "bnOk");
    bnOk->setDefault(true);
    bnESC = named(new QPushButton(QStringLiteral("Abbrechen"), this), "bnESC");
    Timer1 = named(new QTimer(this), "Timer1");
    // Single shot with 200 ms: placeholders are replaced shortly after typing, not in the middle
    // of each key press.
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);

    auto *grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("lbVorlage"), QStringLiteral("Vorlage:"), this), 0, 0, 1, 2);
    grid->addWidget(lbReports, 1, 0, 1, 2);
    auto *side = new QVBoxLayout;
    side->addWidget(bnNewReport);
    side->addWidget(bnEditReport);
    side->addWidget(bnDelReport);
    side->addStretch(1);
    grid->addLayout(side, 1, 2);
    grid->addWidget(lbTemplatePath, 2, 0, 1, 3);
    grid->addWidget(label(QStringLiteral("lbBetreff"), QStringLiteral("Betreff:"), this), 3, 0);
    grid->addWidget(edBetreff, 3, 1);
    grid->addWidget(bnEditBetreff, 3, 2, Qt::AlignLeft);
    grid->addWidget(label(QStringLiteral("lbBezug"), QStringLiteral("Bezug:"), this), 4, 0);
    grid->addWidget(edBezug, 4, 1);
    grid->addWidget(bnEditBezug, 4, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bnOk);
    buttons->addWidget(bnESC);
    auto *col = new QVBoxLayout(this);
    col->addWidget(Label1);
    col->addLayout(grid, 1);
    col->addLayout(buttons);
    resize(520, 440);

    // Creation.
    WinMan.InitRescale(this);
    lbTemplatePath->setText(TemplateFolder);
    const QString program = QFileInfo(GetAppFileName()).completeBaseName();
    edBetreff->addItems(LoadTextList(QStringLiteral("Betreff_Liste"), {QStringLiteral("Registrierung ") + program,
                                                                       QStringLiteral("Steuererklärung"), QStringLiteral("Kündigung")}));
    edBezug->addItems(LoadTextList(QStringLiteral("Bezug_Liste"), {QStringLiteral("Ihr Schreiben vom <Heute>"), QStringLiteral("Ihr Fax vom <Heute>"),
                                                                   QStringLiteral("Ihre e-Mail vom <Gestern>")}));
    for (QComboBox *c : {edBetreff, edBezug}) {
        // Filling a combo box makes its first item current, so index and text are reset and the
        // letter starts without a subject or reference. The change signal is connected only
        // afterwards, so this reset does not start the timer.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
        connect(c, &QComboBox::editTextChanged, this, [this] {
            // A running timer is left alone, not restarted, so steady typing cannot put the
            // replacement off.
            if (!Timer1->isActive())
                Timer1->start();
        });
    }
    connect(Timer1, &QTimer::timeout, this, &TF_TVTemplate::Timer1Timer);
    connect(bnOk, &QPushButton::clicked, this, &TF_TVTemplate::bnOkClick);
    connect(bnESC, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(lbReports, &QListWidget::itemDoubleClicked, this, &TF_TVTemplate::bnOkClick);
    // The file dialog is kept apart from bnNewReportClick, which receives the finished path;
    // cancelling gives an empty name and changes nothing.
    connect(bnNewReport, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), TemplateFolder);
        if (!f.isEmpty())
            bnNewReportClick(f);
    });
    connect(bnEditReport, &QPushButton::clicked, this, &TF_TVTemplate::bnEditReportClick);
    connect(bnDelReport, &QPushButton::clicked, this, &TF_TVTemplate::bnDelReportClick);
    connect(bnEditBetreff, &QPushButton::clicked, this,
            [this] { EditList(edBetreff, QStringLiteral("Betreff-Liste verwalten..."), QStringLiteral("Betreff_Liste")); });
    connect(bnEditBezug, &QPushButton::clicked, this,
            [this] { EditList(edBezug, QStringLiteral("Bezug-Liste verwalten..."), QStringLiteral("Bezug_Liste")); });
}

TF_TVTemplate::~TF_TVTemplate()
{
    WinMan.RemoveFrm(this);
}

// Filling the list here and not in the constructor means that each showing picks up the current
// files, data folder and word processor setting.
void TF_TVTemplate::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    FillTemplateList();
}

// Works out the folder and file mask afresh, then restores the template used last. bnOkClick and
// bnDelReportClick rely on SelPath, so this must have run before them.
void TF_TVTemplate::FillTemplateList()
{
    SelPath = AddTrailingSlash(AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen"));
    SelTyp = QStringLiteral("Vorlagen");
    // The whole program path is searched in lower case, folders included. Word limits the list to
    // "*.dotx" and soffice to "*.ott"; with any other program, or none, every file in the folder
    // is listed.
    const QString editor = Options().OptEditorExename.toLower();
    QString mask = QStringLiteral("*");
    if (editor.contains(QLatin1String("winword")))
        mask = QStringLiteral("*.dotx");
    // Not an else branch: if the path contains both names, "*.ott" wins.
    if (editor.contains(QLatin1String("soffice")))
        mask = QStringLiteral("*.ott");
    lbReports->clear();
    // by name (user-named): the templates in the data folder the user set (by default in his Documents)
    lbReports->addItems(QDir(SelPath).entryList({mask}, QDir::Files, QDir::Name));
    // The first row is only the fallback for when the remembered template is no longer in the list
    // or the mask hides it.
    if (lbReports->count() > 0)
        lbReports->setCurrentRow(0);
    const QString last = IniReadString(Templates, QStringLiteral("Last"), QString());
    if (!last.isEmpty()) {
        const QList<QListWidgetItem *> hit = lbReports->findItems(last, Qt::MatchExactly);
        if (!hit.isEmpty())
            lbReports->setCurrentItem(hit.first());
    }
}

// Replaces the day placeholders in one box with dates counted from today: "<Gestern>" is one day
// back, "<Übermorgen>" two days ahead. QDate carries the count across the ends of months and
// years.
void TF_TVTemplate::Timer1Timer()
{
    Timer1->stop();
    // Both boxes share the timer, so the focus decides which one is meant. Whenever the subject
    // box does not have it, the reference box is handled.
    QComboBox *box = edBetreff->hasFocus() || (edBetreff->lineEdit() && edBetreff->lineEdit()->hasFocus()) ? edBetreff : edBezug;
    const QDate today = QDate::currentDate();
    QString t = box->currentText();
    const QString before = t;
    t.replace(QStringLiteral("<Heute>"), Dmy(today));
    t.replace(QStringLiteral("<Gestern>"), Dmy(today.addDays(-1)));
    t.replace(QStringLiteral("<Morgen>"), Dmy(today.addDays(1)));
    t.replace(QStringLiteral("<Übermorgen>"), Dmy(today.addDays(2)));
    // Setting the text sends editTextChanged and starts the timer again. Writing only on a real
    // change ends this: the second run finds no placeholder and leaves the box alone.
    if (t != before) {
        box->setEditText(t);
        // Puts the cursor behind the last character so that typing can go on there, since the
        // dates differ in length from the placeholders.
        if (box->lineEdit())
            box->lineEdit()->setCursorPosition(int(t.size()));
    }
}

// Stores the choice, closes the dialog and only then creates the letter. With no template selected
// it closes with mrOk and does nothing more.
void TF_TVTemplate::bnOkClick()
{
    QListWidgetItem *item = lbReports->currentItem();
    if (!item) {
        done(mrOk);
        return;
    }
    const QString name = item->text();
    IniWriteString(Templates, QStringLiteral("Last"), name);
    const QString path = SelPath + name;
    const QString lower = path.toLower();
    // done hides the dialog and sets its result but does not end this method. The code below still
    // reads the two boxes, so the object has to live until the method returns.
    done(mrOk);
    // Only templates of these two types are filled. For any other file the choice is remembered
    // and the dialog closed, but no letter is made.
    if (!lower.contains(QLatin1String(".dotx")) && !lower.contains(QLatin1String(".ott")))
        return;
    TLetterValues v;
    // The address is read at this moment, so the letter goes to whichever row is current when OK
    // is pressed.
    v.Adr = CurrentRowAddress();
    v.Subject = edBetreff->currentText();
    v.Reference = edBezug->currentText();
    v.Today = QDate::currentDate();
    v.OmitCountryCode = Options().OptLabelLkz;
    v.PrintState = Options().OptLabelPrintState;
    QString error;
    // by name (user-named): the template the user chose, filled into the letter folder of his own cache folder
    const QString copy = FillLetterTemplate(path, LetterFolder(), v, error);
    // An empty path is the sign of failure, and error then holds the text for the user. The word
    // processor is not started in that case.
    if (copy.isEmpty()) {
        ShowMsg(error);
        return;
    }
    // by name (user-named): the word processor the user set in his own settings, given the letter filled in his own
    //   cache folder
    StartWordProcessor(Options().OptEditorExename, copy);
}

// Copies the chosen file into the template folder under its own file name. The list is read again
// on every way out, so it matches the folder whether or not a copy was made.
void TF_TVTemplate::bnNewReportClick(const QString &ChosenFile)
{
    const QString target = AddTrailingSlash(TemplateFolder) + QFileInfo(ChosenFile).fileName();
    // A template of that name in the folder (perhaps one the user changed) is replaced only when
    // the user says so; the chosen file itself is already there.
    // by name (user-named): the template the user chose and its place in the template folder of his data folder
    if (ResolvedFilePath(ChosenFile) == ResolvedFilePath(target) || !MayWriteExportFile(target)) {
        FillTemplateList();
        return;
    }
    // by name (user-named): the template the user chose, copied into the template folder of his data folder
    if (!CopyFileForceDir(ChosenFile, target))
        ShowMsg(ExpandMsgPlaceholders(QStringLiteral("Die Vorlage konnte nicht nach<cr><cr><tx1><cr><cr>kopiert werden."), {target}));
    FillTemplateList();
}

// Opens the template itself, not a filled copy. The path is therefore passed without the "/t" that
// StartWordProcessor adds for Word, which would open a new document and leave the template
// unchanged.
void TF_TVTemplate::bnEditReportClick()
{
    QListWidgetItem *item = lbReports->currentItem();
    if (!item)
        return;
    const QString program = Options().OptEditorExename;
    const QString path = AddTrailingSlash(TemplateFolder) + item->text();
    // As in StartWordProcessor, an empty program setting leaves the choice to the desktop.
    if (program.trimmed().isEmpty()) {
        // by name (user-named): the template the user chose, opened by the desktop's program
        if (OpenLinkWithDesktop(QUrl::fromLocalFile(path)) != HandOverDone)
            ShowMsg(LinkOpenFailedText(path));
    // by name (user-named): the word processor the user set in his own settings, given the template he chose
    } else if (StartProgramWith(program, {path}) != HandOverDone) {
        ShowMsg(ProgramStartFailedText(program));
    }
}

void TF_TVTemplate::bnDelReportClick()
{
    QListWidgetItem *item = lbReports->currentItem();
    if (!item)
        return;
    // The name is copied before the question is asked, so prompt, deletion and error message all
    // speak of the same file.
    const QString name = item->text();
    // Only a clear "Ja" deletes.
    if (MsgDlg(QStringLiteral("Soll die Vorlage ") + name + QStringLiteral(" tatsächlich gelöscht werden?\n\n") +
                   QStringLiteral("(Hinweis: Standard-Vorlagen werden bei jedem Programmstart erneut eingelesen)"),
               mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    // by name (user-named): a template the user chose in the list, removed after his confirmation
    if (!QFile::remove(SelPath + name))
        ShowMsg(ExpandMsgPlaceholders(QStringLiteral("Die Vorlage<cr><cr><tx1><cr><cr>konnte nicht gelöscht werden."), {SelPath + name}));
    // Also runs after a failed deletion, so the list shows what is really in the folder.
    FillTemplateList();
}

// Hands the box's items to the editing hook and takes them back only if the hook returns true. If
// no hook is set or it returns false, the box keeps its old items. Nothing is written to the
// settings here; Section is passed on to the hook.
void TF_TVTemplate::EditList(QComboBox *Box, const QString &Caption, const QString &Section)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    if (!ExchangeHooks().EditTextList || !ExchangeHooks().EditTextList(this, Caption, Section, items))
        return;
    // Clearing and refilling the box changes its edit line, so the text the user has typed is kept
    // aside and put back at the end.
    const QString text = Box->currentText();
    Box->clear();
    Box->addItems(items);
    Box->setCurrentIndex(-1);
    Box->setEditText(text);
}

// Copies each sample letter that exists beside the program and is not yet in the template folder.
// Existing files are left alone, so a sample the user has changed keeps his changes, while one he
// has deleted comes back at the next call.
void RestoreSampleLetters()
{
    const QString folder = AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen/");
    for (const QString &name : SampleLetterNames) {
        const QString source = AddTrailingSlash(ResourcesDir) + name;
        // by name (user-named): the sample letters beside the program, copied into the template folder of the data
        //   folder the user set when missing there
        if (QFileInfo::exists(source) && !QFileInfo::exists(folder + name))
            // by name (user-named): as above
            CopyFileForceDir(source, folder + name);
    }
}
