// The temporary address box: copy, move and insert of addresses between address files.
#include "frm_tempadrclip.h"

#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "main_view.h"
#include "namelist.h"
#include "net_notify.h"
#include "netcom.h"
#include "qlm_error.h"
#include "tw_codepage.h"
#include "tw_msgdlg.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QSize>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

// Separates the fields of a box line. Field numbers given to GetSepField count from 1, with the ID
// as 1 and the name as 2, while the split in BoxLineToAdr counts from 0.
const QChar RecordSep(0x0001);

QString standardColumns()
{
    return QStringLiteral("ID;") + AdrFieldNamesText;
}

// The column map of the open file's data lines; the standard columns when it has none.
TAdrColumnMap openFileColumns()
{
    if (Session().FileFieldList.Count() > 0)
        return TAdrColumnMap(Session().FileFieldList);
    return TAdrColumnMap(standardColumns().toUpper().split(QLatin1Char(';')));
}

bool lineId(const QString &Line, int &ID)
{
    // A line without a number in its first field has no usable ID; both BoxAdrExists functions
    // then report that it is not in the open file.
    return TryStrToInt(GetSepField(RecordSep, Line, 1), ID);
}

QString netLine(const QString &Cmd, int ID)
{
    return JoinSepFields({QStringLiteral("cmd=") + Cmd, QStringLiteral("File=") + Session().CurrentFileName,
                          QStringLiteral("AdrID=") + QString::number(ID)},
                         SepKeyValue);
}

// After the current address left the shown list: the row keeps its place, so the address below
// moves up into it; when the last row was moved, the new last row is current.
void showViewAfterRemoval()
{
    TMyStrList &view = Session().ViewList;
    // With 5 rows and the last one (index 4) removed, Count is 4 and the index becomes 3. An
    // emptied list gives -1, and CurrentAdrIndex becomes -1 too.
    if (view.ItemIndex >= view.Count())
        view.ItemIndex = view.Count() - 1;
    Session().CurrentAdrIndex = view.ItemIndex >= 0 ? view.Objects(SortedIndex(view.ItemIndex)) : -1;
    RefreshNameList();
    if (MainHooks().SetNameListRow)
        MainHooks().SetNameListRow(view.ItemIndex + 1);
    else
        SetNameListRow(view.ItemIndex + 1);
    if (MainHooks().lbNamesClick)
        GuardedCall(nullptr, [] { MainHooks().lbNamesClick(nullptr); });
    RepaintNameList();
    emit Session().MarksChanged();
    if (view.IsEmpty())
        UpdateAdrView(false);
    UpdateStatusLine();
}

} // namespace

// ---------------------------------------------------------------- the box file

QString TempAdrBoxFileName()
{
    QString dir = SettingsDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + BoxFileBaseName;
}

TBoxFileContent ReadBoxFile(const QString &FileName)
{
    TBoxFileContent r;
    // A missing file is an empty box and not an error. A link whose target is missing is not
    // treated that way: opening it fails and the box is marked unreadable.
    const QFileInfo info(FileName);
    // by name (helper): what stands at the address box file its caller names
    if (!info.exists() && !info.isSymLink())
        return r;
    // by name (helper): reads the address box file its caller names
    QFile f(FileName);
    // by name (helper): what stands at the address box file its caller names
    if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
        r.Readable = false;
        return r;
    }
    QByteArray bytes = f.readAll();
    // A read error part way gives no lines at all, since saving a partial list later would cut the
    // file short.
    if (f.error() != QFileDevice::NoError) {
        r.Readable = false;
        return r;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // A strict trial: one invalid sequence makes the whole file count as ANSI. A single byte 0xFC,
    // for instance, is not valid UTF-8. A plain ASCII file passes as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = AnsiToUnicode(bytes);
        r.Ansi = true;
    }
    // Takes LF and CR LF line ends alike and drops empty lines, so a final line break does not
    // become an entry.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            r.Lines << line;
    }
    return r;
}

