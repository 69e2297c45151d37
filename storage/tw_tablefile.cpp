/*
 * Loads, saves and edits a set of tables that live in one file, either as table text alone or in a
 * container beside stored file blobs. Loading finds the compression and cipher, cuts the text at
 * each file header and makes a table of each block. Saving writes the settings into the org lists
 * first, then joins, packs and seals the text. For a container this fills a pending file, which
 * CloseBinaryFile moves in. File fields hold blob positions that must agree with the container's
 * free-space list, so adding, removing and moving blobs updates both.
 */
#include "tw_tablefile.h"
#include "tw_safefile.h"

#include "qlm_error.h"
#include "storage_hooks.h"
#include "tw_aes.h"
#include "tw_guid.h"
#include "tw_rc4.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_workfile.h"
#include "tw_zlib.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace {
// An entry consists of path, date, position, size and MD5, in this order, as EntryForFile writes
// it.
const QChar cEntrySep(0x0002);  // between the entries of a file field, and for line breaks in values
const QChar cPartSep(0x0003);   // between the parts of one entry
const QString cOptions = QStringLiteral("Options");
const QByteArray cBOM = QByteArrayLiteral("\xEF\xBB\xBF");

// A dot that begins the file name does not start an extension: "/d/a.tab" with ".x" gives
// "/d/a.x", but "/d/.conf" gives "/d/.conf.x". Ext brings its own dot.
QString ChangeExtension(const QString &Name, const QString &Ext)
{
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return (dot > slash + 1 ? Name.left(dot) : Name) + Ext;
}

// Returns the extension with its dot. A name whose sole dot is the first character has none.
QString ExtensionOf(const QString &Name)
{
    const QString file = QFileInfo(Name).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.mid(dot) : QString();
}

// The UTF-8 lines of Bytes (a byte-order mark in front is skipped), read by the foundation's line
// reader.
QStringList Utf8Lines(const QByteArray &Bytes)
{
    QByteArray b = Bytes.startsWith(cBOM) ? Bytes.mid(3) : Bytes;
    QBuffer buf(&b);
    buf.open(QIODevice::ReadOnly);
    TStringList lines;
    LoadLinesFromStream(lines, buf, TTextEncoding::UTF8());
    return lines.ToStringList();
}

// Value is not touched when the text is neither true nor false, so FinishBlock can keep its
// present setting for a missing key.
bool IsBoolText(const QString &S, bool &Value)
{
    if (S.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || S == QStringLiteral("-1")) {
        Value = true;
        return true;
    }
    if (S.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0 || S == QStringLiteral("0")) {
        Value = false;
        return true;
    }
    return false;
}

// Start and size from the third part of an entry ("start,size"); False when it is no position.
bool EntryPosition(const QStringList &Parts, qint64 &Start, qint64 &Size)
{
    // "100,50" gives 100 and 50 with the result true. "100" alone leaves Start at 100 and Size at
    // 0 with the result false. Callers that ignore the result therefore have to look at the
    // numbers themselves.
    Start = Size = 0;
    if (Parts.size() < 3)
        return false;
    const QString pos = Parts[2].trimmed();
    if (pos.isEmpty() || pos == QStringLiteral("*"))
        return false;
    const QStringList sz = pos.split(QLatin1Char(','));
    bool ok1 = false, ok2 = false;
    Start = sz.value(0).trimmed().toLongLong(&ok1);
    Size = sz.value(1).trimmed().toLongLong(&ok2);
    if (!ok1)
        Start = 0;
    if (!ok2)
        Size = 0;
    // A position or size that no file can have (negative, or an end beyond the 64-bit range) is
    // damage: the entry counts as holding no blob, so no sum over it can overflow.
    if (Start < 0 || Size < 0 || Start > std::numeric_limits<qint64>::max() - Size) {
        Start = Size = 0;
        return false;
    }
    return ok1 && ok2;
}

// Gives upper-case hex, and the case matters: FileIsAllreadyInStream compares the sums exactly. An
// unreadable file gives an empty string, which is never looked up as a match.
QString FileMD5(const QString &Name)
{
    // by name (not reached): linked documents are not in this version; a document the user chose, read-only
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Md5);
    if (!h.addData(&f))
        return QString();
    return QString::fromLatin1(h.result().toHex()).toUpper();
}

} // namespace

bool TCSVTableFile::InflateTableText(const QByteArray &Packed, QByteArray &Plain)
{
    bool overCap = false;
    const bool ok = ZInflate(Packed, Plain, ZInflateCap(Packed.size(), MaxTableTextBytes), &overCap);
    // Stays set for the rest of the load and keeps DetectFileKind from asking for a password;
    // LoadFromFile clears it at its start.
    if (overCap)
        DataDamaged = true;
    return ok;
}

// Tries one enciphered kind: the deciphered bytes must begin with 78 DA and inflate completely.
bool TCSVTableFile::TryRC4(const QByteArray &M, const QString &Key, QByteArray &Plain)
{
    // Works on a copy, because M is needed unchanged for the next key or cipher. The header test
    // is cheap and comes first; two bytes match by chance about once in 65536 tries, and then
    // inflating decides.
    QByteArray dec = M;
    DecryptStreamRC4(dec, Key);
    return HasZlibBestHeader(dec) && InflateTableText(dec, Plain);
}

bool TCSVTableFile::TryAES(const QByteArray &M, const QString &Key, QByteArray &Plain)
{
    if (M.size() < 32 || M.size() % 16 != 0)
        return false; // IV and at least one block
    QByteArray dec = AESDecryptWithKeyText(M, Key);
    return HasZlibBestHeader(dec) && InflateTableText(dec, Plain);
}

QList<TCSVTableFile *> &CSVTableFileList()
{
    // Made at the first call, so the list exists even when it is used while other static objects
    // are still being set up. CSVTableFileNames does the same.
    static QList<TCSVTableFile *> list;
    return list;
}

TStringList &CSVTableFileNames()
{
    static TStringList names(true);
    return names;
}

// The order of the two parts is fixed by the files already written. Either part may be empty; the
// result is empty only when both are.
QString TableFileKeyText(const TCSVTableFile &F)
{
    return F.BasePassW + F.PassWord;
}

// ---------------------------------------------------------------------------------------------

TCSVTableFile::TCSVTableFile(const QString &BasePW, bool ReadOnlyMode, const QString &BinaryExt, bool FilesEncrypted)
    : BasePassW(BasePW), DBBinaryExt(BinaryExt), DBFilesEncrytped(FilesEncrypted), DBReadOnly(ReadOnlyMode)
{
    LastTimeSave = QDateTime::currentDateTime();
    CreatecsvInternalDataList();
}

TCSVTableFile::~TCSVTableFile()
{
    // Closing can throw, and an exception that leaves a destructor ends the program. Both kinds
    // therefore end here, as a message, or silently when NeverAsk is set.
    try {
        if (IsBinary && BinaryDB && BinaryDB->IsOpen())
            CloseBinaryFile();
    } catch (const Exception &e) {
        // The container stays with its pending table text, from which the next opening repairs it.
        if (!NeverAsk)
            StorageShowMessage(e.Message());
    } catch (const std::exception &e) {
        if (!NeverAsk)
            StorageShowMessage(QString::fromLocal8Bit(e.what()));
    }
    BinaryDB.reset();
    CloseAllTables();
    FileStreamInfo.reset();
    csvInternalData.reset();
}

