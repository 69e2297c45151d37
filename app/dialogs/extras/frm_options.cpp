// The options dialog. Its controls are declared once in a table that binds each one to its
// settings key; loading and the OK command walk that table.
#include "adr_session.h"
#include "frm_options.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "file_menu.h"
#include "exchange_support.h"
#include "frm_adrwork.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "fselectwordprocesor.h"
#include "lock_session.h"
#include "options.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QCollator>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QGuiApplication>

#include <algorithm>
#include <stdexcept>

namespace {

// How the dialog shows a missing key where it differs from the start default.
enum class TDialogDefault { Table, Empty, SettingsFolder };

// One control bound to one settings key.
struct TOptionBinding {
    // Object name of the control. LoadControls, ShownValues and bnOKClick look it up among the
    // dialog's children and choose the kind of value by the widget's class, so a control renamed
    // in BuildPages must be renamed here too.
    const char *Control;
    // Section and Key together must name a row of the settings key table; RowOf throws when they
    // do not.
    const char *Section;
    const char *Key;
    bool SetsGlobal; // the OK command sets the key's global at once
    // Applies when a row of Bindings leaves this field out. The other values change only what the
    // dialog shows for a missing key, not the start default itself.
    TDialogDefault Default = TDialogDefault::Table;
};

// Every control of the dialog that edits a key as it stands, in the key table's order of
// sections. The start file, the word processors, the print fields and the monitor scale have
// steps of their own.
const std::vector<TOptionBinding> &Bindings()
{
    // Built at the first call and shared from then on. A new row is enough to have a control
    // loaded, compared and saved, provided BuildPages creates the control and the key table knows
    // the key. bnOKClick goes through the rows in this order, both for writing and for the
    // AfterRead steps.
    static const std::vector<TOptionBinding> b = {
        {"cbAdressAlwaysReadonlyMode", "Options", "AdressAlwaysReadOnlyMode", true},
        {"cbAdressShowReadOnlyMessage", "Options", "AdressShowReadOnlyMessage", true},
        {"cbAdressShowButtonMoreOptions", "Options", "AdressShowButtonMoreOptions", true},
        {"cbClipCopyInfo", "Optionen", "ClipCopyInfo", true},
        {"edPath", "Options", "Datenverzeichnis", false, TDialogDefault::Empty},
        {"seScreenFontSize", "Optionen", "FontSize", true},
        {"cbFontBold", "Font", "Bold", true},
        {"cbShowFields", "Optionen", "ShowFields", true},
        {"cbScreenFonts", "Optionen", "Fontname", true},
        {"cbPrintFonts", "Optionen", "PrintFontname", true},
        {"sePrintFontSize", "Optionen", "PrintFontSize", true},
        {"cbUseClipboardRequests", "Optionen", "UseClipboardReguests", true},
        {"cbUseTCPIPRequests", "Optionen", "UseTCPIPRequests", true},
        {"cbShownavigator", "Optionen", "ShowNav", true},
        {"cbInfo", "Hilfe", "HelpLine", false},
        {"cbHighEdit", "Optionen", "HighEdit", true},
        {"pnColor", "Optionen", "HighEditColor", true},
        {"pnColorSel", "Optionen", "AdressSelColor", true},
        {"cbActivateDarkmode", "Optionen", "ExplizitDarkmode", true},
        {"cbUseWhiteTextColor", "Optionen", "UseWhiteTextColor", true},
        {"cbPrintZusatz", "Etiketten", "PrintZusatz", false},
        {"edUserAbsender", "Etiketten", "UserAdress", true},
        {"edUser2", "Etiketten", "UserAdress2", false},
        {"EdUser3", "Etiketten", "UserAdress3", false},
        {"cbPrintState", "Etiketten", "PrintState", true},
        {"cbPrintOneLabelStd", "Etiketten", "PrintOneLabelStd", false},
        {"cbLkz", "Etiketten", "Lkz", true},
        {"cbPrintOneCard", "Karteikarten", "PrintOneCard", false},
        {"cbPrintOneEnvelopeStd", "Umschlaege", "PrintOneEnvelopeStd", false},
        {"cbPrintListzusatz", "Listen", "PrintZusatz", false},
        {"cbPrintKalenderZusatz", "Kalender", "PrintZusatz", false},
        {"edMailProg", "Mail", "ProgName", true},
        {"cbEditorIntern", "Mail", "qlm-Editor", true},
        {"cbMailto", "Mail", "Mailto", true},
        {"cbAddNames", "Optionen", "MailWithNames", true},
        {"cbMailLowercase", "Optionen", "MailLowercase", true},
        {"edBrowser", "Internet", "ProgName", true},
        {"cbShowWWInsert", "Vorlagen", "Automatik", true},
        {"chkDoMinAfterInsert", "Vorlagen", "MinimizeAfterInsert", true},
        {"cbOpenStartfileInNetmode", "Optionen", "OpenStartfileInNetmode", false},
        {"edStartfileServer", "Optionen", "StartfileServer", false},
        {"cbNoPasswNeeded", "Optionen", "NoPasswNeeded", false},
        {"cbHideStartDlg", "Optionen", "HideStartDlg", false},
        {"cbUsePolling", "Optionen", "UsePolling", false},
        {"cbShowSplash", "Optionen", "ShowSplashScreen", false},
        {"cbFulAdress", "Pruefung", "FulAdress", true},
        {"cbDoublette", "Pruefung", "Doublette", true},
        {"chkBirthDay", "Optionen", "Erinnerung", false},
        {"seDays", "Optionen", "Erinnerungs-Tage", true},
        {"chkWinstart", "Optionen", "Erinnerung-Winstart", false},
        {"edBirthdayFile", "Optionen", "Birthdayfile", false},
        {"edServername", "Optionen", "BridgeServername", false},
        {"seSendPort", "Optionen", "Sendport", false},
        {"seRecievePort", "Optionen", "RecievePort", false},
        {"edProg", "Options", "Termin-Programm", true},
        {"edTallybrook", "Optionen", "Tallybrook", true},
        {"edSpreadSheet", "Tabellen", "SpreadsheetExename", true},
        {"edBackup", "Options", "AutoBackupPath", true, TDialogDefault::SettingsFolder},
        {"cb7Days", "Options", "SevenDaysBackup", true},
        {"cb24Hours", "Options", "TwentyfourHourBackup", true},
        {"cbAutoSaveAtEnd", "Optionen", "AutoSaveAtEnd", true},
    };
    return b;
}

const TOptionKey &RowOf(const TOptionBinding &b)
{
    // LoadControls asks for the row of every binding while the dialog is being opened, so a
    // misspelt section or key stops it there and does not end as a setting that is silently lost.
    const TOptionKey *row = FindOptionKey(QString::fromUtf8(b.Section), QString::fromUtf8(b.Key));
    if (!row)
        throw std::logic_error(std::string("options dialog: no settings key ") + b.Section + "/" + b.Key);
    return *row;
}

// Finds the text shown while the key is missing from the settings file. The binding's own kind
// comes first, then the default the key row keeps for the dialog, then the ordinary start default.
// Showing a default does not store it, because the OK command writes only values that differ from
// those at opening.
QString DialogDefaultOf(const TOptionBinding &b, const TOptionKey &Row)
{
    switch (b.Default) {
    case TDialogDefault::Empty:
        return QString();
    case TDialogDefault::SettingsFolder:
        return SettingsFolder();
    case TDialogDefault::Table:
        break;
    }
    return Row.DialogDefault.isEmpty() ? OptionDefaultText(Row) : Row.DialogDefault;
}

// Colours are kept as 0x00BBGGRR.
QColor ColorFromBGR(int c)
{
    // The lowest byte is red: 0x00336699 splits into red 0x99, green 0x66 and blue 0x33.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
int BGRFromColor(const QColor &c)
{
    // The way back from ColorFromBGR: red 0x99, green 0x66 and blue 0x33 give 0x00336699 again.
    // The alpha part is dropped.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// The pages, with a builder each; the list shows them sorted as German words.
struct TPageBuilder {
    const char *Caption;
};

// The captions serve as keys too: BuildPages chooses the controls by them, ShowPage and
// kHelpTopics find a page by them, and the page last shown is stored by its caption. Changing one
// here means changing it in those places as well, or the page comes up empty or without its help
// topic.
const char *const kPages[] = {
    "Allgemein", "Ansicht", "Datensicherung", "Datenverzeichnis", "Drucken", "Eingabeüberprüfung", "e-Mail",
    "Erinnerung", "Etiketten / Adressformat", "Internet", "Kalender", "Listen", "Lokale Dateibearbeitung",
    "Netzwerk", "Oberflächendesign", "Programmkommunikation", "Programmstart", "Rechnungsprogramm", "Speichern",
    "Textverarbeitung",
};

// The first text is looked for inside the name of the word processor, the second is the version
// returned for it.
const char *const kWordVersions[][2] = {
    {"7.0 / Office 95", "7.0"},    {"8.0 / Office 97", "8.0"},     {"9.0 / Office 2000", "9.0"},
    {"10.0 / Office 2002", "10.0"}, {"11.0 / Office 2003", "11.0"}, {"12.0 / Office 2007", "12.0"},
    {"14.0 / Office 2010", "14.0"}, {"15.0 / Office 2013", "15.0"}, {"16.0 / 19.0", "16.0"},
};

// Page caption and help topic. "Programmkommunikation" has no row, so OptionsPageHelpTopic returns
// an empty text for it.
const char *const kHelpTopics[][2] = {
    {"Allgemein", "Optionen_Allgemeine_Einstellungen.htm"},
    {"Datenverzeichnis", "Optionen_Datenverzeichnis.htm"},
    {"Textverarbeitung", "Zusammenarbeit_Textverarbeitungen.htm"},
    {"Kalender", "Drucken_Zusatzfelder.htm"},
    {"Programmstart", "Optionen_Programmstart.htm"},
    {"Eingabeüberprüfung", "Optionen_EingabePruefung.htm"},
    {"Erinnerung", "Optionen_Erinnerung.htm"},
    {"Netzwerk", "Optionen_Netzwerk.htm"},
    {"e-Mail", "Optionen_Mail.htm"},
    {"Internet", "Optionen_Internet.htm"},
    {"Etiketten / Adressformat", "Dialog_Drucken_Etiketten.htm"},
    {"Datensicherung", "Optionen_Datensicherung.htm"},
    {"Drucken", "Optionen_Druckumfang.htm"},
    {"Ansicht", "Optionen_Ansicht.htm"},
    {"Speichern", "Optionen_Speichern.htm"},
    {"Rechnungsprogramm", "Optionen_Rechnungsprogramm.htm"},
    {"Oberflächendesign", "Optionen_Oberflaechendesign.htm"},
    {"Listen", "Optionen_Listendruck.htm"},
    {"Lokale Dateibearbeitung", "ReadonlyMode.htm"},
};

// A chain of caption and pattern pairs, all separated by "|", so the number of parts has to stay
// even.
const QString kProgramFilter = QStringLiteral("E-Mail-Programm|*.exe|Alle Dateien|*.*|Alle Dateien (linux / MAC)|*");

} // namespace

// ---------------------------------------------------------------- pure steps

TStartFileChoice StartFileChoiceOf(const QString &LoadFile)
{
    // The key has three forms: two fixed words, and "##" followed by a file name. Split at "#",
    // the last form has two empty fields before the name, so "##D:/daten.qlmap" gives choice 2
    // and, as its third field, "D:/daten.qlmap". Any other text is treated like a file as well.
    TStartFileChoice c;
    if (LoadFile == QLatin1String("Nofile##")) {
        c.Choice = 0;
    } else if (LoadFile == QLatin1String("#LastFile#")) {
        c.Choice = 1;
    } else {
        c.Choice = 2;
        c.FileName = GetSepField(QLatin1Char('#'), LoadFile, 3);
    }
    return c;
}

QString StartFileKeyOf(int Choice, const QString &FileName)
{
    // The way back from StartFileChoiceOf. The file name matters only for choice 2; with an empty
    // name that choice still gives "##" and so stays distinct from the two fixed words.
    switch (Choice) {
    case 0:
        return QStringLiteral("Nofile##");
    case 1:
        return QStringLiteral("#LastFile#");
    default:
        return QStringLiteral("##") + FileName;
    }
}

QString WordVersionOf(const QString &WordProcessorName)
{
    // The first row whose caption occurs anywhere in the name wins: "Word 12.0 / Office 2007"
    // gives "12.0". A name that holds none of the captions gives an empty text.
    for (const auto &v : kWordVersions)
        if (WordProcessorName.contains(QString::fromUtf8(v[0])))
            return QString::fromUtf8(v[1]);
    return QString();
}

QStringList WordProcessorRows(const QStringList &ListLines, const QString &Name, const QString &Program,
                              const QString &TemplatePath)
{
    QStringList rows;
    // Each line has the form number=entry. The cut is made at the first "=", so one inside the
    // entry survives: "2=a;b=c" gives "a;b=c". A line without "=" becomes an empty row and is not
    // dropped, which keeps row and line positions equal.
    for (const QString &line : ListLines) {
        const int eq = line.indexOf(QLatin1Char('='));
        rows << (eq < 0 ? QString() : line.mid(eq + 1));
    }
    // Only an empty list falls back to the single word processor of the older keys, which then
    // becomes the one row. Once the list has entries of its own, those keys no longer count here.
    if (rows.isEmpty() && !Name.isEmpty())
        rows << JoinQuotedSepFields(QLatin1Char(';'), {Name, Program, TemplatePath});
    return rows;
}

QStringList WordProcessorLinesOf(const QStringList &Rows)
{
    QStringList lines;
    // The number comes from the lines kept so far, so empty rows leave no gap: "a", "" and "b"
    // become "1=a" and "2=b".
    for (const QString &row : Rows)
        if (!row.isEmpty())
            lines << QString::number(lines.size() + 1) + QLatin1Char('=') + row;
    return lines;
}

QStringList ExtraFieldItems(const QString &Captions)
{
    QStringList items;
    // Makes 16 items in fixed order, so that item i stands for field i + 1; ShownValues builds the
    // stored names from the position. A caption follows in brackets after a space, as in "Feld3
    // (Hobby)", and LoadPrintFields cuts at that space to get the name back. An empty caption, or
    // one equal to the field name, leaves the bare "Feld3".
    for (int n = 1; n <= 16; ++n) {
        const QString field = QStringLiteral("Feld") + QString::number(n);
        const QString caption = GetSepField(QLatin1Char('#'), Captions, n);
        items << (caption.isEmpty() || caption == field ? field : field + QStringLiteral(" (") + caption + QLatin1Char(')'));
    }
    return items;
}

QString OptionsPageHelpTopic(const QString &Page)
{
    for (const auto &t : kHelpTopics)
        if (Page == QString::fromUtf8(t[0]))
            return QString::fromUtf8(t[1]);
    return QString();
}

TColorDialogFn &OptionsColorDialogHook()
{
    // A static inside the function exists from the first call on, whatever the order in which
    // other statics are set up. The reference returned lets a caller set or clear the function.
    // While it is set, ChooseColor asks it and opens no colour dialog.
    static TColorDialogFn fn;
    return fn;
}

TOptionsDialogFn &OptionsDialogHook()
{
    // While this is set, ShowOptionsDialog passes it the finished dialog and does not call exec().
    static TOptionsDialogFn fn;
    return fn;
}

// ---------------------------------------------------------------- the dialog

namespace {

template <class W>
W *Named(const char *name, QWidget *parent)
{
    // The object name is the link between a control and its setting: everything later finds the
    // control through findChild. It therefore has to be unique within the dialog, across all
    // pages.
    auto *w = new W(parent);
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

QCheckBox *Check(QFormLayout *l, const char *name, const QString &text)
{
    // The parent is taken from the layout, so the layout must already belong to its page or group
    // box when this is called; the same holds for Edit and Spin.
    auto *cb = Named<QCheckBox>(name, l->parentWidget());
    cb->setText(text);
    l->addRow(cb);
    return cb;
}

QLineEdit *Edit(QFormLayout *l, const char *name, const QString &label)
{
    auto *ed = Named<QLineEdit>(name, l->parentWidget());
    l->addRow(label, ed);
    return ed;
}

QSpinBox *Spin(QFormLayout *l, const char *name, const QString &label, int lo, int hi)
{
    auto *se = Named<QSpinBox>(name, l->parentWidget());
    // The range has to be set before LoadControls sets the value. QSpinBox moves a value outside
    // the range to the nearer limit: with 6 to 24 for the font size, a stored 30 is shown as 24.
    se->setRange(lo, hi);
    l->addRow(label, se);
    return se;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *bn = Named<QPushButton>(name, parent);
    bn->setText(text);
    return bn;
}

// An edit with its "Suchen..." button (and further buttons) in one row.
QLineEdit *EditWithButtons(QFormLayout *l, const char *name, const QString &label,
                           std::initializer_list<std::pair<const char *, const char *>> buttons)
{
    auto *row = new QWidget(l->parentWidget());
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *ed = Named<QLineEdit>(name, row);
    h->addWidget(ed, 1);
    // The buttons only get their names here. BuildPages connects them at its end, by those names.
    for (const auto &[bn, text] : buttons)
        h->addWidget(Button(row, bn, QString::fromUtf8(text)));
    l->addRow(label, row);
    return ed;
}

QFrame *ColorPanel(QWidget *parent, const char *name)
{
    auto *pn = Named<QFrame>(name, parent);
    pn->setFrameShape(QFrame::Box);
    pn->setFixedSize(60, 22);
    // Without this a child widget would not paint the Window colour that SetColor puts into its
    // palette. The panel is a plain QFrame on purpose of the class tests: being no check box, spin
    // box, edit or combo box, it ends in their last branch, the one for colours.
    pn->setAutoFillBackground(true);
    return pn;
}

} // namespace

Tfrm_Options::Tfrm_Options(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_Options"));
    setWindowTitle(QStringLiteral("Optionen..."));
    setModal(true);
    resize(760, 520);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *Panel1 = Named<QLabel>("Panel1", this);
    Panel1->setText(QStringLiteral("  Register "));
    left->addWidget(Panel1);
    lbRegister = Named<QListWidget>("lbRegister", this);
    lbRegister->setFixedWidth(200);
    left->addWidget(lbRegister, 1);
    body->addLayout(left);
    nbOptionen = Named<QStackedWidget>("nbOptionen", this);
    body->addWidget(nbOptionen, 1);
    outer->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    bnHelp = Button(this, "bnHelp", QStringLiteral("Hilfe"));
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    bnOK = Button(this, "bnOK", QStringLiteral("&Ok"));
    bnOK->setDefault(true);
    bnCancel = Button(this, "bnCancel", QStringLiteral("&Abbrechen"));
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    outer->addLayout(buttons);

    // Has to come before LoadControls, which throws for a binding whose control does not exist,
    // and before the page list is asked for its names.
    BuildPages();

    connect(lbRegister, &QListWidget::currentTextChanged, this, [this](const QString &t) { ShowPage(t); });
    // accept() depends on the result of GuardedCall: when bnOKClick did not get through, the
    // dialog stays open and keeps what was entered.
    connect(bnOK, &QPushButton::clicked, this, [this] {
        if (GuardedCall(this, [this] { bnOKClick(); }))
            accept();
    });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [this] { bnHelpClick(); });

    // Opening: one settings file object for all reads.
    {
        // by name (private): the settings file
        const TIniFile ini(IniFileName);
        // A stored page that the list does not hold is replaced by the first page in sorted order.
        const QString last = ini.ReadString(QStringLiteral("Options"), QStringLiteral("LastOption"), QStringLiteral("Allgemein"));
        const QStringList pages = PageNames();
        ShowPage(pages.contains(last) ? last : pages.value(0));
        LoadControls(ini);
        // These three values describe the single word processor of the older keys. They must be
        // read before LoadWordProcessors, which turns them into a row when the list itself is
        // empty.
        edEditorExename = ini.ReadString(QStringLiteral("Vorlagen"), QStringLiteral("EditorExename"), QString());
        txtTemplatePath = ini.ReadString(QStringLiteral("Vorlagen"), QStringLiteral("Pfad"), QString());
        wpName = ini.ReadString(QStringLiteral("Optionen"), QStringLiteral("Textverarbeitung"), QString());
        LoadWordProcessors();
        // Read from the file into the global first, because LoadPrintFields takes the names from
        // the global and not from the file.
        Options().OptPrintFields = ini.ReadString(QStringLiteral("Zusaetze"), QStringLiteral("PrintFields"), QString());
        LoadPrintFields();
        const TStartFileChoice start =
            StartFileChoiceOf(ini.ReadString(QStringLiteral("Start"), QStringLiteral("LoadFile"), QStringLiteral("#LastFile#")));
        // Indexed by the choice, so the order must follow StartFileChoiceOf: 0 no file, 1 the last
        // file, 2 a given file.
        const char *radio[] = {"rbNofile", "rbLastFile", "rbDefaultFile"};
        findChild<QRadioButton *>(QString::fromUtf8(radio[start.Choice]))->setChecked(true);
        findChild<QLineEdit *>(QStringLiteral("edLoadFile"))->setText(start.FileName);
        // The toggled signal of rbDefaultFile alone is not enough: with choice 0 or 1 that button
        // does not change, and the edit would stay enabled.
        findChild<QLineEdit *>(QStringLiteral("edLoadFile"))->setEnabled(start.Choice == 2);
    }
    // The scale is a percentage, and 20 selects the entry "20 Prozent". The entry for 0 is written
    // with leading blanks and would not be found this way, but as the first entry it is selected
    // already. A scale without an entry leaves the selection alone.
    if (WinMan.MonitorScale1 != 0) {
        const int idx = cbScale1->findText(QString::number(WinMan.MonitorScale1) + QStringLiteral(" Prozent"));
        if (idx >= 0)
            cbScale1->setCurrentIndex(idx);
    }
    // Taken after all loading steps, so what they adjusted themselves, such as a number moved into
    // its range, does not count as a change by the user. The page shown at opening is part of it,
    // for done() to compare.
    m_opened = ShownValues();
    // The activated signal comes only from a choice by the user, so the selection made above does
    // not run this. The new scale goes straight to WinMan; its key is written by the OK command.
    connect(cbScale1, &QComboBox::activated, this, [this](int idx) {
        WinMan.MonitorScale1 = idx * 10;
        ShowPage(QStringLiteral("Oberflächendesign"));
    });
    WinMan.InitRescale(this);
}

Tfrm_Options::~Tfrm_Options()
{
    // Takes back the InitRescale call that ends the constructor.
    WinMan.RemoveFrm(this);
}

void Tfrm_Options::BuildPages()
{
    // Compares as German words and without regard to case. By plain character codes "e-Mail" would
    // land behind all captions that start with a capital letter.
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList pages;
    for (const char *p : kPages)
        pages << QString::fromUtf8(p);
    std::sort(pages.begin(), pages.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });

    const QStringList fonts = QFontDatabase::families();
    for (const QString &caption : pages) {
        auto *page = new QWidget(nbOptionen);
        page->setObjectName(QStringLiteral("page_") + caption);
        // ShowPage finds a page by this property, so it has to hold the same text as the entry in
        // lbRegister.
        page->setProperty("Caption", caption);
        auto *l = new QFormLayout(page);
        const QString c = caption;
        if (c == QStringLiteral("Allgemein")) {
            auto *cb = Named<QComboBox>("cbScreenFonts", page);
            cb->addItems(fonts);
            l->addRow(QStringLiteral("Schrift für Listen und Eingabefelder:"), cb);
            Spin(l, "seScreenFontSize", QStringLiteral("Größe (8 - 9):"), 6, 24);
            Check(l, "cbFontBold", QStringLiteral("Fett"));
            Check(l, "cbInfo", QStringLiteral("Quickinfo anzeigen"));
            Check(l, "cbShowFields", QStringLiteral("Feldnamen in der Adressanzeige zeigen"));
            Check(l, "cbHighEdit", QStringLiteral("Aktives Eingabefeld farbig hervorheben"));
            auto *row = new QWidget(page);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(ColorPanel(row, "pnColor"));
            auto *bnColor = Button(row, "bnColor", QStringLiteral("Farbe für aktives Feld zuweisen..."));
            h->addWidget(bnColor);
            h->addStretch(1);
            l->addRow(row);
            connect(bnColor, &QPushButton::clicked, this, [this] { bnColorClick(); });
            Check(l, "cbShownavigator", QStringLiteral("Navigator im Adressfenster zeigen"));
            Check(l, "cbClipCopyInfo", QStringLiteral("Hinweis nach dem Kopieren in die Zwischenablage zeigen"));
        } else if (c == QStringLiteral("Ansicht")) {
            auto *row = new QWidget(page);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(ColorPanel(row, "pnColorSel"));
            auto *Button1 = Button(row, "Button1", QStringLiteral("Farbe auswählen..."));
            h->addWidget(Button1);
            h->addStretch(1);
            l->addRow(QStringLiteral("Farbe der ausgewählten Adresse:"), row);
            connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
            Check(l, "cbUseWhiteTextColor", QStringLiteral("Weiße Schrift für die ausgewählte Adresse"));
            // Hidden but still created: its key stands in Bindings, and LoadControls throws when a
            // control is missing. The stored value is loaded and passes through OK unchanged. The
            // other hidden controls on the pages below are there for the same reason.
            Check(l, "cbActivateDarkmode", QStringLiteral("Dunkles Design erzwingen"))->setVisible(false);
        } else if (c == QStringLiteral("Datensicherung")) {
            EditWithButtons(l, "edBackup", QStringLiteral("Verzeichnis für automatische Sicherungen:"),
                            {{"bnBackup", "Suchen..."}, {"bnSetStdBackup", "Standard"}});
            Check(l, "cb7Days", QStringLiteral("Sicherung der letzten 7 Tage"));
            Check(l, "cb24Hours", QStringLiteral("Stündliche Sicherung der letzten 24 Stunden"));
        } else if (c == QStringLiteral("Datenverzeichnis")) {
            EditWithButtons(l, "edPath", QStringLiteral("Datenverzeichnis:"),
                            {{"bnFindDataDir", "Suchen..."}, {"bnSetStdDataDir", "Standard "}});
        } else if (c == QStringLiteral("Drucken")) {
            Check(l, "cbPrintOneLabelStd", QStringLiteral("Einzeletikett mit Standardformat drucken"));
            Check(l, "cbPrintOneEnvelopeStd", QStringLiteral("Einzelumschlag mit Standardformat drucken"));
            Check(l, "cbPrintOneCard", QStringLiteral("Einzelne Karteikarte mit Standardformat drucken"));
            auto *cb = Named<QComboBox>("cbPrintFonts", page);
            cb->addItems(fonts);
            l->addRow(QStringLiteral("Druckschrift:"), cb);
            Spin(l, "sePrintFontSize", QStringLiteral("Größe:"), 4, 72);
        } else if (c == QStringLiteral("Eingabeüberprüfung")) {
            Check(l, "cbFulAdress", QStringLiteral("Auf vollständige Adresse prüfen"));
            Check(l, "cbDoublette", QStringLiteral("Auf ähnliche Adressen (Dubletten) prüfen"));
        } else if (c == QStringLiteral("e-Mail")) {
            auto *info = Named<QLabel>("lbMailProgInfo", page);
            info->setText(QStringLiteral("E-Mail-Programm"));
            l->addRow(info);
            auto *info2 = Named<QLabel>("lbMailProgInfo2", page);
            info2->setText(QStringLiteral("Geben Sie hier das ausführbare Programm an, wenn das Mail-Programm nicht "
                                          "automatisch gestartet wird."));
            info2->setWordWrap(true);
            l->addRow(info2);
            EditWithButtons(l, "edMailProg", QString(), {{"bnSearch", "Suchen..."}});
            Check(l, "cbEditorIntern", QStringLiteral("Eigenen E-Mail-Editor verwenden"));
            auto *cbMailto = Check(l, "cbMailto", QString());
            auto *lbMailToText = Named<QLabel>("lbMailToText", page);
            lbMailToText->setText(QStringLiteral("Mailto-Funktionalität zum Versenden von Mails nutzen"));
            l->addRow(lbMailToText);
            // Shown as on and not changeable. LoadControls has to switch it on once more, since
            // loading first applies the stored value.
            cbMailto->setChecked(true);
            cbMailto->setEnabled(false);
            Check(l, "cbAddNames", QStringLiteral("Namen zu den E-Mail-Adressen hinzufügen"));
            Check(l, "cbMailLowercase", QStringLiteral("E-Mail-Adressen in Kleinbuchstaben"));
        } else if (c == QStringLiteral("Erinnerung")) {
            Check(l, "chkBirthDay", QStringLiteral("An Geburtstage erinnern"));
            Spin(l, "seDays", QStringLiteral("Tage vorher"), 0, 365);
            Check(l, "chkWinstart", QString())->setVisible(false);
            auto *ed = Named<QLineEdit>("edBirthdayFile", page);
            ed->setVisible(false);
        } else if (c == QStringLiteral("Etiketten / Adressformat")) {
            Edit(l, "edUserAbsender", QStringLiteral("Absender Zeile 1:"));
            Edit(l, "edUser2", QStringLiteral("Absender Zeile 2:"));
            Edit(l, "EdUser3", QStringLiteral("Absender Zeile 3:"));
            Check(l, "cbPrintZusatz", QStringLiteral("Zusatz drucken"));
            Check(l, "cbPrintState", QStringLiteral("Bundesland drucken"));
            Check(l, "cbLkz", QStringLiteral("Landeskürzel (z.B. \"D\" ) nicht drucken (von Post empfohlen)"));
        } else if (c == QStringLiteral("Internet")) {
            EditWithButtons(l, "edBrowser", QStringLiteral("Browser:"), {{"Button2", "Suchen..."}});
        } else if (c == QStringLiteral("Kalender")) {
            clbFields = Named<QListWidget>("clbFields", page);
            for (const QString &item : ExtraFieldItems(Session().FieldCaptions)) {
                auto *it = new QListWidgetItem(item, clbFields);
                it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
                // The state has to be set even for an unchecked item, because a list item shows a
                // check box only once it has a check state.
                it->setCheckState(Qt::Unchecked);
            }
            l->addRow(QStringLiteral("Zusatzfelder im Kalender drucken:"), clbFields);
            Check(l, "cbPrintKalenderZusatz", QStringLiteral("Zusatz drucken"));
        } else if (c == QStringLiteral("Listen")) {
            Check(l, "cbPrintListzusatz", QStringLiteral("Zusatz drucken"));
        } else if (c == QStringLiteral("Lokale Dateibearbeitung")) {
            Check(l, "cbAdressAlwaysReadonlyMode", QStringLiteral("Dateien immer im Nur-Lesemodus öffnen"));
            Check(l, "cbAdressShowReadOnlyMessage", QStringLiteral("Meldung zum Nur-Lesemodus zeigen"));
            Check(l, "cbAdressShowButtonMoreOptions", QStringLiteral("Schalter \"Weitere Optionen\" zeigen"));
        } else if (c == QStringLiteral("Netzwerk")) {
            Edit(l, "edServername", QStringLiteral("Servername:"));
            Spin(l, "seSendPort", QStringLiteral("Sendeport:"), 1, 65535);
            Spin(l, "seRecievePort", QStringLiteral("Empfangsport:"), 1, 65535);
        } else if (c == QStringLiteral("Oberflächendesign")) {
            auto *LayScaling = Named<QGroupBox>("LayScaling", page);
            auto *g = new QFormLayout(LayScaling);
            lbMonInfo = Named<QLabel>("lbMonInfo", LayScaling);
            const QList<QScreen *> screens = QGuiApplication::screens();
            // indexOf counts from 0 and gives -1 for a screen that is not in the list. Adding 1
            // turns that into 0, which max raises to monitor 1.
            const int mon = std::max<int>(1, int(screens.indexOf(screen())) + 1);
            lbMonInfo->setText(QStringLiteral("Bedien-Elemente und Schrift vergrößern ( Monitor aktuell:  ") +
                               QString::number(mon) + QStringLiteral(" )"));
            g->addRow(lbMonInfo);
            cbScale1 = Named<QComboBox>("cbScale1", LayScaling);
            // The index times 10 is the scale, so the entries must go on in steps of ten without a
            // gap. Their text matters as well, because the constructor looks for the number
            // followed by " Prozent".
            cbScale1->addItems({QStringLiteral("  0 Prozent"), QStringLiteral("10 Prozent"), QStringLiteral("20 Prozent"),
                                QStringLiteral("30 Prozent"), QStringLiteral("40 Prozent"), QStringLiteral("50 Prozent")});
            g->addRow(cbScale1);
            l->addRow(LayScaling);
        } else if (c == QStringLiteral("Programmkommunikation")) {
            Check(l, "cbUseClipboardRequests", QStringLiteral("Anfragen über die Zwischenablage annehmen"));
            Check(l, "cbUseTCPIPRequests", QString())->setVisible(false);
        } else if (c == QStringLiteral("Programmstart")) {
            l->addRow(new QLabel(QStringLiteral("Beim Programmstart öffnen:"), page));
            auto *rbNofile = Named<QRadioButton>("rbNofile", page);
            rbNofile->setText(QStringLiteral("Keine Adressendatei"));
            auto *rbLastFile = Named<QRadioButton>("rbLastFile", page);
            rbLastFile->setText(QStringLiteral("Die zuletzt bearbeitete Adressendatei"));
            auto *rbDefaultFile = Named<QRadioButton>("rbDefaultFile", page);
            rbDefaultFile->setText(QStringLiteral("Die Adressendatei:"));
            l->addRow(rbNofile);
            l->addRow(rbLastFile);
            l->addRow(rbDefaultFile);
            auto *edLoadFile = EditWithButtons(l, "edLoadFile", QString(), {{"bnFindLoadFile", "Suchen..."}});
            connect(rbDefaultFile, &QRadioButton::toggled, edLoadFile, &QLineEdit::setEnabled);
            Check(l, "cbShowSplash", QStringLiteral("Startbild zeigen"));
            auto *pn = Named<QGroupBox>("pnNetStartOptions", page);
            auto *g = new QFormLayout(pn);
            Check(g, "cbOpenStartfileInNetmode", QStringLiteral("Startdatei im Netzwerkmodus vom Server laden"));
            Edit(g, "edStartfileServer", QStringLiteral("Server:"));
            Check(g, "cbNoPasswNeeded", QStringLiteral("Keine Passwortabfrage erforderlich"));
            Check(g, "cbHideStartDlg", QStringLiteral("Start-Dialog unterdrücken"));
            Check(g, "cbUsePolling", QStringLiteral("Für einseitige Verbindung \"Polling\" verwenden"));
            l->addRow(pn);
        } else if (c == QStringLiteral("Rechnungsprogramm")) {
            EditWithButtons(l, "edTallybrook", QStringLiteral("Rechnungsprogramm:"), {{"bnFindTallybrook", "Suchen..."}});
        } else if (c == QStringLiteral("Speichern")) {
            Check(l, "cbAutoSaveAtEnd", QStringLiteral("Beim Beenden ohne Rückfrage speichern"));
        } else if (c == QStringLiteral("Textverarbeitung")) {
            sgWordP = Named<QTableWidget>("sgWordP", page);
            // Row 0 of the table carries a caption in place of the hidden header. The entries
            // therefore start at row 1, and so do the loops over them.
            sgWordP->setColumnCount(1);
            sgWordP->horizontalHeader()->setVisible(false);
            sgWordP->verticalHeader()->setVisible(false);
            sgWordP->horizontalHeader()->setStretchLastSection(true);
            sgWordP->setSelectionBehavior(QAbstractItemView::SelectRows);
            sgWordP->setSelectionMode(QAbstractItemView::SingleSelection);
            sgWordP->setEditTriggers(QAbstractItemView::NoEditTriggers);
            l->addRow(sgWordP);
            auto *row = new QWidget(page);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto *bnNewTV = Button(row, "bnNewTV", QStringLiteral("Neu anlegen..."));
            auto *bnEditTV = Button(row, "bnEditTV", QStringLiteral("Bearbeiten..."));
            auto *bnRemoveTV = Button(row, "bnRemoveTV", QStringLiteral("Entfernen..."));
            h->addWidget(bnNewTV);
            h->addWidget(bnEditTV);
            h->addWidget(bnRemoveTV);
            h->addStretch(1);
            l->addRow(row);
            connect(bnNewTV, &QPushButton::clicked, this, [this] { bnNewTVClick(); });
            connect(bnEditTV, &QPushButton::clicked, this, [this] { bnEditTVClick(); });
            connect(bnRemoveTV, &QPushButton::clicked, this, [this] { bnRemoveTVClick(); });
            Check(l, "cbShowWWInsert", QString())->setVisible(false);
            Check(l, "chkDoMinAfterInsert", QString())->setVisible(false);
            auto *Label86 = Named<QLabel>("Label86", page);
            Label86->setText(QStringLiteral("Geben Sie hier den ausführbaren Dateinamen Ihres Textverarbeitungsprogrammes "
                                            "(incl. Dateipfad) an."));
            Label86->setWordWrap(true);
            l->addRow(Label86);
        }
        nbOptionen->addWidget(page);
        lbRegister->addItem(caption);
    }
    // The pages that are not offered keep their programs, loaded and written back unchanged.
    auto *hidden = new QWidget(this);
    // A child of the dialog, so that findChild reaches the two edits inside it; being no page, it
    // does not appear in lbRegister.
    hidden->setVisible(false);
    Named<QLineEdit>("edProg", hidden);
    Named<QLineEdit>("edSpreadSheet", hidden);

    // Captures only the dialog, and the handlers below take a copy of it, as this local is gone
    // when a button is clicked. A cancelled choice gives an empty folder name and leaves the edit
    // as it was.
    auto chooseFolder = [this](const char *edit) {
        const QString title = QStringLiteral("Bitte wählen Sie ein Verzeichnis");
        const QString dir = QFileDialog::getExistingDirectory(this, title, QDir::homePath());
        if (!dir.isEmpty())
            findChild<QLineEdit *>(QString::fromUtf8(edit))->setText(dir);
    };
    // Connects a button by name. A name without a button is passed over without a message, so a
    // renamed button would simply do nothing. The handler is stored by value and runs inside
    // GuardedCall.
    auto on = [this](const char *name, std::function<void()> fn) {
        if (auto *bn = findChild<QPushButton *>(QString::fromUtf8(name)))
            connect(bn, &QPushButton::clicked, this, [this, fn] { GuardedCall(this, fn); });
    };
    on("bnFindDataDir", [chooseFolder] { chooseFolder("edPath"); });
    on("bnBackup", [chooseFolder] { chooseFolder("edBackup"); });
    on("bnSetStdDataDir", [this] { bnSetStdDataDirClick(); });
    on("bnSetStdBackup", [this] { bnSetStdBackupClick(); });
    on("bnSearch", [this] { FindFile(findChild<QLineEdit *>(QStringLiteral("edMailProg")), kProgramFilter, QString()); });
    on("Button2", [this] {
        FindFile(findChild<QLineEdit *>(QStringLiteral("edBrowser")),
                 QStringLiteral("Alle Dateien|*"), QString());
    });
    on("bnFindTallybrook", [this] {
        FindFile(findChild<QLineEdit *>(QStringLiteral("edTallybrook")),
                 QStringLiteral("Tallybrooks-Programm|*|Alle Dateien|*|Alle Dateien (Linux / MAC)|*"), QString());
    });
    on("bnFindLoadFile", [this] {
        FindFile(findChild<QLineEdit *>(QStringLiteral("edLoadFile")),
                 QStringLiteral("Adressdateien (*.qlmap)|*.qlmap|Alle Dateien|*.*|Alle Dateien|*"), DataDir);
    });
}

QStringList Tfrm_Options::PageNames() const
{
    QStringList names;
    for (int i = 0; i < lbRegister->count(); ++i)
        names << lbRegister->item(i)->text();
    return names;
}

void Tfrm_Options::ShowPage(const QString &Page)
{
    // Called for a click in the list and directly by the code. Selecting the list entry sends
    // currentTextChanged, which calls this method again; the comparison with the current item ends
    // that after one round. A page that does not exist changes nothing.
    for (int i = 0; i < nbOptionen->count(); ++i)
        if (nbOptionen->widget(i)->property("Caption").toString() == Page)
            nbOptionen->setCurrentIndex(i);
    const QList<QListWidgetItem *> items = lbRegister->findItems(Page, Qt::MatchExactly);
    if (!items.isEmpty() && lbRegister->currentItem() != items.first())
        lbRegister->setCurrentItem(items.first());
}

QString Tfrm_Options::CurrentPage() const
{
    return lbRegister->currentItem() ? lbRegister->currentItem()->text() : QString();
}

void Tfrm_Options::SetColor(const QString &Panel, int Color)
{
    auto *pn = findChild<QFrame *>(Panel);
    // The colour is kept twice: the property holds the 0x00BBGGRR number that ColorOf reads back,
    // while the palette only serves the display. Setting one without the other would store a
    // colour that is not the one shown.
    pn->setProperty("Color", Color);
    QPalette pal = pn->palette();
    pal.setColor(QPalette::Window, ColorFromBGR(Color));
    pn->setPalette(pal);
}

int Tfrm_Options::ColorOf(const QString &Panel) const
{
    // Without the property the result is 0, which is black; LoadControls therefore gives both
    // panels a colour before anyone asks.
    return findChild<QFrame *>(Panel)->property("Color").toInt();
}

void Tfrm_Options::LoadControls(const TIniFile &Ini)
{
    // Fills each control from its key. The class of the widget decides how the key is read, and
    // whatever is none of the four tested classes is taken as a colour panel.
    for (const TOptionBinding &b : Bindings()) {
        const TOptionKey &row = RowOf(b);
        const QString def = DialogDefaultOf(b, row);
        const QString name = QString::fromUtf8(b.Control);
        QObject *c = findChild<QObject *>(name);
        // ShownValues and bnOKClick do not test for a missing control again; they rely on this
        // check having passed when the dialog was opened.
        if (!c)
            throw std::logic_error(std::string("options dialog: no control ") + b.Control);
        if (auto *cb = qobject_cast<QCheckBox *>(c)) {
            // Defaults come as text for all kinds of controls; for a check box only "1" means on.
            cb->setChecked(Ini.ReadBool(row.Section, row.Key, def == QLatin1String("1")));
        } else if (auto *se = qobject_cast<QSpinBox *>(c)) {
            // A default that is no number counts as 0, and the spin box then moves it into its
            // range.
            se->setValue(Ini.ReadInteger(row.Section, row.Key, StrToIntDef(def, 0)));
        } else if (auto *ed = qobject_cast<QLineEdit *>(c)) {
            ed->setText(Ini.ReadString(row.Section, row.Key, def));
        } else if (auto *combo = qobject_cast<QComboBox *>(c)) {
            // A stored name the list does not hold (a font that is not installed here) stays
            // the choice: OK must never put the list's first entry in its place.
            const QString stored = Ini.ReadString(row.Section, row.Key, def);
            int idx = combo->findText(stored);
            if (idx < 0 && !stored.isEmpty()) {
                combo->insertItem(0, stored);
                idx = 0;
            }
            // idx is still negative only when the stored text is empty and not in the list; then
            // the first entry is shown.
            combo->setCurrentIndex(idx >= 0 ? idx : 0);
        } else {
            SetColor(name, Ini.ReadInteger(row.Section, row.Key, StrToIntDef(def, 0)));
        }
    }
    // The mail-to box is always on, whatever was stored.
    findChild<QCheckBox *>(QStringLiteral("cbMailto"))->setChecked(true);
}

void Tfrm_Options::LoadWordProcessors()
{
    const QStringList rows =
        WordProcessorRows(SettingsLists.WordProcessorList.ToStringList(), wpName, edEditorExename, txtTemplatePath);
    // One row more than there are entries, for the caption in row 0.
    sgWordP->setRowCount(int(rows.size()) + 1);
    sgWordP->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Benutzte Textverarbeitungen")));
    sgWordP->setRowHeight(0, 24);
    for (int i = 0; i < rows.size(); ++i)
        sgWordP->setItem(i + 1, 0, new QTableWidgetItem(rows[i]));
    // The enabled state doubles as a flag that the table is in use. SaveWordProcessors stores rows
    // only from an enabled table, ShownValues includes the flag in its comparison, and
    // bnNewTVClick sets it with the first entry.
    sgWordP->setEnabled(!rows.isEmpty());
}

void Tfrm_Options::LoadPrintFields()
{
    // A stored name is matched as a whole field name, so "Feld1" never checks "Feld10".
    const QStringList names = SplitSepFields(QLatin1Char('#'), Options().OptPrintFields);
    // Names without a match are gathered into one message at the end, and the remaining names are
    // still checked.
    bool failed = false;
    for (const QString &name : names) {
        // An empty setting, or two "#" in a row, gives empty names; these are no error.
        if (name.isEmpty())
            continue;
        bool found = false;
        for (int i = 0; i < clbFields->count(); ++i) {
            // Cuts the item text at its first space, so "Feld3 (Hobby)" is compared as "Feld3".
            const QString field = clbFields->item(i)->text().section(QLatin1Char(' '), 0, 0);
            if (field.compare(name, Qt::CaseInsensitive) == 0) {
                clbFields->item(i)->setCheckState(Qt::Checked);
                found = true;
            }
        }
        failed = failed || !found;
    }
    if (failed)
        ShowMsg(QStringLiteral("Fehlerhafte Zuweisung für Zusatzfelder"));
}

void Tfrm_Options::SaveWordProcessors(TIniFile &Ini)
{
    // The shared list is rebuilt from the table, and a disabled table leaves it empty. This has to
    // happen before WriteWordProcessorSettings, which works from that list and knows nothing of
    // the table.
    SettingsLists.WordProcessorList.Clear();
    if (sgWordP->isEnabled()) {
        QStringList rows;
        for (int r = 1; r < sgWordP->rowCount(); ++r)
            rows << (sgWordP->item(r, 0) ? sgWordP->item(r, 0)->text() : QString());
        // The lines are numbered afresh: when the second of three entries was removed, the
        // remaining two get the numbers 1 and 2.
        SettingsLists.WordProcessorList.AddStrings(WordProcessorLinesOf(rows));
    }
    Ini.WriteString(QStringLiteral("QLM20"), QStringLiteral("Word Version"), WordVersionOf(wpName));
    WriteWordProcessorSettings(Ini);
}

void WriteWordProcessorSettings(TIniFile &Ini)
{
    // The section is written anew only when it differs: an unchanged list leaves the file alone.
    QStringList stored;
    Ini.ReadSectionValues(QStringLiteral("Textverarbeitungen"), stored);
    if (stored != SettingsLists.WordProcessorList.ToStringList()) {
        // Writing alone would leave the numbers a shorter list no longer uses: going from three
        // entries to two, the old third one would stay in the file.
        Ini.EraseSection(QStringLiteral("Textverarbeitungen"));
        for (int i = 0; i < SettingsLists.WordProcessorList.Count(); ++i)
            Ini.WriteString(QStringLiteral("Textverarbeitungen"), SettingsLists.WordProcessorList.Names(i), SettingsLists.WordProcessorList.ValueFromIndex(i));
    }
    QString name, program, folder;
    // The first entry counts as the word processor in use. Its three parts, name, program and
    // template folder, also go into the older single keys, and the first two into the globals.
    // With an empty list all of them become empty, so no leftover of an old entry can turn up as a
    // row at the next opening.
    if (SettingsLists.WordProcessorList.Count() > 0) {
        const QString first = SettingsLists.WordProcessorList.ValueFromIndex(0);
        name = GetQuotedSepField(QLatin1Char(';'), first, 1);
        program = GetQuotedSepField(QLatin1Char(';'), first, 2);
        folder = GetQuotedSepField(QLatin1Char(';'), first, 3);
    }
    Options().OptTextverarbeitung = name;
    Options().OptEditorExename = program;
    Ini.WriteString(QStringLiteral("Optionen"), QStringLiteral("Textverarbeitung"), name);
    Ini.WriteString(QStringLiteral("Vorlagen"), QStringLiteral("EditorExename"), program);
    Ini.WriteString(QStringLiteral("Vorlagen"), QStringLiteral("Pfad"), folder);
}

// Puts the whole state of the dialog into texts, one for each bound control under its name. The
// parts without a binding get names that start with "#", which no control name does. The
// constructor and bnOKClick both use this method, so a plain comparison of two texts tells whether
// something has changed.
QHash<QString, QString> Tfrm_Options::ShownValues() const
{
    QHash<QString, QString> v;
    for (const TOptionBinding &b : Bindings()) {
        const QString name = QString::fromUtf8(b.Control);
        QObject *c = findChild<QObject *>(name);
        QString text;
        if (auto *cb = qobject_cast<QCheckBox *>(c))
            text = cb->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        else if (auto *se = qobject_cast<QSpinBox *>(c))
            text = QString::number(se->value());
        else if (auto *ed = qobject_cast<QLineEdit *>(c))
            text = ed->text();
        else if (auto *combo = qobject_cast<QComboBox *>(c))
            text = combo->currentText();
        else
            text = QString::number(ColorOf(name));
        v.insert(name, text);
    }
    // rbLastFile is not asked: when neither of the other two buttons is on, the choice stays 1.
    int choice = 1;
    if (findChild<QRadioButton *>(QStringLiteral("rbNofile"))->isChecked())
        choice = 0;
    else if (findChild<QRadioButton *>(QStringLiteral("rbDefaultFile"))->isChecked())
        choice = 2;
    v.insert(QStringLiteral("#start"), StartFileKeyOf(choice, findChild<QLineEdit *>(QStringLiteral("edLoadFile"))->text()));
    QStringList fields;
    // The name comes from the position and not from the item text, which may carry a caption. With
    // the first and the fifth item checked the result is "Feld1#Feld5", the form LoadPrintFields
    // splits again.
    for (int i = 0; i < clbFields->count(); ++i)
        if (clbFields->item(i)->checkState() == Qt::Checked)
            fields << QStringLiteral("Feld") + QString::number(i + 1);
    v.insert(QStringLiteral("#fields"), fields.join(QLatin1Char('#')));
    // The flag in front makes a table that was switched on differ from a disabled one even where
    // the rows are the same.
    QStringList rows{sgWordP->isEnabled() ? QStringLiteral("1") : QStringLiteral("0")};
    for (int r = 1; r < sgWordP->rowCount(); ++r)
        rows << (sgWordP->item(r, 0) ? sgWordP->item(r, 0)->text() : QString());
    v.insert(QStringLiteral("#wordp"), rows.join(QLatin1Char('\n')));
    v.insert(QStringLiteral("#scale"), QString::number(WinMan.MonitorScale1));
    v.insert(QStringLiteral("#page"), CurrentPage());
    return v;
}

void Tfrm_Options::bnOKClick()
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    // Taken once, so that writing, comparing and setting the globals all work from the same state.
    const QHash<QString, QString> shown = ShownValues();
    // Compares with the state at opening. A name that is missing on both sides gives two empty
    // texts and counts as unchanged.
    const auto changed = [&](const QString &Key) { return shown.value(Key) != m_opened.value(Key); };
    for (const TOptionBinding &b : Bindings()) {
        const TOptionKey &row = RowOf(b);
        const QString name = QString::fromUtf8(b.Control);
        const QString text = shown.value(name);
        // Untouched values are not written. A default that was merely shown does not become a
        // stored setting, and a number that was only moved into its range stays in the file as it
        // was.
        if (changed(name)) {
            QObject *c = findChild<QObject *>(name);
            // Written in the form in which LoadControls reads it: check boxes as a truth value,
            // edits and combo boxes as text, spin boxes and colour panels as a number.
            if (qobject_cast<QCheckBox *>(c))
                ini.WriteBool(row.Section, row.Key, text == QLatin1String("1"));
            else if (qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c))
                ini.WriteString(row.Section, row.Key, text);
            else
                ini.WriteInteger(row.Section, row.Key, text.toInt());
        }
        // The run takes what the dialog shows, changed or not.
        if (b.SetsGlobal) {
            // The global gets its value first, because the row's optional AfterRead step comes
            // after it and may depend on it.
            SetOptionFromText(row, text);
            if (row.AfterRead)
                row.AfterRead();
        }
    }
    // The data folder is stored as typed and used only once it exists.
    const QString dataDir = findChild<QLineEdit *>(QStringLiteral("edPath"))->text();
    // by name (user-named): the data folder the user typed; taken only once it exists
    if (!dataDir.isEmpty() && QFileInfo(dataDir).isDir())
        DataDir = dataDir;

    // A stored start file also keeps its two companion keys in step.
    if (changed(QStringLiteral("#start")) || ini.ValueExists(QStringLiteral("Start"), QStringLiteral("Loadfile"))) {
        // Only the choice is needed from here: "##D:/daten.qlmap" stores 2 under "Programmstart".
        const TStartFileChoice start = StartFileChoiceOf(shown.value(QStringLiteral("#start")));
        // Read from the edit, since the start key holds a path only for choice 2. The companion
        // key thus keeps the path that stands in the edit even while another choice is on.
        const QString loadFile = findChild<QLineEdit *>(QStringLiteral("edLoadFile"))->text();
        ini.WriteString(QStringLiteral("Start"), QStringLiteral("Loadfile"), shown.value(QStringLiteral("#start")));
        ini.WriteInteger(QStringLiteral("Optionen"), QStringLiteral("Programmstart"), start.Choice);
        ini.WriteString(QStringLiteral("Optionen"), QStringLiteral("Programmstartdatei"), loadFile);
    }
    if (changed(QStringLiteral("#fields")))
        ini.WriteString(QStringLiteral("Zusaetze"), QStringLiteral("PrintFields"), shown.value(QStringLiteral("#fields")));
    // Word processors kept only in the older keys move into their section.
    if (changed(QStringLiteral("#wordp")) || sgWordP->isEnabled())
        SaveWordProcessors(ini);
    if (changed(QStringLiteral("#scale")))
        ini.WriteInteger(QStringLiteral("Optionen"), QStringLiteral("MonitorScale1"), WinMan.MonitorScale1);
    Options().OptMonitorScale1 = WinMan.MonitorScale1;
    // by name (private): the settings file
    ini.UpdateFile();

    // Comes after the loop above, so that the font settings it placed in the globals are already
    // the new ones. Either window may be absent.
    if (AppWindows.frm_Main)
        ApplyEditFont(AppWindows.frm_Main);
    if (AppWindows.frmAdrWork)
        ApplyEditFont(AppWindows.frmAdrWork);
}

