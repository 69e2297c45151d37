/*
 * Lets the user choose fields of the current address and removes their text. AnonymiseCurrentAdr
 * finds the address, asks for edit permission in network mode, runs TF_Anonym modally and then
 * hands the marked field names to ApplyAnonym. The dialog itself only reads the record: its marks
 * live in the table until OK, so Cancel leaves the address data as it was. Deleting a linked file
 * from the dialog's list is the exception to this, because it acts on the disk at once.
 */
#include "frm_anonym.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "anonymise.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "namelist.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Serves as both the visible text and the stored state of a mark: MarkedFields and ToggleMark
// compare the cell text with it, so every place that sets a mark must use this constant.
const QString Marked = QStringLiteral("Ja");

// Character 2 separates the items inside one field value, so "a", character 2, "b" becomes two
// lines. The replacement works on a copy because V is const.
QString itemsAsLines(const QString &V)
{
    return QString(V).replace(QChar(0x0002), QLatin1Char('\n'));
}

// Builds the request text for the server from three key=value parts. The record is named by file
// and ID together, not by its position in a list.
QString netRequest(const QString &Cmd, int ID)
{
    return JoinSepFields({QStringLiteral("cmd=") + Cmd, QStringLiteral("File=") + Session().CurrentFileName,
                          QStringLiteral("AdrID=") + QString::number(ID)},
                         SepKeyValue);
}

} // namespace

