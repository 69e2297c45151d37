#include "tw_binarydb.h"

#include "qlm_error.h"
#include "storage_hooks.h"
#include "tw_rc4.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_workfile.h"
#include "tw_zlib.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QByteArray TBinaryDB::Magic = QByteArrayLiteral("QLDatabaseBinaryV1");
const QString TBinaryDB::PendingExt = QStringLiteral(".qlmap_TMP");

namespace {
QString ExtensionOf(const QString &Name)
{
    const QFileInfo fi(Name);
    const QString file = fi.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.mid(dot) : QString();
}

QString ChangeExtension(const QString &Name, const QString &Ext)
{
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return (dot > slash + 1 ? Name.left(dot) : Name) + Ext;
}

// A read-only window of Size bytes from Start of another device, so a blob can be inflated
// straight from the container without reading what lies behind it.
class TWindowDevice : public QIODevice {
public:
    TWindowDevice(QIODevice &Base, qint64 Start, qint64 Size) : m_base(Base), m_start(Start), m_size(Size)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        const qint64 left = m_size - m_done;
        if (left <= 0)
            return 0;
        if (!m_base.seek(m_start + m_done))
            return -1;
        const qint64 n = m_base.read(data, qMin(maxlen, left));
        if (n > 0)
            m_done += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_base;
    qint64 m_start;
    qint64 m_size;
    qint64 m_done = 0;
};

const QString EmptyMD5 = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");

// The first name of Folder, counted from 1 as GetUniqueFileNameFrom counts, at which nothing stands
// (a link counts): the part without its extension and its last digits, the number, the extension.
QString unusedNumberedName(const TFolderHandle &Folder, const QString &Part)
{
    const qsizetype dot = Part.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? Part.left(dot) : Part;
    const QString ext = dot > 0 ? Part.mid(dot) : QString();
    while (!base.isEmpty() && base.back().isDigit() && base.back().unicode() < 128)
        base.chop(1);
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = base + QString::number(n) + ext;
        struct stat st {};
        if (Folder.Look(candidate, st) == ENOENT)
            return candidate;
    }
    return QString();
}

// The first hole of the free-space list that holds Size bytes and lies between the header and End
// (the end of the blobs; anything else is a damaged list and would overwrite the header or the
// internal table file): its index, position and length; -1 when there is none. The walk stops at
// the first line that is not a hole.
qsizetype FindHole(const QStringList &List, qint64 Size, qint64 End, qint64 &Pos, qint64 &Len)
{
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (!List[i].startsWith(QStringLiteral("@@Free")))
            return -1;
        if (!TBinaryDB::ParseFreeSpaceLine(List[i], Pos, Len))
            continue;
        if (Pos < TBinaryDB::HeaderSize || Len <= 0 || Pos > End || Len > End - Pos || Len < Size)
            continue;
        return i;
    }
    return -1;
}

// Marks the first Used bytes of hole Index (at Pos, Len long) as taken: the rest stays listed as a
// hole unless that very hole is listed already; a hole used up disappears.
void TakeFromHole(QStringList &List, qsizetype Index, qint64 Pos, qint64 Len, qint64 Used)
{
    if (Len > Used) {
        const QString rest = TBinaryDB::FreeSpaceLine(Pos + Used, Len - Used);
        if (List.contains(rest))
            List.removeAt(Index);
        else
            List[Index] = rest;
    } else {
        List.removeAt(Index);
    }
}
} // namespace

TBinaryDB::TBinaryDB(const QString &dbname, bool ReadOnlyMode, bool FilesEncrytped)
    : DBReadOnly(ReadOnlyMode), DBBinary(dbname), DBBinaryExt(ExtensionOf(dbname)), DBFilesEncrypted(FilesEncrytped)
{
}

TBinaryDB::~TBinaryDB()
{
    CloseFile();
}

void TBinaryDB::CloseFile()
{
    if (fsBinary)
        fsBinary->close();
    fsBinary.reset();
}

QString TBinaryDB::GetDataTempFileForBinary(const QString &BinaryFileName)
{
    return ChangeExtension(BinaryFileName, PendingExt);
}

QString TBinaryDB::FreeSpaceLine(qint64 Pos, qint64 Len)
{
    return QStringLiteral("@@Free,%1,%2").arg(Pos).arg(Len);
}

bool TBinaryDB::ParseFreeSpaceLine(const QString &Line, qint64 &Pos, qint64 &Len)
{
    if (!Line.startsWith(QStringLiteral("@@Free")))
        return false;
    const QStringList parts = Line.split(QLatin1Char(','));
    if (parts.size() < 3)
        return false;
    bool ok1 = false, ok2 = false;
    Pos = parts[1].trimmed().toLongLong(&ok1);
    Len = parts[2].trimmed().toLongLong(&ok2);
    // A hole that no file can hold (negative, or ending beyond the 64-bit range) is no hole; every
    // sum of a position and a length read here is then free of overflow.
    return ok1 && ok2 && Pos >= 0 && Len >= 0 && Pos <= std::numeric_limits<qint64>::max() - Len;
}

