/*
 * Leads through four pages that compare the open address list with another address file and then
 * apply what the user has ticked. Leaving the first page reads and checks the other file and lists
 * the addresses found on one side only; leaving the second lists the changed pairs. The start
 * button turns the check marks into a TSyncChoices for ApplySyncChoices. List entries carry
 * indexes into Ext.ExtLines or Session().AdrList, so neither list may be reordered while the
 * wizard is open. Flags keep linked lists and page changes from triggering themselves.
 */
#include "frm_abgleich.h"

#include "adr_session.h"
#include "exchange_support.h"
#include "frm_abgled.h"
#include "session_hooks.h"
#include "storage_hooks.h"
#include "sync_apply.h"
#include "tw_colors.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString SettingsSection = QStringLiteral("Abgleich");
const QString SettingsKey = QStringLiteral("Filename");

QLabel *label(const QString &Text, QWidget *Parent, const char *Name = nullptr)
{
    auto *l = new QLabel(Text, Parent);
    l->setWordWrap(true);
    if (Name)
        l->setObjectName(QString::fromLatin1(Name));
    return l;
}

QListWidget *checkList(const char *Name, QWidget *Parent, bool Sorted)
{
    auto *l = new QListWidget(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    // The lists of new and missing addresses may sort themselves because each entry carries its
    // own index. The two lists of changed addresses must stay unsorted, since equal row numbers
    // make up a pair.
    l->setSortingEnabled(Sorted);
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    return l;
}

// Object is the index that objectOf returns later. The check state is set before the item joins
// the list, so it raises no itemChanged.
QListWidgetItem *addEntry(QListWidget *List, const QString &Text, int Object, bool Checked)
{
    auto *it = new QListWidgetItem(Text);
    it->setData(Qt::UserRole, Object);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    it->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    List->addItem(it);
    return it;
}

// For clbNew and clbFileExt this is a line index in Ext.ExtLines, for ClbDelete and clbFileAkt an
// index in Session().AdrList. Mixing them up would address the wrong record.
int objectOf(const QListWidgetItem *Item)
{
    return Item->data(Qt::UserRole).toInt();
}

// Signals are blocked, so neither the pairing nor the counts react. Callers have to set the
// partner list and refresh the counts themselves.
void setAllChecked(QListWidget *List, bool Checked)
{
    const QSignalBlocker block(List);
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// The same file under another spelling of its path counts as the same file.
bool sameFile(const QString &A, const QString &B)
{
    // Identical names match even if no such file exists. The canonical path below is empty for a
    // missing file, which is why an empty one must not count as a match.
    if (A == B)
        return true;
    // by name (look only): whether two names are one file, for the comparison
    const QString ca = QFileInfo(A).canonicalFilePath();
    // by name (look only): as above
    return !ca.isEmpty() && ca == QFileInfo(B).canonicalFilePath();
}

} // namespace

Tf_Abgleich::Tf_Abgleich(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Abgleich"));
    setWindowTitle(QStringLiteral("Datei mit externer Adressendatei abgleichen..."));
    auto *main = new QVBoxLayout(this);
    pcAbgleich = new QTabWidget(this);
    pcAbgleich->setObjectName(QStringLiteral("pcAbgleich"));
    main->addWidget(pcAbgleich, 1);

    // ---- page 1: the other file
    TabFile = new QWidget;
    TabFile->setObjectName(QStringLiteral("TabFile"));
    {
        auto *l = new QVBoxLayout(TabFile);
        l->addWidget(label(QStringLiteral("Wählen Sie die externe Adressendatei, mit der die aktuell geladene Datei abgeglichen "
                                          "werden soll (\".qlmap\" oder ältere \".qvb\"-Datei):"),
                           TabFile));
        auto *row = new QHBoxLayout;
        edFile = new QLineEdit(TabFile);
        edFile->setObjectName(QStringLiteral("edFile"));
        bnSearch = ExchangeButton("bnSearch", QStringLiteral("..."), TabFile);
        bnSearch->setToolTip(QStringLiteral(" Festplatte durchsuchen... "));
        row->addWidget(edFile, 1);
        row->addWidget(bnSearch);
        l->addLayout(row);
        l->addWidget(label(QStringLiteral("Kategoriebezeichnungen oder Auswahlfilter können aus der externen Datei nicht "
                                          "hinzugefügt werden (benutzen Sie nach dem Abgleich ggfls. den Befehl "
                                          "\"Kategorien aus Dateien auslesen\" aus dem Menü \"Adresse\"; Filter müssen "
                                          "manuell aktualisiert werden)."),
                           TabFile));
        Label7 = label(QStringLiteral("Überprüfte Adresse:"), TabFile, "Label7");
        Label7->hide();
        l->addWidget(Label7);
        l->addStretch(1);
    }
    pcAbgleich->addTab(TabFile, QStringLiteral("Externe Datei"));

    // ---- page 2: new and missing addresses
    TabNew = new QWidget;
    TabNew->setObjectName(QStringLiteral("TabNew"));
    {
        auto *g = new QGridLayout(TabNew);
        g->addWidget(label(QStringLiteral("Aus externer Datei neu hinzufügen:"), TabNew), 0, 0);
        g->addWidget(label(QStringLiteral("In geladener Datei behalten:"), TabNew), 0, 1);
        clbNew = checkList("clbNew", TabNew, true);
        ClbDelete = checkList("ClbDelete", TabNew, true);
        g->addWidget(clbNew, 1, 0);
        g->addWidget(ClbDelete, 1, 1);
        lbExtNewCount = label(QString(), TabNew, "lbExtNewCount");
        lbAktNewCount = label(QString(), TabNew, "lbAktNewCount");
        g->addWidget(lbExtNewCount, 2, 0);
        g->addWidget(lbAktNewCount, 2, 1);
        bnNewEdit = ExchangeButton("bnNewEdit", QStringLiteral("Bearbeiten..."), TabNew);
        g->addWidget(bnNewEdit, 3, 0, Qt::AlignLeft);
        g->addWidget(label(QStringLiteral("Angehakte Adressen der externen Datei werden hinzugefügt; nicht angehakte Adressen "
                                          "der geladenen Datei werden gelöscht."),
                           TabNew),
                     4, 0, 1, 2);
    }
    pcAbgleich->addTab(TabNew, QStringLiteral("Neue Adressen"));

    // ---- page 3: changed addresses
    TabChanged = new QWidget;
    TabChanged->setObjectName(QStringLiteral("TabChanged"));
    {
        auto *g = new QGridLayout(TabChanged);
        g->addWidget(label(QStringLiteral("Gültige Fassung aus externer Datei übernehmen:"), TabChanged), 0, 0);
        g->addWidget(label(QStringLiteral("Gültige Fassung in aktuell geladener Datei behalten:"), TabChanged), 0, 1);
        clbFileExt = checkList("clbFileExt", TabChanged, false);
        clbFileAkt = checkList("clbFileAkt", TabChanged, false);
        g->addWidget(clbFileExt, 1, 0);
        g->addWidget(clbFileAkt, 1, 1);
        KeepExt = label(QString(), TabChanged, "KeepExt");
        KeepAkt = label(QString(), TabChanged, "KeepAkt");
        g->addWidget(KeepExt, 2, 0);
        g->addWidget(KeepAkt, 2, 1);
        bnEdit = ExchangeButton("bnEdit", QStringLiteral("Bearbeiten..."), TabChanged);
        bnEdit->setEnabled(false);
        g->addWidget(bnEdit, 3, 0, Qt::AlignLeft);
        g->addWidget(label(QStringLiteral("Die jeweils neuere Fassung ist vorgewählt. Je Adresse gilt genau eine Fassung."),
                           TabChanged),
                     4, 0, 1, 2);
    }
    pcAbgleich->addTab(TabChanged, QStringLiteral("Geänderte Adressen"));

    // ---- page 4: start
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    {
        auto *l = new QVBoxLayout(TabSheet1);
        cbUpdate = ExchangeCheck("cbUpdate", QStringLiteral("Externe Datei aktualisieren"), TabSheet1);
        cbUpdate->setChecked(true);
        l->addWidget(cbUpdate);
        l->addWidget(label(QStringLiteral("Alle neu hinzugefügten oder veränderten Adressen werden in der aktuellen Datei "
                                          "markiert."),
                           TabSheet1));
        bnStart = ExchangeButton("bnStart", QStringLiteral("Start"), TabSheet1);
        l->addWidget(bnStart, 0, Qt::AlignLeft);
        l->addStretch(1);
    }
    pcAbgleich->addTab(TabSheet1, QStringLiteral("Ausführen"));

    // ---- buttons
    pgInfo = new QProgressBar(this);
    pgInfo->setObjectName(QStringLiteral("pgInfo"));
    pgInfo->hide();
    main->addWidget(pgInfo);
    auto *buttons = new QHBoxLayout;
    bnHelp = ExchangeButton("bnHelp", QStringLiteral("&Hilfe"), this);
    bnWeiter = ExchangeButton("bnWeiter", QStringLiteral("Weiter >>"), this);
    bnCancel = ExchangeButton("bnCancel", QStringLiteral("Abbrechen"), this);
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnWeiter);
    buttons->addWidget(bnCancel);
    main->addLayout(buttons);
    bnWeiter->setDefault(true);

    // Pages change only through "Weiter >>".
    connect(pcAbgleich, &QTabWidget::currentChanged, this, [this](int Index) {
        // A click on a tab arrives here after the page has already changed, so it is turned back
        // to m_lastPage. Going from page index 0 to 2 by mouse, for example, sets index 0 again.
        // The flag is raised around that call because it emits currentChanged once more and would
        // otherwise be treated as another forbidden change.
        if (m_pageChangeAllowed) {
            m_lastPage = Index;
            return;
        }
        m_pageChangeAllowed = true;
        pcAbgleich->setCurrentIndex(m_lastPage);
        m_pageChangeAllowed = false;
    });
    connect(bnSearch, &QPushButton::clicked, this, [this] {
        TSaveDialogRequest req;
        req.Title = QStringLiteral("Externe Adressendatei wählen");
        req.Filter = QStringLiteral("Adressdateien (*.qlmap)|*.qlmap|Adressdateien (*.qvb - Version 6-9)|*.qvb");
        req.FileName = edFile->text();
        req.InitialDir = QFileInfo(edFile->text()).absolutePath();
        if (ExchangeOpenDialog(req))
            edFile->setText(req.FileName);
    });
    connect(bnWeiter, &QPushButton::clicked, this, &Tf_Abgleich::bnWeiterClick);
    connect(bnStart, &QPushButton::clicked, this, &Tf_Abgleich::bnStartClick);
    connect(bnCancel, &QPushButton::clicked, this, &Tf_Abgleich::bnCancelClick);
    connect(bnEdit, &QPushButton::clicked, this, &Tf_Abgleich::bnEditClick);
    connect(bnNewEdit, &QPushButton::clicked, this, &Tf_Abgleich::bnNewEditClick);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Adressdatei_Abgleichen.htm")); });

    // Page 2: a name picked in one list is looked up in the other; check marks update the counts.
    connect(clbNew, &QListWidget::currentItemChanged, this, [this] { selectSameText(clbNew, ClbDelete); });
    connect(ClbDelete, &QListWidget::currentItemChanged, this, [this] { selectSameText(ClbDelete, clbNew); });
    connect(clbNew, &QListWidget::itemChanged, this, [this] { refreshCounts(); });
    connect(ClbDelete, &QListWidget::itemChanged, this, [this] { refreshCounts(); });
    // Page 3: the rows of both lists are pairs; exactly one version of each is checked.
    connect(clbFileExt, &QListWidget::currentRowChanged, this, [this](int Row) {
        // Selecting the partner row makes the other list report its own change; m_syncingPair
        // stops it from coming back. Row is -1 when a list has no current entry, and the partner
        // then keeps its selection.
        if (!m_syncingPair && Row >= 0) {
            m_syncingPair = true;
            clbFileAkt->setCurrentRow(Row);
            m_syncingPair = false;
        }
    });
    connect(clbFileAkt, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (!m_syncingPair && Row >= 0) {
            m_syncingPair = true;
            clbFileExt->setCurrentRow(Row);
            m_syncingPair = false;
        }
    });
    // itemChanged reports the entry whose mark was toggled, and pairChecked gives the entry in the
    // same row of the other list the opposite mark.
    connect(clbFileExt, &QListWidget::itemChanged, this, [this](QListWidgetItem *It) { pairChecked(It, clbFileAkt); });
    connect(clbFileAkt, &QListWidget::itemChanged, this, [this](QListWidgetItem *It) { pairChecked(It, clbFileExt); });

    addPopup(clbNew, [this](bool On) { setAllChecked(clbNew, On); });
    addPopup(ClbDelete, [this](bool On) { setAllChecked(ClbDelete, On); });
    addPopup(clbFileExt, [this](bool On) {
        // setAllChecked is silent, so pairChecked does not run and the other list must be given
        // the opposite state here. Unticking all on this side therefore keeps the versions of the
        // open file throughout.
        setAllChecked(clbFileExt, On);
        setAllChecked(clbFileAkt, !On);
    });
    addPopup(clbFileAkt, [this](bool On) {
        setAllChecked(clbFileAkt, On);
        setAllChecked(clbFileExt, !On);
    });

    edFile->setText(IniReadString(SettingsSection, SettingsKey, QString()));
    // The path is what the user enters first.
    edFile->setFocus();
    resize(720, 480);
    WinMan.InitRescale(this);
}

