#pragma once
// The table file: one address file in memory. It holds the file's tables, an internal-data table,
// the passwords, the storage kind and, for a container file, the binary container. Saving turns
// all tables into one text, compresses and enciphers it according to the storage kind and writes
// it through a work file; loading recognises the kind by itself, asks for a missing password
// through the storage hooks and undoes the layers.
//
// Layers: UTF-8 table text -> zlib (level 9) -> cipher (RC4 or AES-256-CBC with random IV).
#include "tw_binarydb.h"
#include "tw_table.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;

// How a table file is stored (one byte on disk in callers' records; the order is fixed).
enum TDBFiletype : quint8 {
    csvUnknown = 0,         // not recognised; never written
    csvUncompressed = 1,    // UTF-8 table text
    csvCompressed = 2,      // zlib (78 DA)
    csvUncompressedRC4 = 3, // RC4 over the text, key PassWord alone (read for old files)
    csvCompressedRC4 = 4,   // RC4 over the zlib stream, key BasePassW + PassWord (read for old files)
    csvCompressedAES = 5,   // AES-256-CBC over the zlib stream, key from BasePassW + PassWord
};

// An entry of the reorganisation of a container.
struct TFileInf {
    qint64 DBID = 0; // the entry's position in its field, from 1
    TCSVTableList *table = nullptr;
    qint64 Row = 0;
    qint64 Start = 0;
    qint64 Size = 0;
    bool changed = false;
    QString FieldName;
};

// The longest table text a file may inflate to (and at most ZMaxInflateRatio times its stored
// size). A table text holds field definitions, options and stored-file entries, never the address
// data itself; a damaged or hostile stream stops here instead of filling the memory, and the load
// fails as damaged.
inline constexpr qint64 MaxTableTextBytes = qint64(256) << 20;

// The header lines of a file table and of the internal-data table.
inline constexpr char CsvFileHeader[] = "@csv-tarnowick-file";
inline constexpr char CsvIntDataHeader[] = "@csv-tarnowick-intd";

class TCSVTableFile : public TCSVTableFileBase {
public:
    TCSVTableFile(const QString &BasePW, bool ReadOnlyMode, const QString &BinaryExt, bool FilesEncrypted);
    // Closes the container first (moving a pending table text in); an error while doing so is
    // reported through the storage hooks, never thrown out of the destructor.
    ~TCSVTableFile() override;
    TCSVTableFile(const TCSVTableFile &) = delete;
    TCSVTableFile &operator=(const TCSVTableFile &) = delete;

    // TheTableList (from TCSVTableFileBase): the file's tables in file order, owned by this file.
    QList<QObject *> ListOfForms; // kept for callers
    std::unique_ptr<TCSVTableList> csvInternalData;
    QString Filename = QStringLiteral("Noname.qlmap");
    QString PassWord;
    QString BasePassW;
    QString DBBinaryExt;
    bool DBFilesEncrytped;
    bool CloseAllAction = false;
    bool SaveCompressed = true;
    bool IsBinary = false;
    bool DBReadOnly;
    bool DBReadOnlyOnNet = false;
    bool DBBinaryDelayOnNet = true;
    bool DBInNetMode = false;
    bool FTP = false;
    QString FTPServer;
    QString FTPServerDir;
    QString LastActiveTable;
    QString CurrentFileType = QStringLiteral("Noname.qlmap");
    QString OpenInNetModeOnly;
    std::unique_ptr<QHash<QString, QString>> FileStreamInfo; // MD5 text -> "start,size"
    TDBFiletype TheDBFiletype = csvCompressed;
    QString FPendingTableFile;
    bool IsChanged = false;
    QDateTime LastTimeSave;
    std::unique_ptr<TBinaryDB> BinaryDB;
    int TableCount = 0;
    bool ShowReadOnlyMessage = false;
    // Never asks or tells anything (a load on a thread of its own): a password that would have to
    // be asked for ends the load with PasswordErrorOrCancel, a table text that would have to be
    // taken back from beside the container ends it with False, and an error while closing is
    // dropped.
    bool NeverAsk = false;
    // The name the password question shows for the file (empty: the name it is read by, which for
    // a file read through a held descriptor is no name the user knows).
    QString AskName;
    bool PasswordErrorOrCancel = false;
    // The last load stopped because the file's data is damaged (a stream that inflates beyond
    // what such a file can hold, or a check value that does not match): no password helps.
    bool DataDamaged = false;

    // ---------------------------------------------------------------- tables
    void AddTable(TCSVTableList *csvL); // takes ownership
    QString GetTableNameByID(const QString &TID) const;
    TCSVTableList *GetTableByName(const QString &Name) const;
    bool DeleteTable(TCSVTableList *table);
    TCSVTableList *CreateNewTableFromList(const QStringList &Fields, const QString &TaName);
    TCSVTableList *CreateNewTableFromString(const QString &FieldString, const QString &TaName, QChar Trenn);
    TCSVTableList *CreateNewTableFromArray(const QStringList &ARFieldNames, const QString &TaName);
    void CreatecsvInternalDataList();
    void CloseAllTables();
    // "Name as type" -> name and type code (0 for an unknown word or without " as ").
    static void ParseFieldTypeSpec(const QString &Line, QString &Name, int &Typ);

