/*
 * Runs the dialog that prints selected elements of the current address.
 * PrintCurrentAddressOverDialog opens it modally and, after OK, hands its printer settings, ticked
 * elements, line limit and copies to PrintOneAddress. The constructor loads the last printer,
 * orientation and selection set from the settings file, and done writes them back.
 * FNativePrintInfo holds the print settings that the printer list, the labels and the sheet
 * preview display, so these are refreshed after it changes. A selection set lives in two sections:
 * one keeps the ordered names, the other the ticked elements under each name.
 */
#include "f_printone.h"
#include "f_print.h"

#include "adr_dataunit.h"
#include "print_job.h"
#include "print_one.h"
#include "tw_inifile.h"
#include "tw_library.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString AllElements = QStringLiteral("Alle Adresselemente");
const QString SetNamesSection = QStringLiteral("Einzelausdruck");
const QString SetsSection = QStringLiteral("Einzeldruck");
// ReadSetNames and saveSetNames both stop at this count, so names beyond the 26th entry of the
// combo box are not written to the name list.
constexpr int MaxSetNames = 26;

QStringList ReadSetNames()
{
    // by name (private): the settings file
    const TIniFile ini(IniFileName);
    QStringList names;
    // Reading ends at the first missing or empty item, so the numbering must run from Item1
    // without gaps. saveSetNames keeps it that way by rewriting the whole section.
    for (int i = 1; i <= MaxSetNames; ++i) {
        const QString n = ini.ReadString(SetNamesSection, QStringLiteral("Item") + QString::number(i), QString());
        if (n.isEmpty())
            break;
        names << n;
    }
    return names;
}

} // namespace

// These strings are the texts of the check list, the values stored in a selection set and the
// names passed on for printing. Renaming one makes stored sets lose that tick. None may contain a
// comma, because the stored sets are split at commas.
const QStringList &Tf_PrintOne::ElementNames()
{
    // The list is built once, on the first call, and the same object is returned afterwards. Its
    // order is also the order of the check list and of TickedItems.
    static const QStringList names = [] {
        QStringList l;
        for (const char *n : {"NAME", "NAME2", "NAME3", "VORNAME", "TITEL", "GEBOREN", "KATEGORIE", "ZUSATZ", "STRASSE",
                              "LAND", "PLZ", "ORT", "STAAT", "ANREDEKOPF", "ANREDE", "ANMERKUNG1", "ANMERKUNG2"})
            l << QString::fromLatin1(n);
        for (int i = 1; i <= 16; ++i)
            l << QStringLiteral("FELD") + QString::number(i);
        // This group is read as UTF-8 because GEÄNDERT contains a character outside ASCII; the
        // first group is plain ASCII.
        for (const char *n : {"TELEFON1", "TELEFON2", "HANDY", "HANDY2", "FAX", "FAX2", "EMAIL", "EMAIL2", "INTERNET",
                              "LINK", "STICHWORT", "INFO", "ERFASST", "GEÄNDERT", "BILDERLISTE", "DOKUMENTENLISTE",
                              "DSGVORELEVANT", "DSGVOAUSSCHLUSSGRUND", "DSGVOSPEICHERGRUND", "DSGVOANMERKUNG",
                              "DSGVOLOESCHDATUM", "DSGVOANONYMISIERT", "TABELLE1", "TABELLE2", "TABELLE3"})
            l << QString::fromUtf8(n);
        return l;
    }();
    return names;
}