// The result ends in a slash, so callers append a file name directly.
QString TCSVTableFile::TempFolder()
{
    for (const char *var : {"TMP", "TMPDIR", "TEMP"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v.endsWith(QLatin1Char('/')) ? v : v + QLatin1Char('/');
    }
    return QStringLiteral("/tmp/");
}

// Names the org-list section, or for Colwidth the key, under which settings are kept for each user
// separately.
QString TCSVTableFile::UserSection()
{
    const QString u = GetUserNameStr();
    return u.isEmpty() ? QStringLiteral("All Users") : u;
}

// This table is held by csvInternalData and is not put into TheTableList, so TableText does not
// write it. FinishBlock fills it from a first block that does not begin with CsvFileHeader.
void TCSVTableFile::CreatecsvInternalDataList()
{
    auto t = std::make_unique<TCSVTableList>(QChar(0x0004), QChar(0x0005), QChar(0x0006));
    t->TableID = NewGUIDStr();
    t->TableName = QStringLiteral("InternalData");
    t->CSVTableFile = this;
    QStringList defs;
    const struct {
        const char *name;
        int typ;
    } fields[] = {{"Section", ftString}, {"Key", ftString}, {"ValueStr", ftString}, {"ValueMemo", ftMemo}, {"ValueFiles", ftFiles}};
    int nr = 0;
    for (const auto &f : fields) {
        TCSVFieldDef2 d;
        d.Feldname = QString::fromLatin1(f.name);
        d.Nr = QString::number(nr++);
        d.Typ = f.typ;
        defs << FieldDefToLine(d, t->TrennDef);
    }
    t->NewcsvList(defs, QString::fromLatin1(CsvIntDataHeader));
    csvInternalData = std::move(t);
}

// TheTableList owns csvL from here on: DeleteTable and CloseAllTables delete it.
void TCSVTableFile::AddTable(TCSVTableList *csvL)
{
    csvL->CSVTableFile = this;
    TheTableList.append(csvL);
}

// The loop does not stop at a match, so of several equal IDs the last table's name is returned.
// GetTableByName works alike, ignores the case of ASCII letters and returns null without a match.
QString TCSVTableFile::GetTableNameByID(const QString &TID) const
{
    QString name;
    for (const TCSVTableList *t : TheTableList)
        if (t->TableID == TID)
            name = t->TableName;
    return name;
}

TCSVTableList *TCSVTableFile::GetTableByName(const QString &Name) const
{
    TCSVTableList *found = nullptr;
    for (TCSVTableList *t : TheTableList)
        if (LowerCaseASCII(t->TableName) == LowerCaseASCII(Name))
            found = t;
    return found;
}

// A pointer that is not in the list is neither deleted nor followed. Otherwise the table leaves
// the list first, so that no dangling pointer stands there while it is destroyed.
bool TCSVTableFile::DeleteTable(TCSVTableList *table)
{
    const qsizetype i = TheTableList.indexOf(table);
    if (i < 0)
        return false;
    TheTableList.removeAt(i);
    delete table;
    return true;
}

void TCSVTableFile::CloseAllTables()
{
    while (!TheTableList.isEmpty())
        delete TheTableList.takeLast();
}

// "Betrag as float" gives the name Betrag and Typ 2. A line without " as ", or with an unknown
// type word, gives Typ 0. The position in words is the type number, so the order of the words must
// not change.
void TCSVTableFile::ParseFieldTypeSpec(const QString &Line, QString &Name, int &Typ)
{
    const qsizetype p = Line.toLower().indexOf(QStringLiteral(" as "));
    Typ = 0;
    if (p < 0) {
        Name = Line.trimmed();
        return;
    }
    Name = Line.left(p).trimmed();
    const QString word = Line.mid(p + 4).trimmed().toLower();
    static const char *const words[] = {"string", "integer", "float", "date", "memo", "files", "images", "symbol", "tablelist", "checklist"};
    for (int i = 0; i < 10; ++i)
        if (word == QLatin1String(words[i]))
            Typ = i;
}

TCSVTableList *TCSVTableFile::CreateNewTableFromList(const QStringList &Fields, const QString &TaName)
{
    auto *t = new TCSVTableList(QChar(0x0004), QChar(0x0005), QChar(0x0006));
    t->TableID = NewGUIDStr();
    AddTable(t);
    t->TableName = TaName;
    QStringList defs;
    for (int i = 0; i < Fields.size(); ++i) {
        QString name;
        int typ = 0;
        ParseFieldTypeSpec(Fields[i].trimmed(), name, typ);
        if (name.isEmpty())
            continue;
        TCSVFieldDef2 d;
        d.Feldname = name;
        // The position in Fields is used, so an empty name leaves a gap: the second of three names
        // being empty gives the numbers 0 and 2.
        d.Nr = QString::number(i);
        d.Typ = typ;
        defs << FieldDefToLine(d, t->TrennDef);
    }
    t->NewcsvList(defs, QString::fromLatin1(CsvFileHeader));
    // Name and ID are settled once more after NewcsvList, so the returned table has both, whatever
    // that call left in them.
    t->TableName = TaName;
    t->TableID = t->TableID.isEmpty() ? NewGUIDStr() : t->TableID;
    return t;
}

TCSVTableList *TCSVTableFile::CreateNewTableFromString(const QString &FieldString, const QString &TaName, QChar Trenn)
{
    // The existing table is returned as it is; its fields are not compared with FieldString.
    if (TCSVTableList *existing = GetTableByName(TaName)) {
        StorageShowMessage(QStringLiteral("Die Tabelle %1 existierte bereits!").arg(TaName));
        return existing;
    }
    return CreateNewTableFromList(FieldString.split(Trenn), TaName);
}

// Does not check whether the name is in use. With two tables of one name, GetTableByName finds the
// later one.
TCSVTableList *TCSVTableFile::CreateNewTableFromArray(const QStringList &ARFieldNames, const QString &TaName)
{
    return CreateNewTableFromList(ARFieldNames, TaName);
}

// ---------------------------------------------------------------------------------------------
// Saving

void TCSVTableFile::SetSaveKeys(TCSVTableList *t, bool ForStream)
{
    // Copies the settings from the members into the org list, because only org lines and records
    // are written. FinishBlock reads these keys back, so a key changed here must change there too.
    // The table must have its keys set directly before its text is made, or the text would carry
    // old settings.
    const QString user = UserSection();
    const bool withContainer = IsBinary && BinaryDB;
    auto freeSpace = [&] {
        // A key's value must fit on one line, so the lines of the list are joined by cEntrySep;
        // FinishBlock turns them back. The TableFilter key is treated in the same way.
        if (withContainer)
            t->SetSectionKeyVal(cOptions, QStringLiteral("FreeSpaceList"),
                                BinaryDB->slFreeSpace.join(QLatin1Char('\n')).trimmed().replace(QLatin1Char('\n'), cEntrySep));
    };
    // Section and key are the other way round here: one section Colwidth holds a key for each
    // user.
    t->SetSectionKeyVal(QStringLiteral("Colwidth"), user, t->ColWidthData);
    t->SetSectionKeyVal(user, QStringLiteral("TableHidden"), t->TableHidden);
    // The stream form differs from the file form in where this key is set and in leaving out
    // FilesEncrypted and FindField. A key that already exists is replaced in place, but a new one
    // goes to the front of its section, so the order of these calls shapes the text of a fresh
    // table.
    if (ForStream)
        freeSpace();
    t->SetSectionKeyVal(cOptions, QStringLiteral("TableName"), t->TableName);
    t->SetSectionKeyVal(cOptions, QStringLiteral("DetailWidth"), t->DetailWidth);
    t->SetSectionKeyVal(cOptions, QStringLiteral("DetailHide"), t->DetailHide);
    t->SetSectionKeyVal(cOptions, QStringLiteral("Detail2Visible"), t->Detail2Visible);
    t->SetSectionKeyVal(cOptions, QStringLiteral("Detail2Height"), t->Detail2Height);
    // FinishBlock runs CheckIDEntrys for versions up to 1, so a table saved here skips that step.
    t->SetSectionKeyVal(cOptions, QStringLiteral("FileVer"), QStringLiteral("7"));
    t->SetSectionKeyVal(cOptions, QStringLiteral("FileType"), CurrentFileType);
    t->SetSectionKeyVal(cOptions, QStringLiteral("OpenInNetModeOnly"), OpenInNetModeOnly);
    t->SetSectionKeyVal(cOptions, QStringLiteral("TableID"), t->TableID);
    if (!ForStream) {
        freeSpace();
        if (withContainer)
            t->SetSectionKeyVal(cOptions, QStringLiteral("FilesEncrypted"),
                                DBFilesEncrytped ? QStringLiteral("True") : QStringLiteral("False"));
    }
    t->SetSectionKeyVal(user, QStringLiteral("SortField"), t->SortField);
    t->SetSectionKeyVal(user, QStringLiteral("SortField2"), t->SortField2);
    t->SetSectionKeyVal(user, QStringLiteral("SortField3"), t->SortField3);
    if (!ForStream)
        t->SetSectionKeyVal(user, QStringLiteral("FindField"), t->FindField);
    t->SetSectionKeyVal(user, QStringLiteral("SortATOZ"), t->SortAToZ ? QStringLiteral("1") : QStringLiteral("0"));
    t->SetSectionKeyVal(cOptions, QStringLiteral("TableFilter"), t->slFilter.Text().trimmed().replace(QLatin1Char('\n'), cEntrySep));
}

bool TCSVTableFile::SaveToFile(const QString &fn, bool DoCompress, TDBFiletype Filetype)
{
    QString name = fn;
    if (name.isEmpty()) {
        if (Filename.isEmpty())
            throw Exception(QStringLiteral("Kein Dateiname festgelegt"));
        name = Filename;
    }
    if (DBReadOnly) {
        StorageShowMessage(QStringLiteral("Die Datei befindet sich im \"NUR-Lesemodus\" und kann daher von diesem Prozess nicht verändert werden"));
        return false;
    }
    if (IsBinary) {
        // The name of an earlier pending text is forgotten first and set again only when the new
        // one has been written whole.
        FPendingTableFile.clear();
        if (!BinaryDB)
            BinaryDB = std::make_unique<TBinaryDB>(ChangeExtension(name, DBBinaryExt), DBReadOnly, false);
        BinaryDB->DBFilesEncrypted = DBFilesEncrytped;
        // Both a container that does not open and one that opened read-only end the save before
        // any text is made.
        if (!BinaryDB->OpenDBStream() || BinaryDB->DBReadOnly)
            return false;
    }
    // Of the errors that lstat can report, only ENOENT is accepted, as a target that does not
    // exist yet. Any other one is raised before anything is written.
    const QString target = ChangeExtension(name, TBinaryDB::PendingExt);
    // Looked at as it stands: a link there is a link, never the file it names.
    struct stat st {};
    // by name (helper): whether the table file its caller names exists, as it stands (a link is a link)
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0 && errno != ENOENT)
        RaiseLastOSError(QStringLiteral("Attribute: ") + target);
    if (!DoCompress)
        Filetype = csvUncompressed;
    if (!SaveToCSVFileStream(target, DoCompress, Filetype))
        return false;
    if (IsBinary) {
        // For a container the save is only half done here: IsChanged stays set until
        // CloseBinaryFile has moved the pending text in. PendingHoldsTableText lets closing find
        // that text even after blobs were changed in between.
        FPendingTableFile = target;
        BinaryDB->NeedUpdateAtEnd = true;
        BinaryDB->PendingHoldsTableText = true;
    } else {
        IsChanged = false;
        LastTimeSave = QDateTime::currentDateTime();
    }
    return true;
}

