/*
 * Runs three small modal dialogs over the open address window and adds menus to its fields.
 * InstallSmallDialogCommands binds command names to functions that look up AppWindows.frmAdrWork
 * when they run and do nothing without it. Each dialog function copies values from the window into
 * a dialog on the stack, runs it, and writes back only after acceptance, so cancelling leaves the
 * address fields untouched. Choices such as the note position or the counter field live in the
 * settings file and survive a cancel. SetupFieldCommands needs the window to exist already,
 * because it connects to its controls.
 */
#include "frm_smalldialogs.h"

#include "adr_inputaids.h"
#include "adr_session.h"
#include "adr_smalldialogs.h"
#include "editaids.h"
#include "frm_adrwork.h"
#include "net_notify.h"
#include "netcom.h"
#include "tw_input.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {
QLineEdit *lineEdit(const char *Name, QWidget *Parent)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    return e;
}

// Qt makes push buttons in a dialog auto-default, so Enter could press whichever one has the
// focus. Switching that off leaves Enter to the one button the dialog marks with setDefault.
QPushButton *pushButton(const char *Name, const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QLatin1String(Name));
    b->setAutoDefault(false);
    return b;
}

// Reads through FieldControlText, so callers need not know whether the named control is a line
// edit or a combo box.
QString fieldText(TfrmAdrWork *F, const char *Name)
{
    return FieldControlText(F->Control(QLatin1String(Name)));
}

// The counterpart of fieldText picks the setter by the control's real type. If no control has that
// name, both casts give null and nothing is written.
void setFieldText(TfrmAdrWork *F, const char *Name, const QString &Text)
{
    QWidget *w = F->Control(QLatin1String(Name));
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(Text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        SetComboText(c, Text);
}

// Shows the page of the address window that holds extra field Field and focuses its control.
QComboBox *showExtraField(TfrmAdrWork *F, const QString &Field)
{
    // The number follows the four letters of "Feld": "Feld8" gives 8 and page 0, "Feld16" gives 16
    // and page 2. The same index is used for the tab bar and the page stack, so the two have to
    // keep their pages in the same order.
    const int n = Field.mid(4).toInt();
    const int page = n <= 8 ? 0 : 2;
    F->TabData->setCurrentIndex(page);
    F->nbAdr->setCurrentIndex(page);
    auto *c = F->Control<QComboBox>(QStringLiteral("txt") + Field);
    if (c)
        c->setFocus();
    return c;
}

// An empty reply stands for a failed request here and is turned into the general send error, so
// the user never gets an empty message.
QString replyText(const QString &Reply)
{
    return Reply.isEmpty() ? ServerSendErrorText : Reply;
}
} // namespace

