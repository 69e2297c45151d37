/*
 * Leads through six steps that turn a delimited text file into addresses: name the file, choose
 * separator and text options, assign the file's columns to address fields, read everything, and
 * take the result over. m_step selects the page; bnWeiterClick checks the step being left, copies
 * its choices into members and starts what the next step needs. readPreview fills the column list
 * and the sample grid, and bnStart reads the whole file into Session().ImportAdrList, which
 * TImportModel displays. The address file stays untouched until finish; going back and on again
 * reads the file anew.
 */
#include "frm_import.h"
#include "adr_session.h"

#include "adr_dataunit.h"
#include "adr_import.h"
#include "adr_lists.h"
#include "exchange_support.h"
#include "frm_addkat.h"
#include "delimited_import.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"
#include "vcard_syntax.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

// The caption doubles as state: on the last page bnWeiterClick finishes only while the button
// reads Fertig. bnBackClick must therefore put Weiter back.
const QString Weiter = QStringLiteral("&Weiter   >>");
const QString Fertig = QStringLiteral("&Fertig");

// The order of these ids is the row order of sgAssign and the column order of the result headings;
// row numbers are looked up in it directly.
QStringList fieldIds()
{
    return AdrFieldNamesText.split(QLatin1Char(';'));
}

// The caption of a field id with the extra-field names given (instead of the open file's).
QString displayName(const QString &Id, const QString &Captions)
{
    // An id such as "Name" does not depend on the captions of the extra fields, so only ids
    // beginning with "Feld" need the exchange below.
    if (Captions.isEmpty() || !Id.startsWith(QLatin1String("Feld")))
        return GetFieldDisplayName(Id, true);
    // GetFieldDisplayName takes no captions of its own, so the session's are exchanged for the
    // length of the call. They must be back before returning, and no change signal is sent, since
    // nothing has changed for the rest of the program.
    const QString saved = Session().FieldCaptions;
    Session().FieldCaptions = Captions;
    const QString r = GetFieldDisplayName(Id, true);
    Session().FieldCaptions = saved;
    return r;
}

QString openErrorText(const QString &FileName)
{
    return QStringLiteral("Es ist ein Fehler aufgetreten, beim Versuch die Datei \"") + FileName +
           QStringLiteral("\" zu öffnen.\r\rQuillmap kann die zu importierende Datei nicht öffnen, solange Sie noch in "
                          "einem anderen Programm geöffnet ist (z.B. Excel). Bitte schließen Sie zunächst die Datei und "
                          "versuchen es dann erneut!");
}

// A value as a cell of the preview or the result shows it: its line breaks as blanks, and only
// its start, since laying out a note of a million characters to cut it for a cell would keep the
// wizard from answering.
QString cellText(QString V)
{
    constexpr qsizetype shown = 1000;
    if (V.size() > shown) {
        // A character outside the basic plane takes two units. If unit 999 is the first half of
        // such a pair, the cut moves one unit forward so that no half character stays behind.
        V.truncate(V.at(shown - 1).isHighSurrogate() ? shown - 1 : shown);
        V += QStringLiteral("...");
    }
    // U+0002 stands for a line break inside a stored value.
    V.replace(QChar(0x0002), QLatin1Char(' '));
    return V;
}

// Sends typed characters from the assignment grid to sgAssignKeyPress. The wizard is its QObject
// parent and deletes it, so the plain pointer to the wizard stays valid for the filter's life.
class TKeyFilter : public QObject {
public:
    TKeyFilter(TF_Import *Wizard) : QObject(Wizard), m_wizard(Wizard) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(Event);
            // Arrow and modifier keys carry no text, and the text of Return is not printable;
            // these and Ctrl combinations go on to the grid. The empty check has to come before
            // at(0).
            if (!k->text().isEmpty() && k->text().at(0).isPrint() && !(k->modifiers() & Qt::ControlModifier)) {
                m_wizard->sgAssignKeyPress(k->text().at(0));
                // Reporting the event as handled keeps the table's own keyboard search from moving
                // the selection a second time.
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TF_Import *m_wizard;
};

} // namespace

// ---------------------------------------------------------------- result grid

int TImportModel::rowCount(const QModelIndex &Parent) const
{
    // The count is read live from the session's list, so whoever changes that list has to call
    // Reset for the view to notice. A valid parent gives 0 because table cells have no children.
    return Parent.isValid() ? 0 : int(Session().ImportAdrList.size());
}

int TImportModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : AdrFieldCount;
}

QVariant TImportModel::data(const QModelIndex &Index, int Role) const
{
    // The list can be shorter than the view believes: bnStart empties it first and resets the
    // model only after the read. The row is therefore checked at each call.
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= Session().ImportAdrList.size())
        return QVariant();
    // The value is found by the position in AdrFieldIds() while headerData names the column by the
    // position in fieldIds(), so both must list the fields in the same order.
    return cellText(GetAdrFieldValue(AdrFieldIds()[Index.column()], Session().ImportAdrList.at(Index.row())));
}

QVariant TImportModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Role != Qt::DisplayRole)
        return QVariant();
    if (Orientation == Qt::Vertical)
        return Section + 1;
    // m_captions can be names that are not yet those of the open file; empty means the open file's
    // own.
    return displayName(fieldIds().value(Section), m_captions);
}

// Makes the view ask again for rows and headings. bnStart calls it once the address list has its
// final content, with the captions that finish would set, or with none after a failed read.
void TImportModel::Reset(const QString &Captions)
{
    beginResetModel();
    m_captions = Captions;
    endResetModel();
}

// ---------------------------------------------------------------- the wizard

