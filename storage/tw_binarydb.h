#pragma once
// The binary container: one disk file holding stored files (zlib blobs, optionally RC4-enciphered
// with their MD5 text) and, behind them, the internal table file of a table file.
//
// Layout (integers little-endian):
//   0   18  magic "QLDatabaseBinaryV1"
//   18  182 filler 01
//   200 8   signed 64-bit position of the internal table file (index position)
//   208 8   signed 64-bit length of the internal table file; 0 while a writer has added blobs and
//           not yet closed the container
//   216 39  filler 01
//   255 ... blobs and holes, then the internal table file from the index position
//
// While a writer adds blobs the fresh table text waits in the pending file beside the container
// (extension ".qlmap_TMP"); closing appends it and completes the header. A container found with
// length 0 is read on opening with the table text of the pending file when it still exists; only
// an opening for writing renames that file (the repair), a reading one changes nothing.
//
// The pending file is made, read, renamed and removed only in the container's folder, held by its
// descriptor, never through a link at its name: the one this object writes is kept by its
// descriptor from its making and read back through it; one found beside the container is read
// only as a regular file of this user, opened without waiting and up to MaxPendingFileSize.
#include "tw_folderhandle.h"
#include "tw_workfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct TZStreamFacts;

class TBinaryDB {
public:
    static constexpr qint64 HeaderSize = 255;
    static constexpr qint64 IndexPosOffset = 200;
    static constexpr qint64 IndexLenOffset = 208;
    static constexpr qint64 PackFromDiskSize = 50000000; // files at least this large are packed from disk
    static constexpr qint64 MinFreeSpace = 256;          // shorter holes are not kept
    // The most a blob read into memory may inflate to: the address stream of a real file is a few
    // hundred MB at most; a blob that claims more is damaged or hostile.
    static constexpr qint64 MaxBlobInMemory = qint64(512) << 20;
    // The most a stored blob of StoredSize bytes may inflate to when it is read back:
    // ZInflateCap(StoredSize, MaxBlobInMemory). The save refuses a stream beyond it, so that no
    // file is written that the loader would refuse.
    static qint64 BlobInflateCap(qint64 StoredSize);
    // Tests lower MaxBlobInMemory with this (0 puts it back).
    static void SetBlobLimitForTests(qint64 Limit);
    static const QByteArray Magic;                        // "QLDatabaseBinaryV1"
    static const QString PendingExt;                      // ".qlmap_TMP"
    // The most a pending file may hold to be read: a table text is a few kilobytes; a file beyond
    // this is none.
    static constexpr qint64 MaxPendingFileSize = qint64(64) << 20;

    TBinaryDB(const QString &dbname, bool ReadOnlyMode, bool FilesEncrytped);
    // Closes the file without writing anything.
    ~TBinaryDB();
    TBinaryDB(const TBinaryDB &) = delete;
    TBinaryDB &operator=(const TBinaryDB &) = delete;

    bool DBReadOnly;
    bool ShowReadOnlyMessage = false;
    // Opening never tells anything (a read on a thread of its own): a table text that would have to
    // be taken back from its pending file ends the opening with False instead.
    bool NeverTell = false;
    bool InAccess = false;
    bool NeedUpdateAtEnd = false;
    bool NeedsValidateCheck = false;
    qint64 DiffSize = 0;
    qint64 OrgStartposMyDBWriting = 0;
    qint64 OrgMyDBSize = 0;
    QStringList slFreeSpace;
    std::unique_ptr<QFile> fsBinary; // the open container file; a saver may hand in its work file
    QByteArray myDBStream;           // the internal table file as read from the container
    QString DBBinary;
    QString DBBinaryExt;
    bool dBNeedSave = false;
    qint64 StartposFilewriting = HeaderSize;
    qint64 StartposMyDBWriting = HeaderSize;
    qint64 SizeMyDB = 0;
    qint64 SizeFreeSpace = 0;
    bool DelayOnNet = true;
    int DelayInMS = 2000;
    bool DBFilesEncrypted;
    qint64 InitialStartposMyDBwriting = HeaderSize;
    // The pending file beside the container holds a table text from which an opening can repair
    // the container (set by the table file once it has written one).
    bool PendingHoldsTableText = false;

