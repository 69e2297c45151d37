/*
 * Keeps the value lists offered in the address window's combo boxes and lets the user edit,
 * import, export and move them between the settings file and the open address file. The combo
 * boxes hold the lists in use; a packed copy in the session's VerwList, when not empty, means that
 * the address file has lists of its own. LoadFieldLists fills the combo boxes and SaveFieldLists
 * packs what they hold, so a change made in an ini file must be loaded before it is saved. In
 * network mode, changes to the address file's lists need the server's permission first and are
 * sent to it afterwards.
 */
#include "frm_fldcont.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "export_target.h"
#include "adr_session.h"
#include "fieldlists.h"
#include "frm_adrwork.h"
#include "frm_listeditor.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>


namespace {
const QString PresetsKey = QStringLiteral("Feldlistenvorgaben");
const QString FromAdrText = QStringLiteral("Daten aus Adress-Datei");
const QString FromIniText = QStringLiteral("Daten aus Ini-Datei");

// The salutation-text templates of the address window; nullptr without the window.
TStringList *salutationTexts()
{
    return AppWindows.frmAdrWork ? &AppWindows.frmAdrWork->AnredeTextList : nullptr;
}

// The combo box of the address window that shows a list; nullptr for the salutation texts.
QComboBox *comboOf(const QString &Section)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return nullptr;
    if (Section == QLatin1String("Anredekopf_Liste"))
        return f->cboAnredeKopf;
    if (Section == QLatin1String("AnredeTitel_Liste"))
        return f->Control<QComboBox>(QStringLiteral("txtTitel"));
    if (Section == QLatin1String("Internet_Liste"))
        return f->txtInternet;
    if (Section == QLatin1String("Staat_Liste"))
        return f->Control<QComboBox>(QStringLiteral("txtStaat"));
    // "Feldliste" has nine characters, so "Feldliste3" leads to the control "txtFeld3".
    if (Section.startsWith(QLatin1String("Feldliste")))
        return f->Control<QComboBox>(QStringLiteral("txtFeld") + Section.mid(9));
    return nullptr;
}

// Takes the drop-down entries; text typed in the edit line but not among them is left out.
QStringList itemsOf(const QComboBox *C)
{
    QStringList r;
    for (int i = 0; i < C->count(); ++i)
        r << C->itemText(i);
    return r;
}

// Replaces a combo box's items; its text stays as typed.
void setItems(QComboBox *C, const QStringList &Items)
{
    // Handlers connected to the combo box must not take the refill for an edit of the field.
    const QSignalBlocker block(C);
    // Saved first, because clear also empties the edit line.
    const QString text = C->currentText();
    C->clear();
    C->addItems(Items);
    // addItems on an emptied box selects the first entry, so the choice is undone before the typed
    // text goes back, even if no entry matches it.
    C->setCurrentIndex(-1);
    C->setEditText(text);
}

// A list missing from the set leaves its combo box as it is, while one that is present but empty
// removes the entries. Without the address window nothing happens.
void applyLists(const TFieldListSet &Lists)
{
    for (auto it = Lists.cbegin(); it != Lists.cend(); ++it) {
        if (it.key() == QLatin1String("AnredeText_Liste")) {
            if (TStringList *texts = salutationTexts()) {
                texts->Clear();
                texts->AddStrings(it.value());
            }
        } else if (QComboBox *c = comboOf(it.key())) {
            setItems(c, it.value());
        }
    }
}

// After a change of the presets kept in the address file: single-user, the file is marked
// changed (closing would lose the edit otherwise); in network mode the list goes to the server.
void adrFileListsChanged()
{
    if (!Session().NetworkMode) {
        Session().AdrFileModified = true;
        SessionUpdateStatusLine();
        return;
    }
    ServerTookChange(
        NetCom()->ServerSendUpdateData(QStringLiteral("cmd=ChangeVerwList") + SepKeyValue + QStringLiteral("File=") + Session().CurrentFileName, nullptr));
}