TF_Import::TF_Import(QWidget *Owner)
    : TExchangeWizard(Owner, QStringLiteral("F_Import"),
                      QStringLiteral("Adressen aus externer Datei importieren (in 6 Schritten)..."), QStringLiteral("Import"))
{
    // The pages below must be added in the order of the steps, because showStep uses m_step
    // directly as the page index.
    setMinimumSize(520, 374);

    // 1 Dateiname
    auto [p1, g1] = AddWizardPage<QGridLayout>(QStringLiteral("Dateiname"), "Memo1",
        QString::fromUtf8("Geben Sie die Datei an, aus der Adressen übernommen werden. Es muss eine "
                          "Textdatei sein, in der jede Zeile eine Adresse enthält und die Felder durch "
                          "Kommata, Semikola oder Tabulatoren getrennt sind – keine Datenbank- oder "
                          "Tabellenkalkulationsdatei."));
    txtDateiName = new QLineEdit(p1);
    txtDateiName->setObjectName(QStringLiteral("txtDateiName"));
    bnSearch = ExchangeButton("bnSearch", QStringLiteral("..."), p1);
    g1->addWidget(new QLabel(QStringLiteral("Dateiname:"), p1), 1, 0);
    g1->addWidget(txtDateiName, 1, 1);
    g1->addWidget(bnSearch, 1, 2);
    g1->setRowStretch(2, 1);

    // 2 Datenfelder
    auto [p2, v2] = AddWizardPage<QVBoxLayout>(QStringLiteral("Datenfelder"), "Memo2",
        QString::fromUtf8("Wählen Sie das Zeichen, das in der Importdatei die Felder einer Zeile trennt."));
    for (QRadioButton *b : MakeSeparatorButtons(p2, QStringLiteral("&Tabulatoren"), QStringLiteral("&Semikola"),
                                                QStringLiteral("&Kommata"), true))
        v2->addWidget(b);
    cbInfoMultiLineCheck = ExchangeCheck("cbInfoMultiLineCheck", QStringLiteral("Prüfen auf mehrzeiligen Text für Infofeld"), p2);
    v2->addWidget(cbInfoMultiLineCheck);
    v2->addStretch(1);

    // 3 Sonderformate
    auto [p3, v3] = AddWizardPage<QVBoxLayout>(QStringLiteral("Sonderformate"), "Memo3",
        QString::fromUtf8("Enthält ein Feld der Importdatei zwei Angaben (z.B. Postleitzahl und Ort), wählen "
                          "Sie hier das passende Sonderformat."));
    cbFormat = new QComboBox(p3);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    // The chosen text itself is kept in m_special and handed to ImportSpecialOf, so these strings
    // are more than captions.
    cbFormat->addItems({QStringLiteral("Unbestimmt"), QStringLiteral("Feld PLZ enthält Postleitzahl und Ort"),
                        QStringLiteral("Feld Name enthält Name und Vorname"), QStringLiteral("Feld Name enthält Vorname und Name")});
    v3->addWidget(cbFormat);
    chkOEM_Ansi = ExchangeCheck("chkOEM_Ansi", QStringLiteral("ASCII- in ANSI-Text umwandeln"), p3);
    cbAnfuehrung = ExchangeCheck("cbAnfuehrung",
                         QStringLiteral("Anführungszeichen, welche die zu importierenden Felder umschließen, entfernen"), p3);
    cbAnfuehrung->setChecked(true);
    v3->addWidget(chkOEM_Ansi);
    v3->addWidget(cbAnfuehrung);
    v3->addStretch(1);

    // 4 Zuordnung
    auto [p4, g4] = AddWizardPage<QGridLayout>(QStringLiteral("Zuordnung"));
    g4->addWidget(new QLabel(QStringLiteral("Felder Importdatei (1)"), p4), 0, 0);
    g4->addWidget(new QLabel(QStringLiteral("Zuordnen"), p4), 0, 1);
    auto *pnQLM = new QLabel(QStringLiteral("Feld Quillmap (2)   =   Feld Importdatei (3)"), p4);
    pnQLM->setObjectName(QStringLiteral("pnQLM"));
    g4->addWidget(pnQLM, 0, 2);
    lbImportFields = new QListWidget(p4);
    lbImportFields->setObjectName(QStringLiteral("lbImportFields"));
    // A column given back lands at its sorted place and not at the end, which is why sbFreeClick
    // searches for it afterwards.
    lbImportFields->setSortingEnabled(true);
    g4->addWidget(lbImportFields, 1, 0);
    auto *mid = new QVBoxLayout;
    sbAssign = ExchangeButton("sbAssign", QStringLiteral(">"), p4);
    sbFree = ExchangeButton("sbFree", QStringLiteral("<"), p4);
    sbFreeAll = ExchangeButton("sbFreeAll", QStringLiteral("<<"), p4);
    sbAssignAll = ExchangeButton("sbAssignAll", QStringLiteral(">>"), p4);
    for (QPushButton *b : {sbAssign, sbFree, sbFreeAll, sbAssignAll}) {
        b->setMaximumWidth(40);
        mid->addWidget(b);
    }
    mid->addStretch(1);
    g4->addLayout(mid, 1, 1);
    sgAssign = new QTableWidget(AdrFieldCount, 2, p4);
    sgAssign->setObjectName(QStringLiteral("sgAssign"));
    sgAssign->horizontalHeader()->setVisible(false);
    sgAssign->verticalHeader()->setVisible(false);
    sgAssign->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgAssign->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgAssign->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgAssign->setSelectionMode(QAbstractItemView::SingleSelection);
    g4->addWidget(sgAssign, 1, 2);
    bnRestoreFields = ExchangeButton("bnRestoreFields", QStringLiteral("Öffnen"), p4);
    bnSaveFields = ExchangeButton("bnSaveFields", QStringLiteral("Sichern"), p4);
    g4->addLayout(ExchangeRow({bnRestoreFields, bnSaveFields}), 2, 0, 1, 3);
    CbSkipFirst = ExchangeCheck("CbSkipFirst",
                        QStringLiteral("Erste Datenzeilezeile der Importdatei ist ein Steuerdatensatz, diesen nicht importieren"), p4);
    // Only the starting value: readPreview takes the mark away when the first line has an empty
    // label.
    CbSkipFirst->setChecked(true);
    g4->addWidget(CbSkipFirst, 3, 0, 1, 3);
    auto *previewHead = new QHBoxLayout;
    previewHead->addWidget(new QLabel(QStringLiteral("Zu importierende Daten (Auszug):"), p4));
    previewHead->addStretch(1);
    auto *encodingLabel = new QLabel(QStringLiteral("Zeichen&kodierung:"), p4);
    previewHead->addWidget(encodingLabel);
    cbEncoding = new QComboBox(p4);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    // The item data carries the encoding's name, by which showEncoding finds an entry and which
    // cbEncodingChange reads back; the caption is for display only.
    for (const TEncodingChoice &e : ImportEncodingChoices())
        cbEncoding->addItem(e.Caption, e.Name);
    encodingLabel->setBuddy(cbEncoding);
    previewHead->addWidget(cbEncoding);
    g4->addLayout(previewHead, 4, 0, 1, 3);
    sgData = new QTableWidget(p4);
    sgData->setObjectName(QStringLiteral("sgData"));
    sgData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgData->setSelectionBehavior(QAbstractItemView::SelectItems);
    sgData->setTextElideMode(Qt::ElideRight);
    g4->addWidget(sgData, 5, 0, 1, 3);
    lbEncodingNote = new QLabel(p4);
    lbEncodingNote->setObjectName(QStringLiteral("lbEncodingNote"));
    lbEncodingNote->setWordWrap(true);
    g4->addWidget(lbEncodingNote, 6, 0, 1, 3);
    g4->setRowStretch(1, 3);
    g4->setRowStretch(5, 2);
    g4->setColumnStretch(0, 1);
    g4->setColumnStretch(2, 2);

    // 5 Start
    auto [p5, v5] = AddWizardPage<QVBoxLayout>(QStringLiteral("Start"), "Memo5",
        QString::fromUtf8("Mit \"Weiter\" wird die Datei gelesen; die gelesenen Adressen werden im nächsten "
                          "Schritt zur Prüfung angezeigt. Erst \"Fertig\" übernimmt sie in die Adressdatei."));
    cbTakeImportNamesForExtraFields =
        ExchangeCheck("cbTakeImportNamesForExtraFields", QStringLiteral("Bezeichnungen der Importfelder für Zusatzfelder übernehmen"), p5);
    v5->addWidget(cbTakeImportNamesForExtraFields);
    v5->addStretch(1);

    // 6 Import
    auto [p6, v6] = AddWizardPage<QVBoxLayout>(QStringLiteral("Import"));
    ImportModel = new TImportModel(this);
    sgImport = new QTableView(p6);
    sgImport->setObjectName(QStringLiteral("sgImport"));
    sgImport->setModel(ImportModel);
    sgImport->setTextElideMode(Qt::ElideRight);
    sgImport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v6->addWidget(sgImport);
    lbNotTaken = new QLabel(p6);
    lbNotTaken->setObjectName(QStringLiteral("lbNotTaken"));
    lbNotTaken->setWordWrap(true);
    v6->addWidget(lbNotTaken);

    AddWizardButtons(QStringLiteral("Dialog_Adressen_Importieren.htm"));

    connect(bnSearch, &QPushButton::clicked, this, [this] { bnSearchClick(); });
    connect(sbAssign, &QPushButton::clicked, this, [this] { sbAssignClick(); });
    connect(sbFree, &QPushButton::clicked, this, [this] { sbFreeClick(); });
    connect(sbFreeAll, &QPushButton::clicked, this, [this] { sbFreeAllClick(); });
    connect(sbAssignAll, &QPushButton::clicked, this, [this] { sbAssignAllClick(); });
    connect(bnSaveFields, &QPushButton::clicked, this, [this] { bnSaveFieldsClick(); });
    connect(bnRestoreFields, &QPushButton::clicked, this, [this] { bnRestoreFieldsClick(); });
    // activated is sent for a choice by the user and not for setCurrentIndex. With
    // currentIndexChanged, showEncoding would set off another read of the file.
    connect(cbEncoding, &QComboBox::activated, this, [this] { cbEncodingChange(); });
    connect(lbImportFields, &QListWidget::itemClicked, this, [this] { lbImportFieldsClick(); });
    connect(lbImportFields, &QListWidget::itemDoubleClicked, this, [this] { sbAssignClick(); });
    connect(sgAssign, &QTableWidget::cellDoubleClicked, this, [this] { sbFreeClick(); });
    sgAssign->installEventFilter(new TKeyFilter(this));

    // Both cells of each row are created here because the other methods use item(r, 0) and item(r,
    // 1) without a null check. That needs as many ids as the grid has rows, AdrFieldCount. The id
    // travels in the user data, since the visible caption can change.
    const QStringList ids = fieldIds();
    for (int r = 0; r < ids.size(); ++r) {
        auto *id = new QTableWidgetItem(GetFieldDisplayName(ids.at(r), true));
        id->setData(Qt::UserRole, ids.at(r));
        sgAssign->setItem(r, 0, id);
        sgAssign->setItem(r, 1, new QTableWidgetItem);
    }
    // The file imported last is offered again, the open address file never: it is no source
    // for its own addresses.
    const QString last = IniReadString(QStringLiteral("Import"), QStringLiteral("Filename"), QString());
    txtDateiName->setText(IsOpenAddressFile(last) ? QString() : last);
    cbInfoMultiLineCheck->setChecked(IniReadBool(QStringLiteral("Import"), QStringLiteral("MultiLineCheck"), false));
    showStep();
    RestoreWizardPos(760, 560);
}