    // Writes the header of a new, empty container into the open, writable, empty file; raises
    // Exception("Kein leerer beschreibbarer Container: " + DBBinary) otherwise.
    void InitializeNewDBStream();
    // Opens (or creates) the container and reads its internal table file; True when usable.
    // A damaged header (too short, wrong magic, positions outside the file) gives False.
    bool OpenDBStream();
    // Reads the container from File, a file already open for reading (the descriptor of a file a
    // save wrote, read back through that descriptor rather than by its name). Read-only; a
    // container whose header does not vouch for its table is not read (no repair from beside it).
    bool OpenDBStreamOn(std::unique_ptr<QFile> File);
    // Reads the container from File (open for reading) whose table text a writer of an earlier
    // version left beside it instead of moving it in: the header gives the end of the stored files
    // and the length 0, and Table is that text, read from beside it by the caller. Read-only;
    // nothing beside the container is looked at. False for any other header.
    bool OpenDBStreamOnWithTable(std::unique_ptr<QFile> File, const QByteArray &Table);
    // What the user is told when a file could be opened for reading only.
    static QString ReadOnlyOpeningMessage(const QString &FileName);
    bool IsOpen() const { return fsBinary && fsBinary->isOpen(); }
    // Closes the file without writing.
    void CloseFile();

    // Stores Data as a blob (level 6; RC4 under md5 when the container enciphers its files and
    // md5 is given). Start -1 means the current write position. Data is emptied afterwards.
    // False when the container is not writable or Data is empty; write errors raise.
    bool AddFileStreamToStream(QByteArray &Data, qint64 &Start, qint64 &Size, const QString &md5);
    // The same for a stream handed in by pieces: Produce calls its argument with each piece in
    // order, and each is compressed (TZPieceWriter), enciphered and written while the next ones
    // are made, so the whole stream is never held. The blob is appended behind the others (holes
    // are not used: its size is known only at the end). False when the container is not
    // writable; write errors and Produce's exceptions raise. Observe, when given, sees every
    // piece in order on another thread while it is compressed (a check value taken on the way).
    // Facts, when given, receives what a read-back needs to check the stored pieces side by side
    // (ZCheckPieces on ReadStoredBlob).
    bool AddStreamPiecesToStream(const std::function<void(const std::function<void(QByteArray &&)> &)> &Produce, qint64 &Start,
                                 qint64 &Size, const QString &md5,
                                 const std::function<void(const QByteArray &)> &Observe = {},
                                 TZStreamFacts *Facts = nullptr);
    // The same for the file fn; files of 50,000,000 bytes or more are packed (level 9) through a
    // work file beside them. UpdatePositionInfo has no effect.
    bool AddFileToStream(const QString &fn, qint64 &Start, qint64 &Size, const QString &md5,
                         bool UpdatePositionInfo = false);
    // Writes m into the first hole of the free-space list that is large enough.
    bool CanUseFreeSpace(QFile &fs, const QByteArray &m, qint64 &Start);
    // Records the blob's space as a hole.
    void RemoveFileFromStream(qint64 start, qint64 size);
    // Reads a blob back; True only when it lies inside the file and inflates completely within
    // BlobInflateCap(size) bytes (a blob beyond that is damaged; nothing more is
    // allocated).
    bool ExtractFileStreamFromStream(QByteArray &Stream, qint64 start, qint64 size, const QString &md5);
    // The blob's stored zlib stream, deciphered, not inflated; True only when it lies inside the
    // file.
    bool ReadStoredBlob(QByteArray &Blob, qint64 start, qint64 size, const QString &md5);
    // The same, handing the inflated bytes to Part as they come, as ZInflateInParts does.
    bool ExtractFileStreamFromStream(QByteArray &Stream, qint64 start, qint64 size, const QString &md5,
                                     const std::function<void(const char *, qsizetype)> &Part,
                                     const std::function<void()> &Finish);
    bool ExtractFileFromStream(const QString &fn, qint64 start, qint64 size, const QString &md5);
    // Enciphers (DoEncrypt) or deciphers one blob in place under md5.
    bool ChangeFileEncryption(bool DoEncrypt, qint64 start, qint64 size, const QString &md5);
    // Whether a blob counts as enciphered (neither 78 as its first byte nor DA as its second).
    bool IsEncrypted(const QString &fn, qint64 start, qint64 size);
    static bool BlobLooksEnciphered(const QByteArray &Head);
    static void ConsolidateAndSortFreeSpaces(QStringList &slFreeSpace);
    bool SaveFreeSpaceList();
    // The pending file's name for a container name (extension changed to ".qlmap_TMP").
    static QString GetDataTempFileForBinary(const QString &BinaryFileName);

