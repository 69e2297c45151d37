// The symbol bar, its dialog and the pop-up menu buttons.
#include "symbolbar.h"

#include "frm_main.h"
#include "frm_main_interface.h"
#include "options.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QAbstractButton>
#include <cerrno>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const std::pair<const char *, const char *> kCaptions[] = {
    {"bnSaveX", "Speichern"},      {"bnReopenX", "Wied.Öff."},  {"bnPrintX", "Drucken"},
    {"bnPrintOneDirectX", "Akt. Adr."}, {"bnAddX", "Neu"},     {"bnMinX", "Löschen"},
    {"bnEditX", "Bearbeiten"},     {"bnDialX", "Wählen"},       {"bnInternetX", "Internet"},
    {"bnMailX", "E-Mail"},         {"bnCDAdressX", "CD-Adr."},  {"bnFindX", "Suchen"},
    {"bnClipCopyX", "Zw.-Ablg."},  {"bnNewLetterX", "Brief"},   {"bnSerBriefX", "Ser.-Brief"},
    {"bnDoubleX", "Duplizieren"},  {"bnBillX", "Rechnung"},     {"bnTableX", "Tabelle"},
    {"bnFaxX", "Fax"},             {"Bev1", "Trennbalken1"},    {"Bev2", "Trennbalken2"},
    {"Bev3", "Trennbalken3"},      {"Bev4", "Trennbalken4"},    {"Bev5", "Trennbalken5"},
};

QWidget *RowPanel(Tfrm_Main *Form)
{
    return Form ? Form->Control(QStringLiteral("pnFuncOld")) : nullptr;
}

// A control of the row itself (never another control of the window that has the name).
QWidget *RowControl(QWidget *Row, const QString &Name)
{
    return Row ? Row->findChild<QWidget *>(Name, Qt::FindDirectChildrenOnly) : nullptr;
}