// The layers are built in a fixed order: text, then compression, then cipher. Loading undoes them
// from the outside in. Ciphering must come last, because TryRC4 and TryAES recognise the right key
// by the zlib stream beneath it.
QByteArray TCSVTableFile::SealedTableText(bool Docompress)
{
    // The text and every layer of it are made in memory: only the finished bytes reach the disk.
    // The table of a file with a password holds the key of every stored stream, so neither its
    // text nor its compressed form may stand in a file, not even for the moment of a save.
    QByteArray bytes = TableText();
    const QString keyText = TableFileKeyText(*this);
    if (Docompress) {
        QByteArray packed = ZCompress(bytes, ZLevelBest);
        // Overwrites the readable text in memory as soon as its packed form exists; packed is
        // treated alike once it is sealed.
        bytes.fill('\0');
        if (!keyText.isEmpty()) {
            // A file with a password is always written in the AES kind: the RC4 and
            // unenciphered kinds are only read, never written for protected data.
            QByteArray sealed;
            // Each call draws a new IV, and two random bytes look like the zlib header about once
            // in 65536 times, so a second round is rare.
            do {
                // A random IV that begins like a zlib stream would make the kind detection
                // take the file for an unenciphered one: draw again.
                sealed = AESEncryptWithKeyText(packed, keyText);
            } while (HasZlibBestHeader(sealed));
            packed.fill('\0');
            bytes = sealed;
        } else {
            bytes = packed;
        }
    } else if (!PassWord.isEmpty()) {
        // The uncompressed form uses PassWord alone, without BasePassW.
        EncryptStreamRC4(bytes, PassWord);
    }
    return bytes;
}

bool TCSVTableFile::SaveToCSVFileStream(const QString &fn, bool Docompress, TDBFiletype Filetype)
{
    Q_UNUSED(Filetype); // the layers follow the passwords; see SealedTableText
    // Built before any file is touched, so a failure while packing or ciphering leaves the disk as
    // it was.
    const QByteArray bytes = SealedTableText(Docompress);
    // The pending text of a container is a part of it, private as the work file it belongs to
    // until the container's own rename, and kept by the container from its making: closing reads
    // back that very file.
    if (IsBinary && BinaryDB) {
        BinaryDB->WritePendingFile(fn, bytes);
        return true;
    }
    // Work files that a killed save of this target left behind go first; a live writer's stay.
    // by name (not reached): the program writes a table only inside a container; a table file of its own is written
    //   only by the storage tests
    RemoveStaleWorkFiles(fn);
    // While work is not empty there is a work file to clean up; the handler below goes by this
    // alone, so each path past the replacement has to clear it.
    QString work;
    try {
        // by name (not reached): as above
        auto w = CreateWorkFile(fn, work);
        WriteWhole(*w, bytes, work);
        // The bytes are flushed before the rename, so that the target's name does not come to
        // stand for a file whose content has not reached the disk.
        FlushHandle(*w, work);
        w.reset();
        // A table file of its own becomes a new file.
        try {
            // by name (not reached): as above
            ReplaceFileKeepMode(work, fn);
        } catch (const EReplacedUnconfirmed &) {
            // The replacement counts as done here, so the outer handler must not remove anything
            // under the old work name. The caller still gets the exception.
            work.clear();
            throw;
        }
        work.clear();
    } catch (...) {
        if (!work.isEmpty())
            // by name (not reached): the program writes a table only inside a container, whose pending table is kept
            //   by its descriptor; a table file of its own, whose work file is removed by name on failure, is written
            //   only by the storage tests
            QFile::remove(work);
        throw;
    }
    return true;
}