// The list of read addresses belongs to the session and would outlive the wizard, so what is left
// in it is dropped here, after a cancel as well.
TF_Import::~TF_Import()
{
    ClearImportAdrList();
}

// m_step must lie within 0 to 5, as it indexes both the texts and the pages. The caption and state
// of the next button are left to the callers.
void TF_Import::showStep()
{
    static const QString texts[6] = {
        QStringLiteral("1. Arbeitsschritt: Dateinamen angeben..."),
        QStringLiteral("2. Arbeitsschritt: Feldtrennzeichen bestimmen..."),
        QStringLiteral("3. Arbeitsschritt: Evtl. Sonderformate berücksichtigen..."),
        QStringLiteral("4. Arbeitsschritt: Feldzuordnung vornehmen..."),
        QStringLiteral("5. Arbeitsschritt: Datei einlesen starten..."),
        QStringLiteral("6. Arbeitsschritt: Importierte Adressen übernehmen...")};
    nb1->setCurrentIndex(m_step);
    lbSteps->setText(texts[m_step]);
    bnBack->setEnabled(m_step > 0);
}

// Gives one pair for each grid row, the field id and the assigned columns joined by "+". Fields
// without a column are included with an empty text, so callers test the second part.
QList<TAssignmentRow> TF_Import::Assignment() const
{
    QList<TAssignmentRow> rows;
    for (int r = 0; r < sgAssign->rowCount(); ++r)
        rows << TAssignmentRow(sgAssign->item(r, 0)->data(Qt::UserRole).toString(), sgAssign->item(r, 1)->text());
    return rows;
}

