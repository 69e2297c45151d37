/*
 * Lets the user pick a format, a target file and columns, then writes the shown addresses as a
 * table; two smaller exports beside it write a phone book and the table kept within a single
 * address. The selected row of the format list gives the file extension and picks the writer in
 * ExportTableCommand. That function asks the server first, sets format and fields, runs the dialog
 * and reads the choices from it once it has closed. Format, file name and the folder of the column
 * sets are kept in the settings between runs.
 */
#include "frm_exporttable.h"
#include "adr_session.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "exchange_support.h"
#include "export_target.h"
#include "export_table.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The position of an entry is its meaning: the stored FormatIndex, the limits 0 to 3 in the
// constructor, Extensions and the switch in ExportTableCommand all count on this order. A new
// format needs a change in each of them.
const QStringList Formats{QStringLiteral("RTF-Datei"), QStringLiteral("Word-Datei"), QStringLiteral("Excel-Datei"),
                          QStringLiteral("HTML-Datei")};
// Runs parallel to Formats: row 2, "Excel-Datei", gives ".xls".
const QStringList Extensions{QStringLiteral(".rtf"), QStringLiteral(".doc"), QStringLiteral(".xls"), QStringLiteral(".htm")};

// Replaces the last extension and no more: "Liste.alt.txt" with ".rtf" becomes "Liste.alt.rtf". An
// empty Ext just takes the old extension off.
QString withExtension(const QString &Name, const QString &Ext)
{
    const QFileInfo fi(Name);
    // A name such as ".csv" has an empty base name; the whole file name serves instead, which
    // gives ".csv.rtf" rather than a bare extension.
    const QString base = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
    // QFileInfo reports "." as the path of a bare name, so without this check "Liste" would turn
    // into "./Liste.rtf".
    const QString dir = Name.contains(QLatin1Char('/')) ? fi.path() + QLatin1Char('/') : QString();
    return dir + base + Ext;
}

// Outside network mode the answer is yes at once. Otherwise the reply must be exactly "OK";
// another reply is shown to the user as it came and stops the export before a dialog opens.
bool serverAllowsExport()
{
    if (!Session().NetworkMode)
        return true;
    const QString reply = NetCom()->ServerRequest(JoinSepFields(
        {QStringLiteral("cmd=Can_ExportAdr"), QStringLiteral("File=") + Session().CurrentFileName}, SepKeyValue));
    if (reply == QLatin1String("OK"))
        return true;
    ShowMsg(reply);
    return false;
}

} // namespace