QByteArray TCSVTableFile::TableText()
{
    QByteArray text;
    QBuffer out(&text);
    out.open(QIODevice::WriteOnly);
    for (TCSVTableList *t : TheTableList) {
        t->DataList.SetWriteBOM(false);
        SetSaveKeys(t, false);
        // All tables go into one buffer, and SaveCsvToStream writes the byte-order mark only at
        // position 0, so only the first table has one in front. A mark before a later header would
        // keep TakeTableLines from seeing where the next table starts.
        t->SaveCsvToStream(out);
    }
    return text;
}

QByteArray TCSVTableFile::GetAsCSVStream(bool Docompress)
{
    QByteArray text;
    for (TCSVTableList *t : TheTableList) {
        SetSaveKeys(t, true);
        // Appends to text. Unlike in TableText, the setting WriteBOM of each DataList decides
        // about a mark here.
        t->SaveCsvToMemoryStream(text);
    }
    if (!Docompress)
        return text;
    QByteArray packed = ZCompress(text, ZLevelBest);
    if (!PassWord.isEmpty())
        EncryptStreamRC4(packed, PassWord);
    return packed;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool TCSVTableFile::DetectFileKind(const QByteArray &M, const QString &fn, const QString &pw, TDBFiletype &Kind,
                                   QByteArray &Plain)
{
    // The kinds are tried from the plainest on: readable text, plain zlib, then ciphers with the
    // base password, and the user's password last, so nobody is asked without need. Plain is
    // filled for the compressed kinds only; for uncompressed text the caller reads M itself.
    PasswordErrorOrCancel = false;
    Kind = csvUnknown;
    // Content shorter than 20 bytes leaves nineteen zero bytes here, which match neither header.
    QByteArray head(19, '\0');
    if (M.size() >= 20) {
        const int from = M.startsWith(cBOM) ? 3 : 0;
        head = M.mid(from, 19);
    }
    if (head == QByteArray(CsvFileHeader) || head == QByteArray(CsvIntDataHeader)) {
        Kind = csvUncompressed;
        return true;
    }
    // A file that only begins like a zlib stream (an IV or RC4 output can) but does not inflate
    // goes on to the password steps.
    if (M.size() >= 20 && HasZlibBestHeader(M)) {
        if (InflateTableText(M, Plain)) {
            Kind = csvCompressed;
            return true;
        }
        // A plain stream that gave the beginning of a table text before it broke is damaged, not
        // enciphered: no password makes it whole, so none is asked for.
        const qsizetype from = Plain.startsWith(cBOM) ? 3 : 0;
        const QByteArray begin = Plain.mid(from, 19);
        if (begin == QByteArray(CsvFileHeader) || begin == QByteArray(CsvIntDataHeader))
            DataDamaged = true;
        // The broken beginning must not stay in Plain while the cipher steps go on.
        Plain.clear();
    }
    if (DataDamaged)
        return false; // a plain stream beyond every limit: no password makes it whole
    // Every candidate key is accepted only when the whole content deciphers to a complete zlib
    // stream, so a chance 78 DA of a wrong kind or key never decides.
    if (!BasePassW.isEmpty()) {
        // RC4 is tried with the base password alone, but AES with the joined key, in which
        // PassWord may still be empty at this point. A file sealed under the base password only is
        // thus opened without a question.
        if (TryRC4(M, BasePassW, Plain)) {
            Kind = csvCompressedRC4;
            return true;
        }
        if (TryAES(M, TableFileKeyText(*this), Plain)) {
            Kind = csvCompressedAES;
            return true;
        }
        // An attempt that deciphered but inflated beyond the limit has found its key; the trouble
        // is the content, so no password is asked for.
        if (DataDamaged)
            return false;
    }
    if (!pw.isEmpty()) {
        PassWord = pw;
    } else if (NeverAsk) {
        PasswordErrorOrCancel = true;
        return false;
    } else {
        const QFileInfo fi(AskName.isEmpty() ? fn : AskName);
        const QString label = fi.fileName() + QStringLiteral(" [ in: ") + fi.absolutePath() + QLatin1Char('/') + QStringLiteral(" ]");
        QString entry;
        const bool ok = StorageAskPassword(label, entry);
        if (ok && !entry.isEmpty()) {
            PassWord = entry;
        } else {
            if (ok)
                StorageShowMessage(QStringLiteral("Kein Passwort angegeben!"));
            // Set for a cancelled dialog as well as for an empty entry, so LoadFromFile stops
            // instead of trying the older kinds.
            PasswordErrorOrCancel = true;
            return false;
        }
    }
    // Must be built after PassWord was set above; a key taken earlier would lack the entered part.
    const QString key = TableFileKeyText(*this);
    if (TryRC4(M, key, Plain)) {
        Kind = csvCompressedRC4;
        return true;
    }
    if (TryAES(M, key, Plain)) {
        Kind = csvCompressedAES;
        return true;
    }
    // Not an error yet: Kind is still csvUnknown and PasswordErrorOrCancel is false, so
    // LoadFromFile goes on to ReadRC4Data and ReadDecipheredText.
    return false;
}

bool TCSVTableFile::ReadRC4Data(QByteArray &M, QStringList &L)
{
    QByteArray dec = M;
    if (!BasePassW.isEmpty()) {
        DecryptStreamRC4(dec, TableFileKeyText(*this));
        if (HasZlibBestHeader(dec))
            M = dec;
    } else {
        DecryptStreamRC4(dec, PassWord);
        // M keeps the deciphered bytes even when inflating fails below. LoadFromFile hands this
        // same M to ReadDecipheredText, which can then read an RC4 text that was never compressed.
        M = dec;
    }
    QByteArray out;
    if (!InflateTableText(M, out) || out.isEmpty())
        return false;
    L = Utf8Lines(out);
    TheDBFiletype = csvCompressedRC4;
    return true;
}

bool TCSVTableFile::ReadDecipheredText(const QByteArray &M, const QString &pw, QStringList &L)
{
    L = Utf8Lines(M);
    // An empty result is accepted only when no password was given. With content, the first line
    // must contain one of the two headers, which a wrong key would hardly produce.
    if (L.isEmpty()) {
        if (!pw.isEmpty())
            return false;
    } else if (!L[0].contains(QLatin1String(CsvFileHeader)) && !L[0].contains(QLatin1String(CsvIntDataHeader))) {
        return false;
    }
    TheDBFiletype = csvUncompressedRC4;
    return true;
}

void TCSVTableFile::FinishBlock(const QStringList &B, bool Last)
{
    if (B.isEmpty())
        return;
    const bool isFile = B[0] == QLatin1String(CsvFileHeader);
    // Owns a new table until AddTable takes it over, so an early return frees it. The internal
    // table is only borrowed from csvInternalData.
    std::unique_ptr<TCSVTableList> owned;
    TCSVTableList *t = nullptr;
    if (isFile) {
        owned = std::make_unique<TCSVTableList>(QChar(0x0004), QChar(0x0005), QChar(0x0006));
        t = owned.get();
    } else {
        t = csvInternalData.get();
    }
    t->CSVTableFile = this;
    if (!t->ReadcsvFromStringList(B, QString(), B[0]))
        return; // not a table: dropped
    const QString user = UserSection();
    auto fileVerAndIndex = [&] {
        bool ok = false;
        const int ver = t->GetSectionKeyVal(cOptions, QStringLiteral("FileVer"), QString()).toInt(&ok);
        // A missing or unreadable FileVer counts as 0 and so runs CheckIDEntrys as for version 1.
        if ((ok ? ver : 0) <= 1)
            t->CheckIDEntrys();
        t->IDXHasBecomeAFix();
    };
    auto tableID = [&] {
        t->TableID = t->GetSectionKeyVal(cOptions, QStringLiteral("TableID"), QString());
        if (t->TableID.isEmpty())
            t->TableID = NewGUIDStr();
    };
    auto nameFilterContainer = [&] {
        t->TableName = t->GetSectionKeyVal(cOptions, QStringLiteral("TableName"), t->TableName);
        t->slFilter.SetText(t->GetSectionKeyVal(cOptions, QStringLiteral("TableFilter"), QString()).replace(cEntrySep, QLatin1Char('\n')));
        if (IsBinary && BinaryDB) {
            const QString fs = t->GetSectionKeyVal(cOptions, QStringLiteral("FreeSpaceList"), QString()).replace(cEntrySep, QLatin1Char('\n'));
            // Each block sets the list anew, so after loading the one of the last table is in
            // force. SetSaveKeys writes the same list into every table.
            BinaryDB->slFreeSpace = fs.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            bool b = false;
            // Without a readable key the present setting stays; it is then passed on to the
            // container in either case.
            if (IsBoolText(t->GetSectionKeyVal(cOptions, QStringLiteral("FilesEncrypted"), QString()), b))
                DBFilesEncrytped = b;
            BinaryDB->DBFilesEncrypted = DBFilesEncrytped;
        }
    };
    auto userKeys = [&] {
        if (t->Fieldlist.Count() > 0) {
            t->SortField = t->GetSectionKeyVal(user, QStringLiteral("SortField"), t->SortField);
            t->SortField2 = t->GetSectionKeyVal(user, QStringLiteral("SortField2"), t->SortField2);
            t->SortField3 = t->GetSectionKeyVal(user, QStringLiteral("SortField3"), t->SortField3);
            t->FindField = t->GetSectionKeyVal(user, QStringLiteral("FindField"), t->FindField);
            t->SortAToZ = t->GetSectionKeyVal(user, QStringLiteral("SortATOZ"), QString()).toInt() == 1;
            // Called after the sort fields and the direction were read, since sorting depends on
            // them. A table without fields skips the whole step.
            t->SetSortedList(t->SortField);
        }
        t->TableHidden = t->GetSectionKeyVal(user, QStringLiteral("TableHidden"), t->TableHidden);
    };
    if (!Last) {
        fileVerAndIndex();
        tableID();
        CurrentFileType = t->GetSectionKeyVal(cOptions, QStringLiteral("FileType"), QString());
        OpenInNetModeOnly = t->GetSectionKeyVal(cOptions, QStringLiteral("OpenInNetModeOnly"), QString());
        nameFilterContainer();
        userKeys();
        if (isFile)
            AddTable(owned.release());
    } else {
        nameFilterContainer();
        userKeys();
        tableID();
        // release hands the table to TheTableList, which keeps it alive, so t may still be used in
        // the step below.
        if (isFile)
            AddTable(owned.release());
        fileVerAndIndex();
    }
}

// Adds the tables it reads to those already in TheTableList; a caller that wants only the new ones
// must call CloseAllTables first. Filename is set only on success, so a failed load does not
// change where the next save goes.
bool TCSVTableFile::LoadFromFile(const QString &fn, const QString &pw)
{
    LastTimeSave = QDateTime::currentDateTime();
    DataDamaged = false;
    QByteArray M;
    const QString ext = ExtensionOf(fn);
    // The extension can switch container mode on, but nothing here switches it off again.
    if ((!DBBinaryExt.isEmpty() && ext.compare(DBBinaryExt, Qt::CaseInsensitive) == 0) ||
        ext.compare(QStringLiteral(".OPV"), Qt::CaseInsensitive) == 0)
        IsBinary = true;
    if (IsBinary) {
        // Reading never makes a file: a missing container is nothing to read, not a new one.
        // by name (helper): whether the table file its caller names is a file
        if (!BinaryDB && !QFileInfo(fn).isFile())
            return false;
        if (!BinaryDB) {
            BinaryDB = std::make_unique<TBinaryDB>(fn, DBReadOnly, false);
            BinaryDB->DelayOnNet = DBBinaryDelayOnNet;
            BinaryDB->ShowReadOnlyMessage = ShowReadOnlyMessage && !NeverAsk;
            BinaryDB->NeverTell = NeverAsk;
        }
        if (!BinaryDB->OpenDBStream())
            return false;
        // A container that could only be opened for reading makes the whole table file read-only,
        // and SaveToFile then refuses.
        if (BinaryDB->DBReadOnly)
            DBReadOnly = true;
        M = BinaryDB->myDBStream;
    } else {
        // by name (helper): the table file its caller names, read-only
        QFile f(fn);
        if (!f.exists() || f.size() <= 0 || !f.open(QIODevice::ReadOnly))
            return false;
        M = f.readAll();
    }
    if (M.isEmpty())
        return false;

    TDBFiletype kind = csvUnknown;
    QByteArray plain;
    const bool detected = DetectFileKind(M, fn, pw, kind, plain);
    // A failed detection ends the load only after a cancelled password or with damaged data.
    // Otherwise kind is csvUnknown and the default branch tries the remaining forms.
    if (!detected && (PasswordErrorOrCancel || DataDamaged))
        return false;
    TheDBFiletype = kind;
    QStringList L;
    switch (kind) {
    case csvUncompressed:
        L = Utf8Lines(M);
        break;
    case csvCompressed:
    case csvCompressedRC4:
    case csvCompressedAES:
        // The detection inflated the whole stream and accepted it only when it was complete.
        L = Utf8Lines(plain);
        break;
    default: {
        // An exception from a reader only means that the bytes are not of that kind. The order
        // matters, because the second reader works on the M that the first may have deciphered.
        // Each of them sets TheDBFiletype when it succeeds.
        bool ok = false;
        try {
            ok = ReadRC4Data(M, L);
        } catch (const std::exception &) {
            ok = false;
        }
        if (!ok) {
            try {
                ok = ReadDecipheredText(M, pw, L);
            } catch (const std::exception &) {
                ok = false;
            }
        }
        if (!ok || DataDamaged)
            return false;
        break;
    }
    }
    // Both buffers can be as large as the whole table text; they are released before the tables
    // are built from the lines.
    M.clear();
    plain.clear();
    TakeTableLines(L);
    Filename = fn;
    if (IsBinary && BinaryDB)
        BinaryDB->myDBStream.clear();
    return true;
}

// For text that is already plain: no kind is detected, no password is asked for and Filename stays
// as it is.
void TCSVTableFile::LoadFromTableText(const QByteArray &Text)
{
    QStringList L = Utf8Lines(Text);
    TakeTableLines(L);
}

void TCSVTableFile::TakeTableLines(QStringList &L)
{
    // Runs backwards, so that removing a line does not shift those still to be visited. What goes
    // is a line with an ID pair directly under the Formulare header, since such a pair belongs to
    // a definition and not to a section key. With fewer than two lines the loop does not run.
    for (qsizetype i = L.size() - 2; i >= 0; --i) {
        if (L[i] == QStringLiteral("@csv-Section:Formulare") && L[i + 1].contains(QStringLiteral("ID") + QChar(0x0005)))
            L.removeAt(i + 1);
    }
    QStringList block;
    for (qsizetype i = 0; i < L.size(); ++i) {
        // A file header starts a new block, except on the first line, where there is nothing to
        // finish yet. The lines header, a, header, b give two blocks, and only the second is
        // passed on as the last.
        if (i > 0 && L[i] == QLatin1String(CsvFileHeader)) {
            FinishBlock(block, false);
            block.clear();
        }
        block.append(L[i]);
        // Drops this list's share in the string, so that its memory is freed with the block
        // instead of at the very end.
        L[i].clear();
    }
    FinishBlock(block, true);

    // Possible only when all tables are loaded, because the holes are checked against the file
    // entries of every one of them.
    if (IsBinary && BinaryDB) {
        BinaryDB->DropUnusableFreeSpaces();
        ValidateFreeSpaceList();
    }
}

// ---------------------------------------------------------------------------------------------
// Container

void TCSVTableFile::CloseBinaryFile()
{
    if (!BinaryDB || !BinaryDB->IsOpen())
        return;
    // Taken over and cleared first, so that a second call does not use the same pending file
    // again.
    QString pending = FPendingTableFile;
    FPendingTableFile.clear();
    // Blobs were written in place but no new table text was saved: the text kept for a repair is
    // the current one, so it goes back in and the container is complete again.
    if (pending.isEmpty() && BinaryDB->PendingHoldsTableText)
        pending = TBinaryDB::GetDataTempFileForBinary(BinaryDB->DBBinary);
    const bool movedIn = BinaryDB->WritePendingAndClose(pending, DBReadOnly);
    // The pending file is removed only once its text is inside the container. If it was not moved
    // in, the file stays and IsChanged is not reset.
    if (movedIn) {
        BinaryDB->RemovePendingFile(pending);
        IsChanged = false;
        LastTimeSave = QDateTime::currentDateTime();
    }
}

// Visits the entries of fields of type ftFiles and ftImages. fn gets the row's entries by
// reference; to keep a change it must set changed, and the row is then written back once, after
// its last entry. Empty values are skipped. The walk cannot be stopped from within fn.
void TCSVTableFile::ForEachFileEntry(const std::function<void(TCSVTableList *, const TCSVFieldDef2 *, int, int, QStringList &, bool &)> &fn)
{
    for (TCSVTableList *t : TheTableList) {
        for (const TCSVFieldDef2 *f : t->Fieldlist) {
            if (f->Typ != ftFiles && f->Typ != ftImages)
                continue;
            for (int row = 0; row < t->DataList.Count(); ++row) {
                const QString value = t->gfc(f->Feldname, row, false);
                if (value.isEmpty())
                    continue;
                QStringList entries = value.split(cEntrySep);
                bool changed = false;
                for (int e = 0; e < entries.size(); ++e)
                    fn(t, f, row, e, entries, changed);
                if (changed)
                    t->sfc(f->Feldname, entries.join(cEntrySep), row);
            }
        }
    }
}

// Drops each hole that overlaps a stored blob, since a later write into it would destroy that
// blob. The hole is dropped whole, not trimmed, so some room may lie idle.
void TCSVTableFile::ValidateFreeSpaceList()
{
    if (!BinaryDB)
        return;
    QStringList &holes = BinaryDB->slFreeSpace;
    ForEachFileEntry([&](TCSVTableList *, const TCSVFieldDef2 *, int, int e, QStringList &entries, bool &) {
        const QStringList parts = entries[e].split(cPartSep);
        qint64 start = 0, size = 0;
        if (parts.size() < 3 || parts[2].trimmed() == QStringLiteral("*"))
            return;
        EntryPosition(parts, start, size);
        if (start == 0 || size == 0)
            return;
        // Touching is not overlapping: a hole at 100 with length 50 goes when a blob covers 120 to
        // 130, but stays when the blob begins at 150. Running backwards keeps the remaining
        // indexes valid.
        for (qsizetype i = holes.size() - 1; i >= 0; --i) {
            qint64 p = 0, n = 0;
            if (!TBinaryDB::ParseFreeSpaceLine(holes[i], p, n) || p == 0 || n == 0 || (p < start + size && start < p + n))
                holes.removeAt(i);
        }
    });
    // A second pass is needed because the one above never runs when no entry has a blob;
    // unreadable and empty holes must go in that case too.
    for (qsizetype i = holes.size() - 1; i >= 0; --i) {
        qint64 p = 0, n = 0;
        if (!TBinaryDB::ParseFreeSpaceLine(holes[i], p, n) || p == 0 || n == 0)
            holes.removeAt(i);
    }
}

// Position is either "start,size" for a blob or "*" for a link. The order of the parts is the one
// that TPFileInfo::SetPFileInfo reads.
QString TCSVTableFile::EntryForFile(const QString &AFile, const QString &Position, const QString &md5) const
{
    const QFileInfo fi(AFile);
    QStringList parts;
    // by name (not reached): linked documents are not in this version
    parts << AFile << fi.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) << Position
          << QString::number(fi.size()) << md5;
    return parts.join(cPartSep);
}