QString askFile(bool Save)
{
    const QString proposed = QStringLiteral("Feldlisten.flds");
    // A hook that is set replaces the dialog and gets the same mode and proposed name.
    if (Seams.FldsFileDialog)
        return Seams.FldsFileDialog(Save, proposed);
    QFileDialog d(QApplication::activeWindow(), Save ? QStringLiteral("Feldlisten exportieren") : QStringLiteral("Feldlisten importieren"));
    d.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d.setOption(QFileDialog::DontUseNativeDialog);
    // The export asks its own question before it replaces a file (MayWriteExportFile).
    d.setOption(QFileDialog::DontConfirmOverwrite);
    d.setNameFilters({QStringLiteral("Feldlistendatei (*.flds)")});
    // Completes a name typed without an extension: "Listen" becomes "Listen.flds".
    d.setDefaultSuffix(QStringLiteral("flds"));
    d.selectFile(proposed);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

// Edits one section of File with the list editor; True on OK (the editor has written it).
bool editSection(const QString &Section, const QString &Caption, const QStringList &Items, const QString &File)
{
    // The editor writes to File alone; the combo boxes see the change once workingFileChanged has
    // loaded it. Section and file must be set before exec, as the editor saves on OK.
    Tfrm_Katverw editor(QApplication::activeWindow());
    editor.bnHelpInfo->setToolTip(QStringLiteral("Feldverwaltung"));
    editor.setWindowTitle(Caption);
    editor.KatverwSection = Section;
    editor.KatverwIniFile = File;
    editor.SetItems(Items);
    return editor.exec() == QDialog::Accepted;
}
} // namespace

// An empty value counts as no lists at all, which is why removing them means storing an empty
// string under the key.
bool FieldListsInAdrFile()
{
    return !ListGetKeyValue(Session().VerwList, PresetsKey).isEmpty();
}

// With FromAdrFile the lists come from the session's VerwList and IniFile is ignored.
void LoadFieldLists(const QString &IniFile, bool FromAdrFile)
{
    if (FromAdrFile)
        // by name (private): the field list work file in the settings folder
        applyLists(FieldListsFromAdrValue(ListGetKeyValue(Session().VerwList, PresetsKey), SettingsLists.FieldPrefsIniFile));
    // by name (helper): reads the field lists of the settings file its caller names
    else
        applyLists(ReadFieldListsFromIni(IniFile));
}

// Reads the lists back from the address window, so that window has to exist and hold the current
// entries. Only the session's VerwList changes; marking the file as changed or telling the server
// is up to the caller.
void SaveFieldLists()
{
    TFieldListSet lists;
    for (const TFieldListDef &d : FieldListDefs()) {
        if (d.Section == QLatin1String("AnredeText_Liste")) {
            if (const TStringList *texts = salutationTexts())
                lists.insert(d.Section, texts->ToStringList());
        } else if (const QComboBox *c = comboOf(d.Section))
            lists.insert(d.Section, itemsOf(c));
    }
    ListSetKeyValue(Session().VerwList, PresetsKey, FieldListsToAdrValue(lists));
}

void EditFieldList()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    auto *combo = qobject_cast<QComboBox *>(f->LastComboControl);
    if (!combo)
        return;
    const QString n = combo->objectName();
    QString caption, section;
    // Some boxes are known by pointer, the others by object name; a combo box without a list of
    // its own ends in the last branch and isn't edited.
    if (combo == f->cboAnredeKopf) {
        caption = QStringLiteral("Feld Anredekopf verwalten...");
        section = QStringLiteral("Anredekopf_Liste");
    } else if (n == QLatin1String("txtTitel")) {
        caption = QStringLiteral("Titel-Liste verwalten...");
        section = QStringLiteral("AnredeTitel_Liste");
    } else if (combo == f->cboAnrede) {
        caption = QStringLiteral("Feld Anrede-Text verwalten...");
        section = QStringLiteral("AnredeText_Liste");
    } else if (combo == f->txtInternet) {
        caption = QStringLiteral("Internet-Providerliste verwalten...");
        section = QStringLiteral("Internet_Liste");
    } else if (n == QLatin1String("txtStaat")) {
        caption = QStringLiteral("Staatenliste verwalten...");
        section = QStringLiteral("Staat_Liste");
    } else if (n.startsWith(QLatin1String("txtFeld"))) {
        // "txtFeld" has seven characters, so "txtFeld3" gives the section "Feldliste3".
        caption = QStringLiteral("Feldliste") + n.mid(7) + QStringLiteral(" verwalten...");
        section = QStringLiteral("Feldliste") + n.mid(7);
    } else {
        return;
    }
    combo->setFocus();
    // Decided once before the editor opens, so that the title, the file written and the steps
    // after OK refer to the same place.
    const bool inFile = FieldListsInAdrFile();
    // The server's permission comes before anything is edited or written: a refusal leaves the
    // lists and the working copy as they were.
    if (inFile && Session().NetworkMode && !NetCom()->CanEditVerwList())
        return;
    caption += inFile ? QStringLiteral(" (aus Adress-Datei)") : QStringLiteral(" (aus Ini-Datei)");
    // The entries for the salutation are kept in AnredeTextList and not read from the combo box.
    const QStringList items = combo == f->cboAnrede ? f->AnredeTextList.ToStringList() : itemsOf(combo);
    QStringList edited;
    {
        Tfrm_Katverw editor(f);
        editor.bnHelpInfo->setToolTip(QStringLiteral("Feldverwaltung"));
        editor.setWindowTitle(caption);
        editor.KatverwSection = section;
        editor.KatverwIniFile = inFile ? SettingsLists.FieldPrefsIniFile : IniFileName;
        editor.SetItems(items);
        if (editor.exec() != QDialog::Accepted)
            return;
        edited = editor.Items();
    }
    // The edited entries go straight into the window; no ini file is read again, unlike in the
    // presets dialog.
    if (combo == f->cboAnrede) {
        f->AnredeTextList.Clear();
        f->AnredeTextList.AddStrings(edited);
    } else {
        setItems(combo, edited);
    }
    // SaveFieldLists packs what the window holds, so it must follow the update above. For the
    // settings file nothing more is due, as the editor wrote it on OK.
    if (inFile) {
        SaveFieldLists();
        adrFileListsChanged();
    }
}