TF_ExportTable::TF_ExportTable(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_ExportTable"));
    setWindowTitle(QStringLiteral("Adressen exportieren als..."));
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Dateiname:"), this), 0, 0);
    edFile = new QLineEdit(this);
    edFile->setObjectName(QStringLiteral("edFile"));
    bnSearchFile = ExchangeButton("bnSearchFile", QStringLiteral("Suchen..."), this);
    g->addWidget(edFile, 0, 1);
    g->addWidget(bnSearchFile, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Ziel:"), this), 1, 0, Qt::AlignTop);
    lbFormat = new QListWidget(this);
    lbFormat->setObjectName(QStringLiteral("lbFormat"));
    lbFormat->addItems(Formats);
    lbFormat->setMaximumHeight(90);
    g->addWidget(lbFormat, 1, 1, 1, 2);
    cbHeader = new QCheckBox(QStringLiteral("Tabellenkopf (Feldnamen)"), this);
    cbHeader->setObjectName(QStringLiteral("cbHeader"));
    cbHeader->setChecked(true);
    g->addWidget(cbHeader, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Spalten:"), this), 3, 0, Qt::AlignTop);
    lbFields = new QListWidget(this);
    lbFields->setObjectName(QStringLiteral("lbFields"));
    lbFields->setContextMenuPolicy(Qt::CustomContextMenu);
    g->addWidget(lbFields, 3, 1, 1, 2);
    auto *sel = new QHBoxLayout;
    bnSaveSel = ExchangeButton("bnSaveSel", QStringLiteral("Sichern..."), this);
    bnSaveSel->setToolTip(QStringLiteral("Aktuelle Feldauswahl speichern"));
    bnOpenSel = ExchangeButton("bnOpenSel", QStringLiteral("Öffnen..."), this);
    bnOpenSel->setToolTip(QStringLiteral("Aus zuvr gespeicherter Feldauswahl wiederherstellen"));
    sel->addWidget(bnSaveSel);
    sel->addWidget(bnOpenSel);
    sel->addStretch(1);
    g->addLayout(sel, 4, 1, 1, 2);
    Label2 = new QLabel(QStringLiteral("Hinweis: Wollen Sie nur einzelne Adressen exportierenen, erstellen Sie zunächste eine "
                                       "Auswahl (mit Hilfe eines Filters)."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    g->addWidget(Label2, 5, 0, 1, 3);
    auto *nav = new QHBoxLayout;
    bnHelp = ExchangeButton("bnHelp", QStringLiteral("&Hilfe"), this);
    BitBtn1 = ExchangeButton("BitBtn1", QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = ExchangeButton("BitBtn2", QStringLiteral(" &Abbrechen"), this);
    nav->addWidget(bnHelp);
    nav->addStretch(1);
    nav->addWidget(BitBtn1);
    nav->addWidget(BitBtn2);
    g->addLayout(nav, 6, 0, 1, 3);

    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("Alle abwählen"), this, [this] { SetAllChecked(false); });
    menu->addAction(QStringLiteral("Alle anwählen"), this, [this] { SetAllChecked(true); });
    // The position arrives in coordinates of the list's viewport, hence the mapping from there and
    // not from the dialog.
    connect(lbFields, &QListWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(lbFields->viewport()->mapToGlobal(p)); });
    connect(lbFormat, &QListWidget::itemClicked, this, [this] { lbFormatClick(); });
    connect(bnSearchFile, &QPushButton::clicked, this, [this] { bnSearchFileClick(); });
    connect(bnSaveSel, &QPushButton::clicked, this, [this] { bnSaveSelClick(); });
    connect(bnOpenSel, &QPushButton::clicked, this, [this] { bnOpenSelClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Adress_Export.htm")); });

    WinMan.InitRescale(this);
    // done() may have stored -1 when no row was selected; the clamp turns that into row 0, and a
    // value above 3 into row 3.
    lbFormat->setCurrentRow(std::clamp(IniReadInteger(QStringLiteral("Export"), QStringLiteral("FormatIndex"), 0), 0, 3));
    lbFormatClick();
    // The stored name goes in as it stands. ExportTableCommand runs lbFormatClick once the format
    // is settled, and that fits the extension.
    edFile->setText(IniReadString(QStringLiteral("Export"), QStringLiteral("Filename"), QString()));
    resize(460, 560);
}

TF_ExportTable::~TF_ExportTable()
{
    // Counterpart of WinMan.InitRescale in the constructor.
    WinMan.RemoveFrm(this);
}

// accept and reject both pass through here, so format and file name are remembered after a
// cancelled dialog too.
void TF_ExportTable::done(int r)
{
    IniWriteInteger(QStringLiteral("Export"), QStringLiteral("FormatIndex"), lbFormat->currentRow());
    IniWriteString(QStringLiteral("Export"), QStringLiteral("Filename"), edFile->text());
    QDialog::done(r);
}

QString TF_ExportTable::FormatExtension() const
{
    // value() answers row -1 with an empty string, where at() would require a valid index.
    return Extensions.value(lbFormat->currentRow());
}

// With "Liste.rtf" in the field, a click on the Excel entry makes it "Liste.xls". An empty field
// stays empty instead of receiving a lone extension.
void TF_ExportTable::lbFormatClick()
{
    if (!edFile->text().isEmpty() && !FormatExtension().isEmpty())
        edFile->setText(withExtension(edFile->text(), FormatExtension()));
}

// An unknown entry gives index -1, which clears the selection. Setting the row from code sends no
// itemClicked, so the caller has to run lbFormatClick afterwards.
void TF_ExportTable::SelectFormat(const QString &Entry)
{
    lbFormat->setCurrentRow(int(Formats.indexOf(Entry)));
}

// With DataDir "/daten" and the RTF entry selected, "Liste.txt" gives "/daten/Liste.rtf". The path
// is worked out anew from the two controls on each call, so the name checked at OK and the one
// written after closing agree.
QString TF_ExportTable::TargetFile() const
{
    QString name = edFile->text().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Datendatei");
    // A name without a folder goes where the user keeps the program's files, as the delimited
    // export's does, never into the settings folder; the end message names the whole path.
    if (QFileInfo(name).isRelative())
        name = QDir(DataDir.isEmpty() ? QDir::homePath() : DataDir).absoluteFilePath(name);
    return withExtension(name, FormatExtension());
}

void TF_ExportTable::BitBtn1Click()
{
    // by name (user-named): the export file the user typed or chose
    if (MayWriteExportFile(TargetFile()))
        accept();
}

void TF_ExportTable::bnSearchFileClick()
{
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("csv, rtf, doc, xls, html|*.csv;*.rtf;*.doc;*.xls;*.html");
    req.FileName = edFile->text();
    // The chosen name is taken over unchanged, even with an extension of another format;
    // TargetFile puts the selected format's extension on it later.
    if (ExchangeSaveDialog(req))
        edFile->setText(req.FileName);
}

void TF_ExportTable::SetAllChecked(bool Checked)
{
    for (int i = 0; i < lbFields->count(); ++i)
        lbFields->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TF_ExportTable::SetFields(const QStringList &Ids)
{
    lbFields->clear();
    for (const QString &id : Ids) {
        auto *it = new QListWidgetItem(id, lbFields);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // Setting a state is what makes the list draw a check box; the flag alone shows none.
        it->setCheckState(Qt::Checked);
    }
}

// The ids come in list order, which is the order of the columns handed to the table writers.
QStringList TF_ExportTable::CheckedFields() const
{
    QStringList r;
    for (int i = 0; i < lbFields->count(); ++i)
        if (lbFields->item(i)->checkState() == Qt::Checked)
            r << lbFields->item(i)->text();
    return r;
}

void TF_ExportTable::bnSaveSelClick()
{
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("Feldauswahl (*.sel)|*.sel");
    req.DefaultExt = QStringLiteral("sel");
    req.InitialDir = IniReadString(QStringLiteral("Optionen"), QStringLiteral("FieldSelDir"), DataDir);
    // Forces the extension whatever was typed: "Auswahl.txt" is saved as "Auswahl.sel".
    const auto withSel = [](const QString &Chosen) {
        const QFileInfo fi(Chosen);
        return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".sel");
    };
    if (!ChooseExportFile(req, ExchangeSaveDialog, withSel))
        return;
    // by name (user-named): the export file the user chose in the save dialog
    if (WriteExchangeFile(req.FileName, SelFileBytes(CheckedFields())))
        IniWriteString(QStringLiteral("Optionen"), QStringLiteral("FieldSelDir"), QFileInfo(req.FileName).absolutePath());
}

void TF_ExportTable::bnOpenSelClick()
{
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("Feldauswahl (*.sel)|*.sel");
    req.InitialDir = IniReadString(QStringLiteral("Optionen"), QStringLiteral("FieldSelDir"), DataDir);
    if (!ExchangeOpenDialog(req))
        return;
    // by name (user-named): the file the user chose in the open dialog
    QFile f(req.FileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QStringList ids = ReadSelFile(f.readAll());
    // Both sides of the comparison are put in upper case, so "name" in the file checks the entry
    // "Name".
    for (QString &id : ids)
        id = id.toUpper();
    // The file replaces the current selection: entries it does not name are unchecked, and ids the
    // list does not have are ignored. The order of the list stays as it is.
    for (int i = 0; i < lbFields->count(); ++i)
        lbFields->item(i)->setCheckState(ids.contains(lbFields->item(i)->text().toUpper()) ? Qt::Checked : Qt::Unchecked);
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("FieldSelDir"), QFileInfo(req.FileName).absolutePath());
}

// A tag other than 10, 20 or 30 leaves the format at the one remembered from the last run.
void ExportTableCommand(int Tag)
{
    if (!serverAllowsExport())
        return;
    TF_ExportTable dlg(QApplication::activeWindow());
    if (Tag == 10)
        dlg.SelectFormat(QStringLiteral("Excel-Datei"));
    else if (Tag == 20)
        dlg.SelectFormat(QStringLiteral("HTML-Datei"));
    else if (Tag == 30)
        dlg.SelectFormat(QStringLiteral("RTF-Datei"));
    // SelectFormat and the constructor set the row without a click, so the extension of the
    // proposed name is brought in line here.
    if (dlg.lbFormat->currentRow() >= 0)
        dlg.lbFormatClick();
    dlg.SetFields(AdrFieldNamesText.split(QLatin1Char(';')));
    if (ExecExchangeDialog(&dlg) != QDialog::Accepted)
        return;
    const QString name = dlg.TargetFile();
    const QStringList fields = dlg.CheckedFields();
    // Fetched after the dialog has closed, so no address pointer is held while its event loop
    // runs.
    const QList<const TAdresse *> adrs = ShownAdrsInRowOrder();
    const bool header = dlg.cbHeader->isChecked();
    bool written = false;
    switch (dlg.lbFormat->currentRow()) {
    // The Word entry gets the same RTF bytes as the RTF entry; the two differ in the extension
    // alone.
    case 0:
    case 1:
        // by name (user-named): the export file the user chose in the save dialog
        written = WriteExchangeFile(name, RtfTableBytes(adrs, fields, header));
        break;
    case 2: {
        const QByteArray xls = XlsTableBytes(adrs, fields, header);
        // An empty result means too many rows for the sheet. The header takes a row as well, so
        // 100 addresses with a header are reported as 101.
        if (xls.isEmpty())
            ShowMsg(XlsTooManyRowsText(int(adrs.size()) + (header ? 1 : 0)));
        // by name (user-named): as above
        else
            written = WriteExchangeFile(name, xls);
        break;
    }
    case 3:
        // by name (user-named): the export file the user typed or chose
        written = WriteExchangeFileWith(name, [&](QIODevice &Out) { return WriteHtmlTable(Out, adrs, fields, header); });
        break;
    default:
        break;
    }
    // Stays false after a failed write, an oversized sheet or a missing format, and then no
    // success is reported.
    if (written)
        ShowMsg(ExportDoneText(int(adrs.size()), name));
}

void ExportPhoneBookXml()
{
    // The phone book holds addresses of the shown list like every other export.
    if (!serverAllowsExport())
        return;
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("XML-Dateien|*.xml");
    req.DefaultExt = QStringLiteral("xml");
    // The extension is forced here too: "Buch.txt" becomes "Buch.xml".
    if (!ChooseExportFile(req, ExchangeSaveDialog, [](const QString &Chosen) { return withExtension(Chosen, QStringLiteral(".xml")); }))
        return;
    const QList<const TAdresse *> adrs = ShownAdrsInRowOrder();
    // by name (user-named): the export file the user chose in the save dialog
    if (WriteExchangeFile(req.FileName, PhoneBookXmlBytes(adrs)))
        ShowMsg(ExportDoneText(int(adrs.size()), req.FileName));
}

// Page counts from 0 while the field names count from 1: page 0 reads the field "Tabelle1". A null
// address or a page outside 0 to 2 is ignored without a message.
void ExportAddressTable(int Page, const TAdresse *Adr)
{
    if (!Adr || Page < 0 || Page > 2)
        return;
    // The definition holds its parts separated by U+0001, first the title, then the columns. With
    // fewer definitions than pages it stays empty, and the file name falls back to "Tabelle" with
    // the page's number.
    const QString def = Session().TableDefList.Count() > Page ? Session().TableDefList.Strings(Page) : QString();
    const QString title = GetSepField(QChar(0x0001), def, 1);
    const QString columns = GetSepField(QChar(0x0001), def, 2);
    const QString value = GetAdrFieldValue(QStringLiteral("Tabelle") + QString::number(Page + 1), Adr);
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("csv-Datei, Tabulator getrennt|*.csv");
    req.DefaultExt = QStringLiteral("csv");
    req.FileName = MakeValidFileName(title.isEmpty() ? QStringLiteral("Tabelle") + QString::number(Page + 1) : title) +
                   QStringLiteral(".csv");
    req.ProposeFreeName = true;
    if (!ChooseExportFile(req, ExchangeSaveDialog))
        return;
    // by name (user-named): as above
    if (WriteExchangeFile(req.FileName, Utf8BomLines(AddressTableLines(columns, value))))
        ShowMsg(QStringLiteral("Die Tabelle wurde exportiert.\r\rZieldatei: ") + req.FileName);
}