bool WriteBoxFile(const QString &FileName, const QStringList &Lines, bool Ansi, QString &Error)
{
    QString text;
    for (const QString &l : Lines)
        text += l + QLatin1Char('\n');
    // The byte order mark goes in front of UTF-8 alone. ReadBoxFile removes it again, so that it
    // cannot become part of the first line's ID.
    const QByteArray bytes = Ansi ? UnicodeToAnsi(text) : QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    // by name (helper): makes the folder of the address box file its caller names
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    // by name (helper): writes the address box file its caller names by TSafeFile
    TSafeFile f(FileName);
    // Whole addresses in clear text: only the owner may read them, from the first byte on.
    f.SetFinalPermissions(S_IRUSR | S_IWUSR);
    if (!f.open(QIODevice::WriteOnly)) {
        Error = f.ErrorText();
        return false;
    }
    // A short write counts as a failure, and commit is then not called. The error text is fetched
    // before the writing is cancelled.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        Error = f.ErrorText();
        f.cancelWriting();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- entries and the open file

bool BoxLineToAdr(TAdresse *Adr, const QString &Line, const TAdrColumnMap &Columns)
{
    // Fields are matched to columns by position. A line with fewer fields than columns gives empty
    // values for the rest, and surplus fields are ignored. A bad ID makes the result false, but it
    // leaves Adr->ID alone and does not stop the other fields from being filled.
    bool valid = true;
    const QStringList fields = Line.split(RecordSep);
    for (int i = 0; i < Columns.Count(); ++i) {
        const QString value = fields.value(i);
        switch (Columns.KindOf(i)) {
        case TAdrColumnMap::IdColumn: {
            int id = 0;
            if (TryStrToInt(value, id))
                Adr->ID = id;
            else
                valid = false;
            break;
        }
        case TAdrColumnMap::FieldColumn:
            Adr->SetValue(Columns.FieldOf(i), value);
            break;
        case TAdrColumnMap::IgnoredColumn:
            break;
        }
    }
    return valid;
}

bool BoxLineToAdr(TAdresse *Adr, const QString &Line)
{
    return BoxLineToAdr(Adr, Line, openFileColumns());
}

TLiveAdrIndex::TLiveAdrIndex(const TAdrList &List)
{
    m_byId.reserve(List.Count());
    for (const TAdresse *a : List)
        Add(a);
}

void TLiveAdrIndex::Add(const TAdresse *Adr)
{
    // Deleted addresses stay in the list with a mark, so they are left out here, as are null
    // pointers. The index holds plain pointers, so the addresses must outlive it.
    if (Adr && Adr->Deleted == 0)
        m_byId.insert(Adr->ID, Adr);
}

bool TLiveAdrIndex::Contains(int ID, const QString &Name) const
{
    // Several addresses can share an ID, so the walk covers the neighbouring entries with the same
    // key. Deleted is tested again because an address can be marked after it was added.
    for (auto it = m_byId.constFind(ID); it != m_byId.constEnd() && it.key() == ID; ++it)
        if ((*it)->Deleted == 0 && (*it)->Name == Name)
            return true;
    return false;
}

bool BoxAdrExists(const QString &Line, const TLiveAdrIndex &Index)
{
    // ID and name must both match. The number alone says little, because an entry from another
    // file can carry the ID of a different address here.
    int id = 0;
    return lineId(Line, id) && Index.Contains(id, GetSepField(RecordSep, Line, 2));
}

bool BoxAdrExists(const QString &Line)
{
    int id = 0;
    if (!lineId(Line, id))
        return false;
    const QString name = GetSepField(RecordSep, Line, 2);
    for (int i : Session().AdrList.IndicesOfID(id)) {
        const TAdresse *a = Session().AdrList[i];
        if (a->Deleted == 0 && a->Name == name)
            return true;
    }
    return false;
}

QString BoxEntryCaption(const QString &Line)
{
    return GetSepField(RecordSep, Line, 2) + GetSepField(RecordSep, Line, 3) + QStringLiteral(", ") +
           GetSepField(RecordSep, Line, 4) + QStringLiteral(", ") + GetSepField(RecordSep, Line, 12);
}

// ---------------------------------------------------------------- the model

int TBoxModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TBoxModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= m_lines.size())
        return {};
    if (Role == Qt::DisplayRole)
        return BoxEntryCaption(m_lines[Index.row()]);
    if (Role == Qt::SizeHintRole)
        return QSize(0, 20);
    return {};
}

void TBoxModel::SetLines(const QStringList &Lines)
{
    // A reset clears the view's current row and selection, so callers select a row again
    // afterwards.
    beginResetModel();
    m_lines = Lines;
    endResetModel();
}

void TBoxModel::Append(const QString &Line)
{
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size()));
    m_lines << Line;
    endInsertRows();
}