// The preview and the full read both take their options from here, so they split and decode the
// file alike. Separator and OEM choice are the members set on leaving steps 2 and 3; an empty
// m_encoding leaves it to the reader to find the encoding.
TDelimitedOptions TF_Import::readOptions() const
{
    TDelimitedOptions o;
    o.Sep = m_sep;
    o.MultiLineCheck = cbInfoMultiLineCheck->isChecked();
    o.OemText = m_oemText;
    o.Encoding = m_encoding;
    o.MaxRecordChars = MaxRecordChars;
    return o;
}

// The message of a failed read: an over-long line names itself, anything else is the file
// being unreadable.
static QString readErrorText(const QString &FileName, const QString &Error)
{
    // The wording of the reader's message decides: it has to begin with "Zeile " to be shown
    // itself.
    return Error.startsWith(QLatin1String("Zeile ")) ? Error : openErrorText(FileName);
}

// False means that the read failed or the wizard was closed, and the caller then stays on its
// step. SameFile says that the file was only decoded anew, so assignments are carried over by
// column position instead of by name.
bool TF_Import::readPreview(bool SameFile)
{
    // The first lines are read on a thread of their own, which shares nothing with the window:
    // a file on a slow drive, or one whose encoding takes long to find, leaves the window
    // answering meanwhile, and "Abbrechen" ends the wizard without waiting for it.
    struct TPreview {
        TDelimitedRecord Header;
        QList<TDelimitedRecord> Lines;
        QString Error;
        TFoundEncoding Found;
        bool Read = false;
        // Set by the reader as its last act. The other members may be looked at only once this is
        // true, as the thread could still be writing them before.
        std::atomic<bool> Done{false};
    };
    // Shared with the thread: if the wizard closes early, this method returns while the read goes
    // on, and the reader's copy of the pointer keeps its target alive.
    const auto preview = std::make_shared<TPreview>();
    // Name and options are copied into the thread, so it does not touch a member of the wizard.
    QThread *reader = QThread::create([preview, name = m_fileName, options = readOptions()] {
        // by name (user-named): the import file the user typed or chose
        preview->Read = ReadDelimitedPreview(name, options, 19, preview->Header, preview->Lines, preview->Error, &preview->Found);
        preview->Done = true;
    });
    // After an early return nobody holds the thread any more, so it deletes itself when it ends.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    {
        QEventLoop waiting;
        connect(reader, &QThread::finished, &waiting, &QEventLoop::quit);
        // Without this a close would leave the loop waiting for the read to end.
        connect(this, &QDialog::finished, &waiting, &QEventLoop::quit);
        // The steps wait for the lines; nothing else of the wizard changes meanwhile.
        const QList<QWidget *> held{bnWeiter, bnBack, cbEncoding};
        // The former states are noted and put back, since a button may have been disabled before
        // the read for a reason of its own.
        QList<bool> wasEnabled;
        for (QWidget *w : held) {
            wasEnabled << w->isEnabled();
            w->setEnabled(false);
        }
        setCursor(Qt::BusyCursor);
        // Started after the connections are made. A read that ends before exec begins is not
        // missed, because the finish arrives as a queued event that the loop then handles.
        reader->start();
        waiting.exec();
        unsetCursor();
        for (qsizetype i = 0; i < held.size(); ++i)
            held.at(i)->setEnabled(wasEnabled.at(i));
    }
    // Both checks are needed: the read may be unfinished when the wizard closes, or it may have
    // ended just as the wizard was closing.
    if (!preview->Done || !isVisible())
        return false; // the wizard was closed while the lines were read
    const TDelimitedRecord &header = preview->Header;
    const QList<TDelimitedRecord> &lines = preview->Lines;
    if (!preview->Read) {
        ShowMsg(readErrorText(m_fileName, preview->Error));
        return false;
    }
    showEncoding(preview->Found);
    bool emptyLabel = false;
    const QStringList items = HeaderItems(header, &emptyLabel);
    const int n = int(items.size());
    if (n == 0)
        return true;
    // Assignments of columns this file still has stay and are not listed again; those of
    // another file's columns are given up. Read in another encoding, the file has the same
    // columns under names spelled anew.
    QStringList assigned;
    for (int r = 0; r < sgAssign->rowCount(); ++r) {
        QTableWidgetItem *cell = sgAssign->item(r, 1);
        QStringList kept;
        for (QString item : cell->text().split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            // Items carry their column number counted from 1, so the item of column 3 takes the
            // new name items.value(2). A column the new reading no longer has gives an empty
            // string and is dropped below.
            if (SameFile)
                item = items.value(ImportItemColumn(item) - 1);
            // The last test keeps one column from being assigned to two fields.
            if (!item.isEmpty() && items.contains(item) && !assigned.contains(item)) {
                kept << item;
                assigned << item;
            }
        }
        cell->setText(kept.join(QLatin1Char('+')));
    }
    lbImportFields->clear();
    sgData->clear();
    // Row 0 holds the column names and rows 1 to 19 the sample lines, which matches the 19 lines
    // asked of the reader above.
    sgData->setRowCount(20);
    sgData->setColumnCount(n);
    sgData->horizontalHeader()->setVisible(false);
    for (int i = 0; i < n; ++i) {
        // A column is either in this list or in the assignment grid, not in both. The sample grid
        // shows it in either case.
        if (!assigned.contains(items.at(i)))
            lbImportFields->addItem(items.at(i));
        sgData->setItem(0, i, new QTableWidgetItem(items.at(i)));
    }
    // A label missing in the first line suggests data rather than column names, so that line is to
    // be imported as well. The user can still set the mark again.
    if (emptyLabel)
        CbSkipFirst->setChecked(false);
    for (int r = 1; r <= lines.size(); ++r) {
        const TDelimitedRecord &l = lines.at(r - 1);
        // A line may have fewer or more values than the header; missing ones leave the cell empty,
        // surplus ones are not shown.
        for (int j = 0; j < n && j < l.size(); ++j)
            sgData->setItem(r, j, new QTableWidgetItem(cellText(l.at(j).Value)));
    }
    if (lbImportFields->count() > 0)
        lbImportFields->setCurrentRow(0);
    return true;
}

