/*
 * Leads in three steps to a delimited text file of the shown addresses. The field table is the
 * shared state: a mode or a loaded schema fills it through SetRows(), clicks change it, and Rows()
 * reads it back in its displayed order for both the export and a saved schema. m_step holds the
 * current step and showStep() brings the window in line with it. Start settles the target file
 * first, then builds all bytes in memory, writes them, and stores the settings last, so a refused
 * or cancelled run leaves both file and settings alone.
 */
#include "frm_export.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "exchange_support.h"
#include "export_target.h"
#include "session_hooks.h"
#include "tw_codepage.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"
#include "vcard_syntax.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These texts are more than labels: cb1Click() hands the chosen one to ExportModeRows() as the
// key, so a change of wording has to match there. Their order in cb1 counts as well, since
// SetEPF() selects ModeOwn by its index 2.
const QString ModeAll = QStringLiteral("Datenbankexport (=alle Felder)");
const QString ModeLetter = QStringLiteral("Serienbriefexport (=Briefkopffelder)");
const QString ModeOwn = QStringLiteral("Individuell (=Felder in Bezeichnung und Reihenfolge nach eigener Wahl)");
const QString NoAssignment = QStringLiteral("Bitte nehmen Sie zunächst eine Zuordnung vor, bevor Sie weitermachen!");
const QString Section = QStringLiteral("Export");

QString readTextFile(const QString &FileName)
{
    // by name (helper): reads the export schema its caller names
    QFile f(FileName);
    // A file that cannot be opened gives the same empty text as an empty file; SetEPF() then goes
    // on with whatever ReadEpfLines() makes of one empty line.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return DecodeTextBytes(f.readAll());
}

bool delimitedExtension(const QString &Suffix)
{
    static const QStringList own{QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("tab")};
    // Compared in lower case, so "Kunden.CSV" keeps its suffix as "Kunden.csv" does.
    return own.contains(Suffix.toLower());
}