void Tfrm_Options::done(int r)
{
    // Both OK and Cancel remember the page last shown.
    const QString page = CurrentPage();
    // accept() and reject() both end in done(), which makes this the one place for both. After OK,
    // bnOKClick has returned by now and its own settings object is gone, so the two do not write
    // at the same time. An unchanged page writes nothing.
    if (!page.isEmpty() && page != m_opened.value(QStringLiteral("#page")))
        IniWriteString(QStringLiteral("Options"), QStringLiteral("LastOption"), page);
    QDialog::done(r);
}

bool Tfrm_Options::ChooseColor(int &Color)
{
    // A hook replaces the colour dialog completely: its result and the colour it sets are used as
    // they are.
    if (OptionsColorDialogHook())
        return OptionsColorDialogHook()(Color);
    const QColor c = QColorDialog::getColor(ColorFromBGR(Color), this);
    // A cancelled dialog returns an invalid colour. Color then keeps the value it came with, and
    // the callers leave the panel alone.
    if (!c.isValid())
        return false;
    Color = BGRFromColor(c);
    return true;
}

void Tfrm_Options::bnColorClick()
{
    int color = ColorOf(QStringLiteral("pnColor"));
    if (!ChooseColor(color))
        return;
    // 0 is pure black in 0x00BBGGRR. Only this exact value is refused; 0x00010101 would pass. The
    // panel then keeps its former colour.
    if (color == 0) {
        ShowMsg(QStringLiteral("Schwarze Hintergrundfarbe ist für schwarzen Text nicht erlaubt!"));
        return;
    }
    SetColor(QStringLiteral("pnColor"), color);
}