void TF_Import::showEncoding(const TFoundEncoding &Found)
{
    // Shows which encoding the read used. Selecting the entry from code does not count as the
    // user's choice, so m_encoding is left alone.
    int at = cbEncoding->findData(Found.Name);
    if (at < 0) {
        // An encoding the list does not name (the detector's "IBM866", UTF-8 with lines in a
        // code page other than 1252).
        cbEncoding->addItem(EncodingCaption(Found.Name), Found.Name);
        // The added entry stays in the list and is found by its name the next time.
        at = cbEncoding->count() - 1;
    }
    cbEncoding->setCurrentIndex(at);
    // Also clears the note of an earlier read when this encoding was not guessed.
    lbEncodingNote->setText(Found.Guessed ? QStringLiteral("Die Zeichenkodierung der Datei ist geschätzt. Stimmen Umlaute und "
                                                           "andere Sonderzeichen in der Vorschau nicht, wählen Sie bitte eine andere.")
                                          : QString());
}

void TF_Import::cbEncodingChange()
{
    const QString chosen = QString::fromLatin1(cbEncoding->currentData().toByteArray());
    // m_encoding is empty while the encoding is found automatically, so choosing the entry already
    // shown still fixes it and reads once more; choosing the same one again does nothing.
    if (chosen.isEmpty() || chosen == m_encoding)
        return;
    m_encoding = chosen;
    // The columns stay the same and only their names may be spelled differently, hence the
    // transfer by position. The step does not change, whatever the result.
    readPreview(true);
}

// The switch judges the step being left: a return keeps the wizard there, a break moves it on.
// What the new step needs is done after showStep.
void TF_Import::bnWeiterClick()
{
    switch (m_step) {
    case 0: {
        const QString name = txtDateiName->text();
        // A pipe or a device is there, but no file to import: ImportFileProblem says so.
        // by name (user-named): the import file the user typed or chose
        if (!QFileInfo::exists(name)) {
            ShowMsg(QStringLiteral("Datei ") + name + QStringLiteral(" nicht gefunden!"));
            return;
        }
        // by name (user-named): as above
        if (const QString problem = ImportFileProblem(name); !problem.isEmpty()) {
            ShowMsg(problem);
            return;
        }
        // vCards under another name than ".vcf" are no delimited text: they go to the vCard import.
        // by name (user-named): as above
        if (FileHoldsVCards(name)) {
            if (MsgDlg(QStringLiteral("Die Datei \"") + name +
                           QStringLiteral("\" enthält vCards. Sollen die Adressen als vCard-Datei importiert werden?"),
                       mtConfirmation, mbYesNo, 0) == mrYes) {
                // The path is left in VCardFile before closing, and nothing is imported here. With
                // "Nein" the wizard stays on the first step.
                VCardFile = name;
                close();
            }
            return;
        }
        // A new file: the separator its first lines use is chosen for the next step, and its
        // encoding is found anew.
        if (name != m_fileName) {
            m_encoding.clear();
            // by name (user-named): as above
            const QChar sep = DetectFileSeparator(name);
            (sep == QLatin1Char(',') ? optKommas : sep == QLatin1Char('\t') ? optTabulatoren : optSemikolons)->setChecked(true);
        }
        m_fileName = name;
        IniWriteString(QStringLiteral("Import"), QStringLiteral("Filename"), name);
        IniWriteBool(QStringLiteral("Import"), QStringLiteral("MultiLineCheck"), cbInfoMultiLineCheck->isChecked());
        break;
    }
    case 1:
        m_sep = ChosenSeparator();
        break;
    case 2:
        // These members must be set before readPreview, which takes the OEM choice from m_oemText
        // through readOptions.
        m_special = cbFormat->currentText();
        m_oemText = chkOEM_Ansi->isChecked();
        if (!readPreview())
            return;
        // A single column usually means that the wrong separator was chosen. It is only a
        // question, as a file with one column can be imported.
        if (sgData->columnCount() < 2 &&
            MsgDlg(OneColumnText(m_fileName), mtConfirmation, mbYesNo, 0) == mrYes) {
            // Back to the separators.
            m_step = 1;
            showStep();
            return;
        }
        break;
    case 3: {
        bool any = false;
        for (const TAssignmentRow &r : Assignment())
            any = any || !r.second.isEmpty();
        if (!any) {
            ShowMsg(QStringLiteral("Bitte nehmen Sie zunächst eine Zuordnung vor, bevor Sie weitermachen!"));
            return;
        }
        // Asked only after an assignment exists. Anything but "Ja" stays on this step, closing the
        // message included.
        if (!AssignmentNamesAddress(Assignment()) &&
            MsgDlg(NoNameColumnText() + QStringLiteral("\r\rTrotzdem importieren?"), mtConfirmation, mbYesNo, 0) != mrYes)
            return;
        break;
    }
    case 5:
        if (bnWeiter->text() == Fertig)
            finish();
        // The last step has no successor, so the code below must not run for it; it would start
        // the read again.
        return;
    default:
        break;
    }
    m_step = std::min(m_step + 1, 5);
    showStep();
    // The columns whose names the program knows are assigned before the user looks.
    if (m_step == 3) {
        bool any = false;
        for (const TAssignmentRow &r : Assignment())
            any = any || !r.second.isEmpty();
        // Done only for an empty grid, so an assignment that was kept, restored or made by hand is
        // not altered when the user comes back to this page.
        if (!any)
            sbAssignAllClick();
    }
    if (m_step == 5) {
        // The caption changes before the read, while bnStart alone decides whether the button can
        // be pressed afterwards.
        bnWeiter->setText(Fertig);
        bnStart();
    }
}

