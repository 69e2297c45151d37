#include "exchange_commands.h"
#include "adr_session.h"

#include "adr_dataunit.h"
#include "adr_import.h"
#include "adr_lists.h"
#include "adr_vcard.h"
#include "categories.h"
#include "delimited_import.h"
#include "exchange_support.h"
#include "export_target.h"
#include "file_menu.h"
#include "frm_addkat.h"
#include "frm_export.h"
#include "frm_exporttable.h"
#include "frm_import.h"
#include "frm_adrwork.h"
#include "frm_listeditor.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "gridcolumns.h"
#include "namelist.h"
#include "netcom.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"
#include "viewmodes.h"

#include <algorithm>
#include <cerrno>
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString VCardFilter = QStringLiteral("vCard-Adressdatei (*.vcf)|*.vcf");

QString nowStamp()
{
    return SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// In network mode the server must allow the command; a refusal ends it without a message.
bool serverAllows(const QString &Cmd)
{
    if (!Session().NetworkMode)
        return true;
    const QString reply = NetCom()->ServerRequest(JoinSepFields(
        {QStringLiteral("cmd=") + Cmd, QStringLiteral("File=") + Session().CurrentFileName}, SepKeyValue));
    return reply == QLatin1String("OK");
}

bool saveDialog(TSaveDialogRequest &Req)
{
    return SessionHooks().SaveFileDialog && SessionHooks().SaveFileDialog(Req);
}

bool readFile(const QString &FileName, QByteArray &Bytes)
{
    // A named pipe would hold the window until some program writes into it.
    // by name (helper): what stands at the file its caller names
    if (const QString kind = NoRegularImportFileText(FileName); !kind.isEmpty()) {
        ShowMsg(kind);
        return false;
    }
    // by name (helper): reads the file its caller names (a named pipe refused first)
    QFile f(FileName);
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMsg(QStringLiteral("Die Datei \"") + FileName + QStringLiteral("\" konnte nicht gelesen werden.\r\r") +
                OsErrorText(errno != 0 ? errno : EIO));
        return false;
    }
    Bytes = f.readAll();
    return true;
}

void setControlText(QWidget *Form, const QString &Name, const QString &Value)
{
    QWidget *c = Form->findChild<QWidget *>(Name);
    if (auto *e = qobject_cast<QLineEdit *>(c))
        e->setText(Value);
    else if (auto *cb = qobject_cast<QComboBox *>(c)) {
        if (cb->isEditable())
            cb->setEditText(Value);
        else
            cb->setCurrentIndex(cb->findText(Value, Qt::MatchFixedString));
    }
}

// After an import: the name list follows the shown list, row 1 is shown, the marked count is
// updated and only the marked addresses are listed.
void showImportedAdrs()
{
    RefreshNameList();
    if (!Session().ViewList.IsEmpty()) {
        SetNameListRow(1);
        if (TNameList *n = TNameList::Instance())
            n->sgNamesClick();
    }
    emit Session().MarksChanged();
    RepaintNameList();
    if (AppWindows.frm_Main)
        for (const char *n : {"bnSwapSelect", "bnShowMarked"})
            if (auto *b = AppWindows.frm_Main->Control<QAbstractButton>(QString::fromLatin1(n))) {
                const QSignalBlocker block(b);
                b->setChecked(true);
            }
    MarkedOnlyDispatch();
}

// The import and export buttons of the function bar open their menus under the button.
void popUnder(QObject *Sender, const char *Button, const char *Menu)
{
    if (!AppWindows.frm_Main)
        return;
    QMenu *pop = AppWindows.frm_Main->PopupMenu(QString::fromLatin1(Menu));
    auto *button = qobject_cast<QWidget *>(Sender);
    if (pop)
        PopupMenuAtControl(button ? button : AppWindows.frm_Main->Control(QString::fromLatin1(Button)), pop, false);
}

// An export says in the status bar where it wrote, as long as one reads a path.
void tellWritten(const QString &Text)
{
    if (AppWindows.frm_Main && AppWindows.frm_Main->statusBar())
        AppWindows.frm_Main->statusBar()->showMessage(Text, 30000);
}

// Categories that came with imported addresses join the file's list, so the category box and
// the category filter offer them.
void takeImportedCategories()
{
    AddCategoriesFromFile(nullptr);
}

} // namespace