// ---------------------------------------------------------------- the presets dialog
namespace {
// Extra-field lists show the field's caption when it has one of its own.
class TFieldNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes the display alone; the item keeps its plain text, from which bnEditClick finds the
    // section.
    QString displayText(const QVariant &Value, const QLocale &) const override
    {
        const QString s = Value.toString();
        if (!s.startsWith(QLatin1String("Feldliste")))
            return s;
        // "Feldliste3" is looked up as "Feld3". If that name comes back, the field has no caption
        // of its own and the entry stays as it is; a caption "Hobby" shows "Feldliste3 (Hobby )".
        const QString field = QStringLiteral("Feld") + s.mid(9);
        const QString caption = GetFieldDisplayName(field, false);
        return caption != field ? s + QStringLiteral(" (") + caption + QStringLiteral(" )") : s;
    }
};
} // namespace

Tf_FldCont::Tf_FldCont(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_FldCont"));
    setWindowTitle(QStringLiteral("Vorgaben Feldlisteninhalte bearbeiten..."));
    auto *col = new QVBoxLayout(this);
    auto *info1 = new QLabel(QStringLiteral("Die Vorgaben der Feldlisten werden in der Programm-Einstellungsdatei gespeichert und gelten "
                                            "für alle Adressdateien."),
                             this);
    info1->setWordWrap(true);
    col->addWidget(info1);
    auto *info2 = new QLabel(QStringLiteral("Mit \"In Adressdatei speichern\" werden sie in die geöffnete Adressdatei übernommen und "
                                            "gelten dann nur für diese Datei."),
                             this);
    info2->setWordWrap(true);
    col->addWidget(info2);
    lbSavePlaceInfo = new QLabel(this);
    lbSavePlaceInfo->setObjectName(QStringLiteral("lbSavePlaceInfo"));
    lbSavePlaceInfo->setStyleSheet(QStringLiteral("color: red"));
    col->addWidget(lbSavePlaceInfo);
    auto *row = new QHBoxLayout;
    lbFields = new QListWidget(this);
    lbFields->setObjectName(QStringLiteral("lbFields"));
    lbFields->setItemDelegate(new TFieldNameDelegate(lbFields));
    // The captions put in here must be the ones FieldListSectionOf knows, since editing looks the
    // section up by them.
    for (const TFieldListDef &d : FieldListDefs())
        lbFields->addItem(d.Caption);
    lbFields->setCurrentRow(0);
    row->addWidget(lbFields, 1);
    auto *buttons = new QVBoxLayout;
    auto button = [&](QPushButton *&B, const char *Name, const QString &Caption, const QString &Hint = QString()) {
        B = new QPushButton(Caption, this);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(Hint);
        B->setAutoDefault(false);
        buttons->addWidget(B);
    };
    cbIniType = new QComboBox(this);
    cbIniType->setObjectName(QStringLiteral("cbIniType"));
    // The order matters: WorkingFile and the handlers test for index 1, the address file.
    cbIniType->addItems({FromIniText, FromAdrText});
    button(bnEdit, "bnEdit", QStringLiteral("Bearbeiten :"));
    buttons->addWidget(cbIniType);
    button(bnImportFields, "bnImportFields", QStringLiteral("Importieren..."),
           QStringLiteral("Importiert den Inhalt aller Feldlisten aus einer Datei."));
    button(bnExportFields, "bnExportFields", QStringLiteral("Exportieren..."),
           QStringLiteral("Exportiert den Inhalt aller Feldlisten in eine Datei."));
    button(bnSaveInAdrList, "bnSaveInAdrList", QStringLiteral("In Adressdatei speichern"));
    button(bnRemoveFromAdrList, "bnRemoveFromAdrList", QStringLiteral("Aus Adressdatei entfernen"));
    button(BitBtn2, "BitBtn2", QStringLiteral("Tipp zeigen..."));
    buttons->addStretch(1);
    button(bnClose, "bnClose", QStringLiteral("Schließen"));
    row->addLayout(buttons);
    col->addLayout(row, 1);

    connect(bnEdit, &QPushButton::clicked, this, [this] { bnEditClick(); });
    connect(lbFields, &QListWidget::itemDoubleClicked, this, [this] { bnEditClick(); });
    connect(bnImportFields, &QPushButton::clicked, this, [this] { bnImportFieldsClick(); });
    connect(bnExportFields, &QPushButton::clicked, this, [this] { bnExportFieldsClick(); });
    connect(bnSaveInAdrList, &QPushButton::clicked, this, [this] { bnSaveInAdrListClick(); });
    connect(bnRemoveFromAdrList, &QPushButton::clicked, this, [this] { bnRemoveFromAdrListClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(bnClose, &QPushButton::clicked, this, &QDialog::accept);

    WinMan.InitRescale(this);
    // With no lists in the address file the choice is locked to the settings file, so the work
    // file can't be edited without a target.
    if (FieldListsInAdrFile()) {
        lbSavePlaceInfo->setText(QStringLiteral("Gespeichert in Adressdatei"));
        cbIniType->setEnabled(true);
        cbIniType->setCurrentIndex(1);
    } else {
        lbSavePlaceInfo->setText(QStringLiteral("Gespeichert in Inidatei"));
        cbIniType->setCurrentIndex(0);
        cbIniType->setEnabled(false);
    }
    resize(560, 480);
}

Tf_FldCont::~Tf_FldCont()
{
    WinMan.RemoveFrm(this);
}

// Index 1 doesn't mean the address file itself but its working copy in the settings folder, whose
// contents get into the address file through workingFileChanged.
QString Tf_FldCont::WorkingFile() const
{
    return cbIniType->currentIndex() == 1 ? SettingsLists.FieldPrefsIniFile : IniFileName;
}

void Tf_FldCont::workingFileChanged()
{
    const bool inFile = FieldListsInAdrFile();
    const bool workingCopy = cbIniType->currentIndex() == 1;
    // The settings file's lists are in use only while the address file has none, so just then they
    // are loaded again. Otherwise an edit of the settings file leaves the combo boxes alone.
    if (!workingCopy && !inFile) {
        // by name (private): the settings file
        LoadFieldLists(IniFileName, false);
    } else if (workingCopy && inFile) {
        // by name (private): the field list file of the settings folder
        LoadFieldLists(SettingsLists.FieldPrefsIniFile, false);
        // The load before this is needed, as SaveFieldLists packs the combo boxes and not the work
        // file.
        SaveFieldLists();
        adrFileListsChanged();
    }
}

void Tf_FldCont::bnEditClick()
{
    QListWidgetItem *item = lbFields->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    const QString section = FieldListSectionOf(name);
    QString caption;
    if (section == QLatin1String("Anredekopf_Liste"))
        caption = QStringLiteral("Feld Anredekopf verwalten...");
    else if (section == QLatin1String("AnredeTitel_Liste"))
        caption = QStringLiteral("Titel-Liste verwalten...");
    else if (section == QLatin1String("AnredeText_Liste"))
        caption = QStringLiteral("Feld Anrede-Text verwalten...");
    else if (section == QLatin1String("Internet_Liste"))
        caption = QStringLiteral("Internet-Providerliste verwalten...");
    else if (section == QLatin1String("Staat_Liste"))
        caption = QStringLiteral("Staatenliste verwalten...");
    else
        caption = name + QStringLiteral(" ( ") + GetFieldDisplayName(QStringLiteral("Feld") + name.mid(9), false) +
                  QStringLiteral(" ) verwalten...");
    const bool workingCopy = cbIniType->currentIndex() == 1;
    caption += workingCopy ? QStringLiteral(" (aus Adress-Datei)") : QStringLiteral(" (aus Ini-Datei)");
    // Lists kept in the file are edited only with the server's permission, asked first.
    if (workingCopy && FieldListsInAdrFile() && Session().NetworkMode && !NetCom()->CanEditVerwList())
        return;
    // The inner block ends the life of the ini object before the editor works on the same file.
    QStringList items;
    {
        // by name (private): the settings file or the field list file in the settings folder
        TIniFile ini(WorkingFile());
        items = ReadFieldListSection(ini, section, false);
    }
    if (editSection(section, caption, items, WorkingFile()))
        workingFileChanged();
}

// Exports what the chosen file holds, not what the combo boxes show; the text is read before the
// dialog asks for a name.
void Tf_FldCont::bnExportFieldsClick()
{
    if (lbFields->count() == 0)
        return;
    // by name (private): as above
    const QString text = FieldListsExportText(WorkingFile());
    const QString file = askFile(true);
    // by name (user-named): the export file the user chose in the dialog
    if (file.isEmpty() || !MayWriteExportFile(file))
        return;
    // by name (user-named): the export file the user chose in the dialog, by TSafeFile
    TSafeFile out(file);
    // The chain stops at the first step that fails, so commit follows only a successful open and
    // write; one message with the error text covers all three.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        ShowMsg(QStringLiteral("Die Datei \"") + file + QStringLiteral("\" konnte nicht geschrieben werden.\n\n") + out.ErrorText());
}

void Tf_FldCont::bnImportFieldsClick()
{
    const QString file = askFile(false);
    // by name (user-named): the file the user chose to import
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    const bool workingCopy = cbIniType->currentIndex() == 1;
    // Asked before the import, so that a refusal leaves the working copy as it was.
    if (workingCopy && FieldListsInAdrFile() && Session().NetworkMode && !NetCom()->CanEditVerwList())
        return;
    // by name (user-named): the file the user chose to import, into a settings file of the settings folder
    if (ImportFieldListsFile(file, WorkingFile()))
        workingFileChanged();
}

void Tf_FldCont::bnSaveInAdrListClick()
{
    if (Session().NetworkMode) {
        if (!NetCom()->CanEditVerwList())
            return;
        // Packs the lists now in the combo boxes, whichever file cbIniType points at.
        SaveFieldLists();
        // The switch to the address file waits for the server's agreement.
        if (ServerTookChange(NetCom()->ServerSendUpdateData(
                QStringLiteral("cmd=ChangeVerwList") + SepKeyValue + QStringLiteral("File=") + Session().CurrentFileName, nullptr))) {
            cbIniType->setEnabled(true);
            cbIniType->setCurrentIndex(1);
        }
    } else {
        SaveFieldLists();
        // Changing the index from code loads nothing, since no handler is connected to cbIniType;
        // the combo boxes already hold these lists.
        cbIniType->setEnabled(true);
        cbIniType->setCurrentIndex(1);
        // Without a server the change lives in memory until the address file is saved, so the file
        // is marked as changed.
        Session().AdrFileModified = true;
    }
    lbSavePlaceInfo->setText(QStringLiteral("Gespeichert in Adressdatei"));
    SessionUpdateStatusLine();
}

void Tf_FldCont::bnRemoveFromAdrListClick()
{
    // Falls back to the settings file: the choice is locked again and the combo boxes get that
    // file's lists in place of the removed ones.
    auto toIni = [this] {
        cbIniType->setCurrentIndex(0);
        cbIniType->setEnabled(false);
        // by name (private): the settings file
        LoadFieldLists(IniFileName, false);
    };
    if (Session().NetworkMode) {
        if (!NetCom()->CanEditVerwList())
            return;
        ListSetKeyValue(Session().VerwList, PresetsKey, QString());
        // The combo boxes change over once the server has accepted the removal.
        if (ServerTookChange(NetCom()->ServerSendUpdateData(
                QStringLiteral("cmd=ChangeVerwList") + SepKeyValue + QStringLiteral("File=") + Session().CurrentFileName, nullptr)))
            toIni();
    } else {
        ListSetKeyValue(Session().VerwList, PresetsKey, QString());
        toIni();
        Session().AdrFileModified = true;
    }
    lbSavePlaceInfo->setText(QStringLiteral("Gespeichert in Inidatei"));
    SessionUpdateStatusLine();
}

void Tf_FldCont::BitBtn2Click()
{
    ShowMsg(QStringLiteral("Im Feld Anrede-Text können Sie die Platzhalter <Anrede>, <Titel>, <Name>, <Name2>, <Name3>, <Vorname> und "
                           "<Zusatz> benutzen.") +
            QStringLiteral("\n\n") + QStringLiteral("Beispiel: Lieber <Vorname> <Name>!"));
}

void ShowFieldListPresets()
{
    // Runs modally; edits take effect while the dialog is open, so its result isn't needed.
    Tf_FldCont d(QApplication::activeWindow());
    d.exec();
}