// Puts back what the last step did to the next button: its caption, and the disabled state that
// bnStart leaves after a failed or empty read. The addresses already read stay in the list until
// bnStart clears it or the wizard is destroyed.
void TF_Import::bnBackClick()
{
    m_step = std::max(m_step - 1, 0);
    bnWeiter->setText(Weiter);
    bnWeiter->setEnabled(true);
    showStep();
}

void TF_Import::bnSearchClick()
{
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("Alle Dateien (*.*)|*.*");
    // The folder of the file named, else the dialogs' own start (the data folder, then the folder
    // last used); the open address file is never offered.
    const QString named = txtDateiName->text().trimmed();
    if (!named.isEmpty() && !IsOpenAddressFile(named)) {
        // A name that is no existing file still supplies its folder as the starting place.
        req.InitialDir = QFileInfo(named).absolutePath();
        // by name (look only): whether the named file can be proposed in the open dialog
        if (QFileInfo(named).isFile())
            req.FileName = named;
    }
    if (ExchangeOpenDialog(req))
        txtDateiName->setText(req.FileName);
}

bool TF_Import::AddToDataBase(const QString &Line, QChar Sep)
{
    // The assignment is built from the grid with the first line and reused for the following ones.
    // Later changes in the grid count only once bnStart has reset it.
    if (!m_assignment)
        m_assignment = std::make_unique<TImportAssignment>(Assignment(), ImportSpecialOf(m_special),
                                                           cbAnfuehrung->isChecked(), m_importCategory);
    Session().ImportAdrList.append(m_assignment->Build(Line, Sep, m_now));
    return true;
}

// Works out the complete caption string for the 16 extra fields without changing the session;
// bnStart keeps the result in m_pendingCaptions until finish applies it.
QString TF_Import::takeExtraFieldNames() const
{
    QStringList names;
    for (int i = 1; i <= 16; ++i) {
        const QString n = GetSepField(QLatin1Char('#'), Session().FieldCaptions, i);
        // An extra field without a caption gets its numbered name, so the positions in the joined
        // string stay filled.
        names << (n.isEmpty() ? QStringLiteral("Feld") + QString::number(i) : n);
    }
    for (const TAssignmentRow &r : Assignment()) {
        if (!r.first.startsWith(QLatin1String("Feld")) || r.second.isEmpty())
            continue;
        // The digits after "Feld" are the number: "Feld3" gives 3 and sets names[2]. An id without
        // a usable number gives 0 and is passed over by the range check.
        const int n = r.first.mid(4).toInt();
        // With several columns in one field the first gives the name: "Hobby {4}+Verein {7}" is
        // cut at the first brace and trimmed to "Hobby". Without a brace the whole text is kept
        // and then cut at the plus.
        QString name = r.second.left(r.second.indexOf(QLatin1Char('{')));
        const qsizetype plus = name.indexOf(QLatin1Char('+'));
        if (plus >= 0)
            name = name.left(plus);
        name = name.trimmed();
        if (n >= 1 && n <= 16 && !name.isEmpty())
            names[n - 1] = name;
    }
    QString captions;
    // Each name is followed by "#", the last one too.
    for (const QString &n : names)
        captions += n + QLatin1Char('#');
    return captions;
}