// Maps the MD5 of each stored blob to "start,size", so that a lookup does not have to walk all
// tables. AddFileToLocalBinaryDB and RemoveFileFromLocalBinaryDB keep it current once it exists.
// Links and entries without a sum are left out.
void TCSVTableFile::CreateFileInStreamListCache()
{
    FileStreamInfo = std::make_unique<QHash<QString, QString>>();
    ForEachFileEntry([&](TCSVTableList *, const TCSVFieldDef2 *, int, int e, QStringList &entries, bool &) {
        const QStringList parts = entries[e].split(cPartSep);
        qint64 s = 0, n = 0;
        if (parts.size() >= 5 && !parts[4].isEmpty() && EntryPosition(parts, s, n) && n > 0)
            FileStreamInfo->insert(parts[4], QString::number(s) + QLatin1Char(',') + QString::number(n));
    });
}

bool TCSVTableFile::FileIsAllreadyInStream(const QString &fn, const QString &md5, qint64 &start, qint64 &size, bool &InStream)
{
    Q_UNUSED(fn);
    InStream = false;
    // An unreadable file has an empty sum; without this test it could match entries that have
    // none.
    if (md5.isEmpty())
        return false;
    if (FileStreamInfo) {
        const auto it = FileStreamInfo->constFind(md5);
        if (it == FileStreamInfo->constEnd())
            return false;
        // EntryPosition reads the third part of an entry, so two empty ones are put in front of
        // the cached text.
        EntryPosition(QStringList{QString(), QString(), it.value()}, start, size);
        InStream = size > 0;
        return InStream;
    }
    ForEachFileEntry([&](TCSVTableList *, const TCSVFieldDef2 *, int, int e, QStringList &entries, bool &) {
        // The walk goes on after a hit, so the remaining entries are passed over and the first
        // match keeps its position.
        if (InStream)
            return;
        const QStringList parts = entries[e].split(cPartSep);
        qint64 s = 0, n = 0;
        if (parts.size() >= 5 && parts[4] == md5 && EntryPosition(parts, s, n) && n > 0) {
            start = s;
            size = n;
            InStream = true;
        }
    });
    return InStream;
}