    // ---------------------------------------------------------------- saving and loading
    // Writes the table text to fn with the extension ".qlmap_TMP" (never to fn itself). In
    // container mode the text is the pending table file that CloseBinaryFile moves in.
    bool SaveToFile(const QString &fn, bool DoCompress, TDBFiletype Filetype);
    // Writes the text with its layers to fn through a work file.
    bool SaveToCSVFileStream(const QString &fn, bool Docompress, TDBFiletype Filetype);
    // The bytes SaveToCSVFileStream writes: the table text compressed (Docompress) and enciphered
    // as the passwords ask, made in memory.
    QByteArray SealedTableText(bool Docompress);
    // Loads a file of any kind; pw may be empty (the password question is then asked when needed).
    bool LoadFromFile(const QString &fn, const QString &pw);
    // Takes the tables from a table text whose layers are undone already (UTF-8, as TableText
    // gives it), as LoadFromFile does after reading and deciphering. No container is opened.
    void LoadFromTableText(const QByteArray &Text);
    // The table text that saving writes, before its compression and cipher.
    QByteArray TableText();
    // Does nothing (kept for callers).
    QByteArray *LoadFromCSVStream() { return nullptr; }
    // The table text, compressed (level 9) with Docompress and RC4-enciphered under PassWord when
    // one is set.
    QByteArray GetAsCSVStream(bool Docompress);

    // ---------------------------------------------------------------- container
    void CloseBinaryFile();
    void ValidateFreeSpaceList();
    bool AddFileToLocalBinaryDB(TCSVTableList *ATable, const QString &AFileListField, const QString &AFile, int AIDX);
    bool AddFileAsLink(TCSVTableList *ATable, const QString &AField, const QString &AFile, int AIDX);
    bool RemoveFileFromLocalBinaryDB(TCSVTableList *ATable, const QString &AField, const QString &AFile, int AIDX);
    bool GetFileStreamFromLocalBinaryDB(TCSVTableList *ATable, const QString &AField, const QString &AFile, int AIDX,
                                        QByteArray &ms);
    bool FileIsAllreadyInStream(const QString &fn, const QString &md5, qint64 &start, qint64 &size, bool &InStream);
    void CreateFileInStreamListCache();
    bool FileInBlobHasNoOtherParent(qint64 Start, qint64 Size) const;
    // Checks the stored-file entries against a container whose opening found bytes behind its
    // internal table file; AnInfo receives the report file's name when one was written.
    void DoValidation(QString &AnInfo);
    // Moves blobs into holes, shortens the container and saves the table file.
    void ReorganinzeDatabase();

    // The folder where reports are written: TMP, TMPDIR, TEMP, else "/tmp", with a trailing "/".
    static QString TempFolder();
    // The section named after the current user ("All Users" without a login name).
    static QString UserSection();

private:
    // Kind detection; on success Plain may already hold the inflated table text.
    bool DetectFileKind(const QByteArray &M, const QString &fn, const QString &pw, TDBFiletype &Kind,
                        QByteArray &Plain);
    bool ReadRC4Data(QByteArray &M, QStringList &L);
    // Inflates a table text with the cap of MaxTableTextBytes; a stream beyond it sets DataDamaged.
    bool InflateTableText(const QByteArray &Packed, QByteArray &Plain);
    bool TryRC4(const QByteArray &M, const QString &Key, QByteArray &Plain);
    bool TryAES(const QByteArray &M, const QString &Key, QByteArray &Plain);
    bool ReadDecipheredText(const QByteArray &M, const QString &pw, QStringList &L);
    void TakeTableLines(QStringList &L);
    void SetSaveKeys(TCSVTableList *t, bool ForStream);
    void FinishBlock(const QStringList &B, bool Last);
    void ForEachFileEntry(const std::function<void(TCSVTableList *, const TCSVFieldDef2 *, int Row, int EntryIdx,
                                                   QStringList &Entries, bool &Changed)> &fn);
    QString EntryForFile(const QString &AFile, const QString &Position, const QString &md5) const;
};

// The program-wide registry of table files: made empty at start-up and freed at shutdown; kept for
// callers, nothing adds to it.
QList<TCSVTableFile *> &CSVTableFileList();
TStringList &CSVTableFileNames(); // sorted

// The key text of the enciphered kinds (BasePassW + PassWord) is what save, load and the password
// test of the kind detection all use, unchanged.
QString TableFileKeyText(const TCSVTableFile &F);