void Tfrm_Options::Button1Click()
{
    int color = ColorOf(QStringLiteral("pnColorSel"));
    if (!ChooseColor(color))
        return;
    // The text colour is taken from the check box as it stands in the dialog now, not from the
    // stored setting. White text rules out 0xFFFFFF, black text rules out 0, and each is tested
    // for the exact value only.
    const bool white = findChild<QCheckBox *>(QStringLiteral("cbUseWhiteTextColor"))->isChecked();
    if (white && color == 0xFFFFFF) {
        ShowMsg(QStringLiteral("Weiße Hintergrundfarbe und Vordergrundfarbe ist nicht erlaubt!"));
        return;
    }
    if (!white && color == 0) {
        ShowMsg(QStringLiteral("Scharze Hintergrundfarbe und Vordergrundfarbe ist nicht erlaubt!"));
        return;
    }
    SetColor(QStringLiteral("pnColorSel"), color);
}

void Tfrm_Options::bnNewTVClick()
{
    TF_SelectWordProcessor dlg(this);
    if (ExecExchangeDialog(&dlg) != mrOk)
        return;
    // The row count before growing is the index of the new last row: with the caption and two
    // entries it is 3, and the new entry goes into row 3.
    const int row = sgWordP->rowCount();
    sgWordP->setRowCount(row + 1);
    sgWordP->setItem(row, 0, new QTableWidgetItem(dlg.Entry()));
    sgWordP->setEnabled(true);
}