// Content that is already in the container is not stored twice: the new entry then points to the
// existing blob, which several entries may share. The entry is written only after the blob is in
// the container, so a failed write leaves the field unchanged.
bool TCSVTableFile::AddFileToLocalBinaryDB(TCSVTableList *ATable, const QString &AFileListField, const QString &AFile, int AIDX)
{
    // by name (not reached): linked documents are not in this version
    if (!ATable || !IsBinary || !BinaryDB || AIDX < 0 || AIDX >= ATable->DataList.Count() || !QFileInfo(AFile).isFile())
        return false;
    const QString md5 = FileMD5(AFile);
    qint64 start = -1, size = 0;
    bool inStream = false;
    if (!FileIsAllreadyInStream(AFile, md5, start, size, inStream)) {
        // The lookup may have written to start, so the value that stands for no position is set
        // again.
        start = -1;
        if (!BinaryDB->AddFileToStream(AFile, start, size, md5))
            return false;
        if (FileStreamInfo)
            FileStreamInfo->insert(md5, QString::number(start) + QLatin1Char(',') + QString::number(size));
    }
    QString value = ATable->gfc(AFileListField, AIDX, false);
    const QString entry = EntryForFile(AFile, QString::number(start) + QLatin1Char(',') + QString::number(size), md5);
    value = value.isEmpty() ? entry : value + cEntrySep + entry;
    ATable->sfc(AFileListField, value, AIDX);
    IsChanged = true;
    return true;
}