void SaveAdrAsVCard()
{
    if (Session().CurrentAdrIndex < 0 || Session().CurrentAdrIndex >= Session().AdrList.Count())
        return;
    const TAdresse *adr = Session().AdrList[Session().CurrentAdrIndex];
    QStringList lines;
    AdrToVCard(lines, adr);
    TSaveDialogRequest req;
    req.Title = QStringLiteral("Als vCard-Datei speichern...");
    req.Filter = VCardFilter;
    req.DefaultExt = QStringLiteral("vcf");
    // The name comes from the address: it must not reach into another folder. The card of a
    // second "Berger" is proposed as "Berger-2.vcf", never over the first one.
    req.FileName = MakeValidFileName(adr->Name) + QStringLiteral(".vcf");
    req.ProposeFreeName = true;
    // by name (user-named): the vCard file the user chose in the save dialog
    if (ChooseExportFile(req, saveDialog) && WriteExchangeFile(req.FileName, VCardFileBytes(lines)))
        tellWritten(QStringLiteral("Die Adresse wurde als vCard gespeichert: ") + QFileInfo(req.FileName).absoluteFilePath());
}

void ExportVCards()
{
    if (!serverAllows(QStringLiteral("Can_ExportAdr")))
        return;
    TSaveDialogRequest req;
    req.Title = QStringLiteral("Als vCard-Datei speichern...");
    req.Filter = VCardFilter;
    req.DefaultExt = QStringLiteral("vcf");
    req.FileName = QStringLiteral("vCards-Quillmap.vcf");
    req.ProposeFreeName = true;
    if (!ChooseExportFile(req, saveDialog))
        return;
    QList<const TAdresse *> adrs;
    adrs.reserve(Session().ViewList.Count());
    for (int row = 0; row < Session().ViewList.Count(); ++row)
        adrs << Session().AdrList[Session().ViewList.Objects(SortedIndex(row))];
    // by name (user-named): the export file the user chose in the save dialog
    if (WriteExchangeFileWith(req.FileName, [&adrs](QIODevice &Out) { return WriteVCardExport(Out, adrs); }))
        tellWritten(AdrCountText(adrs.size()) + QStringLiteral(" als vCard gespeichert: ") +
                    QFileInfo(req.FileName).absoluteFilePath());
}

void OpenVCardAsNewAdr()
{
    TOpenDialogRequest req;
    req.Title = QStringLiteral("Übernahme aus vCard-Datei...");
    req.Filter = VCardFilter;
    if (!ExecuteOpenDialog(req) || !AppWindows.frm_Main)
        return;
    AppWindows.frm_Main->vCardFile = req.FileName;
    AppWindows.frm_Main->Run(QStringLiteral("MNU_AdresseNeuClick"), nullptr);
}

void NewAdrFromVCardFile(const QString &FileName)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    QByteArray bytes;
    // by name (user-named): the vCard file the user chose or handed over
    if (!f || !readFile(FileName, bytes))
        return;
    if (LooksLikeWebPage(bytes))
        ShowMsg(NoValidVCardText(FileName));
    const QList<TVCard> cards = ParseVCards(bytes);
    f->setWindowTitle(QStringLiteral("Neue Adresse aus vCard-Information hinzufügen"));
    if (cards.isEmpty())
        return;
    // The first card that fills a field: an empty card before it is no address.
    TAdresse adr;
    for (const TVCard &card : cards) {
        adr = TAdresse();
        if (VCardToAdr(card, TVCardTarget::NewAddress, &adr))
            break;
    }
    for (const char *id : {"Name", "Vorname", "Titel", "Geboren", "eMail", "eMail2", "Name2", "Name3", "Zusatz",
                           "Strasse", "PLZ", "Ort", "Staat", "Land", "Telefon1", "Telefon2", "Fax", "Fax2", "Handy",
                           "Handy2", "Internet"}) {
        const QString name = QString::fromLatin1(id);
        setControlText(f, QStringLiteral("txt") + name, GetAdrFieldValue(name, &adr));
    }
    setControlText(f, QStringLiteral("cboAnredeKopf"), adr.AnredeKopf);
    // The fields only the program's own cards carry.
    for (const char *id : {"Stichwort", "Anmerkung1", "Anmerkung2"})
        if (const QString v = GetAdrFieldValue(QString::fromLatin1(id), &adr); !v.isEmpty())
            setControlText(f, QStringLiteral("txt") + QString::fromLatin1(id), v);
    for (int i = 1; i <= 16; ++i)
        if (const QString v = GetAdrFieldValue(QStringLiteral("Feld%1").arg(i), &adr); !v.isEmpty())
            setControlText(f, QStringLiteral("txtFeld%1").arg(i), v);
    if (!adr.AnredeText.isEmpty())
        setControlText(f, QStringLiteral("cboAnrede"), adr.AnredeText);
    if (!adr.Kategorie.isEmpty()) {
        setControlText(f, QStringLiteral("txtKategorie"), adr.Kategorie);
        setControlText(f, QStringLiteral("cboKategorie"), adr.Kategorie);
    }
    if (!adr.Info.isEmpty() && f->txtInfo) {
        // As a new paragraph after what the memo holds; a long line of the card's note is cut
        // for the view as when an address is shown, and kept whole.
        QTextCursor c(f->txtInfo->document());
        c.movePosition(QTextCursor::End);
        if (!f->txtInfo->document()->isEmpty())
            c.insertText(QStringLiteral("\n"));
        f->txtInfo->InsertInfoText(c, QString(adr.Info).replace(SepItems, QLatin1Char('\n')));
    }
}