void TBinaryDB::WriteAt(qint64 Pos, const QByteArray &Data)
{
    WorkFileFaultPoint("write", DBBinary);
    if (!fsBinary->seek(Pos))
        throw EOSError(EIO, QStringLiteral("Schreiben: ") + DBBinary);
    qint64 done = 0;
    while (done < Data.size()) {
        const qint64 n = fsBinary->write(Data.constData() + done, Data.size() - done);
        if (n <= 0)
            throw EOSError(errno ? errno : EIO, QStringLiteral("Schreiben: ") + DBBinary);
        done += n;
    }
}

QByteArray TBinaryDB::ReadAt(qint64 Pos, qint64 Len)
{
    if (Pos < 0 || Len < 0 || Pos > FileSize() || Len > FileSize() - Pos || !fsBinary->seek(Pos))
        return QByteArray();
    QByteArray b = fsBinary->read(Len);
    return b.size() == Len ? b : QByteArray();
}

void TBinaryDB::WriteHeaderPositions(qint64 Pos, qint64 Len)
{
    QByteArray b(16, Qt::Uninitialized);
    qToLittleEndian<qint64>(Pos, b.data());
    qToLittleEndian<qint64>(Len, b.data() + 8);
    WriteAt(IndexPosOffset, b);
    m_tableTextInHeader = Len > 0;
}

void TBinaryDB::SaveTableTextForRepair()
{
    if (!m_tableTextInHeader || PendingHoldsTableText || SizeMyDB <= 0)
        return;
    const QByteArray text = ReadAt(StartposMyDBWriting, SizeMyDB);
    if (text.size() != SizeMyDB)
        throw EOSError(EIO, QStringLiteral("Lesen: ") + DBBinary);
    try {
        WritePendingFile(GetDataTempFileForBinary(DBBinary), text);
    } catch (...) {
        // A repair copy not sure to be on the disk is none: the change does not begin.
        DiscardPendingFile();
        throw;
    }
    PendingHoldsTableText = true;
}

int TBinaryDB::holdFolderOf(const QString &File, TFolderHandle &Out)
{
    QString folderPath, part;
    SplitFolderAndName(File, folderPath, part);
    if (!m_folder.IsOpen()) {
        QString ownPath, ownPart;
        SplitFolderAndName(DBBinary, ownPath, ownPart);
        if (QDir::cleanPath(folderPath) != QDir::cleanPath(ownPath))
            // by name (user-named): the folder of the address file the user opened (its pending table lies beside it),
            //   resolved once and held
            return TFolderHandle::Open(folderPath, Out);
        // by name (user-named): as above
        if (const int err = TFolderHandle::Open(folderPath, m_folder))
            return err;
    }
    if (QDir::cleanPath(folderPath) != QDir::cleanPath(m_folder.Path()))
        // by name (user-named): as above
        return TFolderHandle::Open(folderPath, Out);
    return m_folder.Duplicate(Out);
}

void TBinaryDB::HoldFolder(TFolderHandle &&Folder)
{
    m_folder = std::move(Folder);
}

void TBinaryDB::WritePendingFile(const QString &PendingFile, const QByteArray &Text)
{
    QString folderPath, part;
    SplitFolderAndName(PendingFile, folderPath, part);
    TFolderHandle folder;
    if (const int err = holdFolderOf(PendingFile, folder))
        throw EOSError(err, QStringLiteral("Erstellen: ") + PendingFile);
    // A pending file held from before is the older text: let go of, the new one takes its name.
    m_pending.Release();
    m_pendingName.clear();
    // Work files that a killed save of this pending file left behind go first; a live writer's stay.
    // by name (own name): sweeps this user's left-behind work files beside the pending table (own regular files nobody
    //   holds, by descriptor)
    RemoveStaleWorkFiles(PendingFile);
    QString work;
    auto ws = CreateWorkFile(folder, PendingFile, work);
    TWorkFileHold hold = ws->Hold();
    try {
        WriteWhole(*ws, Text, work);
        FlushHandle(*ws, work);
        ws.reset();
        // A part of the container: its owner's alone, and put in place only over a file of this
        // user (the text an earlier run kept for a repair), never over a link, a pipe or a
        // colleague's file standing at its name.
        struct stat there {};
        const int looked = folder.Look(part, there);
        if (looked == 0 && (!S_ISREG(there.st_mode) || there.st_uid != ::geteuid()))
            throw EOSError(NotOwnFileError, QStringLiteral("Ersetzen: ") + work + QStringLiteral(" -> ") + PendingFile);
        if (looked != 0 && looked != ENOENT)
            throw EOSError(looked, QStringLiteral("Dateirechte lesen: ") + PendingFile);
        WorkFileFaultPoint("chmod", work);
        if (::fchmod(hold.Fd(), S_IRUSR | S_IWUSR) != 0)
            RaiseLastOSError(QStringLiteral("Dateirechte uebernehmen: ") + work);
        WorkFileFaultPoint("rename", work);
        if (const int err = folder.RenameHeld(hold.Fd(), hold.Name(), part))
            throw EOSError(err, QStringLiteral("Ersetzen: ") + work + QStringLiteral(" -> ") + PendingFile);
    } catch (...) {
        hold.Remove();
        throw;
    }
    // From here on the file is held under its own name: whatever fails now, the writer removes
    // it through this hold (DiscardPendingFile).
    m_pending = TWorkFileHold::Of(folder, part, hold.Fd());
    m_pendingName = PendingFile;
    hold.Release();
    // The pending file is what a repair reads after a crash: its name must be on the disk too.
    if (const int err = SyncFolderAfterRename(folder, PendingFile))
        throw EOSError(err, QStringLiteral("Flush: ") + folder.Path());
}