// Adr is borrowed, not owned: sgAdrSelectCell reads field values through adx later on, so the
// record must outlive the dialog.
TF_Anonym::TF_Anonym(const TAdresse *Adr, QWidget *Owner) : QDialog(Owner), adx(Adr)
{
    setObjectName(QStringLiteral("F_Anonym"));
    setWindowTitle(QStringLiteral("Datensatz anonymisieren..."));
    auto *col = new QVBoxLayout(this);
    sgAdr = new QTableWidget(0, 3, this);
    sgAdr->setObjectName(QStringLiteral("sgAdr"));
    sgAdr->setHorizontalHeaderLabels({QStringLiteral("Anonym"), QStringLiteral("Feldname"), QStringLiteral("Inhalt")});
    sgAdr->verticalHeader()->setVisible(false);
    sgAdr->verticalHeader()->setDefaultSectionSize(22);
    sgAdr->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgAdr->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without in-place editing, ToggleMark is the one way a user can change a mark, which keeps
    // the cell text to "Ja" or empty.
    sgAdr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgAdr->setColumnWidth(0, 60);
    sgAdr->setColumnWidth(1, 145);
    sgAdr->horizontalHeader()->setStretchLastSection(true);
    col->addWidget(sgAdr, 1);

    auto *grid = new QGridLayout;
    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Text:"), this), 0, 0);
    grid->addWidget(edText, 0, 1);
    MText = new QPlainTextEdit(this);
    MText->setObjectName(QStringLiteral("MText"));
    MText->setReadOnly(true);
    MText->setMaximumHeight(80);
    grid->addWidget(new QLabel(QStringLiteral("Mehrzeilges Infofeld:"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(MText, 1, 1);
    lbFiles = new QListWidget(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setMaximumHeight(80);
    lbFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(new QLabel(QStringLiteral("Dateilisten:"), this), 2, 0, Qt::AlignTop);
    grid->addWidget(lbFiles, 2, 1);
    col->addLayout(grid);

    popListen = new QMenu(this);
    popListen->setObjectName(QStringLiteral("popListen"));
    mnuOpen = popListen->addAction(QStringLiteral("Öffnen"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    // Choosing a program for a file is a service this platform does not offer the program.
    mnuOpenWidth = popListen->addAction(QStringLiteral("Öffnen mit"));
    mnuOpenWidth->setObjectName(QStringLiteral("mnuOpenWidth"));
    mnuOpenWidth->setEnabled(false);
    popListen->addSeparator();
    mnuDeleteFile = popListen->addAction(QStringLiteral("Datei löschen"));
    mnuDeleteFile->setObjectName(QStringLiteral("mnuDeleteFile"));

    Label1 = new QLabel(QStringLiteral("Wählen Sie die Felder per Klick auf die Spalte \"Anonym\" aus die anonymisiert werden sollen (= Text wird "
                                       "erntfernt).."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    col->addWidget(Label1);
    formparts::addOkCancelRow(col, this, {.OkName = QStringLiteral("BitBtn1"), .CancelName = QStringLiteral("BitBtn2")}, BitBtn1,
                              BitBtn2);

    const QList<TAnonymRow> rows = AnonymRows(adx);
    sgAdr->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto *mark = new QTableWidgetItem(rows[r].Marked ? Marked : QString());
        // The second column shows a caption, so the real field name travels hidden in the mark
        // cell, where RowField picks it up.
        mark->setData(Qt::UserRole, rows[r].FieldName);
        sgAdr->setItem(r, 0, mark);
        sgAdr->setItem(r, 1, new QTableWidgetItem(rows[r].Caption));
        sgAdr->setItem(r, 2, new QTableWidgetItem(rows[r].Value));
        if (rows[r].Marked)
            sgAdr->item(r, 2)->setForeground(QColor(128, 128, 128));
    }

    // Only a click in the first column toggles; a click elsewhere just selects the row and shows
    // its value below.
    connect(sgAdr, &QTableWidget::cellClicked, this, [this](int Row, int Column) {
        if (Column == 0)
            ToggleMark(Row);
    });
    // The row is -1 when no cell is current. RowField then finds no item and returns an empty
    // name, so the detail widgets are merely cleared.
    connect(sgAdr, &QTableWidget::currentCellChanged, this, [this](int Row) { sgAdrSelectCell(Row); });
    connect(lbFiles, &QListWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        const bool any = lbFiles->currentItem() != nullptr;
        mnuOpen->setEnabled(any);
        mnuDeleteFile->setEnabled(any);
        // The signal gives the position in viewport coordinates, hence the mapping through the
        // viewport and not through the list itself.
        popListen->popup(lbFiles->viewport()->mapToGlobal(At));
    });
    connect(mnuOpen, &QAction::triggered, this, [this] { GuardedCall(mnuOpen, [this] { mnuOpenClick(); }); });
    connect(mnuDeleteFile, &QAction::triggered, this, [this] { GuardedCall(mnuDeleteFile, [this] { mnuDeleteFileClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // This is the starting size; it has to come before LoadWindowPos, or it would override a
    // restored one.
    resize(620, 520);
    WinMan.InitRescale(this);
    // by name (private): the settings file
    LoadWindowPos(this, IniFileName, QStringLiteral("Anonym"), true);
}

// Counterpart of the constructor's last two calls. The window position is saved after OK and
// Cancel alike.
TF_Anonym::~TF_Anonym()
{
    WinMan.RemoveFrm(this);
    // by name (private): the settings file
    SaveWindowPos(this, IniFileName, QStringLiteral("Anonym"));
}

QString TF_Anonym::RowField(int Row) const
{
    const QTableWidgetItem *item = sgAdr->item(Row, 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QStringList TF_Anonym::MarkedFields() const
{
    QStringList fields;
    // Relies on the constructor having put an item into every row, as there is no null check here.
    // The names come out in table order.
    for (int r = 0; r < sgAdr->rowCount(); ++r)
        if (sgAdr->item(r, 0)->text() == Marked)
            fields << RowField(r);
    return fields;
}

void TF_Anonym::ToggleMark(int Row)
{
    QTableWidgetItem *mark = sgAdr->item(Row, 0);
    if (!mark)
        return;
    const bool on = mark->text() != Marked;
    mark->setText(on ? Marked : QString());
    // An empty brush removes the grey again, so the value returns to the table's normal text
    // colour.
    sgAdr->item(Row, 2)->setForeground(on ? QBrush(QColor(128, 128, 128)) : QBrush());
}

// Clears all three detail widgets first and then fills just the one that suits the field, so
// nothing of the previously selected row stays visible.
void TF_Anonym::sgAdrSelectCell(int Row)
{
    edText->clear();
    MText->clear();
    lbFiles->clear();
    const QString field = RowField(Row);
    if (field.isEmpty())
        return;
    const QString v = GetAdrFieldValue(field, adx);
    if (field.compare(QStringLiteral("PicturePath"), Qt::CaseInsensitive) == 0 || field.compare(QStringLiteral("DocFiles"), Qt::CaseInsensitive) == 0)
        lbFiles->addItems(itemsAsLines(v).split(QLatin1Char('\n')));
    else if (field.compare(QStringLiteral("Info"), Qt::CaseInsensitive) == 0)
        MText->setPlainText(itemsAsLines(v));
    else
        edText->setText(v);
}

QString TF_Anonym::SelectedFile() const
{
    const QListWidgetItem *item = lbFiles->currentItem();
    // An entry without character 3 is returned whole, since its first section is then the entire
    // text.
    if (!item)
        return QString();
    // A document entry carries its date behind character 3.
    return MapPathForMobile(item->text().section(QChar(0x0003), 0, 0));
}

namespace {

// Reports a missing file itself, so callers simply return on false.
bool fileThere(const QString &File)
{
    // by name (user-named): a document the user's addresses link, chosen in the list
    if (QFile::exists(File))
        return true;
    ShowMsg(QStringLiteral("Die Datei ") + File + QStringLiteral(" existiert nicht mehr am angegebenen Ort!"));
    return false;
}

} // namespace

void TF_Anonym::mnuOpenClick()
{
    const QString file = SelectedFile();
    // The empty check comes first, so no message about a nameless file appears.
    if (file.isEmpty() || !fileThere(file))
        return;
    // Only the entry's own file, as a local file: never a web address or a command.
    // by name (user-named): a document the user's addresses link, chosen in the list, opened by the desktop as a local
    //   file
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Removes only the file on disk, immediately and regardless of how the dialog is closed later. The
// list entry and the address field keep the path, and a later attempt to open it gets the message
// from fileThere.
void TF_Anonym::mnuDeleteFileClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty() || !fileThere(file))
        return;
    const QString two = LineBreaks(2);
    const int answer = MsgDlg(QStringLiteral("Wollen Sie die Datei ") + two + file + two + QStringLiteral("wirklich löschen?") + two +
                                  QStringLiteral("Vorgang kann nicht rückgängig gemacht werden!"),
                              mtConfirmation, mbYesNo, 0);
    // Only a clear Yes deletes; closing the question keeps the file.
    if (answer != mrYes)
        return;
    // by name (user-named): a document the user's addresses link, chosen in the list, removed after his clear "Ja"
    ShowMsg(QFile::remove(file) ? QStringLiteral("Datei wurde gelöscht.") : QStringLiteral("Datei konnte nicht gelöscht werden"));
}

void AnonymiseCurrentAdr()
{
    TAdrSession &s = Session();
    if (s.AdrList.Count() == 0 || s.ViewList.Count() == 0 || s.ViewList.ItemIndex < 0 || s.ViewList.ItemIndex >= s.ViewList.Count())
        return;
    // Two steps lead to the record: SortedIndex wraps the display position, and the view list
    // stores the index into AdrList there. If the entry at position 2 holds 17, the record is
    // AdrList[17].
    const int index = s.ViewList.Objects(SortedIndex(s.ViewList.ItemIndex));
    TAdresse *a = s.AdrList[index];
    // Permission is asked before the dialog opens, so the user doesn't mark fields in vain.
    if (s.NetworkMode && !NetCom()->CanEditAdr(a))
        return;
    const int id = a->ID;
    int result;
    QStringList fields;
    {
        // The marks must be read while the dialog still exists. The block then ends its life, and
        // with it the use of adx, before the record is changed.
        TF_Anonym dlg(a, AppWindows.frm_Main);
        result = dlg.exec();
        fields = dlg.MarkedFields();
    }
    if (result == QDialog::Accepted) {
        // The time stamp has fourteen digits from year down to second, so comparing stamps as text
        // also orders them by time.
        ApplyAnonym(a, fields, SessionNow().toString(QStringLiteral("yyyyMMddHHmmss")));
        if (s.NetworkMode) {
            // After a granted edit both outcomes must tell the server to release the record: OK
            // sends the new data and the release in one request, Cancel sends the release alone. A
            // new early return between permission and here would skip both.
            ServerTookChange(NetCom()->ServerSendUpdateData(netRequest(QStringLiteral("UpdateAndReleaseRecord"), id), a));
        } else {
            s.AdrFileModified = true;
        }
    } else if (s.NetworkMode) {
        NetCom()->ServerRequest(netRequest(QStringLiteral("ReleaseRecord"), id));
    }
    // Runs after Cancel too, and the hook is called only if one is set.
    RepaintNameList();
    if (MainHooks().lbNamesClick)
        MainHooks().lbNamesClick(nullptr);
}

void InstallAnonymCommands(Tfrm_Main *Form)
{
    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("bnAnonymizeClick"), [](QObject *) { AnonymiseCurrentAdr(); });
    // The lambda copies the list of names, so this connection has to come after the registration
    // that fills it. The command is withdrawn when the main form is destroyed.
    QObject::connect(Form, &QObject::destroyed, [owned] { UnregisterOwnCommands(owned); });
}