bool VCardFileHasCard(const QString &FileName)
{
    QByteArray bytes;
    // by name (user-named): the vCard file the user chose or handed over
    if (!readFile(FileName, bytes))
        return false;
    if (!HasVCard(bytes)) {
        ShowMsg(NoValidVCardText(FileName));
        return false;
    }
    return true;
}

namespace {

// Every card of FileName as new records of the open file, after the category question.
void importVCardsFrom(const QString &FileName)
{
    ClearImportAdrList();
    QByteArray bytes;
    // by name (user-named): as above
    if (!readFile(FileName, bytes))
        return;
    // A file without any card is answered before the category is asked.
    if (!HasVCard(bytes)) {
        ShowMsg(QStringLiteral("In der Datei \"") + FileName + QStringLiteral("\" wurde keine vCard gefunden."));
        return;
    }
    QString category;
    {
        Tf_AddKat dlg(AppWindows.frm_Main);
        dlg.FormActivate();
        if (ExecExchangeDialog(&dlg) != QDialog::Accepted)
            return;
        category = dlg.ImportCategory;
    }
    const QString now = nowStamp();
    // Each card becomes its record as it is read. A large file shows its progress and can be
    // cancelled: then nothing is taken into the open file.
    const qint64 total = std::max<qint64>(1, bytes.count("END:VCARD") + bytes.count("end:vcard"));
    TExchangeProgress progress(AppWindows.frm_Main, QStringLiteral("Die Adressen der Datei werden eingelesen..."));
    qint64 empty = 0;
    const bool cancelled = !VCardFileToAdrs(
        bytes, category, now, Session().ImportAdrList, [&](qint64 Done) { return progress(std::min(Done, total), total); },
        &empty);
    if (cancelled) {
        ClearImportAdrList();
        return;
    }
    // Cards without any address data are passed over, and the user learns how many.
    if (Session().ImportAdrList.isEmpty() && empty > 0) {
        ShowMsg(NoAddressInVCardsText(FileName));
        return;
    }
    const qsizetype made = Session().ImportAdrList.size();
    InsertImportedAdr();
    const qsizetype taken = made - Session().ImportAdrList.size();
    takeImportedCategories();
    ClearImportAdrList();
    if (empty > 0)
        tellWritten(AdrCountText(taken) + QStringLiteral(" importiert. ") + EmptyVCardsText(empty));
}

} // namespace

void ImportVCardFile()
{
    if (!serverAllows(QStringLiteral("Can_ImportAdr")))
        return;
    TOpenDialogRequest req;
    req.Title = QStringLiteral("vCard-Datei importieren...");
    req.Filter = VCardFilter + QStringLiteral("|Alle Dateien (*.*)|*.*");
    if (!ExecuteOpenDialog(req))
        return;
    importVCardsFrom(req.FileName);
}

void ImportCsvFile()
{
    if (!serverAllows(QStringLiteral("Can_ImportAdr"))) {
        return;
    }
    const int before = Session().AdrList.Count();
    QString vCards;
    {
        TF_Import wizard(nullptr);
        ExecExchangeDialog(&wizard);
        vCards = wizard.VCardFile;
    }
    if (!vCards.isEmpty()) {
        // The file named in the wizard held vCards: they are imported as such.
        importVCardsFrom(vCards);
        return;
    }
    if (Session().AdrList.Count() != before)
        takeImportedCategories();
    RefreshNameList();
}

void ExportCsvFile()
{
    if (!serverAllows(QStringLiteral("Can_ExportAdr")))
        return;
    TF_Export wizard(AppWindows.frm_Main);
    ExecExchangeDialog(&wizard);
}