void TF_Import::bnStart()
{
    // A repeated run after going back starts from an empty list; otherwise the addresses of both
    // reads would add up.
    ClearImportAdrList();
    m_pendingCaptions.clear();
    int katRow = fieldIds().indexOf(QStringLiteral("Kategorie"));
    // One category for the whole import is asked for only when no column supplies it. Cancelling
    // that dialog does not stop the import, it just leaves the category empty. The field list has
    // to contain "Kategorie", as the row is used unchecked.
    if (sgAssign->item(katRow, 1)->text().isEmpty()) {
        Tf_AddKat dlg(this);
        dlg.FormActivate();
        m_importCategory = ExecExchangeDialog(&dlg) == QDialog::Accepted ? dlg.ImportCategory : QString();
    } else {
        m_importCategory.clear();
    }
    m_assignment.reset();
    // Taken once, so all addresses of this import carry the same time.
    m_now = SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    TDelimitedImportSettings settings;
    settings.Read = readOptions();
    settings.SkipFirst = CbSkipFirst->isChecked();
    settings.Rows = Assignment();
    settings.Special = ImportSpecialOf(m_special);
    settings.RemoveQuotes = cbAnfuehrung->isChecked();
    settings.Category = m_importCategory;
    settings.Now = m_now;
    QString error;
    TImportOutcome outcome;
    TValuesWithoutColumn left;
    {
        // The progress window lets events through: the wizard's own buttons wait meanwhile.
        const QList<QPushButton *> buttons{bnWeiter, bnBack, bnAbbruch};
        for (QPushButton *b : buttons)
            b->setEnabled(false);
        // Lives in this block, so the progress window is gone before a message appears.
        TExchangeProgress progress(this, QStringLiteral("Die Adressen der Datei werden eingelesen..."));
        // by name (user-named): the import file the user typed or chose
        outcome = ReadDelimitedAddresses(m_fileName, settings, Session().ImportAdrList, error, std::ref(progress), &left);
        // The next button is left out here on purpose: whether it may be pressed depends on the
        // outcome handled below.
        bnBack->setEnabled(true);
        bnAbbruch->setEnabled(true);
    }
    lbNotTaken->clear();
    // A cancelled read ends here without a message; only a failed one is explained. Going back
    // enables the next button again for another try.
    if (outcome != TImportOutcome::Done) {
        // Nothing half read may be taken: the list stays empty until a read succeeds.
        ImportModel->Reset(QString());
        bnWeiter->setEnabled(false);
        setWindowTitle(QStringLiteral("Adressen aus externer Datei importieren (in 6 Schritten)..."));
        if (outcome == TImportOutcome::Failed)
            ShowMsg(readErrorText(m_fileName, error));
        return;
    }
    const int count = int(Session().ImportAdrList.size());
    // The names are only noted. The result grid shows them as headings while the session keeps its
    // own until finish.
    if (cbTakeImportNamesForExtraFields->isChecked())
        m_pendingCaptions = takeExtraFieldNames();
    // A file that names its columns and holds no address has nothing to finish.
    bnWeiter->setEnabled(count > 0);
    ImportModel->Reset(m_pendingCaptions);
    setWindowTitle(QString::number(count) + QStringLiteral(" Adressensätze wurden importiert!"));
    // What the column list still holds was not assigned. Together with the columns found filled
    // during the read, it tells the user which values stay behind.
    QStringList unassigned;
    for (int i = 0; i < lbImportFields->count(); ++i)
        unassigned << lbImportFields->item(i)->text();
    QStringList notes{KeptInInfoText(KeptInInfoColumns(settings.Rows, left.Filled)),
                      NotTakenText(NotTakenColumns(unassigned, left.Filled)), ValuesWithoutColumnText(left)};
    // Notes that do not apply are empty and are removed, so the joined text has no blank lines.
    notes.removeAll(QString());
    lbNotTaken->setText(notes.join(QLatin1Char('\n')));
    if (count == 0)
        ShowMsg(NoAddressLinesText(m_fileName));
}

// The step that changes the address file. The wizard closes at the end whether or not the
// addresses were inserted.
void TF_Import::finish()
{
    // The shown addresses lose their marks only now, so a cancelled import leaves them alone.
    for (int i = 0; i < Session().ViewList.Count(); ++i)
        Session().AdrList[Session().ViewList.Objects(i)]->Markiert = false;
    const bool inserted = InsertImportedAdr();
    // Without inserted addresses the captions stay as they were, since the new names describe the
    // imported columns.
    if (inserted && cbTakeImportNamesForExtraFields->isChecked() && !m_pendingCaptions.isEmpty()) {
        // Set before the signal and the server message, as both take the captions from the
        // session.
        Session().FieldCaptions = m_pendingCaptions;
        emit Session().FieldCaptionsChanged(Session().FieldCaptions);
        if (Session().NetworkMode)
            ServerTookChange(NetCom()->ServerSendUpdateData(JoinSepFields({QStringLiteral("cmd=ChangeFileProp"), QStringLiteral("File=") + Session().CurrentFileName,
                                                                            QStringLiteral("Fields=") + Session().FieldCaptions},
                                                                           SepKeyValue),
                                                             nullptr));
    }
    close();
}

void TF_Import::assignItem(int Row, const QString &Item)
{
    QTableWidgetItem *cell = sgAssign->item(Row, 1);
    // Several columns may feed one field: "A" followed by "B" gives "A+B".
    cell->setText(cell->text().isEmpty() ? Item : cell->text() + QLatin1Char('+') + Item);
}

void TF_Import::sbAssignClick()
{
    QListWidgetItem *it = lbImportFields->currentItem();
    const int row = sgAssign->currentRow();
    if (!it || row < 0)
        return;
    // Copied first, because the next line deletes the item; takeItem hands its ownership over, so
    // nobody else would free it.
    const QString text = it->text();
    delete lbImportFields->takeItem(lbImportFields->row(it));
    assignItem(row, text);
    // Selecting the first remaining column lets repeated clicks work down the list.
    if (lbImportFields->count() > 0)
        lbImportFields->setCurrentRow(0);
}

void TF_Import::sbFreeClick()
{
    const int row = sgAssign->currentRow();
    if (row < 0)
        return;
    QTableWidgetItem *cell = sgAssign->item(row, 1);
    QString s = cell->text();
    // Frees the column added last: "A+B" has two parts, so "B" goes back to the list and "A"
    // stays. A second click frees "A".
    const int n = CountSepFields(QLatin1Char('+'), s);
    if (n == 0)
        return;
    const QString item = GetSepField(QLatin1Char('+'), s, n);
    DeleteSepField(QLatin1Char('+'), s, n);
    cell->setText(s);
    lbImportFields->addItem(item);
    const auto found = lbImportFields->findItems(item, Qt::MatchExactly);
    if (!found.isEmpty())
        lbImportFields->setCurrentItem(found.first());
}