// A suffix that names a format ("htm", "xls"); "Kunden 2.5" or "Meier.GmbH und Co" have none.
bool formatSuffix(const QString &Suffix)
{
    // The test for empty comes first because all_of is true for an empty range. In "Kunden 2.5"
    // the suffix "5" is no letter, and "GmbH und Co" is longer than five characters; a suffix with
    // a digit, such as "mp3", does not count either.
    return !Suffix.isEmpty() && Suffix.size() <= 5 &&
           std::all_of(Suffix.begin(), Suffix.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

QString dataFolder()
{
    return DataDir.isEmpty() ? QDir::homePath() : DataDir;
}

} // namespace

QString ProposedCsvExportName(const QString &Stored)
{
    const QString name = Stored.trimmed();
    if (name.isEmpty())
        return dataFolder() + QStringLiteral("/Export.txt");
    const QFileInfo fi(name);
    if (delimitedExtension(fi.suffix()) || !formatSuffix(fi.suffix()))
        return name;
    // Cuts the suffix but keeps its dot: "Kunden.htm" has 10 characters, less 3 leaves "Kunden.",
    // to which "txt" is added.
    return name.left(name.size() - fi.suffix().size()) + QStringLiteral("txt");
}

// Gives the full path that is really written. Unlike ProposedCsvExportName() it respects a format
// suffix the user typed, so "Liste.xls" stays, while "Kunden 2.5" becomes "Kunden 2.5.txt". A
// relative name is placed in the data folder and not in the process's working directory, which may
// be anywhere.
QString CsvExportTarget(const QString &Typed)
{
    QString name = Typed.trimmed();
    if (!formatSuffix(QFileInfo(name).suffix()))
        name += QStringLiteral(".txt");
    if (QFileInfo(name).isRelative())
        name = dataFolder() + QLatin1Char('/') + name;
    return QFileInfo(name).absoluteFilePath();
}

QString ExportScopeText(int Shown, int Total)
{
    // Tested before the comparison with Total, so an empty file (0 of 0) reports that nothing is
    // exported and not that all addresses are.
    if (Shown <= 0)
        return QStringLiteral("Es werden zur Zeit keine Adressen angezeigt, daher wird keine Adresse exportiert.");
    if (Shown >= Total)
        return QStringLiteral("Exportiert werden die %1 angezeigten Adressen (alle Adressen der Datei).").arg(Shown);
    // The hint on lifting the filter goes with the two partial texts below, the singular one (1 of
    // 40) and the plural one (12 of 40); with all addresses shown there is no filter to lift.
    const QString all = QStringLiteral(" Für alle Adressen heben Sie vorher den Filter auf oder wählen die Ansicht \"*.* Alle\".");
    if (Shown == 1)
        return QStringLiteral("Exportiert wird nur die eine angezeigte Adresse (von %1 in der Datei).").arg(Total) + all;
    return QStringLiteral("Exportiert werden nur die %1 angezeigten Adressen (von %2 in der Datei).").arg(Shown).arg(Total) + all;
}

// Builds the pages and buttons, connects them, and then restores the stored choices. cb1Click()
// and showStep() come near the end because they work on widgets created further up, among them
// sgAssign and bnSearch.
TF_Export::TF_Export(QWidget *Owner)
    : TExchangeWizard(Owner, QStringLiteral("F_Export"), QStringLiteral("Adressen exportieren nach (in 3 Schritten)..."),
                      QStringLiteral("frmExport"))
{

    // Page 1: target and separator.
    auto [p1, g1] = AddWizardPage<QGridLayout>(QStringLiteral("Vorgabe"), "Memo1",
        QString::fromUtf8("Geben Sie die Datei an, in die die angezeigten Adressen geschrieben werden, und "
                          "das Zeichen, das die Felder einer Zeile trennt. Mit \"Schema...\" laden Sie eine "
                          "gespeicherte Auswahl."));
    txtDateiName = new QLineEdit(QStringLiteral("Export.txt"), p1);
    txtDateiName->setObjectName(QStringLiteral("txtDateiName"));
    bnLW = ExchangeButton("bnLW", QStringLiteral("..."), p1);
    bnSearch = ExchangeButton("bnSearch", QStringLiteral("&Schema..."), p1);
    g1->addWidget(new QLabel(QStringLiteral("Dateiname:"), p1), 1, 0);
    g1->addWidget(txtDateiName, 1, 1);
    g1->addWidget(bnLW, 1, 2);
    lbSchemeName = new QLabel(QStringLiteral("(Kein Export-Schema gewählt)"), p1);
    lbSchemeName->setObjectName(QStringLiteral("lbSchemeName"));
    g1->addWidget(bnSearch, 2, 0);
    g1->addWidget(lbSchemeName, 2, 1, 1, 2);
    auto *seps = new QHBoxLayout;
    for (QRadioButton *b : MakeSeparatorButtons(p1, QStringLiteral("Tabulatoren"), QStringLiteral("Semikola"),
                                                QStringLiteral("Kommata"), false))
        seps->addWidget(b);
    g1->addLayout(seps, 3, 0, 1, 3);
    cbUseQuotes = new QCheckBox(QStringLiteral("Feldinhalte in Anführungszeichen setzen"), p1);
    cbUseQuotes->setObjectName(QStringLiteral("cbUseQuotes"));
    cbAnsiToAscii = new QCheckBox(QStringLiteral("ANSI- zu ASCII-Text umwandeln (ältere Anwendungen)"), p1);
    cbAnsiToAscii->setObjectName(QStringLiteral("cbAnsiToAscii"));
    cbRemoveInvalidChars =
        new QCheckBox(QStringLiteral("In Kommunikationsdaten (Handy, Telefon etc.) ungültige Zeichen entfernen"), p1);
    cbRemoveInvalidChars->setObjectName(QStringLiteral("cbRemoveInvalidChars"));
    g1->addWidget(cbUseQuotes, 4, 0, 1, 3);
    g1->addWidget(cbAnsiToAscii, 5, 0, 1, 3);
    g1->addWidget(cbRemoveInvalidChars, 6, 0, 1, 3);
    cbExpLineBreak = new QComboBox(p1);
    cbExpLineBreak->setObjectName(QStringLiteral("cbExpLineBreak"));
    // The last three entries hold a backslash and a letter as visible text, not real line-break
    // characters, and bnOkClick() passes them on in that form. The first is a word for the user
    // and is turned into a space there.
    cbExpLineBreak->addItems({QStringLiteral("Leerzeichen"), QStringLiteral("\\n"), QStringLiteral("\\r"), QStringLiteral("\\r\\n")});
    g1->addWidget(new QLabel(QStringLiteral("Zeilenumbrüche in mehrzeiligen Texten ersetzen durch:"), p1), 7, 0, 1, 2);
    g1->addWidget(cbExpLineBreak, 7, 2);
    // The wizard writes the shown addresses only: a filter or category view leaves out the rest,
    // so the first page says how many go out and of how many.
    int shown = 0, total = 0;
    // ViewList stores with each entry the index of its address in AdrList. Deleted addresses can
    // still stand in both lists, so both counts skip them; otherwise the comparison of shown and
    // total would be wrong. The count is taken once, when the wizard is built.
    for (int i = 0; i < Session().ViewList.Count(); ++i)
        shown += Session().AdrList[Session().ViewList.Objects(i)]->Deleted == 0 ? 1 : 0;
    for (const TAdresse *a : Session().AdrList)
        total += a->Deleted == 0 ? 1 : 0;
    lbExportCount = new QLabel(ExportScopeText(shown, total), p1);
    lbExportCount->setObjectName(QStringLiteral("lbExportCount"));
    lbExportCount->setWordWrap(true);
    QFont bold = lbExportCount->font();
    bold.setBold(true);
    lbExportCount->setFont(bold);
    g1->addWidget(lbExportCount, 8, 0, 1, 3);
    g1->setRowStretch(9, 1);

    // Page 2: fields.
    auto [p2, v2] = AddWizardPage<QVBoxLayout>(QStringLiteral("Zuordnung"), "Memo2",
        QString::fromUtf8("Ein Klick in die Spalte \"Export\" wählt ein Feld an oder ab, ein Klick in die "
                          "dritte Spalte ändert den Namen der Spalte in der Exportdatei. Die Reihenfolge "
                          "ändern Sie durch Ziehen der Zeilenköpfe."));
    cb1 = new QComboBox(p2);
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->addItems({ModeAll, ModeLetter, ModeOwn});
    v2->addWidget(cb1);
    // Column 0 holds "ja" or nothing, column 1 the field's display name with its id under
    // Qt::UserRole, column 2 the column's name in the export file. Column 3 is hidden and gets
    // empty items.
    sgAssign = new QTableWidget(0, 4, p2);
    sgAssign->setObjectName(QStringLiteral("sgAssign"));
    sgAssign->setHorizontalHeaderLabels(
        {QStringLiteral("Export (1)"), QStringLiteral(" Feld Quillmap (2)"), QStringLiteral(" Feld Exportdatei (3)"), QString()});
    sgAssign->setColumnHidden(3, true);
    // Cells are not edited in place; changes go through sgAssignClick(), which keeps the mark and
    // the name in step.
    sgAssign->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgAssign->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgAssign->setSelectionMode(QAbstractItemView::SingleSelection);
    // Dragging a row header changes the visual order and leaves the row numbers alone, so code
    // that needs the user's order has to go through Rows().
    sgAssign->verticalHeader()->setSectionsMovable(true);
    sgAssign->horizontalHeader()->setStretchLastSection(false);
    sgAssign->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    sgAssign->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    v2->addWidget(sgAssign, 1);
    bnAliasNames = ExchangeButton("bnAliasNames", QStringLiteral("Felder 1..x mit Alias-Namen zuweisen"), p2);
    cbNameFusion = new QCheckBox(QStringLiteral("Name und Vorname als Feld Name exportieren"), p2);
    cbNameFusion->setObjectName(QStringLiteral("cbNameFusion"));
    v2->addLayout(ExchangeRow({bnAliasNames, cbNameFusion}));

    // Page 3: start.
    auto [p3, v3] = AddWizardPage<QVBoxLayout>(QStringLiteral("Start"), "Memo3",
        QString::fromUtf8("Mit \"Start\" werden die angezeigten Adressen in die Datei geschrieben. Mit "
                          "\"Schema...\" speichern Sie die Einstellungen für einen späteren Export."));
    bnOk = ExchangeButton("bnOk", QStringLiteral("Start"), p3);
    BitBtn1 = ExchangeButton("BitBtn1", QStringLiteral("Schema..."), p3);
    v3->addLayout(ExchangeRow({bnOk, BitBtn1}));
    v3->addStretch(1);

    AddWizardButtons(QStringLiteral("Adress_Export.htm"));

    popEPF = new QMenu(this);
    popEPF->setObjectName(QStringLiteral("popEPF"));
    buildSchemaMenu();

    connect(bnLW, &QPushButton::clicked, this, [this] { bnLWClick(); });
    connect(bnSearch, &QPushButton::clicked, this,
            [this] { popEPF->popup(bnSearch->mapToGlobal(QPoint(0, bnSearch->height()))); });
    // activated comes from the user's choice and not from setCurrentIndex(), which is why the
    // constructor calls cb1Click() itself. It also comes when the same mode is chosen again, and
    // the rows are then built afresh.
    connect(cb1, qOverload<int>(&QComboBox::activated), this, [this](int) { cb1Click(); });
    connect(sgAssign, &QTableWidget::cellClicked, this, [this](int r, int c) { sgAssignClick(r, c); });
    connect(bnAliasNames, &QPushButton::clicked, this, [this] { bnAliasNamesClick(); });
    connect(bnOk, &QPushButton::clicked, this, [this] {
        // The wizard closes after a finished export; a refused overwrite, a cancelled run or a
        // failed write keeps it open with its settings for another try.
        if (bnOkClick())
            accept();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { bnSaveClick(); });

    // The keys read here are those bnOkClick() writes after a successful export. The stored name
    // passes through ProposedCsvExportName(), so a suffix of another format is not offered again.
    txtDateiName->setText(ProposedCsvExportName(IniReadString(Section, QStringLiteral("Filename"), QString())));
    cbUseQuotes->setChecked(IniReadBool(Section, QStringLiteral("UseQuotes"), false));
    cbRemoveInvalidChars->setChecked(IniReadBool(Section, QStringLiteral("RemoveInvalidChars"), true));
    cbAnsiToAscii->setChecked(IniReadBool(Section, QStringLiteral("AnsiToAscii"), false));
    cb1->setCurrentIndex(0);
    cb1Click();
    showStep();
    RestoreWizardPos(750, 520);
}

void TF_Export::buildSchemaMenu()
{
    popEPF->clear();
    // by name (private): the export schemas in the settings folder
    const QStringList files =
        QDir(ConfigDir).entryList({QStringLiteral("*.epf"), QStringLiteral("*.EPF")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        QAction *a = popEPF->addAction(f);
        // by name (private): an export schema in the settings folder, chosen in the menu
        connect(a, &QAction::triggered, this, [this, f] { SetEPF(ConfigDir + QLatin1Char('/') + f); });
    }
    QAction *sep = popEPF->addSeparator();
    sep->setObjectName(QStringLiteral("N1"));
    QAction *search = popEPF->addAction(QStringLiteral("&Suchen..."));
    search->setObjectName(QStringLiteral("Suchen1"));
    connect(search, &QAction::triggered, this, [this] { SearchEPF(); });
}

// Derives page, heading and buttons from m_step, so whoever changes m_step must call this
// afterwards. m_step indexes texts and has to stay within 0 to 2; bnWeiterClick() and
// bnBackClick() clamp it to that range.
void TF_Export::showStep()
{
    static const QString texts[3] = {QStringLiteral("1. Arbeitsschritt: Dateinamen und Trennzeichen angeben..."),
                                     QStringLiteral("2. Felder und Feldnamen festlegen..."),
                                     QStringLiteral("3. Exportvorgang starten...")};
    nb1->setCurrentIndex(m_step);
    lbSteps->setText(texts[m_step]);
    bnBack->setEnabled(m_step > 0);
    bnWeiter->setEnabled(m_step < 2);
    bnSearch->setVisible(m_step == 0);
}

// Goes one step on unless the current page lacks something: step 0 needs a file name, step 1 at
// least one field with a column name.
void TF_Export::bnWeiterClick()
{
    if (m_step == 0 && txtDateiName->text().isEmpty()) {
        ShowMsg(QStringLiteral("Bitte geben Sie einen Dateinamen an!"));
        return;
    }
    if (m_step == 1) {
        bool any = false;
        // Judges a row by its column name and not by its mark; a click in the first column fills
        // the name when it sets the mark and empties it when it removes it.
        for (const TExportRow &r : Rows())
            any = any || !r.ExportName.isEmpty();
        if (!any) {
            ShowMsg(NoAssignment);
            return;
        }
    }
    m_step = std::min(m_step + 1, 2);
    showStep();
}

void TF_Export::bnBackClick()
{
    m_step = std::max(m_step - 1, 0);
    showStep();
}

// Reads the table from top to bottom as the user sees it. If row 4 was dragged to the top,
// logicalIndex(0) is 4 and that field comes first in the list. The items are used without a null
// check, which relies on SetRows() having filled the cells of each row.
QList<TExportRow> TF_Export::Rows() const
{
    QList<TExportRow> rows;
    QHeaderView *h = sgAssign->verticalHeader();
    for (int vis = 0; vis < sgAssign->rowCount(); ++vis) {
        const int r = h->logicalIndex(vis);
        TExportRow row;
        row.Export = sgAssign->item(r, 0)->text() == QLatin1String("ja");
        row.FieldId = sgAssign->item(r, 1)->data(Qt::UserRole).toString();
        row.ExportName = sgAssign->item(r, 2)->text();
        rows << row;
    }
    return rows;
}

// Replaces the whole table, so edits made by hand are lost unless the caller took them over from
// Rows() first, as SetEPF() does. Inside this method the parameter hides the method Rows().
void TF_Export::SetRows(const QList<TExportRow> &Rows)
{
    sgAssign->clearContents();
    sgAssign->setRowCount(0);
    // A fresh header forgets moved rows.
    sgAssign->setVerticalHeader(new QHeaderView(Qt::Vertical, sgAssign));
    // The new header starts with fixed sections, so moving has to be allowed again here; the
    // setting made in the constructor went with the old header.
    sgAssign->verticalHeader()->setSectionsMovable(true);
    sgAssign->setRowCount(int(Rows.size()));
    for (int r = 0; r < Rows.size(); ++r) {
        const TExportRow &row = Rows.at(r);
        sgAssign->setItem(r, 0, new QTableWidgetItem(row.Export ? QStringLiteral("ja") : QString()));
        auto *id = new QTableWidgetItem(GetFieldDisplayName(row.FieldId, true));
        // The visible text is for the user. Rows() and sgAssignClick() take the field id from this
        // role, so it must be set on each row.
        id->setData(Qt::UserRole, row.FieldId);
        sgAssign->setItem(r, 1, id);
        sgAssign->setItem(r, 2, new QTableWidgetItem(row.ExportName));
        sgAssign->setItem(r, 3, new QTableWidgetItem);
    }
}

// Discards the current rows, including renamed columns and a changed order, and fills in those of
// the chosen mode.
void TF_Export::cb1Click()
{
    SetRows(ExportModeRows(cb1->currentText()));
}

void TF_Export::sgAssignClick(int Row, int Column)
{
    if (Row < 0 || Row >= sgAssign->rowCount())
        return;
    sgAssign->selectRow(Row);
    QTableWidgetItem *mark = sgAssign->item(Row, 0);
    QTableWidgetItem *name = sgAssign->item(Row, 2);
    if (Column == 0) {
        // A click in the first column toggles the mark. Switching on proposes the field id as the
        // column name, replacing what stood there; switching off empties the name, so the field no
        // longer counts in the check of step 1.
        const bool on = mark->text() != QLatin1String("ja");
        mark->setText(on ? QStringLiteral("ja") : QString());
        name->setText(on ? sgAssign->item(Row, 1)->data(Qt::UserRole).toString() : QString());
    } else if (Column == 2) {
        QString value = name->text();
        if (ExchangeInputQuery(QStringLiteral("Eingabedialog"), QStringLiteral("Feldnamen ändern:"), value)) {
            name->setText(value);
            // Naming a column also selects its field. An emptied name leaves the mark as it was.
            if (!value.isEmpty())
                mark->setText(QStringLiteral("ja"));
        }
    }
}

// Translates the names now in the third column, not the stored field ids. A field just marked
// carries its id as the name and so gets its display name; rows without a name are passed over and
// stay unselected.
void TF_Export::bnAliasNamesClick()
{
    for (int r = 0; r < sgAssign->rowCount(); ++r) {
        QTableWidgetItem *name = sgAssign->item(r, 2);
        if (!name->text().isEmpty())
            name->setText(GetFieldDisplayName(name->text(), false));
    }
}

// Returns true once the file is written, which closes the wizard. The question about an existing
// file comes before the work, so a refusal costs no waiting; the bytes are complete in memory
// before the target is touched.
bool TF_Export::bnOkClick()
{
    // An existing file is replaced only when the user says so; "Nein" keeps it and the wizard.
    const QString target = CsvExportTarget(txtDateiName->text());
    // by name (user-named): the export file the user typed or chose
    if (!MayWriteExportFile(target))
        return false;
    TCsvExportOptions o;
    o.Sep = ChosenSeparator();
    o.UseQuotes = cbUseQuotes->isChecked();
    o.RemoveInvalidChars = cbRemoveInvalidChars->isChecked();
    o.NameFusion = cbNameFusion->isChecked();
    // Index 0, or -1 for no selection, means a real space; the entry's own text "Leerzeichen" must
    // not end up in the data.
    o.LineBreak = cbExpLineBreak->currentIndex() <= 0 ? QStringLiteral(" ") : cbExpLineBreak->currentText();
    o.Rows = Rows();
    int count = 0;
    QByteArray bytes;
    {
        // The progress window lets events through: the wizard's own buttons wait meanwhile.
        const QList<QPushButton *> buttons{bnOk, bnBack, bnAbbruch};
        // The earlier states are kept and put back one by one, so a button that was disabled
        // before the export does not come out enabled.
        QList<bool> enabled;
        for (QPushButton *b : buttons) {
            enabled << b->isEnabled();
            b->setEnabled(false);
        }
        TExchangeProgress progress(this, QStringLiteral("Die Adressen werden exportiert..."));
        // std::ref passes the progress window itself, so the calls made while exporting reach the
        // object on screen and not a copy. count receives the number for the closing message.
        bytes = CsvExportBytes(o, ShownAdrsInRowOrder(), &count, std::ref(progress));
        for (int i = 0; i < buttons.size(); ++i)
            buttons.at(i)->setEnabled(enabled.at(i));
    }
    if (bytes.isEmpty())
        return false; // cancelled: nothing written, an existing file stays as it was
    // Code page 1252 as long as the data fits it; otherwise UTF-8, so no character is lost.
    // by name (user-named): the export file the user typed or chose
    if (!WriteExchangeFile(target, bytes))
        return false;
    // From here on the export has succeeded. The field and the stored setting take the full path,
    // so a name typed as "Kunden" reappears next time with its folder and ".txt".
    txtDateiName->setText(target);
    IniWriteString(Section, QStringLiteral("Filename"), target);
    IniWriteBool(Section, QStringLiteral("UseQuotes"), cbUseQuotes->isChecked());
    IniWriteBool(Section, QStringLiteral("RemoveInvalidChars"), cbRemoveInvalidChars->isChecked());
    IniWriteBool(Section, QStringLiteral("AnsiToAscii"), cbAnsiToAscii->isChecked());
    ShowMsg(ExportDoneText(count, target));
    return true;
}

// Proposes the bare file name in the folder of the last export file, or in DataDir at first. That
// folder is remembered apart from the one for schemas, LastExportPath. After a cancelled dialog
// the field and the stored folder stay unchanged.
void TF_Export::bnLWClick()
{
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("CSV-Dateien (*.txt)|*.txt");
    req.DefaultExt = QStringLiteral("txt");
    req.InitialDir = IniReadString(QStringLiteral("Optionen"), QStringLiteral("LastExportFilePath"), DataDir);
    req.FileName = QFileInfo(txtDateiName->text()).fileName();
    if (!ExchangeSaveDialog(req))
        return;
    txtDateiName->setText(req.FileName);
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("LastExportFilePath"), QFileInfo(req.FileName).absolutePath());
}

// Takes over a schema's target, separator, two text options and fields. Carriage returns are
// stripped after splitting at line feeds, so both kinds of line ending work. The choices for
// invalid characters, name fusion and line breaks are not touched and keep their current state.
void TF_Export::SetEPF(const QString &FileName)
{
    // by name (helper): reads the export schema its caller names
    const TExportSchema s = ReadEpfLines(readTextFile(FileName).split(QLatin1Char('\n')).replaceInStrings(
        QStringLiteral("\r"), QString()));
    // The mode box names the own choice without building its grid.
    {
        const QSignalBlocker block(cb1);
        cb1->setCurrentIndex(2);
    }
    // Shown as stored in the schema; CsvExportTarget() completes it when the export starts.
    txtDateiName->setText(s.TargetFile);
    // A separator other than these three matches no button, and the current choice remains.
    if (s.Sep == QLatin1Char(','))
        optKommas->setChecked(true);
    else if (s.Sep == QLatin1Char(';'))
        optSemikolons->setChecked(true);
    else if (s.Sep == QLatin1Char('\t'))
        optTabulatoren->setChecked(true);
    cbAnsiToAscii->setChecked(s.AnsiToAscii);
    cbUseQuotes->setChecked(s.UseQuotes);
    // The present rows, emptied of mark and name, are the base, and the schema's fields replace
    // them by position. With 30 rows and a schema of 5 fields, rows 0 to 4 come from the schema
    // and the other 25 stay listed but unselected. The table does not grow: fields beyond its row
    // count are dropped.
    QList<TExportRow> rows = Rows();
    for (TExportRow &r : rows) {
        r.Export = false;
        r.ExportName.clear();
    }
    for (int k = 0; k < s.Fields.size() && k < rows.size(); ++k)
        rows[k] = s.Fields.at(k);
    SetRows(rows);
    lbSchemeName->setText(QStringLiteral("(Gewähltes Exportschema: ") + QFileInfo(FileName).fileName() + QLatin1Char(')'));
}

void TF_Export::SearchEPF()
{
    const QString file = ChooseOwnFileToOpen(QStringLiteral("Schema Export (*.epf)|*.epf"), QStringLiteral("LastExportPath"), DataDir);
    // An empty name means that no file was chosen; the current schema and the remembered folder
    // then stay.
    if (file.isEmpty())
        return;
    // by name (user-named): the export schema the user chose in the open dialog
    SetEPF(file);
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("LastExportPath"), QFileInfo(file).absolutePath());
}

// Saves the present choices as a schema that SetEPF() can load again. The target is stored as it
// stands in the field, not resolved to a full path, and the folder is remembered if the file could
// be written.
void TF_Export::bnSaveClick()
{
    const QString name = ChooseOwnFileToSave(QStringLiteral("Schema Export (*.epf)|*.epf"), QStringLiteral("EPF"),
                                             QStringLiteral("LastExportPath"), SettingsDir);
    if (name.isEmpty())
        return;
    TExportSchema s;
    s.TargetFile = txtDateiName->text();
    s.Sep = ChosenSeparator();
    s.AnsiToAscii = cbAnsiToAscii->isChecked();
    s.UseQuotes = cbUseQuotes->isChecked();
    // Hands over all rows in displayed order, unmarked ones included; the order matters because
    // SetEPF() assigns fields by position.
    s.Fields = Rows();
    // by name (user-named): the export schema file the user chose in the save dialog
    if (WriteExchangeFile(name, AnsiLines(EpfLines(s))))
        IniWriteString(QStringLiteral("Optionen"), QStringLiteral("LastExportPath"), QFileInfo(name).absolutePath());
}