void InstallExchangeCommands()
{
    RegisterMainCommand(QStringLiteral("mnu_import_csvClick"), [](QObject *) { ImportCsvFile(); });
    RegisterMainCommand(QStringLiteral("mnu_export_csvDateiClick"), [](QObject *) { ExportCsvFile(); });
    RegisterMainCommand(QStringLiteral("AlsExcelDatei1Click"), [](QObject *Sender) {
        ExportTableCommand(Sender ? Sender->property("Tag").toInt() : 0);
    });
    RegisterMainCommand(QStringLiteral("XMLTelefonbuchfrFritzbox1Click"), [](QObject *) { ExportPhoneBookXml(); });
    RegisterMainCommand(QStringLiteral("bnExportTableClick"), [](QObject *) {
        if (Session().AdrList.IsEmpty() || Session().ViewList.IsEmpty() || Session().CurrentAdrIndex < 0 || Session().CurrentAdrIndex >= Session().AdrList.Count() || !AppWindows.frm_Main)
            return;
        auto *pc = AppWindows.frm_Main->Control<QTabWidget>(QStringLiteral("PCTabelle"));
        ExportAddressTable(pc ? pc->currentIndex() : 0, Session().AdrList[Session().CurrentAdrIndex]);
    });
    RegisterMainCommand(QStringLiteral("AlsvCardDateispeichern1Click"), [](QObject *) { SaveAdrAsVCard(); });
    RegisterMainCommand(QStringLiteral("vcardDatei1Click"), [](QObject *) { ExportVCards(); });
    RegisterMainCommand(QStringLiteral("vCardAdressdatei1Click"), [](QObject *) { OpenVCardAsNewAdr(); });
    RegisterMainCommand(QStringLiteral("NewAdressFromVCardFile"), [](QObject *) {
        if (AppWindows.frm_Main)
            NewAdrFromVCardFile(AppWindows.frm_Main->vCardFile);
    });
    RegisterMainCommand(QStringLiteral("mnu_import_vcardClick"), [](QObject *) { ImportVCardFile(); });
    RegisterMainCommand(QStringLiteral("bnImportClick"), [](QObject *Sender) { popUnder(Sender, "bnImport", "PopImport"); });
    RegisterMainCommand(QStringLiteral("bnExportClick"), [](QObject *Sender) { popUnder(Sender, "bnExport", "PopExport"); });

    // One connection: installing the commands again does not add a second one.
    static QMetaObject::Connection importedShown;
    QObject::disconnect(importedShown);
    importedShown = QObject::connect(&Session(), &TAdrSession::ImportedAdrsShown, [] { showImportedAdrs(); });
    TExchangeHooks &h = ExchangeHooks();
    h.CategoryChoices = [] {
        QStringList r;
        if (AppWindows.frm_Main)
            if (auto *c = AppWindows.frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht")))
                for (int i = 0; i < c->count(); ++i)
                    r << c->itemText(i);
        return r;
    };
    h.EditCategories = [](QWidget *, QStringList &Items, QString &Chosen) {
        Tfrm_Katverw ed(nullptr);
        ed.setWindowTitle(QStringLiteral("Kategorien-Liste verwalten..."));
        if (ed.bnHelpInfo)
            ed.bnHelpInfo->setToolTip(QStringLiteral("Kategorien"));
        // A rename asks, as the category list's own management does, whether the addresses of
        // the file take the new name; the category chosen for the imported ones follows it.
        ed.KatverwOnRename = [&Chosen](const QString &Old, const QString &New) {
            if (!ReplaceCategoryInAdrs(Old, New))
                return false;
            if (Chosen == Old)
                Chosen = New;
            return true;
        };
        ed.KatverwSection = QStringLiteral("Kategorien");
        ed.SetItems(Items);
        ExecExchangeDialog(&ed);
        Items = ed.Items();
    };
    if (!h.SaveDialog)
        h.SaveDialog = [](TSaveDialogRequest &Req) { return saveDialog(Req); };
    if (!h.OpenDialog)
        h.OpenDialog = [](TSaveDialogRequest &Req) {
            TOpenDialogRequest o;
            o.Title = Req.Title;
            o.Filter = Req.Filter;
            o.FilterIndex = Req.FilterIndex;
            o.InitialDir = Req.InitialDir;
            o.FileName = Req.FileName;
            if (!ExecuteOpenDialog(o))
                return false;
            Req.FileName = o.FileName;
            Req.FilterIndex = o.FilterIndex;
            return true;
        };
}