Tf_Abgleich::~Tf_Abgleich()
{
    // The path is remembered however the wizard ends, including a cancel. An empty field leaves
    // the stored path as it was.
    if (!edFile->text().isEmpty())
        IniWriteString(SettingsSection, SettingsKey, edFile->text());
    WinMan.RemoveFrm(this);
}

// Gives, for example, "3 von 12", and "0 von 0" for an empty list.
QString Tf_Abgleich::CheckedCountText(const QListWidget *List)
{
    int checked = 0;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            ++checked;
    return QString::number(checked) + QStringLiteral(" von ") + QString::number(List->count());
}

// SetAll is captured by value because it is called long after this method has returned. The counts
// are refreshed explicitly, as setAllChecked suppresses the signals that would normally do it.
void Tf_Abgleich::addPopup(QListWidget *List, const std::function<void(bool)> &SetAll)
{
    connect(List, &QListWidget::customContextMenuRequested, this, [this, List, SetAll](const QPoint &At) {
        QMenu menu(List);
        menu.addAction(QStringLiteral("Alle anwählen"), this, [this, SetAll] {
            SetAll(true);
            refreshCounts();
        });
        menu.addAction(QStringLiteral("Alle abwählen"), this, [this, SetAll] {
            SetAll(false);
            refreshCounts();
        });
        menu.exec(List->viewport()->mapToGlobal(At));
    });
}