// Stores no blob and so works without a container. The position "*" makes EntryPosition fail,
// which keeps the entry out of all handling of blobs.
bool TCSVTableFile::AddFileAsLink(TCSVTableList *ATable, const QString &AField, const QString &AFile, int AIDX)
{
    if (!ATable || AIDX < 0 || AIDX >= ATable->DataList.Count())
        return false;
    QString value = ATable->gfc(AField, AIDX, false);
    const QString entry = EntryForFile(AFile, QStringLiteral("*"), FileMD5(AFile));
    value = value.isEmpty() ? entry : value + cEntrySep + entry;
    ATable->sfc(AField, value, AIDX);
    IsChanged = true;
    return true;
}

// Counts every entry that points to this position and asks for none at all. The caller must
// therefore have removed its own entry first.
bool TCSVTableFile::FileInBlobHasNoOtherParent(qint64 Start, qint64 Size) const
{
    int count = 0;
    for (const TCSVTableList *t : TheTableList)
        count += t->CountOfLinksToPosition(Start, Size);
    return count == 0;
}

bool TCSVTableFile::RemoveFileFromLocalBinaryDB(TCSVTableList *ATable, const QString &AField, const QString &AFile, int AIDX)
{
    if (!ATable || AIDX < 0 || AIDX >= ATable->DataList.Count())
        return false;
    QStringList entries = ATable->gfc(AField, AIDX, false).split(cEntrySep, Qt::SkipEmptyParts);
    for (int i = 0; i < entries.size(); ++i) {
        const QStringList parts = entries[i].split(cPartSep);
        if (LowerCaseASCII(parts[0]) != LowerCaseASCII(AFile))
            continue;
        // The entry leaves the table before FileInBlobHasNoOtherParent counts; otherwise it would
        // count itself and the blob would never be released. Only the first entry with this path
        // is removed.
        entries.removeAt(i);
        ATable->sfc(AField, entries.join(cEntrySep), AIDX);
        IsChanged = true;
        qint64 s = 0, n = 0;
        // A blob that other entries still share stays in the container, and so does its line in
        // the cache.
        if (BinaryDB && EntryPosition(parts, s, n) && n > 0 && FileInBlobHasNoOtherParent(s, n)) {
            BinaryDB->RemoveFileFromStream(s, n);
            if (FileStreamInfo && parts.size() >= 5)
                FileStreamInfo->remove(parts[4]);
        }
        return true;
    }
    return false;
}

bool TCSVTableFile::GetFileStreamFromLocalBinaryDB(TCSVTableList *ATable, const QString &AField, const QString &AFile, int AIDX,
                                                   QByteArray &ms)
{
    if (!ATable || !BinaryDB || AIDX < 0 || AIDX >= ATable->DataList.Count())
        return false;
    const QStringList entries = ATable->gfc(AField, AIDX, false).split(cEntrySep, Qt::SkipEmptyParts);
    for (const QString &e : entries) {
        const QStringList parts = e.split(cPartSep);
        if (LowerCaseASCII(parts[0]) != LowerCaseASCII(AFile))
            continue;
        qint64 s = 0, n = 0;
        // A link has no position, so it gives false even though the entry was found. The first
        // entry with this path decides.
        if (!EntryPosition(parts, s, n))
            return false;
        return BinaryDB->ExtractFileStreamFromStream(ms, s, n, parts.value(4));
    }
    return false;
}

void TCSVTableFile::DoValidation(QString &AnInfo)
{
    if (!BinaryDB)
        return;
    // The range where the table text stood when the container was opened. A blob that begins
    // inside it is taken as overwritten: with a start of 1000 and a size of 200, an entry at 1100
    // is marked and one at 1200 is not.
    const qint64 orgStart = BinaryDB->OrgStartposMyDBWriting;
    const qint64 orgEnd = orgStart + BinaryDB->OrgMyDBSize;
    qint64 greatestEnd = 0;
    int count = 0;
    QStringList lost;
    ForEachFileEntry([&](TCSVTableList *, const TCSVFieldDef2 *, int, int e, QStringList &entries, bool &changed) {
        QStringList parts = entries[e].split(cPartSep);
        qint64 s = 0, n = 0;
        EntryPosition(parts, s, n);
        if (s + n != 0)
            greatestEnd = qMax(greatestEnd, s + n);
        if (s >= orgStart && s < orgEnd) {
            lost << parts.value(0);
            // Padded to five parts, because the position and the sum are emptied by index. The
            // path stays, so the entry still tells where the file came from.
            while (parts.size() < 5)
                parts << QString();
            parts[2].clear();
            parts[4].clear();
            entries[e] = parts.join(cPartSep);
            changed = true;
            ++count;
        }
    });
    // When no blob reaches beyond the start of the table text, the two cannot have met and there
    // is nothing to report.
    if (greatestEnd <= orgStart)
        return;
    const QString report = TempFolder() + QFileInfo(Filename).fileName() + QStringLiteral("-Error.txt");
    StorageShowMessage(QStringLiteral("Das Programm hat eine Beschädigung von ") + QString::number(count) +
                       QStringLiteral(" innerhalb der Datenbank gespeicherten Dateien festgesetllt!") + LineBreaks(2) +
                       QStringLiteral("Diese wurden als ungültig markiert bzw. auf das Original verlinkt und die Datenbank wurde entsprechend angepasst.") +
                       LineBreaks(2) + QStringLiteral("Weitere Informationen finden Sie in der Datei ") + LineBreaks(2) + report +
                       LineBreaks(2) + QStringLiteral("die anschließend nach dieser Meldung angezeigt wird."));
    // A name in a shared temporary folder: never written through a link or over another's file.
    // by name (O_EXCL): a report in the temporary folder by TSafeFile ProgramOwn (no link, no other user's file, made
    //   O_EXCL)
    TSafeFile rf(report, TSafeTarget::ProgramOwn);
    if (rf.open(QIODevice::WriteOnly)) {
        QString text = QStringLiteral("Folgende Dateien in der Datenbank wurden als ungültig markiert bzw. als Link auf den Standort verlinkt, unter dem sie der Datenbank hinzugefügt worden sind. Sie sollten diese Dateien u.U. aus der DB entfernen und bei Bedarf erneuern. Evtl. könnte es auch sinnvoll sein, auf eine der automatisch erzeugten Sicherungskopien zurück zu greifen.") +
                       LineBreaks(2);
        for (const QString &l : lost)
            text += l + QLatin1Char('\n');
        rf.write(text.toUtf8());
        rf.commit();
    }
    // The next table text must begin behind the last blob, or it would overwrite stored files
    // again. StartposFilewriting only ever moves up here.
    BinaryDB->StartposMyDBWriting = greatestEnd;
    BinaryDB->StartposFilewriting = qMax(BinaryDB->StartposFilewriting, greatestEnd);
    BinaryDB->dBNeedSave = true;
    // The room of the former table text is given back in the same way as that of a removed blob.
    BinaryDB->RemoveFileFromStream(orgStart, BinaryDB->OrgMyDBSize);
    IsChanged = true;
    AnInfo = report;
    // by name (not reached): no caller in the program
    SaveToFile(Filename, true, csvCompressed);
}