void TBoxModel::RemoveLast()
{
    if (m_lines.isEmpty())
        return;
    beginRemoveRows({}, int(m_lines.size()) - 1, int(m_lines.size()) - 1);
    m_lines.removeLast();
    endRemoveRows();
}

// ---------------------------------------------------------------- the window

Tf_TempAdrClip::Tf_TempAdrClip(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("f_TempAdrClip"));
    setWindowTitle(QStringLiteral("Temporäre Adressablage"));
    setModal(false);
    setMinimumSize(236, 325);
    resize(260, 420);

    auto *Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 2, 2, 2);
    const auto button = [&](const char *name, const QString &caption, const QString &hint, int tag) {
        auto *b = new QToolButton(Panel1);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(caption);
        b->setToolTip(hint.section(QLatin1Char('|'), 0, 0).trimmed());
        b->setAutoRaise(true);
        b->setProperty("Tag", tag);
        top->addWidget(b);
        return b;
    };
    bnMove = button("bnMove", QStringLiteral("Verschieben"), QStringLiteral(" Aus Adressdatei hierher verschieben |"), 1);
    bnCopy = button("bnCopy", QStringLiteral("Kopieren"), QStringLiteral(" Aus Adressdatei hierher kopieren |"), 2);
    bnInsert = button("bnInsert", QStringLiteral("Einfügen"), QStringLiteral(" Aus Ablage in Adressdatei verschieben |"), 0);
    top->addStretch(1);

    m_model = new TBoxModel(this);
    lbAdr = new QListView(this);
    lbAdr->setObjectName(QStringLiteral("lbAdr"));
    lbAdr->setModel(m_model);
    lbAdr->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbAdr->setUniformItemSizes(true);
    lbAdr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbAdr->setContextMenuPolicy(Qt::CustomContextMenu);

    pnStatus = new QLabel(this);
    pnStatus->setObjectName(QStringLiteral("pnStatus"));
    pnStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnStatus->setFrameShape(QFrame::StyledPanel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(lbAdr, 1);
    layout->addWidget(pnStatus);

    PopupAdrBox = new QMenu(this);
    PopupAdrBox->setObjectName(QStringLiteral("PopupAdrBox"));
    mnu_DeleteOne = PopupAdrBox->addAction(QStringLiteral("Aktuellen Eintrag löschen"));
    mnu_DeleteOne->setObjectName(QStringLiteral("mnu_DeleteOne"));
    PopupAdrBox->addSeparator();
    mnu_DeleteAll = PopupAdrBox->addAction(QStringLiteral("Alle Einträge löschen"));
    mnu_DeleteAll->setObjectName(QStringLiteral("mnu_DeleteAll"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The buttons depend on the open file and its shown list, which this window follows by asking
    // every two seconds.
    Timer1->setInterval(2000);

    connect(bnMove, &QToolButton::clicked, this, [this] { GuardedCall(bnMove, [this] { bnMoveClick(true); }); });
    connect(bnCopy, &QToolButton::clicked, this, [this] { GuardedCall(bnCopy, [this] { bnMoveClick(false); }); });
    connect(bnInsert, &QToolButton::clicked, this, [this] { GuardedCall(bnInsert, [this] { bnInsertClick(); }); });
    // A click on the row that is already current does not emit currentChanged, so clicked is
    // connected as well.
    connect(lbAdr->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { lbAdrClick(); });
    connect(lbAdr, &QListView::clicked, this, [this] { lbAdrClick(); });
    connect(lbAdr, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { PopupAdrBox->popup(lbAdr->viewport()->mapToGlobal(P)); });
    connect(mnu_DeleteOne, &QAction::triggered, this, [this] { GuardedCall(this, [this] { mnu_DeleteOneClick(); }); });
    connect(mnu_DeleteAll, &QAction::triggered, this, [this] { GuardedCall(this, [this] { mnu_DeleteAllClick(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    WinMan.InitRescale(this);
    // by name (private): the settings file
    if (!LoadWindowPos(this, IniFileName, QStringLiteral("AdrBox"), true))
        if (QScreen *s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    // The file name has to be set before loadBox reads it. Timer1Timer is called once by hand so
    // that the buttons are right before the first timeout.
    TempAdrFile = TempAdrBoxFileName();
    loadBox();
    lbAdrClick();
    Timer1Timer();
    Timer1->start();
}

Tf_TempAdrClip::~Tf_TempAdrClip()
{
    // by name (private): the settings file
    SaveWindowPos(this, IniFileName, QStringLiteral("AdrBox"));
    WinMan.RemoveFrm(this);
}

void Tf_TempAdrClip::loadBox()
{
    // by name (private): the address box file in the settings folder
    const TBoxFileContent c = ReadBoxFile(TempAdrFile);
    m_readable = c.Readable;
    m_ansi = c.Ansi;
    m_model->SetLines(c.Lines);
    if (!c.Lines.isEmpty())
        SelectOnly(0);
}

// To be called before the entries are changed. If the file has become readable meanwhile, its
// lines replace those of the model, and an entry added earlier would be lost.
bool Tf_TempAdrClip::boxWritable()
{
    if (!m_readable) {
        // The file may have become readable meanwhile; an unread file is never overwritten.
        // by name (private): as above
        const TBoxFileContent c = ReadBoxFile(TempAdrFile);
        if (c.Readable) {
            m_readable = true;
            m_ansi = c.Ansi;
            m_model->SetLines(c.Lines);
            lbAdrClick();
        }
    }
    if (!m_readable)
        MsgBox(nullptr, BoxUnreadableText + TempAdrFile, QString(), MB_OK | MB_ICONERROR);
    return m_readable;
}

bool Tf_TempAdrClip::saveBox(bool Utf8)
{
    QString error;
    // An ANSI file stays ANSI when entries are removed. Adding passes true, since a new address
    // may hold characters the code page lacks, and the file is UTF-8 from then on. m_ansi follows
    // after a successful write and not before, so it matches what is on disk.
    const bool ansi = !Utf8 && m_ansi;
    // by name (private): as above
    if (!WriteBoxFile(TempAdrFile, m_model->Lines(), ansi, error)) {
        MsgBox(nullptr, BoxNotSavedText + TempAdrFile + QStringLiteral("\n") + error, QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    m_ansi = ansi;
    return true;
}

int Tf_TempAdrClip::SelectedIndex() const
{
    // This is the current row, which is one row even when several are selected; bnInsertClick
    // reads the whole selection instead.
    const QModelIndex i = lbAdr->selectionModel()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// An index outside the rows, such as the -1 of an emptied box, clears the selection and the
// current row.
void Tf_TempAdrClip::SelectOnly(int Index)
{
    if (Index < 0 || Index >= m_model->rowCount()) {
        lbAdr->selectionModel()->clear();
        return;
    }
    lbAdr->selectionModel()->setCurrentIndex(m_model->index(Index), QItemSelectionModel::ClearAndSelect);
}

// Setting the current index with Select adds the row to the selection, so the last valid row of
// Rows ends up as the current one.
void Tf_TempAdrClip::SelectRows(const QList<int> &Rows)
{
    lbAdr->selectionModel()->clearSelection();
    for (int r : Rows)
        if (r >= 0 && r < m_model->rowCount())
            lbAdr->selectionModel()->setCurrentIndex(m_model->index(r), QItemSelectionModel::Select);
}

void Tf_TempAdrClip::lbAdrClick()
{
    const int n = m_model->rowCount();
    // Without a current row the index is -1 and is shown as 0; the first of three rows reads 1 von
    // 3.
    const int sel = n > 0 ? SelectedIndex() : -1;
    pnStatus->setText(QStringLiteral(" ") + QString::number(sel + 1) + QStringLiteral(" von ") + QString::number(n) +
                      QStringLiteral(" Adressen"));
}

void Tf_TempAdrClip::Timer1Timer()
{
    const bool open = !Session().CurrentFileName.isEmpty();
    bnMove->setEnabled(open && !Session().ViewList.IsEmpty());
    bnCopy->setEnabled(open && !Session().ViewList.IsEmpty());
    bnInsert->setEnabled(open && m_model->rowCount() > 0);
}

// Appends the current address to the box and, for a move, takes it out of the open file. The steps
// are ordered so that a failure leaves the address in at least one of the two places.
void Tf_TempAdrClip::bnMoveClick(bool Move)
{
    TAdrSession &s = Session();
    if (s.ViewList.ItemIndex < 0 || s.ViewList.ItemIndex >= s.ViewList.Count())
        return;
    if (s.CurrentAdrIndex < 0 || s.CurrentAdrIndex >= s.AdrList.Count() || s.AdrList[s.CurrentAdrIndex]->Deleted != 0)
        return;
    if (!boxWritable())
        return;
    TAdresse *adr = s.AdrList[s.CurrentAdrIndex];
    m_model->Append(AdrToFieldLines(adr));
    SelectOnly(m_model->rowCount() - 1);
    // The box file is written first: an address leaves its file only once the box holds it.
    if (!saveBox(true)) {
        // The line was appended at the end, so removing the last one restores the model. Nothing
        // has happened to the address itself yet.
        m_model->RemoveLast();
        SelectOnly(m_model->rowCount() - 1);
        lbAdrClick();
        return;
    }
    if (Move) {
        if (s.NetworkMode) {
            // The server is asked after the box was saved. Its refusal is shown as it came, and
            // the line is taken out of the model and of the file again.
            const QString reply = NetCom()->ServerRequest(netLine(QStringLiteral("CanDeleteAdr"), adr->ID));
            if (reply != QLatin1String("OK")) {
                MsgBox(nullptr, reply, QString(), MB_OK);
                m_model->RemoveLast();
                SelectOnly(m_model->rowCount() - 1);
                saveBox(true);
                lbAdrClick();
                return;
            }
        } else {
            s.AdrFileModified = true;
        }
        // The address is marked and stays in AdrList, so the indices kept in the view list remain
        // valid. Its row alone is removed from the view.
        adr->Deleted = 1;
        const int p = s.ViewList.IndexOfObject(s.CurrentAdrIndex);
        if (p >= 0)
            s.ViewList.Delete(p);
        showViewAfterRemoval();
    }
    lbAdrClick();
    Timer1Timer();
}

void Tf_TempAdrClip::bnInsertClick()
{
    TAdrSession &s = Session();
    if (s.CurrentFileName.isEmpty() || m_model->rowCount() == 0 || !boxWritable())
        return;
    const int remembered = SelectedIndex();
    QList<int> rows;
    for (const QModelIndex &i : lbAdr->selectionModel()->selectedIndexes())
        rows << i.row();
    // unique removes equal neighbours, so the rows are sorted first. Rows 1, 4, 2 become 4, 2, 1,
    // which means the lowest entry in the box is inserted first.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    const QStringList lines = m_model->Lines();
    TLiveAdrIndex index(s.AdrList);
    const TAdrColumnMap columns = openFileColumns();
    QList<int> inserted;
    int lastId = 0;
    for (int row : rows) {
        const QString &line = lines[row];
        // A no skips this line, which stays in the box, and the walk continues with the next one.
        if (BoxAdrExists(line, index) &&
            MsgDlg(QStringLiteral("Adresse bereits vorhanden. Trotzdem einfügen?"), mtConfirmation, mbYesNo, 0) != mrYes)
            continue;
        auto adr = std::make_unique<TAdresse>();
        if (s.NetworkMode) {
            // A refusal ends the walk; what was inserted so far is taken out of the box below.
            if (!NetCom()->CanInsertAdr())
                break;
            const int id = NetCom()->GetNewIDFromServer();
            if (id < 0)
                break;
            // A bad ID is reported but does not stop the insertion. The line's own ID is not kept
            // anyway: the new one is set after the line was read, because BoxLineToAdr writes
            // Adr->ID.
            if (!BoxLineToAdr(adr.get(), line, columns))
                MsgBox(nullptr, InvalidDataLineText(line), QString(), MB_OK);
            adr->ID = id;
            if (id > s.HighestAdrID)
                s.HighestAdrID = id;
            // Until the server has accepted the address it belongs to the unique_ptr, which frees
            // it on this break.
            if (!ServerTookChange(NetCom()->ServerSendUpdateData(netLine(QStringLiteral("InsertAdr"), id), adr.get()), false))
                break;
        } else {
            if (!BoxLineToAdr(adr.get(), line, columns))
                MsgBox(nullptr, InvalidDataLineText(line), QString(), MB_OK);
            adr->ID = TakeNextAdrID();
            s.AdrFileModified = true;
        }
        // release empties adr, so the ID and the index entry are taken before it, and ownership
        // then passes on with the pointer. The index entry lets later lines of this walk be
        // compared with the new address.
        lastId = adr->ID;
        index.Add(adr.get());
        s.AdrList.Add(adr.release());
        inserted << row;
    }

    if (!inserted.isEmpty()) {
        // Rebuilt from the copy taken before the walk, so the row numbers still fit: of rows 0 to
        // 4 with 4 and 1 inserted, 0, 2 and 3 remain.
        QStringList rest;
        rest.reserve(lines.size() - inserted.size());
        const QSet<int> gone(inserted.begin(), inserted.end());
        for (int i = 0; i < lines.size(); ++i)
            if (!gone.contains(i))
                rest << lines[i];
        m_model->SetLines(rest);
        RefreshViewKeepCurrent(lastId);
    }
    const int n = m_model->rowCount();
    // With row 4 remembered and 3 rows left, row 2 is selected. An empty box gives -1, which
    // clears the selection.
    SelectOnly(remembered >= 0 && remembered < n ? remembered : n - 1);
    lbAdrClick();
    if (!inserted.isEmpty())
        saveBox(false);
    Timer1Timer();
}

void Tf_TempAdrClip::mnu_DeleteOneClick()
{
    if (m_model->rowCount() == 0) {
        MsgBox(nullptr, QStringLiteral("Keine Einträge vorhanden."), QString(), MB_OK);
        return;
    }
    const int i = SelectedIndex();
    if (i < 0 || !boxWritable())
        return;
    if (MsgBox(nullptr, QStringLiteral("Eintrag wirklich löschen? Rückgängig machen nicht möglich!"), QString(),
               MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    // The old list is kept until the file is written. If that fails, it goes back into the model
    // and the entry is selected again.
    const QStringList before = m_model->Lines();
    QStringList after = before;
    after.removeAt(i);
    m_model->SetLines(after);
    if (!saveBox(false)) {
        m_model->SetLines(before);
        SelectOnly(i);
    } else {
        // Removing row 2 of three leaves two rows, so min gives 1; removing the single entry gives
        // -1.
        SelectOnly(std::min(i, int(after.size()) - 1));
    }
    lbAdrClick();
    Timer1Timer();
}

void Tf_TempAdrClip::mnu_DeleteAllClick()
{
    if (m_model->rowCount() == 0) {
        MsgBox(nullptr, QStringLiteral("Keine Einträge vorhanden."), QString(), MB_OK);
        return;
    }
    if (!boxWritable())
        return;
    if (MsgBox(nullptr, QStringLiteral("Wirklich alle Einträge löschen? Rückgängig machen nicht möglich!"), QString(),
               MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    const QStringList before = m_model->Lines();
    m_model->SetLines({});
    if (!saveBox(false)) {
        m_model->SetLines(before);
        SelectOnly(0);
    }
    lbAdrClick();
    Timer1Timer();
}

void Tf_TempAdrClip::closeEvent(QCloseEvent *E)
{
    // Closing only hides the box; the next start does not open it again.
    IniWriteBool(QStringLiteral("Options"), QStringLiteral("AdrBoxVisible"), false);
    // Ignoring the event keeps the window object and its timer alive, so ShowTempAdrClip can show
    // the same window again.
    hide();
    E->ignore();
}

// Escape arrives here without a close event, so the setting is written in this place as well.
void Tf_TempAdrClip::reject()
{
    IniWriteBool(QStringLiteral("Options"), QStringLiteral("AdrBoxVisible"), false);
    hide();
}

// ---------------------------------------------------------------- commands

void ShowTempAdrClip()
{
    // One window is made on first use and shown again on later calls, with the entries it already
    // holds.
    if (!AppWindows.f_TempAdrClip)
        AppWindows.f_TempAdrClip = new Tf_TempAdrClip(AppWindows.frm_Main);
    AppWindows.f_TempAdrClip->show();
    AppWindows.f_TempAdrClip->raise();
    AppWindows.f_TempAdrClip->activateWindow();
    // Open at the end of this run unless the user closes it: the next start shows it again.
    IniWriteBool(QStringLiteral("Options"), QStringLiteral("AdrBoxVisible"), true);
}

void RestoreTempAdrClip()
{
    if (IniReadBool(QStringLiteral("Options"), QStringLiteral("AdrBoxVisible"), false))
        ShowTempAdrClip();
}

void InstallTempAdrClip()
{
    RegisterMainCommand(QStringLiteral("mnu_TempAdrClipClick"), [](QObject *) { ShowTempAdrClip(); });
}