void Tf_Abgleich::refreshCounts()
{
    lbExtNewCount->setText(CheckedCountText(clbNew));
    lbAktNewCount->setText(CheckedCountText(ClbDelete));
    KeepExt->setText(CheckedCountText(clbFileExt));
    KeepAkt->setText(CheckedCountText(clbFileAkt));
}

void Tf_Abgleich::selectSameText(QListWidget *From, QListWidget *To)
{
    // Setting the row in the other list calls this method again in the opposite direction. That
    // call has to leave before SameNamePicked is reset, or a match just found would be lost.
    if (m_syncingPair)
        return;
    // bnNewEditClick relies on this flag. Without a match the other list keeps its old selection,
    // which then belongs to a different name and must not be used as the counterpart.
    SameNamePicked = false;
    const QListWidgetItem *cur = From->currentItem();
    if (!cur)
        return;
    for (int i = 0; i < To->count(); ++i) {
        // The texts must be identical, and with several equal names the first row wins.
        if (To->item(i)->text() == cur->text()) {
            m_syncingPair = true;
            To->setCurrentRow(i);
            m_syncingPair = false;
            SameNamePicked = true;
            return;
        }
    }
}

// Ticking row 4 on one side unticks row 4 on the other, and the reverse, so one version of each
// pair stays chosen. A changed icon also arrives here as itemChanged; it alters nothing, because
// the partner already holds the opposite state.
void Tf_Abgleich::pairChecked(QListWidgetItem *Item, QListWidget *Other)
{
    if (m_syncingPair)
        return;
    const int row = Item->listWidget()->row(Item);
    if (QListWidgetItem *o = Other->item(row)) {
        m_syncingPair = true;
        o->setCheckState(Item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        m_syncingPair = false;
    }
    refreshCounts();
}

// Image 33: this version was never changed; 32: the other version was never changed; else 34.
void Tf_Abgleich::setPairIcons(int Row)
{
    // Without the image module the entries simply have no icons.
    if (!AppWindows.dm_QLMData)
        return;
    const QList<QIcon> &images = AppWindows.dm_QLMData->ImageList1;
    // Both lists must already contain this row, as the data line comes from one and the address
    // from the other.
    const QString &line = Ext.ExtLines.at(objectOf(clbFileExt->item(Row)));
    const TAdresse *adr = Session().AdrList[objectOf(clbFileAkt->item(Row))];
    // A version counts as never changed when its last change carries the same stamp as its
    // creation.
    const bool extNever = ExtLineField(line, Ext.Cols.LastTime) == ExtLineField(line, Ext.Cols.CreateTime);
    const bool aktNever = adr->LastTime == adr->CreateTime;
    auto image = [&](bool Own, bool Other) {
        // The own state is tested first. If only the external version is unchanged, it gets 33 and
        // its partner 32; if both are unchanged, both get 33; if both were changed, both get 34.
        const int n = Own ? 33 : Other ? 32 : 34;
        // An image list that is too short gives an empty icon instead of an access beyond its end.
        return n < images.size() ? images[n] : QIcon();
    };
    clbFileExt->item(Row)->setIcon(image(extNever, aktNever));
    clbFileAkt->item(Row)->setIcon(image(aktNever, extNever));
}

// Raises m_pageChangeAllowed around the switch so that the currentChanged handler accepts and
// records the new page. On the last page there is nothing to go on to, so the button is disabled
// and Enter goes to the start button.
void Tf_Abgleich::nextPage()
{
    const int next = pcAbgleich->currentIndex() + 1;
    if (next >= pcAbgleich->count())
        return;
    m_pageChangeAllowed = true;
    pcAbgleich->setCurrentIndex(next);
    m_pageChangeAllowed = false;
    if (next == pcAbgleich->count() - 1) {
        bnWeiter->setText(QStringLiteral("Fertig"));
        bnWeiter->setEnabled(false);
        bnStart->setDefault(true);
    }
}

// Returns false after an unsuitable choice, and the wizard then stays on the first page for
// another attempt. Blanks around the path are dropped. If ReadExtFile fails without a message,
// nothing is shown.
bool Tf_Abgleich::readOtherFile()
{
    const QString file = edFile->text().trimmed();
    if (sameFile(file, Session().CurrentFileName)) {
        ShowMsg(QStringLiteral("Die aktuell geladene Datei und die externe Datei müssen unterschiedliche Dateien sein!"));
        return false;
    }
    QString msg;
    // by name (user-named): the file the user chose to synchronise with
    if (!ReadExtFile(file, Session().TableDefList.ToStringList(), Ext, msg)) {
        if (!msg.isEmpty())
            ShowMsg(msg);
        return false;
    }
    return true;
}

// Checks the header, then the password, then looks for lines without a counterpart. The order
// matters: the lines are unscrambled once the password is accepted, and only after that may they
// be searched. Each false return makes bnWeiterClick close the wizard.
bool Tf_Abgleich::checkNewAdressExtFile()
{
    QString msg;
    if (CheckExtHeader(Ext, msg) != TExtHeader::Ok) {
        ShowMsg(msg);
        return false;
    }
    if (ExtHasPassword(Ext)) {
        QString entry;
        // Cancelling the password prompt ends the check without a further message.
        if (!StorageAskPassword(Ext.FileName, entry))
            return false;
        if (!AcceptExtPassword(Ext, entry)) {
            ShowMsg(QStringLiteral("Falsches Passwort!"));
            return false;
        }
        UnscrambleExtLines(Ext);
    }
    const QList<int> lines = ExtDataLineIndexes(Ext);
    // At least 1, because a QProgressBar with the range 0 to 0 shows a busy indicator instead of a
    // position.
    pgInfo->setRange(0, std::max<int>(1, int(lines.size())));
    pgInfo->setValue(0);
    pgInfo->show();
    Label7->show();
    // Events are let through in time slices, so that "Abbrechen" takes effect during the run.
    QElapsedTimer slice;
    slice.start();
    const auto fresh = FindNewExtLines(Ext, Session().AdrList, [&](int Done) {
        // The display and the event queue get a turn about every 40 ms, and at once for the first
        // line. Doing it for each line would slow down large files.
        if (slice.elapsed() >= 40 || Done == 0) {
            pgInfo->setValue(Done);
            // Done may reach the number of lines, for which no data line exists any more.
            if (Done < lines.size())
                Label7->setText(QStringLiteral("Prüfe: ") + ExtLineEntryText(Ext, lines[Done]));
            // A click on the cancel button is handled inside this call; it sets SyncAborted, which
            // the return value below passes on as a request to stop.
            QApplication::processEvents();
            slice.restart();
        }
        return !SyncAborted;
    });
    // Hidden before any message appears, since bnCancelClick takes a visible progress bar as the
    // sign of a running comparison.
    pgInfo->hide();
    if (!fresh) {
        ShowMsg(QStringLiteral("Abbruch durch Anwender!"));
        return false;
    }
    {
        // Filling would otherwise trigger the count for each entry. checkNewAdressAktFile
        // refreshes the counts once both lists are complete.
        const QSignalBlocker block(clbNew);
        for (const int i : *fresh)
            addEntry(clbNew, ExtLineEntryText(Ext, i), i, true);
    }
    return true;
}

// Lists addresses of the open file that have no counterpart in the other one. They start ticked,
// meaning keep, so nothing is deleted unless the user removes a mark.
void Tf_Abgleich::checkNewAdressAktFile()
{
    Label7->hide();
    {
        const QSignalBlocker block(ClbDelete);
        for (const int k : FindAdrsWithoutCounterpart(Ext, Session().AdrList))
            addEntry(ClbDelete, AdrEntryText(Session().AdrList[k]), k, true);
    }
    refreshCounts();
}

void Tf_Abgleich::checkchangedAdress()
{
    // Both lists stay silent while they grow, because setting the icons would otherwise run
    // pairChecked and the count for each pair.
    const QSignalBlocker blockExt(clbFileExt);
    const QSignalBlocker blockAkt(clbFileAkt);
    for (const TChangedPair &p : FindChangedPairs(Ext, Session().AdrList)) {
        // Both entries are added in the same pass, so equal rows belong together from the start.
        // The opposite values of ExtValid establish the rule of one ticked version per pair, which
        // pairChecked then maintains.
        addEntry(clbFileExt, ExtLineEntryText(Ext, p.Line), p.Line, p.ExtValid);
        addEntry(clbFileAkt, AdrEntryText(Session().AdrList[p.AdrIndex]), p.AdrIndex, !p.ExtValid);
        setPairIcons(clbFileExt->count() - 1);
    }
    refreshCounts();
}

void Tf_Abgleich::bnWeiterClick()
{
    // There is no way back to an earlier page, so each list is filled once and needs no clearing.
    // The step belonging to a page runs when that page is left.
    switch (pcAbgleich->currentIndex()) {
    case 0:
        if (!readOtherFile())
            return;
        // Unlike an unsuitable path, a failed check or an abort ends the whole wizard with result
        // 2.
        if (!checkNewAdressExtFile()) {
            done(2);
            return;
        }
        checkNewAdressAktFile();
        break;
    case 1:
        // The pairs are determined just before their page appears, after any edits made to the
        // lines of new addresses.
        checkchangedAdress();
        bnEdit->setEnabled(clbFileExt->count() > 0);
        break;
    default:
        break;
    }
    nextPage();
}

// Gathers the marks of the three decisions into one TSyncChoices. For new addresses and pairs a
// tick means take over from the other file; for ClbDelete a missing tick means delete.
void Tf_Abgleich::bnStartClick()
{
    TSyncChoices choices;
    for (int i = 0; i < clbNew->count(); ++i)
        if (clbNew->item(i)->checkState() == Qt::Checked)
            choices.AddLines << objectOf(clbNew->item(i));
    for (int i = 0; i < clbFileExt->count(); ++i)
        if (clbFileExt->item(i)->checkState() == Qt::Checked)
            choices.TakeOver << qMakePair(objectOf(clbFileExt->item(i)), objectOf(clbFileAkt->item(i)));
    for (int i = 0; i < ClbDelete->count(); ++i)
        if (ClbDelete->item(i)->checkState() != Qt::Checked)
            choices.DeleteAdrs << objectOf(ClbDelete->item(i));
    choices.UpdateOther = cbUpdate->isChecked();

    // Three ticked new lines, five pairs and two entries in ClbDelete give a range of 10. Pairs
    // and own addresses count in full, whatever their marks.
    pgInfo->setRange(0, std::max(1, int(choices.AddLines.size() + clbFileExt->count() + ClbDelete->count())));
    pgInfo->setValue(0);
    pgInfo->show();
    const auto counts = ApplySyncChoices(Ext, choices, [this] { pgInfo->setValue(pgInfo->value() + 1); });
    pgInfo->hide();
    // Without a result the wizard stays open with the marks unchanged.
    if (!counts)
        return;
    // Kept in members so that they can still be read after done(1) has ended the dialog.
    AddedCount = counts->Added;
    UpdatedCount = counts->Updated;
    DeletedCount = counts->Deleted;
    ShowMsg(SyncClosingText(*counts, choices.UpdateOther, Ext.FileName));
    done(1);
}

void Tf_Abgleich::bnCancelClick()
{
    // The flag is set first, so a comparison further up the call stack finds it as soon as control
    // returns there. It then returns false, and bnWeiterClick calls done(2).
    SyncAborted = true;
    QApplication::processEvents();
    // A running comparison notices the flag, tells the user and closes the wizard itself.
    if (!pgInfo->isVisible())
        done(2);
}

// Escape and the window's close button reach a QDialog through this method. Sending them to the
// cancel handler makes them stop a running comparison too, and gives result 2 instead of the
// default 0.
void Tf_Abgleich::reject()
{
    bnCancelClick();
}

void Tf_Abgleich::bnEditClick()
{
    const int row = clbFileExt->currentRow();
    if (row < 0)
        return;
    // The edited line replaces the old one at the same index, so the index stored in the entry
    // remains valid. Its time stamps may have changed, hence the new icons for the pair.
    EditExtLine(this, Ext, objectOf(clbFileExt->item(row)), Session().AdrList[objectOf(clbFileAkt->item(row))]);
    setPairIcons(row);
}

void Tf_Abgleich::bnNewEditClick()
{
    const QListWidgetItem *it = clbNew->currentItem();
    if (!it)
        return;
    // Stays null unless the last selection found an entry of the same name; the editor then shows
    // an empty left side.
    const TAdresse *left = nullptr;
    if (SameNamePicked && ClbDelete->currentItem())
        left = Session().AdrList[objectOf(ClbDelete->currentItem())];
    EditExtLine(this, Ext, objectOf(it), left);
}