// Closes gaps by moving blobs from the end of the container into free spaces further forward, and
// then cuts off the tail. The positions are collected first, the blobs moved next, and the entries
// in the tables rewritten last. From the first Truncate until the save at the end the container
// holds no table text, so nothing in between may return early.
void TCSVTableFile::ReorganinzeDatabase()
{
    if (!IsBinary || !BinaryDB || !BinaryDB->OpenDBStream() || BinaryDB->DBReadOnly)
        return;
    TBinaryDB &db = *BinaryDB;
    std::vector<TFileInf> infos;
    for (TCSVTableList *t : TheTableList) {
        for (const TCSVFieldDef2 *f : t->Fieldlist) {
            if (f->Typ != ftFiles && f->Typ != ftImages)
                continue;
            for (int row = 0; row < t->DataList.Count(); ++row) {
                const QStringList entries = t->gfc(f->Feldname, row, false).split(cEntrySep);
                for (int e = 0; e < entries.size(); ++e) {
                    const QStringList parts = entries[e].split(cPartSep);
                    qint64 s = 0, n = 0;
                    if (parts.size() < 3 || parts[2].trimmed().isEmpty() || parts[2].trimmed() == QStringLiteral("*"))
                        continue;
                    EntryPosition(parts, s, n);
                    // Only positions inside the blob area can be moved.
                    if (s < TBinaryDB::HeaderSize || n <= 0 || s + n > db.StartposFilewriting)
                        continue;
                    // The entry number counts from 1 here and is turned back into an index when
                    // the entries are rewritten.
                    infos.push_back({e + 1, t, row, s, n, false, f->Feldname});
                }
            }
        }
    }
    // Sorted by start, so the loop below, which runs backwards, begins with the blob nearest the
    // end; moving that one shortens the file most.
    std::stable_sort(infos.begin(), infos.end(), [](const TFileInf &a, const TFileInf &b) { return a.Start < b.Start; });

    // The internal table file is dropped here and written anew by the save below.
    db.BeginOverwritingTableText();
    db.Truncate(db.StartposFilewriting);
    db.dBNeedSave = true;
    TBinaryDB::ConsolidateAndSortFreeSpaces(db.slFreeSpace);
    db.TrimTail();
    bool moved = false;
    for (qsizetype i = qsizetype(infos.size()) - 1; i >= 0; --i) {
        const qint64 oldStart = infos[size_t(i)].Start;
        const qint64 size = infos[size_t(i)].Size;
        // Takes the first hole that is long enough and lies wholly before the blob, so a blob only
        // ever moves forward in the file.
        for (qsizetype h = 0; h < db.slFreeSpace.size(); ++h) {
            qint64 hp = 0, hl = 0;
            if (!TBinaryDB::ParseFreeSpaceLine(db.slFreeSpace[h], hp, hl) || hl < size || hp + hl > oldStart || hp < TBinaryDB::HeaderSize)
                continue;
            bool overlap = false;
            // The free-space list alone is not relied on: the target is compared with every other
            // blob. Entries with the same start share this blob and are no obstacle.
            for (const TFileInf &o : infos)
                if (o.Start != oldStart && o.Start < hp + size && hp < o.Start + o.Size)
                    overlap = true;
            if (overlap)
                continue;
            const QByteArray blob = db.ReadAt(oldStart, size);
            // A blob that cannot be read in full stays where it is, and its entries keep their
            // position.
            if (blob.size() != size)
                break;
            db.WriteAt(hp, blob);
            // What is left of the hole stays in the list: a blob of 60 put into a hole at 200 with
            // length 100 leaves one at 260 with length 40.
            if (hl > size)
                db.slFreeSpace[h] = TBinaryDB::FreeSpaceLine(hp + size, hl - size);
            else
                db.slFreeSpace.removeAt(h);
            // All entries that share the blob must follow it, or they would point into room that
            // is now free.
            for (TFileInf &o : infos)
                if (o.Start == oldStart) {
                    o.Start = hp;
                    o.changed = true;
                }
            // The old place becomes a hole for the blobs still to come, after merging with its
            // neighbours. This reorders the list, so h is no longer valid and the search ends
            // here.
            db.slFreeSpace.append(TBinaryDB::FreeSpaceLine(oldStart, size));
            TBinaryDB::ConsolidateAndSortFreeSpaces(db.slFreeSpace);
            db.TrimTail();
            moved = true;
            break;
        }
    }
    // Begins at HeaderSize, so that a container without blobs is cut back to its header and no
    // further.
    qint64 lastEnd = TBinaryDB::HeaderSize;
    for (const TFileInf &o : infos)
        lastEnd = qMax(lastEnd, o.Start + o.Size);
    if (lastEnd < db.FileSize())
        db.Truncate(lastEnd);
    db.TrimTail();
    // Both writing positions go to the new end of the file, and the header records a table text of
    // size 0 there until the save supplies one.
    db.StartposFilewriting = db.StartposMyDBWriting = db.FileSize();
    db.WriteHeaderPositions(db.StartposFilewriting, 0);
    db.NeedUpdateAtEnd = true;
    IsChanged = true;
    if (moved) {
        // Done once at the end, because an entry that shares its blob may have been moved more
        // than once.
        for (const TFileInf &o : infos) {
            if (!o.changed)
                continue;
            // The value is read afresh for each entry: several entries of one row are rewritten
            // one after another, and an older copy would undo the earlier changes.
            QStringList entries = o.table->gfc(o.FieldName, int(o.Row), false).split(cEntrySep);
            const int e = int(o.DBID - 1);
            if (e < 0 || e >= entries.size())
                continue;
            QStringList parts = entries[e].split(cPartSep);
            while (parts.size() < 3)
                parts << QString();
            parts[2] = QString::number(o.Start) + QLatin1Char(',') + QString::number(o.Size);
            entries[e] = parts.join(cPartSep);
            o.table->sfc(o.FieldName, entries.join(cEntrySep), int(o.Row));
        }
    }
    // The internal table file was cut off above, so the table text is always written anew (also
    // when nothing moved; otherwise the container would be left without it).
    // by name (not reached): no caller in the program
    SaveToFile(Filename, true, csvCompressed);
}