void Tfrm_Options::bnEditTVClick()
{
    const int row = sgWordP->currentRow();
    // Row 0 is the caption, and currentRow gives -1 without a selection, so both end here. A table
    // whose first entry is empty counts as having nothing to edit.
    if (sgWordP->rowCount() <= 1 || row < 1 || !sgWordP->item(1, 0) || sgWordP->item(1, 0)->text().isEmpty())
        return;
    TF_SelectWordProcessor dlg(this);
    dlg.SetEntry(sgWordP->item(row, 0) ? sgWordP->item(row, 0)->text() : QString());
    if (ExecExchangeDialog(&dlg) != mrOk)
        return;
    // The table owns its items and deletes the former one when this one takes its cell.
    sgWordP->setItem(row, 0, new QTableWidgetItem(dlg.Entry()));
}

void Tfrm_Options::bnRemoveTVClick()
{
    if (sgWordP->rowCount() <= 1 || !sgWordP->isEnabled())
        return;
    const int row = sgWordP->currentRow();
    // Neither the caption row nor a missing selection may reach removeRow; without the caption
    // every entry would be read one row too low.
    if (row < 1)
        return;
    if (MsgDlg(QStringLiteral("Soll der ausgwählte Eintrag wirklich gelöscht werden?"), mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    // The table stays enabled even when its last entry goes. SaveWordProcessors then stores an
    // empty list and clears the older keys too, so the entry does not come back.
    sgWordP->removeRow(row);
}

void Tfrm_Options::bnHelpClick()
{
    OpenHelpTopic(OptionsPageHelpTopic(CurrentPage()));
}

void Tfrm_Options::bnSetStdDataDirClick()
{
    // Changes only the edit. bnOKClick stores the text and switches DataDir to it only if the
    // folder exists.
    findChild<QLineEdit *>(QStringLiteral("edPath"))->setText(AddTrailingSlash(DocumentsDir) + QStringLiteral("tarnowick/Quillmap"));
}

void Tfrm_Options::bnSetStdBackupClick()
{
    // This location contains no application name, so the program's own subfolders are added by
    // hand. Here too only the edit changes until OK.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    findChild<QLineEdit *>(QStringLiteral("edBackup"))->setText(AddTrailingSlash(base) + QStringLiteral("tarnowick/Quillmap/Backup"));
}

void Tfrm_Options::FindFile(QLineEdit *Target, const QString &Filter, const QString &InitialDir)
{
    // Target must exist; the callers pass edits that BuildPages has created. When the file dialog
    // is cancelled, the text of the edit stays as it was.
    TOpenDialogRequest req;
    req.Filter = Filter;
    req.InitialDir = InitialDir;
    if (ExecuteOpenDialog(req))
        Target->setText(req.FileName);
}

// ---------------------------------------------------------------- the command

void ShowOptionsDialog()
{
    // The main window is the parent and would delete the dialog along with itself. If that happens
    // while the dialog is running, the QPointer becomes null and the delete below does nothing,
    // where a plain pointer would lead to a second deletion.
    QPointer<Tfrm_Options> dlg = new Tfrm_Options(AppWindows.frm_Main);
    if (OptionsDialogHook())
        OptionsDialogHook()(*dlg);
    else
        dlg->exec();
    delete dlg.data();
    // Runs after OK and Cancel alike. The read-only settings are among those the OK command may
    // have changed, so the state is worked out again once the dialog is gone.
    UpdateReadOnlyState();
    if (MainHooks().lbNamesClick)
        MainHooks().lbNamesClick(nullptr);
}

void InstallOptionsDialog()
{
    RegisterMainCommand(QStringLiteral("OptionsClick"), [](QObject *) { ShowOptionsDialog(); });
}