void TBinaryDB::readPendingFile(const QString &PendingFile, QByteArray &Text)
{
    if (!m_pending.IsHeld() || m_pendingName != PendingFile) {
        // Not one this object wrote: opened in its folder as a regular file of this user, without
        // waiting for a writer (a named pipe there is refused at once) and never through a link.
        m_pending.Release();
        m_pendingName.clear();
        QString folderPath, part;
        SplitFolderAndName(PendingFile, folderPath, part);
        TFolderHandle folder;
        if (const int err = holdFolderOf(PendingFile, folder))
            throw EOSError(err, QStringLiteral("Lesen: ") + PendingFile);
        const int fd = folder.OpenRegular(part, nullptr, true);
        if (fd < 0)
            throw EOSError(-fd, QStringLiteral("Lesen: ") + PendingFile);
        try {
            m_pending = TWorkFileHold::Of(folder, part, fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        m_pendingName = PendingFile;
    }
    if (const int err = ReadAllFromFd(m_pending.Fd(), MaxPendingFileSize, Text))
        throw EOSError(err, QStringLiteral("Lesen: ") + PendingFile);
}

void TBinaryDB::RemovePendingFile(const QString &PendingFile)
{
    if (!m_pending.IsHeld() || m_pendingName != PendingFile)
        return;
    const int err = m_pending.Folder().UnlinkHeld(m_pending.Fd(), m_pending.Name());
    m_pending.Release();
    m_pendingName.clear();
    // Renamed away meanwhile: what the name holds now is not the file that was read.
    if (err != 0 && err != NameSwappedError)
        throw EOSError(err, QStringLiteral("Löschen: ") + PendingFile);
}

TBinaryDB::TPendingText TBinaryDB::takePendingTableText(const QString &Pending)
{
    QString folderPath, part;
    SplitFolderAndName(Pending, folderPath, part);
    TFolderHandle folder;
    struct stat st {};
    if (holdFolderOf(Pending, folder) != 0 || folder.Look(part, st) != 0)
        return TPendingText::None;
    if (NeverTell)
        return TPendingText::NotNow;
    QByteArray text;
    try {
        readPendingFile(Pending, text);
    } catch (const EOSError &e) {
        // A link, a pipe, a colleague's file or one too large for a table text: passed over, said.
        StorageShowMessage(QStringLiteral("Die Teil-Sicherung ") + LineBreaks(2) + Pending + LineBreaks(2) +
                           QStringLiteral("der Datenbank ") + DBBinary + QStringLiteral(" wurde nicht gelesen. ") +
                           OsErrorText(e.ErrorCode()));
        return TPendingText::None;
    }
    // The last writer did not close the container: its table text still waits beside it.
    struct stat held {};
    ::fstat(m_pending.Fd(), &held);
    myDBStream = text;
    SizeMyDB = myDBStream.size();
    NeedUpdateAtEnd = true;
    const QString stamp =
        QDateTime::fromSecsSinceEpoch(held.st_mtim.tv_sec).toString(QStringLiteral("dd.MM.yyyy hh:mm")); // four-digit year
    QString what;
    if (DBReadOnly) {
        // A reading opening changes nothing: the pending file stays where the next writer finds it.
        what = QStringLiteral("Die Teilsicherungsdatei und die Datenbank selbst wurden dabei nicht verändert; die "
                              "Teilsicherungsdatei liegt weiter unter ") +
               LineBreaks(2) + Pending + LineBreaks(2);
    } else {
        // The repair of the one who opens the container to change it: the pending file is renamed
        // in the folder held, only while its name still holds the file that was read.
        const QString newPart = unusedNumberedName(folder, part);
        const QString newName = Pending.left(Pending.size() - part.size()) + newPart;
        const bool renamed = !newPart.isEmpty() && folder.RenameHeld(m_pending.Fd(), part, newPart) == 0;
        what = QStringLiteral("Die Teilsicherungsdatei wurde ") + (renamed ? QString() : QStringLiteral(" nicht wie versucht ")) +
               QStringLiteral("umbenannt von ") + LineBreaks(2) + Pending + QStringLiteral(" zu ") + LineBreaks(1) + newName +
               LineBreaks(2);
    }
    m_pending.Release();
    m_pendingName.clear();
    StorageShowMessage(
        QStringLiteral("Ein Teil der Datenbank ") + LineBreaks(2) + DBBinary + LineBreaks(2) + QStringLiteral("wurde aus einer letzten ") +
        QStringLiteral("Teil-Sicherung (Datei: ") + part + QStringLiteral(") automatisch wiederhergestellt. ") + LineBreaks(2) +
        QStringLiteral("Bitte prüfen Sie die Datei, ob Daten alle wie gewünscht zugreifbar sind oder verwenden Sie im Zweifel ") +
        QStringLiteral("eine Sicherungskopie zur Wiederherstellung der Datenbank.") + LineBreaks(2) +
        QStringLiteral("Größe der internen Datendatei: ") + FileSizeToStr(qint64(held.st_size)) + LineBreaks(1) +
        QStringLiteral("Datum der internen Datendatei: ") + stamp + LineBreaks(2) + what +
        QStringLiteral("> Bitte speichern Sie die Datei, wenn Sie diese Fassung behalten wollen! <"));
    return TPendingText::Taken;
}

void TBinaryDB::DiscardPendingFile()
{
    m_pending.Remove();
    m_pendingName.clear();
}

void TBinaryDB::BeginOverwritingTableText()
{
    SaveTableTextForRepair();
    if (m_tableTextInHeader) {
        // From here on the header no longer vouches for the bytes at the index position: a
        // crash leaves length 0, and the next opening repairs from the pending file.
        WriteHeaderPositions(StartposMyDBWriting, 0);
        FlushHandle(*fsBinary, DBBinary);
    }
}

void TBinaryDB::Truncate(qint64 Size)
{
    WorkFileFaultPoint("truncate", DBBinary);
    if (!fsBinary->flush() || !fsBinary->resize(Size))
        throw EOSError(errno ? errno : EIO, QStringLiteral("Schreiben: ") + DBBinary);
}

void TBinaryDB::InitializeNewDBStream()
{
    if (!IsOpen() || DBReadOnly || !fsBinary->isWritable() || fsBinary->size() != 0)
        throw Exception(QStringLiteral("Kein leerer beschreibbarer Container: ") + DBBinary);
    QByteArray header(HeaderSize, char(1));
    header.replace(0, Magic.size(), Magic);
    WriteAt(0, header);
    StartposFilewriting = StartposMyDBWriting = InitialStartposMyDBwriting = HeaderSize;
    SizeMyDB = 0;
    WriteHeaderPositions(HeaderSize, 0);
}

QString TBinaryDB::ReadOnlyOpeningMessage(const QString &FileName)
{
    return QStringLiteral("Die Datei ") + LineBreaks(2) + FileName + LineBreaks(2) +
           QStringLiteral("konnte nur im Lesenmodus geöffnet werden, wahrscheinlich wird sie bereits ") +
           QStringLiteral("von einer anderen Anwendung benutzt.") + LineBreaks(2) +
           QStringLiteral("ACHTUNG: Alle Bearbeitungen, die Sie an dieser Datei vornehmen, können nicht gespeichert werden!");
}

bool TBinaryDB::OpenDBStream()
{
    if (IsOpen())
        return true;
    // by name (user-named): the address file the user opened; a new one is made O_EXCL
    if (!QFileInfo::exists(DBBinary)) {
        if (DBReadOnly)
            return false;
        // A container made here is the file itself, written in place: the mode of a new file.
        // by name (user-named): a new address file the user names, made O_EXCL in its held folder
        fsBinary = TExclusiveDBFileStream::CreateNew(DBBinary, NewFileMode());
        InitializeNewDBStream();
        return true;
    }
    // Linux has no share modes: the lock file of the file session decides who may save. A file
    // that cannot be opened for writing is opened read-only. Nothing put at the name after it was
    // looked at (a named pipe, a device) is waited on.
    int error = 0;
    // by name (user-named): the address file the user opened (a link is meant), opened without waiting and used only
    //   as a regular file
    int fd = OpenNamedRegularFile(DBBinary, DBReadOnly ? O_RDONLY : O_RDWR, error);
    if (fd < 0 && !DBReadOnly && error != NotOwnFileError) {
        // by name (user-named): as above
        fd = OpenNamedRegularFile(DBBinary, O_RDONLY, error);
        if (fd < 0)
            return false;
        DBReadOnly = true;
        if (ShowReadOnlyMessage)
            StorageShowMessage(ReadOnlyOpeningMessage(DBBinary));
    }
    // by name (descriptor): the QFile is opened on the descriptor just checked; the name is only its label
    auto f = std::make_unique<QFile>(DBBinary);
    if (fd < 0 || !f->open(fd, (DBReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered,
                           QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    fsBinary = std::move(f);
    return readOpenedStream();
}

bool TBinaryDB::OpenDBStreamOn(std::unique_ptr<QFile> File)
{
    CloseFile();
    if (!File || !File->isOpen())
        return false;
    DBReadOnly = true;
    NeverTell = true;
    fsBinary = std::move(File);
    return readOpenedStream();
}

bool TBinaryDB::OpenDBStreamOnWithTable(std::unique_ptr<QFile> File, const QByteArray &Table)
{
    CloseFile();
    if (!File || !File->isOpen() || Table.isEmpty())
        return false;
    DBReadOnly = true;
    NeverTell = true;
    fsBinary = std::move(File);
    const qint64 size = fsBinary->size();
    const QByteArray head = ReadAt(0, IndexLenOffset + 8);
    if (size < HeaderSize || head.size() != IndexLenOffset + 8 || !head.startsWith(Magic) ||
        qFromLittleEndian<qint64>(head.constData() + IndexPosOffset) != size ||
        qFromLittleEndian<qint64>(head.constData() + IndexLenOffset) != 0) {
        CloseFile();
        return false;
    }
    InitialStartposMyDBwriting = StartposMyDBWriting = StartposFilewriting = size;
    SizeMyDB = Table.size();
    myDBStream = Table;
    return true;
}

bool TBinaryDB::readOpenedStream()
{
    const qint64 size = fsBinary->size();
    const QByteArray head = size >= HeaderSize ? ReadAt(0, IndexLenOffset + 8) : QByteArray();
    const qint64 pos = head.size() == IndexLenOffset + 8 ? qFromLittleEndian<qint64>(head.constData() + IndexPosOffset) : -1;
    const qint64 len = head.size() == IndexLenOffset + 8 ? qFromLittleEndian<qint64>(head.constData() + IndexLenOffset) : -1;
    if (size < HeaderSize || !head.startsWith(Magic) || pos < HeaderSize || pos > size || len < 0 || len > size - pos) {
        CloseFile();
        return false;
    }
    InitialStartposMyDBwriting = pos;
    StartposMyDBWriting = pos;
    SizeMyDB = len;
    m_tableTextInHeader = len > 0;
    myDBStream.clear();
    if (len > 0) {
        myDBStream = ReadAt(pos, len);
        if (myDBStream.size() != len) {
            CloseFile();
            return false;
        }
        if (size > pos + len) {
            DiffSize = size - (pos + len);
            NeedsValidateCheck = true;
            OrgStartposMyDBWriting = pos;
            OrgMyDBSize = len;
        }
    } else {
        const TPendingText found = takePendingTableText(GetDataTempFileForBinary(DBBinary));
        if (found == TPendingText::NotNow) {
            CloseFile();
            return false;
        }
        if (found == TPendingText::None && pos < size) {
            myDBStream = ReadAt(pos, size - pos);
            SizeMyDB = myDBStream.size();
        }
    }
    StartposFilewriting = StartposMyDBWriting;
    return true;
}

bool TBinaryDB::CanUseFreeSpace(QFile &fs, const QByteArray &m, qint64 &Start)
{
    Q_UNUSED(fs); // the container's own file is written
    qint64 pos = 0, len = 0;
    const qsizetype i = FindHole(slFreeSpace, m.size(), StartposFilewriting, pos, len);
    if (i < 0)
        return false;
    WriteAt(pos, m);
    TakeFromHole(slFreeSpace, i, pos, len, m.size());
    Start = pos;
    return true;
}

bool TBinaryDB::AddFileStreamToStream(QByteArray &Data, qint64 &Start, qint64 &Size, const QString &md5)
{
    if (!OpenDBStream() || DBReadOnly)
        return false;
    if (Data.isEmpty())
        return false;
    QByteArray packed = ZCompressParallel(Data, ZLevelDefault);
    if (DBFilesEncrypted && !md5.isEmpty())
        EncryptStreamRC4(packed, md5);
    Size = packed.size();
    // Blobs are only ever appended at the write position or put into holes, so nothing behind
    // them can be cut off.
    Start = StartposFilewriting;
    if (!slFreeSpace.isEmpty() && CanUseFreeSpace(*fsBinary, packed, Start)) {
        NeedUpdateAtEnd = true;
        Data.clear();
        return true;
    }
    BeginOverwritingTableText();
    WriteAt(Start, packed);
    StartposFilewriting = StartposMyDBWriting = Start + Size;
    Truncate(StartposFilewriting);
    WriteHeaderPositions(StartposFilewriting, 0);
    NeedUpdateAtEnd = true;
    Data.clear();
    return true;
}

bool TBinaryDB::AddStreamPiecesToStream(const std::function<void(const std::function<void(QByteArray &&)> &)> &Produce,
                                        qint64 &Start, qint64 &Size, const QString &md5,
                                        const std::function<void(const QByteArray &)> &Observe, TZStreamFacts *Facts)
{
    if (!OpenDBStream() || DBReadOnly)
        return false;
    const bool encipher = DBFilesEncrypted && !md5.isEmpty();
    TRC4State rc4{};
    const QByteArray key = encipher ? RC4KeyBytes(md5) : QByteArray();
    if (encipher)
        RC4Init(rc4, key);
    Start = StartposFilewriting;
    BeginOverwritingTableText();
    qint64 at = Start;
    try {
        TZPieceWriter packer(ZLevelDefault, [&](const QByteArray &Packed) {
            if (!encipher) {
                WriteAt(at, Packed);
            } else {
                QByteArray c(Packed.size(), Qt::Uninitialized);
                RC4Crypt(rc4, Packed.constData(), c.data(), Packed.size());
                WriteAt(at, c);
            }
            at += Packed.size();
        });
        if (Observe)
            packer.ObservePieces(Observe);
        if (Facts)
            packer.KeepFacts();
        Produce([&](QByteArray &&Piece) { packer.Add(std::move(Piece)); });
        packer.Finish();
        if (Facts)
            *Facts = packer.TakeFacts();
    } catch (...) {
        RC4Wipe(rc4);
        throw;
    }
    RC4Wipe(rc4);
    Size = at - Start;
    StartposFilewriting = StartposMyDBWriting = Start + Size;
    Truncate(StartposFilewriting);
    WriteHeaderPositions(StartposFilewriting, 0);
    NeedUpdateAtEnd = true;
    return true;
}

bool TBinaryDB::AddFileToStream(const QString &fn, qint64 &Start, qint64 &Size, const QString &md5, bool UpdatePositionInfo)
{
    Q_UNUSED(UpdatePositionInfo);
    if (!OpenDBStream() || DBReadOnly)
        return false;
    // by name (not reached): linked documents are not in this version; the document the user would choose
    QFile in(fn);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (in.size() < PackFromDiskSize) {
        QByteArray data = in.readAll();
        if (data.size() != in.size())
            return false;
        return AddFileStreamToStream(data, Start, Size, md5);
    }
    // Large files are packed through a work file beside them and copied in, never held in memory.
    QString work;
    try {
        // by name (not reached): linked documents are not in this version; a work file made O_EXCL beside the document
        auto ws = CreateWorkFile(fn, work);
        ZCompressDevice(in, *ws, ZLevelBest);
        Size = ws->size();
        if (DelayOnNet && DelayInMS > 0)
            WaitMs(unsigned(DelayInMS), true);
        Start = StartposFilewriting;
        // A hole is used only when the packed file fits; it is copied in 1 MiB steps.
        qint64 pos = 0, len = 0;
        const qsizetype hole = FindHole(slFreeSpace, Size, StartposFilewriting, pos, len);
        const bool placed = hole >= 0;
        if (placed) {
            Start = pos;
            TakeFromHole(slFreeSpace, hole, pos, len, Size);
        }
        if (!placed)
            BeginOverwritingTableText();
        ws->seek(0);
        qint64 at = Start;
        while (!ws->atEnd()) {
            const QByteArray chunk = ws->read(ZCopyBufferSize);
            if (chunk.isEmpty())
                throw EOSError(EIO, QStringLiteral("Lesen: ") + work);
            WriteAt(at, chunk);
            at += chunk.size();
        }
        ws.reset();
        // by name (not reached): linked documents are not in this version; when reached, the work file beside the
        //   document is removed by name and a member of a shared folder could put her own name there, which is then
        //   removed (never a file behind a link)
        QFile::remove(work);
        work.clear();
        if (!placed) {
            StartposFilewriting = StartposMyDBWriting = Start + Size;
            Truncate(StartposFilewriting);
            WriteHeaderPositions(StartposFilewriting, 0);
        }
        NeedUpdateAtEnd = true;
        return true;
    } catch (...) {
        if (!work.isEmpty())
            // by name (not reached): as above
            QFile::remove(work);
        throw;
    }
}

void TBinaryDB::RemoveFileFromStream(qint64 start, qint64 size)
{
    if (size > 0) {
        const QString line = FreeSpaceLine(start, size);
        if (!slFreeSpace.contains(line))
            slFreeSpace.append(line);
    }
    dBNeedSave = true;
}

bool TBinaryDB::BlobLooksEnciphered(const QByteArray &Head)
{
    if (Head.size() < 2)
        return false;
    return quint8(Head[0]) != 0x78 && quint8(Head[1]) != 0xDA;
}

bool TBinaryDB::ExtractFileStreamFromStream(QByteArray &Stream, qint64 start, qint64 size, const QString &md5)
{
    return ExtractFileStreamFromStream(Stream, start, size, md5, nullptr, nullptr);
}

bool TBinaryDB::ReadStoredBlob(QByteArray &Blob, qint64 start, qint64 size, const QString &md5)
{
    Blob.clear();
    if (!OpenDBStream() || size <= 0)
        return false;
    if (start < HeaderSize || start > FileSize() || size > FileSize() - start)
        return false;
    Blob = ReadAt(start, size);
    if (Blob.size() != size)
        return false;
    if (!md5.isEmpty() && BlobLooksEnciphered(Blob))
        DecryptStreamRC4(Blob, md5);
    return true;
}

namespace {
std::atomic<qint64> g_blobLimit{0};
}

qint64 TBinaryDB::BlobInflateCap(qint64 StoredSize)
{
    const qint64 limit = g_blobLimit.load();
    return ZInflateCap(StoredSize, limit > 0 ? limit : MaxBlobInMemory);
}

void TBinaryDB::SetBlobLimitForTests(qint64 Limit)
{
    g_blobLimit = Limit;
}

bool TBinaryDB::ExtractFileStreamFromStream(QByteArray &Stream, qint64 start, qint64 size, const QString &md5,
                                            const std::function<void(const char *, qsizetype)> &Part,
                                            const std::function<void()> &Finish)
{
    QByteArray blob;
    if (!ReadStoredBlob(blob, start, size, md5))
        return false;
    Stream.clear();
    if (Part)
        return ZInflateInParts(blob, Stream, BlobInflateCap(size), Part, Finish);
    return ZInflate(blob, Stream, BlobInflateCap(size));
}

bool TBinaryDB::ExtractFileFromStream(const QString &fn, qint64 start, qint64 size, const QString &md5)
{
    if (!OpenDBStream())
        return false;
    // by name (not reached): no caller in the program (linked documents are not in this version); would write a file
    //   the user names
    QFile out(fn);
    if (size == 0) {
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return md5.isEmpty() || md5.compare(EmptyMD5, Qt::CaseInsensitive) == 0;
    }
    if (size < 0 || start < HeaderSize || start > FileSize() || size > FileSize() - start)
        return false;
    const QByteArray head = ReadAt(start, qMin<qint64>(size, 2)); // the blob's own first bytes only
    bool ok = false;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (!md5.isEmpty() && BlobLooksEnciphered(head)) {
        // Only blobs stored from memory are enciphered, so they fit in memory.
        QByteArray plain;
        ok = ExtractFileStreamFromStream(plain, start, size, md5) && out.write(plain) == plain.size();
    } else {
        TWindowDevice window(*fsBinary, start, size);
        ok = ZInflateDevice(window, out);
    }
    ok = out.flush() && ok;
    out.close();
    return ok;
}

bool TBinaryDB::ChangeFileEncryption(bool DoEncrypt, qint64 start, qint64 size, const QString &md5)
{
    if (!OpenDBStream() || DBReadOnly || md5.isEmpty() || size <= 0)
        return false;
    QByteArray blob = ReadAt(start, size);
    if (start < HeaderSize || blob.size() != size)
        return false;
    const bool enciphered = BlobLooksEnciphered(blob);
    if (DoEncrypt == enciphered)
        return true; // already in the wanted state
    if (DoEncrypt)
        EncryptStreamRC4(blob, md5);
    else
        DecryptStreamRC4(blob, md5);
    WriteAt(start, blob);
    NeedUpdateAtEnd = true;
    return true;
}

bool TBinaryDB::IsEncrypted(const QString &fn, qint64 start, qint64 size)
{
    Q_UNUSED(fn);
    if (!OpenDBStream() || size < 2)
        return false;
    return BlobLooksEnciphered(ReadAt(start, 2));
}

void TBinaryDB::ConsolidateAndSortFreeSpaces(QStringList &List)
{
    struct Hole {
        qint64 pos, len;
        QString line;
    };
    std::vector<Hole> holes;
    holes.reserve(size_t(List.size()));
    for (const QString &l : List) {
        qint64 p = 0, n = 0;
        if (!ParseFreeSpaceLine(l, p, n))
            p = n = 0; // kept as it is, never merged
        holes.push_back({p, n, l});
    }
    std::stable_sort(holes.begin(), holes.end(), [](const Hole &a, const Hole &b) { return a.pos < b.pos; });
    for (size_t i = 0; i + 1 < holes.size();) {
        if (holes[i].len > 0 && holes[i].pos + holes[i].len == holes[i + 1].pos) {
            holes[i].len += holes[i + 1].len;
            holes[i].line = FreeSpaceLine(holes[i].pos, holes[i].len);
            holes.erase(holes.begin() + qsizetype(i + 1));
        } else {
            ++i;
        }
    }
    List.clear();
    for (const Hole &h : holes)
        List.append(h.line);
}

bool TBinaryDB::SaveFreeSpaceList()
{
    NeedUpdateAtEnd = true;
    return true;
}

bool TBinaryDB::WritePendingAndClose(const QString &PendingFile, bool TableFileReadOnly)
{
    bool movedIn = false;
    try {
        if (!TableFileReadOnly && !DBReadOnly && IsOpen()) {
            if (!PendingFile.isEmpty()) {
                QByteArray text;
                readPendingFile(PendingFile, text);
                if (text.isEmpty())
                    throw Exception(QStringLiteral("Leere interne Datenbank: ") + PendingFile);
                if (m_tableTextInHeader) {
                    WriteHeaderPositions(StartposMyDBWriting, 0);
                    FlushHandle(*fsBinary, DBBinary);
                }
                WriteAt(StartposMyDBWriting, text);
                Truncate(StartposMyDBWriting + text.size());
                FlushHandle(*fsBinary, DBBinary); // the text is on the disk before the header vouches for it
                SizeMyDB = text.size();
                WriteHeaderPositions(StartposMyDBWriting, SizeMyDB);
                movedIn = true;
                PendingHoldsTableText = false;
            }
            FlushHandle(*fsBinary, DBBinary);
            NeedUpdateAtEnd = false;
        }
    } catch (...) {
        CloseFile();
        throw;
    }
    CloseFile();
    return movedIn;
}

void TBinaryDB::MarkWrittenInOnePass()
{
    if (DBReadOnly || !IsOpen() || m_tableTextInHeader)
        throw Exception(QStringLiteral("Kein leerer beschreibbarer Container: ") + DBBinary);
    WriteHeaderPositions(std::numeric_limits<qint64>::max(), 0);
}

void TBinaryDB::CompleteWithTableText(const QByteArray &Text)
{
    try {
        if (DBReadOnly || !IsOpen() || m_tableTextInHeader || Text.isEmpty())
            throw Exception(QStringLiteral("Kein leerer beschreibbarer Container: ") + DBBinary);
        // The header first, the table text last: the file is whole with its last byte, and until
        // then the header gives a table that reaches beyond the end.
        SizeMyDB = Text.size();
        WriteHeaderPositions(StartposMyDBWriting, SizeMyDB);
        WriteAt(StartposMyDBWriting, Text);
        Truncate(StartposMyDBWriting + SizeMyDB);
        FlushHandle(*fsBinary, DBBinary);
        NeedUpdateAtEnd = false;
    } catch (...) {
        CloseFile();
        throw;
    }
    CloseFile();
}

void TBinaryDB::DropUnusableFreeSpaces()
{
    for (qsizetype i = slFreeSpace.size() - 1; i >= 0; --i) {
        const QStringList parts = slFreeSpace[i].split(QLatin1Char(','));
        bool ok1 = false, ok2 = false;
        const qint64 p = parts.size() >= 3 ? qint64(parts[1].trimmed().toInt(&ok1)) : -1;
        const qint64 n = parts.size() >= 3 ? qint64(parts[2].trimmed().toInt(&ok2)) : -1;
        const qint64 pos = ok1 ? p : -1;
        const qint64 len = ok2 ? n : -1;
        if (pos == -1 || len == -1 || pos < HeaderSize || pos + len > StartposFilewriting ||
            pos > InitialStartposMyDBwriting || pos + len > InitialStartposMyDBwriting || len < MinFreeSpace)
            slFreeSpace.removeAt(i);
    }
}

void TBinaryDB::TrimTail()
{
    if (slFreeSpace.isEmpty())
        return;
    qint64 pos = 0, len = 0;
    if (!ParseFreeSpaceLine(slFreeSpace.last(), pos, len))
        return;
    if (pos + len == FileSize()) {
        Truncate(pos);
        StartposFilewriting = pos;
        slFreeSpace.removeLast();
    }
}