Tf_PrintOne::Tf_PrintOne(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_PrintOne"));
    setWindowTitle(QStringLiteral("Element drucken..."));
    auto *col = new QVBoxLayout(this);

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Drucker:"), this), 0, 0);
    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    cbPrinter->setToolTip(QStringLiteral(" Drucker für die Druckausgabe festlegen. |"));
    cbPrinter->setMinimumWidth(260);
    top->addWidget(cbPrinter, 0, 1, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Papiergröße:"), this), 1, 0);
    lbPaperSize = new QLabel(this);
    lbPaperSize->setObjectName(QStringLiteral("lbPaperSize"));
    top->addWidget(lbPaperSize, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Ausrichtung:"), this), 2, 0);
    LbOrientation = new QLabel(this);
    LbOrientation->setObjectName(QStringLiteral("LbOrientation"));
    top->addWidget(LbOrientation, 2, 1);
    top->addWidget(new QLabel(QStringLiteral("Qualität:"), this), 3, 0);
    lbDPI = new QLabel(this);
    lbDPI->setObjectName(QStringLiteral("lbDPI"));
    top->addWidget(lbDPI, 3, 1);
    sbOtherSize = new QPushButton(QStringLiteral("Einstellungen ändern..."), this);
    sbOtherSize->setObjectName(QStringLiteral("sbOtherSize"));
    top->addWidget(sbOtherSize, 4, 1);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    // The fixed size matters before the dialog is shown: UpdatePrinterSettings already computes
    // the preview from the panel's width and height during construction.
    Panel1->setFixedSize(110, 110);
    // The sheet is a child of the panel and sits in no layout, so its position and size come only
    // from UpdatePrinterSettings.
    pnBlatt = new QFrame(Panel1);
    pnBlatt->setObjectName(QStringLiteral("pnBlatt"));
    pnBlatt->setAutoFillBackground(true);
    pnBlatt->setStyleSheet(QStringLiteral("background:#FFFFFF; border:1px solid #808080"));
    top->addWidget(Panel1, 1, 2, 4, 1);
    col->addLayout(top);

    auto *sets = new QHBoxLayout;
    cbSelection = new QComboBox(this);
    cbSelection->setObjectName(QStringLiteral("cbSelection"));
    cbSelection->setEditable(true);
    // Pressing Enter in the edit field adds no entry. A typed name joins the list only through
    // bnSaveSelectionSetClick, which also saves it.
    cbSelection->setInsertPolicy(QComboBox::NoInsert);
    cbSelection->setMinimumWidth(240);
    bnDelName = new QToolButton(this);
    bnDelName->setObjectName(QStringLiteral("bnDelName"));
    bnDelName->setText(QStringLiteral("-"));
    bnDelName->setToolTip(QStringLiteral("Löscht einen Eintrag aus der Liste links"));
    bnUpdate = new QToolButton(this);
    bnUpdate->setObjectName(QStringLiteral("bnUpdate"));
    bnUpdate->setText(QStringLiteral("Upd"));
    bnUpdate->setToolTip(QStringLiteral("Auswahl gemäß Listeneintrag aktualisieren"));
    bnSaveSelectionSet = new QToolButton(this);
    bnSaveSelectionSet->setObjectName(QStringLiteral("bnSaveSelectionSet"));
    bnSaveSelectionSet->setText(QStringLiteral("Sichern"));
    bnSaveSelectionSet->setToolTip(QStringLiteral("Auswahl speichern"));
    sets->addWidget(cbSelection, 1);
    sets->addWidget(bnDelName);
    sets->addWidget(bnUpdate);
    sets->addWidget(bnSaveSelectionSet);
    col->addLayout(sets);

    col->addWidget(new QLabel(QStringLiteral("Auswahl der zu druckenden Elemente:"), this));
    clbPrintInfo = new QListWidget(this);
    clbPrintInfo->setObjectName(QStringLiteral("clbPrintInfo"));
    // Four columns: the items flow top to bottom and wrap into the next column.
    clbPrintInfo->setFlow(QListView::TopToBottom);
    clbPrintInfo->setWrapping(true);
    clbPrintInfo->setResizeMode(QListView::Adjust);
    clbPrintInfo->setMinimumSize(720, 300);
    for (const QString &n : ElementNames()) {
        auto *item = new QListWidgetItem(n, clbPrintInfo);
        // The items can be ticked but not edited, since their texts must stay equal to the element
        // names.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(175, 20));
    }
    col->addWidget(clbPrintInfo, 1);

    auto *row = new QHBoxLayout;
    sbSelectAll = new QPushButton(QStringLiteral("Alle anwählen"), this);
    sbSelectAll->setObjectName(QStringLiteral("sbSelectAll"));
    sbDeselectAll = new QPushButton(QStringLiteral("Alle abwählen"), this);
    sbDeselectAll->setObjectName(QStringLiteral("sbDeselectAll"));
    row->addWidget(sbSelectAll);
    row->addWidget(sbDeselectAll);
    row->addSpacing(20);
    cbLinesRestriction = new QCheckBox(QStringLiteral("nur"), this);
    cbLinesRestriction->setObjectName(QStringLiteral("cbLinesRestriction"));
    seLinesToPrint = new QSpinBox(this);
    seLinesToPrint->setObjectName(QStringLiteral("seLinesToPrint"));
    seLinesToPrint->setRange(1, 9999);
    seLinesToPrint->setValue(5);
    row->addWidget(cbLinesRestriction);
    row->addWidget(seLinesToPrint);
    row->addWidget(new QLabel(QStringLiteral("Zeilen des Infofeldes drucken"), this));
    row->addStretch(1);
    auto *copies = new QLabel(QStringLiteral("Anzahl Kopien:"), this);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(1, 999);
    SpinEdit1->setValue(1);
    copies->setBuddy(SpinEdit1);
    row->addWidget(copies);
    row->addWidget(SpinEdit1);
    col->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // This call fills in the three button pointers, so it has to come before the connections that
    // use them.
    AddPrintDialogButtons(this, buttons, bnOk, bnESC, bnHelp);
    col->addLayout(buttons);

    // The activated signal is sent only for a choice by the user. Setting the index from code, as
    // the filling and deleting methods do, therefore triggers no handler here or for cbSelection.
    connect(cbPrinter, &QComboBox::activated, this, [this](int) { cbPrinterChange(); });
    connect(sbOtherSize, &QPushButton::clicked, this, [this] { sbOtherSizeClick(); });
    connect(cbSelection, &QComboBox::activated, this, [this](int) { ApplySetLater(); });
    connect(bnUpdate, &QToolButton::clicked, this, [this] { ApplySetLater(); });
    connect(bnSaveSelectionSet, &QToolButton::clicked, this, [this] { bnSaveSelectionSetClick(); });
    connect(bnDelName, &QToolButton::clicked, this, [this] { bnDelNameClick(); });
    connect(sbSelectAll, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(sbDeselectAll, &QPushButton::clicked, this, [this] { TickAll(false); });
    // Both accept and reject end in done, so the settings are written there for either way of
    // closing.
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnESC, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Drucken_Einzelne_Adresse.htm")); });

    // Creation.
    WinMan.InitRescale(this);
    FNativePrintInfo = SharedPrintSettings();
    // This dialog prints to the printer of its list, not into a file chosen in the print dialog.
    FNativePrintInfo.Disposition = TPrintDisposition::Spool;
    // by name (private): the settings file
    const TIniFile ini(IniFileName);
    const QString printer = ini.ReadString(QStringLiteral("Drucken2"), QStringLiteral("ActivePrinter"), QString());
    // The remembered printer is used only while it is still in the system's list; otherwise the
    // one from the shared settings stays.
    if (!printer.isEmpty() && PrintBackend().Printers().contains(printer))
        FNativePrintInfo.Printer = printer;
    // The printer must be settled before this call, because the list selects the entry named in
    // FNativePrintInfo.
    FillPrinterList();
    // "Hoch" gives orientation 0 and any other text gives 1; a missing entry counts as "Hoch".
    // UpdatePrinterSettings must follow, as it sets the label whose text done stores.
    FNativePrintInfo.SetOrientation(
        ini.ReadString(QStringLiteral("Optionen"), QStringLiteral("PrintOneOrientation"), QStringLiteral("Hoch")) ==
                QLatin1String("Hoch")
            ? 0
            : 1);
    UpdatePrinterSettings();

    cbSelection->addItems(ReadSetNames());
    int index = ini.ReadInteger(SetsSection, QStringLiteral("LastIndex"), -1);
    // The remembered index is unusable when it is missing, was stored as -1 for a name not in the
    // list, or lies past the end, such as 3 with three names. The set of all elements is then
    // chosen, and added to the list if it is absent.
    if (index == -1 || cbSelection->count() == 0 || index >= cbSelection->count()) {
        index = cbSelection->findText(AllElements);
        if (index < 0) {
            cbSelection->addItem(AllElements);
            index = cbSelection->count() - 1;
            saveSetNames();
        }
        TickAll(true);
        // The full list is stored again under this name, replacing an earlier value, so the
        // ApplySet call below ticks every element.
        IniWriteString(SetsSection, AllElements, ElementNames().join(QLatin1Char(',')) + QLatin1Char(','));
    }
    cbSelection->setCurrentIndex(index);
    ApplySet(cbSelection->currentText());
}

Tf_PrintOne::~Tf_PrintOne()
{
    WinMan.RemoveFrm(this);
}

QStringList Tf_PrintOne::TickedItems() const
{
    QStringList t;
    for (int i = 0; i < clbPrintInfo->count(); ++i)
        if (clbPrintInfo->item(i)->checkState() == Qt::Checked)
            t << clbPrintInfo->item(i)->text();
    return t;
}

// An unticked box gives 0, which can't be mistaken for a line count because a ticked one gives at
// least 1.
int Tf_PrintOne::InfoMaxLines() const
{
    return cbLinesRestriction->isChecked() ? qMax(1, seLinesToPrint->value()) : 0;
}

void Tf_PrintOne::TickAll(bool Ticked)
{
    for (int i = 0; i < clbPrintInfo->count(); ++i)
        clbPrintInfo->item(i)->setCheckState(Ticked ? Qt::Checked : Qt::Unchecked);
}

void Tf_PrintOne::FillPrinterList()
{
    const QSignalBlocker block(cbPrinter);
    cbPrinter->clear();
    QStringList names = PrintBackend().Printers();
    names.sort(Qt::CaseInsensitive);
    cbPrinter->addItems(names);
    // If the printer in FNativePrintInfo is not listed, findText gives -1 and the combo box shows
    // no selection.
    cbPrinter->setCurrentIndex(cbPrinter->findText(FNativePrintInfo.Printer));
    cbPrinter->setEnabled(cbPrinter->count() > 0);
}

// A printer may have disappeared since the list was filled. In that case the previous printer is
// kept, and refilling the list puts the selection back on it if it is still there.
void Tf_PrintOne::cbPrinterChange()
{
    const QString name = cbPrinter->currentText();
    if (PrintBackend().Printers().contains(name))
        FNativePrintInfo.Printer = name;
    else
        FillPrinterList();
    UpdatePrinterSettings();
}

void Tf_PrintOne::UpdatePrinterSettings()
{
    // Paper sizes are held in points, 72 to the inch, and shown in millimetres: 595 x 842 becomes
    // 210 mm x 297 mm.
    const double W = FNativePrintInfo.PaperWidth * 25.4 / 72.0, H = FNativePrintInfo.PaperHeight * 25.4 / 72.0;
    lbPaperSize->setText(QString::asprintf("%.0f mm x %.0f mm", W, H));
    LbOrientation->setText(FNativePrintInfo.Orientation == 0 ? QStringLiteral("Hoch") : QStringLiteral("Quer"));
    lbDPI->setText(QStringLiteral("254 DPI (PDF-Ausgabe)"));
    double w = W, h = H;
    // The bounds are measured against A4 (210 x 297), less a margin of 10 pixels. In the panel of
    // 110 x 110, upright A4 gets 68 x 146 and A4 across gets 100 x 100. ScaleToFit changes w and h
    // in place.
    ScaleToFit(int(std::lround(Panel1->height() * W / 297.0)) - 10, int(std::lround(Panel1->width() * H / 210.0)) - 10,
               w, h);
    const int sw = int(std::lround(w)), sh = int(std::lround(h));
    // Half of the space left over goes on each side, so a sheet 68 wide in the panel of 110 starts
    // at 21.
    pnBlatt->setGeometry((Panel1->width() - sw) / 2, (Panel1->height() - sh) / 2, sw, sh);
}

void Tf_PrintOne::sbOtherSizeClick()
{
    // The page layout panel works on a copy, so cancelling it or an exception leaves the dialog's
    // settings as they were.
    TPrintSettings copy = FNativePrintInfo;
    try {
        if (!PrintBackend().RunPageLayoutPanel(copy, this))
            return;
        FNativePrintInfo = copy;
        // The panel is given the whole settings, printer included, so the list is refilled to show
        // whichever printer they now name.
        FillPrinterList();
        UpdatePrinterSettings();
    } catch (const std::exception &e) {
        ShowNativePrintError(e, QStringLiteral("Papierformat einstellen"), false);
    }
}

void Tf_PrintOne::ApplySetLater()
{
    // The combo box takes over the chosen entry first; the set named then is applied.
    QPointer<Tf_PrintOne> self(this);
    // The name is read when the timer fires, not when it is started. Because the dialog is the
    // timer's context object, the call is dropped if the dialog is destroyed within the 250 ms.
    QTimer::singleShot(250, this, [self] {
        if (self)
            self->ApplySet(self->cbSelection->currentText());
    });
}

void Tf_PrintOne::ApplySet(const QString &Name)
{
    const QString value = IniReadString(SetsSection, Name, QString());
    // A name without a stored value, for instance one just typed, ticks everything.
    if (value.isEmpty()) {
        TickAll(true);
        return;
    }
    // "NAME,ORT," splits into NAME and ORT; the empty part after the last comma is skipped. Whole
    // names are compared, so NAME does not tick NAME2, and stored names that are not in the list
    // have no effect.
    const QStringList names = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < clbPrintInfo->count(); ++i) {
        QListWidgetItem *item = clbPrintInfo->item(i);
        item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

void Tf_PrintOne::saveSetNames()
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    // The section is emptied first. Otherwise, after going from five names to four, the old Item5
    // would remain and be read again.
    ini.EraseSection(SetNamesSection);
    for (int i = 0; i < cbSelection->count() && i < MaxSetNames; ++i)
        ini.WriteString(SetNamesSection, QStringLiteral("Item") + QString::number(i + 1), cbSelection->itemText(i));
    // by name (private): the settings file
    ini.UpdateFile();
}

void Tf_PrintOne::bnSaveSelectionSetClick()
{
    const QString name = cbSelection->currentText();
    if (name.isEmpty())
        return;
    // The comparison is exact, including case. A new name is appended and the name list saved; for
    // a known name only its stored elements are replaced below.
    if (cbSelection->findText(name) < 0) {
        cbSelection->addItem(name);
        cbSelection->setCurrentIndex(cbSelection->count() - 1);
        saveSetNames();
    }
    QString value;
    for (const QString &t : TickedItems())
        value += t + QLatin1Char(',');
    // The set's name is a key of the settings file; the settings writer escapes what a key
    // cannot hold as it is.
    IniWriteString(SetsSection, name, value);
}

void Tf_PrintOne::bnDelNameClick()
{
    // The name is looked up by the text in the edit field, so a typed name that is not in the list
    // deletes nothing.
    const int i = cbSelection->findText(cbSelection->currentText());
    if (i < 0)
        return;
    cbSelection->removeItem(i);
    // Only the list of names is rewritten here; the elements stored under the deleted name are not
    // touched.
    saveSetNames();
    // The first remaining name is selected, but the ticks stay as they are because setting the
    // index applies no set.
    cbSelection->setCurrentIndex(cbSelection->count() > 0 ? 0 : -1);
}

// Runs on cancelling too: the chosen set and the orientation are remembered either way, the
// printer only after OK.
void Tf_PrintOne::done(int Result)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    ini.WriteInteger(SetsSection, QStringLiteral("LastIndex"), cbSelection->findText(cbSelection->currentText()));
    // The label's text itself is the stored value, and the constructor compares it with "Hoch".
    // Rewording the label would change what is read back.
    ini.WriteString(QStringLiteral("Optionen"), QStringLiteral("PrintOneOrientation"), LbOrientation->text());
    if (Result == QDialog::Accepted)
        ini.WriteString(QStringLiteral("Drucken2"), QStringLiteral("ActivePrinter"), FNativePrintInfo.Printer);
    // by name (private): the settings file
    ini.UpdateFile();
    QDialog::done(Result);
}

void PrintCurrentAddressOverDialog(QWidget *Owner)
{
    // While exec runs its own event loop, the owner may be destroyed and take the dialog with it.
    // The guarded pointer is then null, and nothing is printed.
    QPointer<Tf_PrintOne> dlg = new Tf_PrintOne(Owner);
    const bool ok = dlg->exec() == QDialog::Accepted;
    if (!dlg)
        return;
    if (ok) {
        const int i = Session().CurrentAdrIndex;
        // With no valid current index the address is null, and PrintOneAddress is still called
        // with it.
        const TAdresse *a = (i >= 0 && i < Session().AdrList.Count()) ? Session().AdrList.Items(i) : nullptr;
        PrintOneAddress(a, dlg->FNativePrintInfo, dlg->TickedItems(), dlg->InfoMaxLines(), dlg->SpinEdit1->value(), Owner);
    }
    // The dialog is deleted only after printing, since the settings, ticks and copies are read
    // from it.
    delete dlg;
}