// ---------------------------------------------------------------- change of address
Tf_ChangedAdr::Tf_ChangedAdr(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_ChangedAdr"));
    setWindowTitle(QStringLiteral("Geänderte Anschrift"));
    auto *g = new QGridLayout(this);
    txtStrasse = lineEdit("txtStrasse", this);
    txtLand = lineEdit("txtLand", this);
    txtPLZ = lineEdit("txtPLZ", this);
    txtOrt = new QComboBox(this);
    txtOrt->setObjectName(QStringLiteral("txtOrt"));
    txtOrt->setEditable(true);
    // A town typed by hand stays in the edit line only; without this, Enter would add it to the
    // list of towns found for the postcode.
    txtOrt->setInsertPolicy(QComboBox::NoInsert);
    txtOrt->setMaxVisibleItems(15);
    txtTelefon1 = lineEdit("txtTelefon1", this);
    txtTelefon2 = lineEdit("txtTelefon2", this);
    txtFax = lineEdit("txtFax", this);
    txtFax2 = lineEdit("txtFax2", this);
    auto label = [&](const QString &Text, QWidget *Buddy, int Row) {
        auto *l = new QLabel(Text, this);
        // The buddy receives the focus when the letter marked with & in the label is pressed
        // together with Alt.
        l->setBuddy(Buddy);
        g->addWidget(l, Row, 0);
    };
    label(QStringLiteral("&Straße / Postf.:"), txtStrasse, 0);
    g->addWidget(txtStrasse, 0, 1, 1, 3);
    label(QStringLiteral("&L, PLZ, Ort:"), txtLand, 1);
    g->addWidget(txtLand, 1, 1);
    g->addWidget(txtPLZ, 1, 2);
    g->addWidget(txtOrt, 1, 3);
    label(QStringLiteral("&Telefon 1 + 2:"), txtTelefon1, 2);
    g->addWidget(txtTelefon1, 2, 1, 1, 2);
    g->addWidget(txtTelefon2, 2, 3);
    label(QStringLiteral("&Fax 1 + 2:"), txtFax, 3);
    g->addWidget(txtFax, 3, 1, 1, 2);
    g->addWidget(txtFax2, 3, 3);
    g->addWidget(new QLabel(QStringLiteral("Alte Anschrift"), this), 4, 0);
    mAdress = new QPlainTextEdit(this);
    mAdress->setObjectName(QStringLiteral("mAdress"));
    mAdress->setReadOnly(true);
    mAdress->setMaximumHeight(60);
    g->addWidget(mAdress, 4, 1, 1, 3);
    cbKeepOldAdr = new QComboBox(this);
    cbKeepOldAdr->setObjectName(QStringLiteral("cbKeepOldAdr"));
    cbKeepOldAdr->addItems({QStringLiteral("Am Ende des Infofelds notieren"), QStringLiteral("Am Anfang des Infofelds notieren"),
                            QStringLiteral("Nicht notieren")});
    g->addWidget(cbKeepOldAdr, 5, 1, 1, 3);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    BitBtn1 = pushButton("BitBtn1", QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    bnCancel = pushButton("bnCancel", QStringLiteral(" &Abbrechen"), this);
    row->addWidget(BitBtn1);
    row->addWidget(bnCancel);
    g->addLayout(row, 6, 0, 1, 4);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Erasing the postcode down to one character or none also empties the town. That matters for
    // eventFilter, which looks up towns only while the town is empty: going from "12345" to "1"
    // clears it, going to "12" does not.
    connect(txtPLZ, &QLineEdit::textChanged, this, [this](const QString &T) {
        if (T.size() <= 1)
            txtOrt->setEditText(QString());
    });
    txtOrt->installEventFilter(this);
    // The stored index is forced into 0 to 2, so a damaged setting such as 7 selects the last
    // entry instead of none. ChangeAddress later converts this index to a TOldAdrNote.
    cbKeepOldAdr->setCurrentIndex(std::clamp(IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("LastChangeAdr"), 0), 0, 2));
    WinMan.InitRescale(this);
}

Tf_ChangedAdr::~Tf_ChangedAdr()
{
    // Written on destruction, so the chosen note position is remembered after a cancel as well.
    IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("LastChangeAdr"), cbKeepOldAdr->currentIndex());
    WinMan.RemoveFrm(this);
}