    // Closing with the table text that waits in PendingFile (empty: none). When the container is
    // writable and TableFileReadOnly is False, the pending text is written at StartposMyDBWriting,
    // the file cut after it, the header completed and the file flushed; the file is closed in
    // every case. Raises Exception("Leere interne Datenbank: " + name) for an empty pending file,
    // EOSError ("Lesen: " + name) for one that cannot be read (NotOwnFileError: not a regular file
    // of this user); True when the pending text was moved in (the caller then removes the pending
    // file with RemovePendingFile).
    bool WritePendingAndClose(const QString &PendingFile, bool TableFileReadOnly);

    // The folder of the container, held by a saver from its start: the pending file is made in it.
    // Without it, the folder is opened at the first step beside the container.
    void HoldFolder(TFolderHandle &&Folder);
    // Writes Text as the pending file PendingFile: through a work file of its own, put in place as
    // its owner's alone (never over anything but a file of this user) and kept by its descriptor
    // from then on, so closing reads back exactly this file, whatever its name holds by then.
    // Raises EOSError (NotOwnFileError: something else stands at the name; NameSwappedError: a name
    // was swapped meanwhile).
    void WritePendingFile(const QString &PendingFile, const QByteArray &Text);
    // Removes the pending file that closing moved in, only while its name still holds the file that
    // was read (one renamed away meanwhile is left where it is). Raises EOSError ("Löschen: ").
    void RemovePendingFile(const QString &PendingFile);
    // A writer whose work failed removes the pending file it made, while its name still holds it.
    void DiscardPendingFile();
    // A new container written in one pass, with no pending file (a recovery copy written into the
    // file it keeps, where a kill leaves whatever was written so far): MarkWrittenInOnePass, right
    // after InitializeNewDBStream, has the header give a table beyond any end, so no reader takes
    // the stored files being written for a table; the stored files follow (their end then stands
    // in the header, with the length 0); CompleteWithTableText writes the header with the place and
    // length of Text (the whole table text with its layers, TCSVTableFile::SealedTableText) first
    // and Text itself last, behind the stored files, and syncs the file. Until its last byte is
    // written the header gives a table that does not fit in the file: a reader finds it
    // recognisably cut, never a table cut short. The file is closed in every case; errors raise.
    void MarkWrittenInOnePass();
    void CompleteWithTableText(const QByteArray &Text);

    // The first pass of the free-space check on load: drops lines that are not numbers fitting a
    // signed 32-bit integer, lie beyond the blobs or the index position, or are shorter than 256.
    void DropUnusableFreeSpaces();

    // Parses a free-space line "@@Free,<pos>,<len>"; False when it is not one.
    static bool ParseFreeSpaceLine(const QString &Line, qint64 &Pos, qint64 &Len);
    static QString FreeSpaceLine(qint64 Pos, qint64 Len);

    qint64 FileSize() const { return fsBinary ? fsBinary->size() : 0; }

private:
    // What OpenDBStream does once the file is open: the header, the table text and its checks.
    bool readOpenedStream();
    // Before the first write that overwrites the internal table file or clears the header's
    // length, its current text is saved as the pending file, so a writer that dies in between
    // leaves a container that the next opening repairs instead of one without its table text.
    void SaveTableTextForRepair();
    void BeginOverwritingTableText();
    bool m_tableTextInHeader = false; // the header on disk gives a complete internal table file
    // The container's folder (m_folder), or a new handle on the folder of File.
    int holdFolderOf(const QString &File, TFolderHandle &Out);
    // The pending file PendingFile read through the descriptor kept of it, or opened in its folder
    // (a regular file of this user, without waiting) and kept from then on.
    void readPendingFile(const QString &PendingFile, QByteArray &Text);
    // Takes the table text of a container its last writer did not close from the pending file
    // Pending, when one is there: Taken (said; renamed only by an opening for writing), None (no
    // such file, or one passed over, which is said), NotNow (there, but NeverTell: not read).
    enum class TPendingText { None, Taken, NotNow };
    TPendingText takePendingTableText(const QString &Pending);
    TFolderHandle m_folder;
    TWorkFileHold m_pending;  // the pending file, held since it was written or read
    QString m_pendingName;    // its full name
    void WriteAt(qint64 Pos, const QByteArray &Data);
    void WriteHeaderPositions(qint64 Pos, qint64 Len);
    QByteArray ReadAt(qint64 Pos, qint64 Len);
    void Truncate(qint64 Size);
    void TrimTail();
    friend class TCSVTableFile;
};