void TF_Import::sbFreeAllClick()
{
    for (int r = 0; r < sgAssign->rowCount(); ++r) {
        QTableWidgetItem *cell = sgAssign->item(r, 1);
        // Skipping empty parts means that a field without a column adds no blank entry to the
        // list.
        const QStringList items = cell->text().split(QLatin1Char('+'), Qt::SkipEmptyParts);
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            lbImportFields->addItem(items.at(i));
        cell->setText(QString());
    }
    if (lbImportFields->count() > 0)
        lbImportFields->setCurrentRow(0);
}

void TF_Import::sbAssignAllClick()
{
    QStringList items;
    for (int i = 0; i < lbImportFields->count(); ++i)
        items << lbImportFields->item(i)->text();
    // The three lists are filled row by row, so an index means the same grid row in each of them.
    QStringList assigned, ids, captions;
    for (int r = 0; r < sgAssign->rowCount(); ++r) {
        assigned << sgAssign->item(r, 1)->text();
        const QString id = sgAssign->item(r, 0)->data(Qt::UserRole).toString();
        ids << id;
        captions << GetFieldDisplayName(id, false);
    }
    const QStringList before = assigned;
    // Changes items and assigned in place: a matched column leaves the first and joins an entry of
    // the second. Grid and list are rebuilt from them below.
    AutoAssign(items, assigned, ids, captions);
    for (int r = 0; r < assigned.size(); ++r)
        if (assigned.at(r) != before.at(r))
            sgAssign->item(r, 1)->setText(assigned.at(r));
    lbImportFields->clear();
    lbImportFields->addItems(items);
    if (lbImportFields->count() > 0)
        lbImportFields->setCurrentRow(0);
}

// Finds the column in the sample grid by its name in row 0 and moves to its first value that is
// not blank. If rows 1 and 2 are blank and row 3 is filled, row 3 is chosen; in a column without
// values it is row 1.
void TF_Import::lbImportFieldsClick()
{
    QListWidgetItem *it = lbImportFields->currentItem();
    if (!it)
        return;
    for (int c = 0; c < sgData->columnCount(); ++c) {
        QTableWidgetItem *h = sgData->item(0, c);
        if (!h || h->text() != it->text())
            continue;
        int row = 1;
        for (int r = 1; r < sgData->rowCount(); ++r)
            if (sgData->item(r, c) && !sgData->item(r, c)->text().trimmed().isEmpty()) {
                row = r;
                break;
            }
        sgData->setCurrentCell(row, c);
        return;
    }
}

// Looks for the next field whose id begins with the key; the id counts, not the visible caption.
// The search starts below the current row, so pressing the same key again walks through the
// matches.
void TF_Import::sgAssignKeyPress(QChar Key)
{
    const int start = sgAssign->currentRow() + 1;
    auto matches = [&](int r) {
        QString id = sgAssign->item(r, 0)->data(Qt::UserRole).toString();
        if (!id.isEmpty())
            id[0] = id.at(0).toLower();
        return id.startsWith(Key);
    };
    for (int r = start; r < sgAssign->rowCount(); ++r)
        if (matches(r)) {
            sgAssign->selectRow(r);
            return;
        }
    // Wraps round to the top and can end on the current row again if it is the only match. Without
    // a current row start is 0, and the first loop has already covered the grid.
    if (start > 0)
        for (int r = 0; r < sgAssign->rowCount(); ++r)
            if (matches(r)) {
                sgAssign->selectRow(r);
                return;
            }
}

void TF_Import::bnSaveFieldsClick()
{
    const QString name = ChooseOwnFileToSave(QStringLiteral("Importzuordnung (*.ipf)|*.ipf"), QStringLiteral("ipf"),
                                             QStringLiteral("LastImportPath"), DataDir);
    if (name.isEmpty())
        return;
    // by name (user-named): the assignment file the user chose in the save dialog
    if (WriteExchangeFile(name, Utf8BomLines(IpfLines(Assignment()))))
        IniWriteString(QStringLiteral("Optionen"), QStringLiteral("LastImportPath"), QFileInfo(name).absolutePath());
}

void TF_Import::bnRestoreFieldsClick()
{
    const QString file = ChooseOwnFileToOpen(QStringLiteral("Importzuordnung (*.ipf)|*.ipf"), QStringLiteral("LastImportPath"), DataDir);
    if (file.isEmpty())
        return;
    // by name (user-named): the assignment file the user chose in the open dialog
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = DecodeTextBytes(f.readAll());
    // Without the carriage returns, files with either kind of line end split alike. "a\r\nb\r\n"
    // gives "a", "b" and an empty piece after the last break, which is removed below.
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<TAssignmentRow> rows;
    // A file that is not recognised leaves the list and the grid as they are.
    if (ReadIpfLines(lines, rows)) {
        QStringList items, assigned;
        for (int i = 0; i < lbImportFields->count(); ++i)
            items << lbImportFields->item(i)->text();
        for (int r = 0; r < sgAssign->rowCount(); ++r)
            assigned << sgAssign->item(r, 1)->text();
        // Works in place on the free columns and on the entries of the rows. assigned needs one
        // entry for each grid row, in the order of fieldIds(), since the loop below writes it back
        // by row number.
        RestoreAssignment(rows, fieldIds(), items, assigned);
        for (int r = 0; r < sgAssign->rowCount(); ++r)
            sgAssign->item(r, 1)->setText(assigned.at(r));
        lbImportFields->clear();
        lbImportFields->addItems(items);
        if (lbImportFields->count() > 0)
            lbImportFields->setCurrentRow(0);
    }
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("LastImportPath"), QFileInfo(file).absolutePath());
}