// Fills the town list when the town box gains the focus, provided a postcode is there and the town
// is still empty; a town already entered is never overwritten. The first match is selected and the
// others stay in the drop-down list. The event is then passed on, so the box still handles its
// focus as usual.
bool Tf_ChangedAdr::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == txtOrt && Event->type() == QEvent::FocusIn && !txtPLZ->text().isEmpty() && txtOrt->currentText().isEmpty()) {
        const QStringList towns = TownsForPostcode(txtLand->text(), txtPLZ->text(), ProgramPostcodeLists(), Session().ViewList, Session().AdrList);
        // Cleared even if the lookup found nothing, so that towns of an earlier postcode don't
        // remain on offer.
        txtOrt->clear();
        if (!towns.isEmpty()) {
            txtOrt->addItems(towns);
            txtOrt->setCurrentIndex(0);
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void ChangeAddress()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    Tf_ChangedAdr d(f);
    // The two arrays are paired by index and must keep the same order and length. The postcode
    // also has to come before the town: setting a one-character postcode fires the handler that
    // empties the town, which would wipe a town set earlier.
    const char *const fields[] = {"txtStrasse", "txtLand", "txtPLZ", "txtOrt", "txtTelefon1", "txtTelefon2", "txtFax", "txtFax2"};
    QWidget *targets[] = {d.txtStrasse, d.txtLand, d.txtPLZ, d.txtOrt, d.txtTelefon1, d.txtTelefon2, d.txtFax, d.txtFax2};
    for (int i = 0; i < 8; ++i) {
        // The town is the one target that is not a line edit, so the else branch can address it
        // directly.
        if (auto *e = qobject_cast<QLineEdit *>(targets[i]))
            e->setText(fieldText(f, fields[i]));
        else
            d.txtOrt->setEditText(fieldText(f, fields[i]));
    }
    // Street, postcode and town are read before the dialog runs, because the loop after it
    // overwrites the window's fields and the note needs the former values.
    const QString oldStreet = fieldText(f, "txtStrasse");
    const QString oldPlzOrt = fieldText(f, "txtPLZ") + QLatin1Char(' ') + fieldText(f, "txtOrt");
    d.mAdress->setPlainText(oldStreet + QLatin1Char('\n') + oldPlzOrt);
    d.txtStrasse->setFocus();
    if (d.exec() != QDialog::Accepted)
        return;
    for (int i = 0; i < 8; ++i)
        setFieldText(f, fields[i], FieldControlText(targets[i]));
    // The combo box index is cast straight to the enum, so the entries of cbKeepOldAdr must stay
    // in the order of TOldAdrNote's values.
    const auto where = TOldAdrNote(d.cbKeepOldAdr->currentIndex());
    if (where != onNone) {
        f->txtInfo->SetInfoText(InfoWithOldAddress(MemoText(f->txtInfo), oldStreet, oldPlzOrt, where));
        f->txtKategorieChange(f->txtInfo);
    }
}

// ---------------------------------------------------------------- customer number
Tf_Counter::Tf_Counter(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Counter"));
    setWindowTitle(QStringLiteral("Zähler (Kundennummer) einfügen"));
    auto *col = new QVBoxLayout(this);
    auto *info = new QLabel(QStringLiteral("Klicken Sie auf \"Einfügen\", um die Zahl in das Textfeld zu übernehmen oder setzen Sie bei Bedarf "
                                           "den Zähler auf einen anderen Stand. Der Zähler wird automatisch um 1 erhöht."),
                            this);
    info->setWordWrap(true);
    col->addWidget(info);
    auto *g = new QGridLayout;
    seZaehler = new QSpinBox(this);
    seZaehler->setObjectName(QStringLiteral("seZaehler"));
    // A spin box starts out with the range 0 to 99, which would cut off larger counters; the full
    // int range also matches the clamp in InsertCustomerNumber.
    seZaehler->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    seFill = new QSpinBox(this);
    seFill->setObjectName(QStringLiteral("seFill"));
    seFill->setRange(1, 10);
    cbField = new QComboBox(this);
    cbField->setObjectName(QStringLiteral("cbField"));
    // The entries are "Feld1" to "Feld16" at indexes 0 to 15. showExtraField depends on this
    // spelling, since it takes the number from the fifth character on and builds the control's
    // name from the whole text.
    for (int i = 1; i <= 16; ++i)
        cbField->addItem(QStringLiteral("Feld%1").arg(i));
    g->addWidget(new QLabel(QStringLiteral("Zählerstand:"), this), 0, 0);
    g->addWidget(seZaehler, 0, 1);
    g->addWidget(seFill, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Stellen Mindestens"), this), 0, 3);
    g->addWidget(new QLabel(QStringLiteral("In Feld:"), this), 1, 0);
    g->addWidget(cbField, 1, 1);
    col->addLayout(g);
    cbAutoCustomNo = new QCheckBox(QStringLiteral("Dialog bei neuen Adressen automatisch aufrufen"), this);
    cbAutoCustomNo->setObjectName(QStringLiteral("cbAutoCustomNo"));
    cbAutoCustomNo->setToolTip(QStringLiteral("Einstellung gilt für die aktuelle Datei"));
    col->addWidget(cbAutoCustomNo);
    auto *note = new QLabel(QStringLiteral("Hinweis: Nach Klick auf \"Einfügen\" wird der Counter nicht automatisch zurückgesetzt, wenn Sie die "
                                           "Änderungen an der Adresse verwerfen."),
                            this);
    note->setWordWrap(true);
    col->addWidget(note);
    auto *row = new QHBoxLayout;
    bnHelp = pushButton("bnHelp", QStringLiteral("&Hilfe"), this);
    row->addWidget(bnHelp);
    row->addStretch(1);
    bnInsert = pushButton("bnInsert", QStringLiteral("Einfügen"), this);
    bnInsert->setDefault(true);
    bnCancel = pushButton("bnCancel", QStringLiteral("&Abbrechen"), this);
    row->addWidget(bnInsert);
    row->addWidget(bnCancel);
    col->addLayout(row);
    // This button does not accept directly: bnInsertClick closes the dialog only if the number is
    // still free.
    connect(bnInsert, &QPushButton::clicked, this, [this] { bnInsertClick(); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Kundennummern.htm")); });
    // finished is emitted for an accepted and for a rejected dialog alike, so the settings are
    // stored in both cases.
    connect(this, &QDialog::finished, this, [this] { StoreSettings(); });

    WinMan.InitRescale(this);
    // The field is remembered by its text. If the stored text matches no entry, findText gives -1
    // and index 15, which is "Feld16", is used, the same as the default.
    const int idx = cbField->findText(IniReadString(QStringLiteral("Optionen"), QStringLiteral("Kundennummer-Feld"), QStringLiteral("Feld16")));
    cbField->setCurrentIndex(idx >= 0 ? idx : 15);
    seFill->setValue(IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("KundennummerNUll"), 1));
    // The flag is kept under the name of the current file, so each address file has its own
    // setting, unlike the field and the digits.
    cbAutoCustomNo->setChecked(IniReadBool(QStringLiteral("AutoKundenNummern"), Session().CurrentFileName, false));
}

Tf_Counter::~Tf_Counter()
{
    WinMan.RemoveFrm(this);
}

void Tf_Counter::StoreSettings()
{
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("Kundennummer-Feld"), cbField->currentText());
    IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("KundennummerNUll"), seFill->value());
    IniWriteBool(QStringLiteral("AutoKundenNummern"), Session().CurrentFileName, cbAutoCustomNo->isChecked());
}

// Checks the number against the addresses for the chosen field. If it is taken, the dialog stays
// open with all entries so the user can pick another; only a free number reaches accept.
void Tf_Counter::bnInsertClick()
{
    if (CounterNumberUsed(Session().AdrList, cbField->currentText(), seZaehler->value())) {
        MsgBox(nullptr, QStringLiteral("Der gewählte Zähler existiert bereits. Bitte wählen Sie eine andere Nummer."), QString(), MB_OK);
        return;
    }
    accept();
}

// Takes the next number from the open file or, in network mode, from the server, lets the user
// adjust it, appends it to the chosen extra field and stores the following number as the new
// counter. In network mode a granted counter must be given back on both ways out of the dialog,
// which is why a ReleaseCounter request is sent after a cancel too.
void InsertCustomerNumber()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    Tf_Counter d(f);
    // Brings the remembered field into view before the dialog opens, so the user can see what it
    // already holds.
    showExtraField(f, d.cbField->currentText());
    qint64 counter = NextCounterOfFile();
    if (Session().NetworkMode) {
        QString netCounter;
        // If the server doesn't grant the counter, the function ends before the dialog is shown.
        // Nothing has been taken at this point, so nothing is released.
        if (!NetCom()->CanEditCounter(netCounter))
            return;
        counter = CounterFromText(netCounter);
    }
    // The counter has 64 bits but a spin box holds an int. Clamping comes before the cast because
    // a plain cast would change the number: 3000000000 becomes 2147483647 here.
    d.seZaehler->setValue(int(std::clamp<qint64>(counter, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    if (d.exec() != QDialog::Accepted) {
        // The empty counter value tells this release apart from the one after an insert, which
        // sends the new number.
        if (Session().NetworkMode)
            NetCom()->ServerRequest(QStringLiteral("cmd=ReleaseCounter") + SepKeyValue + QStringLiteral("counter="));
        return;
    }
    // Kept in 64 bits so that used + 1 cannot overflow: with the largest int, 2147483647, the next
    // counter is 2147483648.
    const qint64 used = d.seZaehler->value();
    // The field is looked up again because the user may have chosen another one in the dialog.
    if (QComboBox *c = showExtraField(f, d.cbField->currentText())) {
        // The number is appended to the existing text, so a prefix such as "K-" already in the
        // field stays in front of it.
        c->setEditText(c->currentText() + PadCounter(used, d.seFill->value()));
        f->txtKategorieChange(c);
    }
    ListSetKeyValue(Session().VerwList, QStringLiteral("counter"), QString::number(used + 1));
    if (Session().NetworkMode) {
        // The server hands the number out again unless it took the new counter: say so.
        const QString reply =
            NetCom()->ServerRequest(QStringLiteral("cmd=ReleaseCounter") + SepKeyValue + QStringLiteral("counter=") + QString::number(used + 1));
        if (reply != QLatin1String("OK"))
            ShowMsg(replyText(reply));
    }
}

// ---------------------------------------------------------------- special characters
TF_Sonderzeichen::TF_Sonderzeichen(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_Sonderzeichen"));
    setWindowTitle(QStringLiteral("Sonderzeichen einfügen..."));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *col = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    pn2 = new QLabel(this);
    pn2->setObjectName(QStringLiteral("pn2"));
    top->addWidget(pn2, 1);
    BitBtn1 = pushButton("BitBtn1", QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = pushButton("BitBtn2", QStringLiteral("Abbrechen"), this);
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    col->addLayout(top);
    sgAsciiOverview = new QTableWidget(14, 16, this);
    sgAsciiOverview->setObjectName(QStringLiteral("sgAsciiOverview"));
    sgAsciiOverview->horizontalHeader()->hide();
    sgAsciiOverview->verticalHeader()->hide();
    sgAsciiOverview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgAsciiOverview->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 16; ++c) {
            // The grid has 14 rows of 16 cells, 224 in all. A code that can't be inserted gets an
            // empty cell instead of being skipped, so that row and column still lead to the right
            // code for every cell after it.
            const int code = SpecialCharCode(r, c);
            auto *it = new QTableWidgetItem(SpecialCharInsertable(code) ? QString(QChar(code)) : QString());
            it->setTextAlignment(Qt::AlignCenter);
            sgAsciiOverview->setItem(r, c, it);
        }
    sgAsciiOverview->horizontalHeader()->setDefaultSectionSize(28);
    sgAsciiOverview->verticalHeader()->setDefaultSectionSize(24);
    col->addWidget(sgAsciiOverview, 1);
    auto show = [this] { pn2->setText(QStringLiteral(" Zeichen-Nr: ") + QString::number(SelectedCode()) + QStringLiteral("  ")); };
    connect(sgAsciiOverview, &QTableWidget::currentCellChanged, this, show);
    // A double click on a cell does the same as selecting it and pressing OK.
    connect(sgAsciiOverview, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // A cell is current from the start, so the number display and SelectedCode have something to
    // refer to before the user clicks.
    sgAsciiOverview->setCurrentCell(2, 0);
    show();
    WinMan.InitRescale(this);
    // Matches the section sizes set above: 16 columns of 28 plus 40 give a width of 488, and 14
    // rows of 24 plus 90 give a height of 426. If the sections change, these figures have to
    // follow.
    resize(16 * 28 + 40, 14 * 24 + 90);
}

TF_Sonderzeichen::~TF_Sonderzeichen()
{
    WinMan.RemoveFrm(this);
}

// The table reports -1 for row and column when no cell is current; max turns that into the first
// cell, so SpecialCharCode never gets a negative position.
int TF_Sonderzeichen::SelectedCode() const
{
    return SpecialCharCode(std::max(0, sgAsciiOverview->currentRow()), std::max(0, sgAsciiOverview->currentColumn()));
}

void InsertSpecialChar()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    // The target is noted before the dialog opens and takes the focus. QPointer becomes null if
    // the control is destroyed while the dialog runs, and the test after exec then ends the
    // function.
    QPointer<QWidget> target = f->LastComboControl;
    if (target == f->txtKategorie) {
        ShowMsg(QStringLiteral("In das Kategoriefeld kann kein Sonderzeichen eingefügt werden."));
        return;
    }
    TF_Sonderzeichen d(f);
    if (d.exec() != QDialog::Accepted || !target)
        return;
    // An empty cell can be selected and confirmed as well, so the code is tested again before it
    // is inserted.
    const int code = d.SelectedCode();
    if (!SpecialCharInsertable(code))
        return;
    target->setFocus();
    InsertFieldText(target, QString(QChar(code)));
    f->txtKategorieChange(target);
}

// ---------------------------------------------------------------- field commands
void CreateFieldFolder(const QString &Text, bool Report)
{
    // mkpath also succeeds if the folder already exists, so that case counts as done and is not
    // reported. An empty result from AbsoluteFolderOf skips mkpath and goes on to the report.
    const QString dir = AbsoluteFolderOf(Text);
    // by name (helper): makes the folder its caller names
    if (!dir.isEmpty() && QDir().mkpath(dir))
        return;
    if (Report)
        MsgBox(nullptr, QStringLiteral("Das Verzeichnis") + QStringLiteral("\n\n") + Text.trimmed() + QStringLiteral("\n\n") +
                            QStringLiteral("konnte nicht erzeugt werden!"),
               QString(), MB_OK);
}

void ShowFieldFolder(const QString &Text)
{
    // isDir is asked first because openUrl would open a plain file too, with whatever program is
    // registered for it.
    const QString dir = AbsoluteFolderOf(Text);
    // by name (helper): whether the folder its caller names is there
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        // by name (helper): opens the folder its caller names with the desktop's program
        QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

namespace {
void popFields(TfrmAdrWork *F, QComboBox *C, const QPoint &At)
{
    QLineEdit *e = C->lineEdit();
    QMenu menu(F);
    menu.setObjectName(QStringLiteral("PopFields"));
    QAction *copy = menu.addAction(QStringLiteral("Kopieren"));
    QAction *cut = menu.addAction(QStringLiteral("Ausschneiden"));
    QAction *paste = menu.addAction(QStringLiteral("Einfügen"));
    menu.addAction(QStringLiteral("Alles markieren"));
    // Both stay null unless the field's text looks like a folder. The comparisons below remain
    // valid in that case, since chosen is not null once the early return is passed.
    QAction *make = nullptr, *show = nullptr;
    if (LooksLikeFolder(C->currentText())) {
        menu.addSeparator();
        make = menu.addAction(QStringLiteral("Ordner erzeugen"));
        show = menu.addAction(QStringLiteral("Ordner anzeigen"));
    }
    // exec blocks until the menu closes and gives null if it was dismissed. The actions belong to
    // the menu on the stack, so their pointers are good only within this function.
    QAction *chosen = menu.exec(At);
    if (!chosen)
        return;
    if (chosen == copy) {
        // With nothing selected, the whole field is copied; cutting follows the same rule and then
        // empties the field.
        QApplication::clipboard()->setText(e->hasSelectedText() ? e->selectedText() : e->text());
    } else if (chosen == cut) {
        if (e->hasSelectedText()) {
            QApplication::clipboard()->setText(e->selectedText());
            e->del();
        } else {
            QApplication::clipboard()->setText(e->text());
            e->clear();
        }
    } else if (chosen == paste) {
        const QString clip = QApplication::clipboard()->text();
        // An empty text, as when the clipboard holds only an image, leaves the field and its
        // selection as they are.
        if (!clip.isEmpty())
            InsertFieldText(C, clip);
    } else if (chosen == make) {
        // by name (user-named): the folder the user typed in a field, made at his command
        CreateFieldFolder(C->currentText(), false);
    } else if (chosen == show) {
        // by name (user-named): the folder the user typed in a field, opened by the desktop at his command
        ShowFieldFolder(C->currentText());
    }
}

TInfoMemo *infoMemo()
{
    return AppWindows.frmAdrWork ? AppWindows.frmAdrWork->txtInfo : nullptr;
}

// Repeats the last search in the Info memo. Without an earlier search text it hands over to
// bnFindClick, so the menu item and the registered command also work as a first search.
void findNext()
{
    TInfoMemo *m = infoMemo();
    if (!m)
        return;
    if (AppWindows.frmAdrWork->LastInfoSearch.isEmpty()) {
        AppWindows.frmAdrWork->bnFindClick();
        return;
    }
    m->setFocus();
    if (!m->FindInInfo(AppWindows.frmAdrWork->LastInfoSearch, false))
        ShowMsg(QLatin1Char('"') + AppWindows.frmAdrWork->LastInfoSearch + QStringLiteral("\" wurde nicht gefunden."));
}

// Replaces every occurrence of a text in the Info memo.
void replaceInInfo()
{
    TInfoMemo *m = infoMemo();
    if (!m)
        return;
    QString what = AppWindows.frmAdrWork->LastInfoSearch, with;
    // An empty search text ends the command just like a cancel. It has to be refused, because an
    // empty string matches at every position and the count would be meaningless.
    if (!InputText(QStringLiteral("Ersetzen"), QStringLiteral("Suchen nach:"), what, false) || what.isEmpty())
        return;
    // An empty replacement is allowed and deletes the text that was found; only a cancel stops
    // here.
    if (!InputText(QStringLiteral("Ersetzen"), QStringLiteral("Ersetzen durch:"), with, false))
        return;
    // Stored once both questions are answered, so a cancelled replace leaves the text for
    // continuing a search unchanged.
    AppWindows.frmAdrWork->LastInfoSearch = what;
    const QString text = MemoText(m);
    // The search is case-sensitive, as is the replace below. With no match the function returns
    // before the document is touched.
    const int n = int(text.count(what));
    if (n == 0) {
        ShowMsg(QLatin1Char('"') + what + QStringLiteral("\" wurde nicht gefunden."));
        return;
    }
    QTextCursor c(m->document());
    // The cursor covers the whole document, so the finished text goes in with a single insertion
    // and not with one edit per match.
    c.select(QTextCursor::Document);
    m->InsertInfoText(c, QString(text).replace(what, with));
    AppWindows.frmAdrWork->txtKategorieChange(m);
    ShowMsg(QString::number(n) + QStringLiteral(" Stelle(n) ersetzt."));
}
} // namespace

void SetupFieldCommands()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    for (int i = 1; i <= 16; ++i) {
        auto *c = f->Control<QComboBox>(QStringLiteral("txtFeld%1").arg(i));
        // A missing field or one without an edit line is skipped, since both the menu and its
        // commands work on the line edit.
        if (!c || !c->lineEdit())
            continue;
        // With this policy the line edit emits customContextMenuRequested instead of opening its
        // built-in menu.
        c->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
        // The signal delivers a position inside the line edit, while QMenu::exec expects screen
        // coordinates, hence mapToGlobal. Using the window as context ends the connection when the
        // window is destroyed.
        QObject::connect(c->lineEdit(), &QWidget::customContextMenuRequested, f,
                         [f, c](const QPoint &At) { popFields(f, c, c->lineEdit()->mapToGlobal(At)); });
        // A chosen list entry is completed from the window's fields once the combo box has
        // taken it over.
        QObject::connect(c, &QComboBox::activated, f, [f, c] {
            // The window is also the timer's context, so the call is dropped if the window is gone
            // before the 100 ms are over.
            QTimer::singleShot(100, f, [f, c] { f->ReplacePlaceholders(c); });
        });
    }
    // The menu is found by its object name, so a second run for the same window adds no second
    // menu. The button command bnDummyReplaceClick looks it up under the same name.
    if (!f->findChild<QMenu *>(QStringLiteral("popReplace"))) {
        auto *pop = new QMenu(f);
        pop->setObjectName(QStringLiteral("popReplace"));
        QObject::connect(pop->addAction(QStringLiteral("Suchen...")), &QAction::triggered, f, [f] { f->bnFindClick(); });
        QAction *next = pop->addAction(QStringLiteral("Weitersuchen"));
        next->setObjectName(QStringLiteral("Weitersuchen1"));
        // Shown beside the item; the window itself takes the key.
        next->setShortcut(QKeySequence(Qt::Key_F3));
        next->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(next, &QAction::triggered, f, [] { findNext(); });
        QObject::connect(pop->addAction(QStringLiteral("Ersetzen...")), &QAction::triggered, f, [] { replaceInInfo(); });
    }
}

void InstallSmallDialogCommands()
{
    // The handlers capture nothing and find the window at the time of the call. They can therefore
    // be registered before any address window exists and stay valid when it is replaced.
    RegisterAdrWorkCommand(QStringLiteral("bnChangeAdrClick"), [](QObject *) { ChangeAddress(); });
    RegisterAdrWorkCommand(QStringLiteral("mnu_CounterClick"), [](QObject *) { InsertCustomerNumber(); });
    RegisterAdrWorkCommand(QStringLiteral("mnu_SonderzeichenClick"), [](QObject *) { InsertSpecialChar(); });
    RegisterAdrWorkCommand(QStringLiteral("bnDummyReplaceClick"), [](QObject *Sender) {
        TfrmAdrWork *f = AppWindows.frmAdrWork;
        if (f)
            PopupMenuAtControl(qobject_cast<QWidget *>(Sender), f->findChild<QMenu *>(QStringLiteral("popReplace")), false);
    });
    RegisterAdrWorkCommand(QStringLiteral("Weitersuchen1Click"), [](QObject *) { findNext(); });
}