QStringList ReadLines(const QString &FileName)
{
    // A list of the settings folder: read without blocking, only from a regular file.
    QByteArray bytes;
    // by name (helper): reads the button list its caller names (no link, non-blocking, size-limited)
    if (const int error = ReadSideFile(FileName, SideFileMaxBytes, bytes)) {
        if (error != ENOENT)
            SaySideFileSkippedOnce(FileName, error);
        return {};
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The row's buttons ("bn...") and bevels in the row's control order.
QStringList RowControlNames(QWidget *Row)
{
    QStringList names;
    if (!Row)
        return names;
    for (QObject *o : Row->children()) {
        const QString n = o->objectName();
        if ((qobject_cast<TSpeedButton *>(o) && n.startsWith(QLatin1String("bn")) && n.endsWith(QLatin1Char('X'))) ||
            (qobject_cast<QFrame *>(o) && !qobject_cast<TSpeedButton *>(o) && n.startsWith(QLatin1String("Bev"))))
            names << n;
    }
    return names;
}

} // namespace

QString ButtonsFileName()
{
    return AddTrailingSlash(SettingsDir) + QStringLiteral("Buttons.dat");
}

QStringList DefaultButtonList()
{
    return {QStringLiteral("bnSaveX"), QStringLiteral("bnPrintX"), QStringLiteral("Bev1"), QStringLiteral("bnAddX"),
            QStringLiteral("bnEditX"), QStringLiteral("bnMinX"),   QStringLiteral("Bev2"), QStringLiteral("bnMailX"),
            QStringLiteral("bnFindX"), QStringLiteral("Bev3"),     QStringLiteral("bnWordX")};
}

QString GetToolButtonCaption(const QString &Name)
{
    if (Name == QLatin1String("bnWordX")) {
        for (const char *wp : {"OpenOffice", "StarOffice", "Papyrus", "Scribola"})
            if (Options().OptTextverarbeitung == QLatin1String(wp))
                return QString::fromUtf8(wp);
        return QStringLiteral("Winword");
    }
    for (const auto &[n, caption] : kCaptions)
        if (Name == QLatin1String(n))
            return QString::fromUtf8(caption);
    return QString();
}

bool ConvertOldButtonNames(QStringList &Lines)
{
    if (!Lines.join(QLatin1Char('\n')).contains(QLatin1String("Bevel")))
        return false;
    for (QString &l : Lines) {
        l.replace(QStringLiteral("Bevel"), QStringLiteral("Bev"));
        if (l.startsWith(QLatin1String("bn")) && !l.contains(QLatin1Char('X')))
            l += QLatin1Char('X');
    }
    return true;
}

bool SaveButtonList(const QStringList &Lines)
{
    // Written as UTF-8 with a byte-order mark in front; the reader skips it.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &l : Lines)
        bytes += l.toUtf8() + '\n';
    // by name (private): the button list in the settings folder (ProgramOwn: no link, no other user's file)
    TSafeFile f(ButtonsFileName(), TSafeTarget::ProgramOwn);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    ShowMsg(QStringLiteral("Die Datei ") + ButtonsFileName() + QStringLiteral(" konnte nicht gespeichert werden:\n\n") +
            f.ErrorText());
    return false;
}

void ReorderButtons(Tfrm_Main *Form)
{
    QWidget *row = RowPanel(Form);
    if (!row)
        return;
    for (const QString &n : RowControlNames(row))
        if (QWidget *w = RowControl(row, n))
            w->setVisible(false);
    const bool big = Options().OptBigSymbolBar;
    const auto *model = RowControl(row, big ? QStringLiteral("sbBig") : QStringLiteral("sbSmall"));
    const QSize size = model ? model->size() : QSize(32, 32);
    row->setFixedHeight(size.height() + (big ? 2 : 4));
    const int top = big ? 1 : 2;

    // by name (private): the button list in the settings folder
    const bool exists = QFileInfo(ButtonsFileName()).isFile();
    // by name (private): as above
    QStringList lines = exists ? ReadLines(ButtonsFileName()) : DefaultButtonList();
    if (exists && ConvertOldButtonNames(lines))
        SaveButtonList(lines);
    // Left to right from 12 pixels in: a button takes its model's size and one pixel of space, a
    // separator five pixels on each side.
    int x = 12;
    for (const QString &line : lines) {
        const QString name = line.section(QLatin1Char(';'), 0, 0);
        QWidget *w = RowControl(row, name);
        if (!w || !RowControlNames(row).contains(name))
            continue; // unknown names and controls outside the row are skipped
        if (!name.startsWith(QLatin1String("Bev"))) {
            w->setFixedSize(size);
            w->move(x, top);
            x += size.width() + 1;
            if (auto *bn = qobject_cast<TSpeedButton *>(w))
                bn->SetCaption(big ? GetToolButtonCaption(name) : QString());
        } else {
            x += 5;
            w->setFixedHeight(size.height() - (big ? 5 : 3));
            w->move(x, top + 2);
            x += 5;
        }
        w->setVisible(true);
    }
    if (!exists)
        SaveButtonList(lines);
}

// ---------------------------------------------------------------- the dialog

Tf_SymbolBar::Tf_SymbolBar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("f_SymbolBar"));
    setWindowTitle(QStringLiteral("Symbolleisten..."));
    resize(622, 433);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    setFont(f);
    auto *outer = new QVBoxLayout(this);
    auto *info1 = new QLabel(QStringLiteral("Markieren Sie, welche Schalter in der Symbolleiste erscheinen sollen. Mit den "
                                            "Pfeilen legen Sie die Position der Schalter fest (Oben in der Liste ist links "
                                            "in der Symbolleiste)."),
                             this);
    info1->setWordWrap(true);
    info1->setStyleSheet(QStringLiteral("color: #0000ff;"));
    outer->addWidget(info1);
    auto *mid = new QHBoxLayout;
    clbButtons = new QListWidget(this);
    clbButtons->setObjectName(QStringLiteral("clbButtons"));
    clbButtons->setViewMode(QListView::ListMode);
    clbButtons->setFlow(QListView::TopToBottom);
    clbButtons->setWrapping(true);
    clbButtons->setIconSize(QSize(24, 24));
    mid->addWidget(clbButtons, 1);
    auto *arrows = new QVBoxLayout;
    sbUp = new QToolButton(this);
    sbUp->setObjectName(QStringLiteral("sbUp"));
    sbUp->setArrowType(Qt::UpArrow);
    sbDown = new QToolButton(this);
    sbDown->setObjectName(QStringLiteral("sbDown"));
    sbDown->setArrowType(Qt::DownArrow);
    arrows->addWidget(sbUp);
    arrows->addWidget(sbDown);
    arrows->addStretch(1);
    mid->addLayout(arrows);
    outer->addLayout(mid, 1);
    cbBigButtons = new QCheckBox(QStringLiteral("Schalter mit &Text"), this);
    cbBigButtons->setObjectName(QStringLiteral("cbBigButtons"));
    outer->addWidget(cbBigButtons);
    auto *info2 = new QLabel(QStringLiteral("Mit der Checkmarke \"Schalter mit Text\" können Sie bestimmen, ob die Schalter "
                                            "mit Text (und daher größer) angezeigt werden sollen."),
                             this);
    info2->setWordWrap(true);
    info2->setStyleSheet(QStringLiteral("color: #0000ff;"));
    outer->addWidget(info2);
    cbShowFiles = new QCheckBox(QStringLiteral("Dateifavoriten-Leiste anzeigen"), this);
    cbShowFiles->setObjectName(QStringLiteral("cbShowFiles"));
    outer->addWidget(cbShowFiles);
    auto *buttons = new QHBoxLayout;
    bnHelp = new QPushButton(QStringLiteral("&Hilfe"), this);
    bnHelp->setObjectName(QStringLiteral("bnHelp"));
    bnOk = new QPushButton(QStringLiteral("&Ok"), this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOk);
    buttons->addWidget(BitBtn2);
    outer->addLayout(buttons);

    connect(sbUp, &QToolButton::clicked, this, [this] { sbUpClick(); });
    connect(sbDown, &QToolButton::clicked, this, [this] { sbDownClick(); });
    connect(bnOk, &QPushButton::clicked, this, [this] {
        if (bnOkClick())
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Symbolleisten.htm")); });

    WinMan.InitRescale(this);
    // by name (private): the button list in the settings folder
    if (!QFileInfo(ButtonsFileName()).isFile())
        ReorderButtons(AppWindows.frm_Main);
    QWidget *row = RowPanel(AppWindows.frm_Main);
    QStringList listed;
    auto add = [this, row, &listed](const QString &entry, bool checked) {
        auto *item = new QListWidgetItem(GetToolButtonCaption(entry.section(QLatin1Char(';'), 0, 0)), clbButtons);
        item->setData(Qt::UserRole, entry);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        if (auto *bn = qobject_cast<QToolButton *>(RowControl(row, entry.section(QLatin1Char(';'), 0, 0))))
            item->setIcon(bn->icon());
        if (item->text().isEmpty())
            item->setText(entry);
        listed << entry;
    };
    // by name (private): as above
    for (const QString &e : ReadLines(ButtonsFileName()))
        add(e, true);
    for (const QString &n : RowControlNames(row))
        if (!listed.contains(n))
            add(n, false);
    if (clbButtons->count() > 0)
        clbButtons->setCurrentRow(0);
    cbBigButtons->setChecked(Options().OptBigSymbolBar);
    cbShowFiles->setChecked(IniReadBool(QStringLiteral("Options"), QStringLiteral("ShowFileHeader"), false));
}

Tf_SymbolBar::~Tf_SymbolBar()
{
    WinMan.RemoveFrm(this);
}

void Tf_SymbolBar::sbUpClick()
{
    const int r = clbButtons->currentRow();
    if (r <= 0)
        return;
    QListWidgetItem *item = clbButtons->takeItem(r);
    clbButtons->insertItem(r - 1, item);
    clbButtons->setCurrentRow(r - 1);
}

void Tf_SymbolBar::sbDownClick()
{
    const int r = clbButtons->currentRow();
    if (r < 0 || r >= clbButtons->count() - 1)
        return;
    QListWidgetItem *item = clbButtons->takeItem(r);
    clbButtons->insertItem(r + 1, item);
    clbButtons->setCurrentRow(r + 1);
}

QStringList Tf_SymbolBar::CheckedEntries() const
{
    QStringList entries;
    for (int i = 0; i < clbButtons->count(); ++i)
        if (clbButtons->item(i)->checkState() == Qt::Checked)
            entries << clbButtons->item(i)->data(Qt::UserRole).toString();
    return entries;
}

bool Tf_SymbolBar::bnOkClick()
{
    if (!SaveButtonList(CheckedEntries()))
        return false;
    IniWriteBool(QStringLiteral("Options"), QStringLiteral("ShowFileHeader"), cbShowFiles->isChecked());
    // The favourites bar, its option and its toggle button stay in step.
    Options().OptShowFileHeader = cbShowFiles->isChecked();
    if (AppWindows.frm_Main) {
        if (QWidget *pn = AppWindows.frm_Main->Control(QStringLiteral("pnFiles")))
            pn->setVisible(Options().OptShowFileHeader);
        if (auto *bn = AppWindows.frm_Main->Control<QAbstractButton>(QStringLiteral("bnShowFavFiles")); bn && bn->isCheckable())
            bn->setChecked(Options().OptShowFileHeader);
    }
    return true;
}

TSymbolBarDialogFn &SymbolBarDialogHook()
{
    static TSymbolBarDialogFn fn;
    return fn;
}

void SetSymbolBarSize()
{
    QPointer<Tf_SymbolBar> dlg = new Tf_SymbolBar(nullptr);
    const int result = SymbolBarDialogHook() ? SymbolBarDialogHook()(*dlg) : dlg->exec();
    if (dlg && result == QDialog::Accepted) {
        Options().OptBigSymbolBar = dlg->cbBigButtons->isChecked();
        IniWriteBool(QStringLiteral("SymbolBar"), QStringLiteral("BigSize"), Options().OptBigSymbolBar);
        ReorderButtons(AppWindows.frm_Main);
        if (AppWindows.frm_Main)
            AppWindows.frm_Main->FormResize();
    }
    delete dlg.data();
}

namespace {
// The arrow buttons' handlers this unit placed (the others belong to the unit that owns the menu).
QStringList &OwnPopupHandlers()
{
    static QStringList handlers;
    return handlers;
}
} // namespace

void InstallSymbolBarCommands()
{
    RegisterMainCommand(QStringLiteral("Symbolleisten1Click"), [](QObject *) { SetSymbolBarSize(); });
    // The small arrow buttons: each pops its menu up under a control.
    const std::tuple<const char *, const char *, const char *> popups[] = {
        {"bnDummyPrintClick", "bnDummyPrint", "popPrint"}, {"bnOfferClick", "bnOffer", "popOffer"},
        {"bnNewMoreClick", "bnNewMore", "PopCatchAdr"},   {"bnImportClick", "bnImport", "PopImport"},
        {"bnExportClick", "bnExport", "PopExport"},       {"bnFilterDummyClick", "bnFilter", "popFilter"},
        {"bnKatButMenuClick", "bnKatButMenu", "PopList"}, {"bnPicMenuClick", "bnPicMenu", "PopOnePic"},
    };
    for (const auto &[handler, control, menu] : popups) {
        const QString c = QString::fromUtf8(control), m = QString::fromUtf8(menu);
        if (HasMainCommand(QString::fromUtf8(handler)))
            continue; // the unit that owns the menu placed it itself
        OwnPopupHandlers() << QString::fromUtf8(handler);
        RegisterMainCommand(QString::fromUtf8(handler), [c, m](QObject *) {
            if (!AppWindows.frm_Main)
                return;
            QWidget *at = AppWindows.frm_Main->Control(c);
            QMenu *pop = AppWindows.frm_Main->PopupMenu(m);
            if (at && pop)
                PopupMenuAtControl(at, pop, false);
        });
    }
}

void UninstallSymbolBarCommands()
{
    UnregisterMainCommand(QStringLiteral("Symbolleisten1Click"));
    for (const QString &handler : std::as_const(OwnPopupHandlers()))
        UnregisterMainCommand(handler);
    OwnPopupHandlers().clear();
}
