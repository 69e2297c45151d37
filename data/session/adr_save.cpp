#include "adr_save.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "adr_textstream.h"
#include "copy_cipher.h"
#include "lock_session.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_binarydb.h"
#include "tw_msgdlg.h"
#include "tw_rc4.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tablefile.h"
#include "tw_tools.h"
#include "tw_wholewrites.h"
#include "tw_workfile.h"
#include "tw_zlib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "tw_crypt.h"
#include "tw_fileidentity.h"
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TSaveFaultHook &faultHook()
{
    static TSaveFaultHook hook;
    return hook;
}

// A save gives up between its steps when the process is being ended without it (Ctrl+C of the
// tool): the work file goes, the target stays as it was.
void giveUpWhenEnding()
{
    if (WholeFileWritesAbandoned())
        throw Exception(QStringLiteral("Das Speichern wurde abgebrochen, weil das Programm beendet wird."));
}

void faultPoint(const char *Step)
{
    if (faultHook())
        faultHook()(Step);
    giveUpWhenEnding();
}

QString saveErrorText(const QString &FileName, const QString &Message)
{
    return QStringLiteral("Fehler beim Speichern der Datei ") + QLatin1Char('"') + FileName + QLatin1Char('"') +
           LineBreaks(2) + Message;
}

// The file on disk as far as a failed save could have changed it.
struct TFileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    static TFileStamp Of(const QString &FileName)
    {
        TFileStamp t;
        struct stat st {};
        // by name (helper): the stamp of the file its caller names
        if (::stat(QFile::encodeName(FileName).constData(), &st) == 0) {
            t.exists = true;
            t.dev = st.st_dev;
            t.ino = st.st_ino;
            t.size = st.st_size;
            t.mtime = st.st_mtim;
        }
        return t;
    }
    bool operator==(const TFileStamp &o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// A failed save says what happened, that the file on disk is as it was (when it is) and how the
// changes, still in memory, can be kept.
QString saveFailureText(const QString &FileName, const Exception &Error, bool Unchanged)
{
    const auto *os = dynamic_cast<const EOSError *>(&Error);
    QString text = saveErrorText(FileName, os ? GermanOsErrorText(os->ErrorCode()) : Error.Message());
    if (Unchanged)
        text += LineBreaks(2) + QStringLiteral("Die Datei auf dem Datenträger ist unverändert.");
    text += LineBreaks(2) + QStringLiteral("Ihre Änderungen sind noch nicht gespeichert. Mit \"Speichern unter...\" können Sie "
                                           "sie unter einem anderen Namen oder an einem anderen Ort speichern.");
    return text;
}

// The lock re-check just before the rename (step "rename"): the own session of an open file, or
// the reservation made for another target, must still be there.
// Set while SaveAdrFileQuietly writes a new file off the main thread: the open file's session is
// none of its business (and its timers and notices belong to the main thread).
thread_local bool t_quietSave = false;

void checkOwnershipBeforeRename(const QString &RealFile, const QString &TargetLock, const QString &TargetSession)
{
    // The lock beside the file resolved once, never through its name resolved again. Held as the
    // kernel knows it: what anyone wrote into the lock meanwhile ends nothing.
    const QString lock = InuseFileOf(RealFile);
    if (!t_quietSave) {
        CheckSessionStillValid();
        if (Session().FileReadOnly && lock == Session().LockFileName)
            throw Exception(QStringLiteral("Die Bearbeitungssitzung wurde vor dem Speichern verloren."));
    }
    if (!TargetLock.isEmpty() ? !HoldsOwnLock(TargetLock, TargetSession, false, true) : !IsOwnLock(lock))
        throw Exception(QStringLiteral("Die Zielreservierung wurde vor dem Speichern verloren."));
}

// A target other than the open file itself is reserved through its lock file for the time of
// the save; a target someone else holds is told to the user. False when it is held.
bool reserveTarget(const QString &FileName, const QString &RealFile, QString &TargetLock, QString &TargetSession)
{
    // Beside the file the save resolved once: a link put at its name since is not followed to
    // make, take over or remove a lock anywhere else.
    const QString lock = InuseFileOf(RealFile);
    if (IsOwnLock(lock))
        return true;
    TargetLock = lock;
    if (CreateInuseFile(TargetLock, TargetSession))
        return true;
    // A lock that protects nothing (a kill left it, or a program of this user that no longer
    // runs) is taken over as the open takes it over.
    if (LastInuseCreateError() == EEXIST && TakeOverLockLeftBehind(FileName, TargetLock, TargetSession))
        return true;
    TargetLock.clear();
    ShowCannotSaveReason(FileName, lock);
    return false;
}

// The file a save of this thread put in place last, taken from its descriptor right after the
// rename: what a copy made from it afterwards (the ".BAK") must find under the name.
thread_local std::optional<TFileIdentity> t_lastWritten;

// The folder of Target, held from the start of a save: the work file is made in it and renamed
// in it.
TFolderHandle holdFolderOf(const QString &Target)
{
    QString folderPath, part;
    SplitFolderAndName(Target, folderPath, part);
    TFolderHandle folder;
    // by name (helper): holds the folder of the target its caller names; the work file is made and renamed in it
    if (const int err = TFolderHandle::Open(folderPath, folder))
        throw EOSError(err, QStringLiteral("Erstellen: ") + WorkFileNameFor(Target));
    return folder;
}

// One write of a file through a work file beside it, the one path of every save that replaces a
// file: the target's folder is held from the start (what a killed write of the same target left
// there goes first), the work file is made in it, written and read back through its descriptor,
// and put in place by a rename in that folder only while the lock still says the target is this
// program's and the work file's name still holds the file written. A write that does not get
// there removes its work file, only while its name holds it; the target stays as it was.
class TWorkFileWrite {
public:
    // by name (helper): holds the folder of the target its caller names
    explicit TWorkFileWrite(const QString &RealFile) : m_real(RealFile), m_folder(holdFolderOf(RealFile))
    {
        // by name (own name): sweeps this user's left-behind work files beside the target (own regular files nobody
        //   holds, by descriptor)
        RemoveStaleWorkFiles(RealFile);
    }
    ~TWorkFileWrite()
    {
        if (m_hold.IsHeld()) {
            m_stream.reset();
            m_hold.Remove();
        } else if (m_stream && !m_name.isEmpty()) {
            // Made but never taken hold of: removed in its folder only while its name still holds
            // the file this write made, never what another member put there meanwhile.
            m_folder.UnlinkHeld(m_stream->Handle(), QFileInfo(m_name).fileName());
            m_stream.reset();
        }
    }
    TWorkFileWrite(const TWorkFileWrite &) = delete;
    TWorkFileWrite &operator=(const TWorkFileWrite &) = delete;

    const TFolderHandle &Folder() const { return m_folder; }
    // Makes the work file (its owner's alone until it is in place).
    TExclusiveDBFileStream &Make()
    {
        m_stream = CreateWorkFile(m_folder, m_real, m_name);
        m_hold = m_stream->Hold();
        return *m_stream;
    }
    const QString &Name() const { return m_name; }
    int Fd() const { return m_hold.Fd(); }
    // The stream, for a writer that keeps it (the container).
    std::unique_ptr<TExclusiveDBFileStream> TakeStream() { return std::move(m_stream); }
    // Bytes, whole and synced.
    void WriteAll(const QByteArray &Bytes)
    {
        WriteWhole(*m_stream, Bytes, m_name);
        FlushHandle(*m_stream, m_name);
    }
    // What the work file holds, read through its descriptor, compared with what was meant.
    void CheckHolds(const QByteArray &Bytes)
    {
        QByteArray back;
        const int err = ReadAllFromFd(m_hold.Fd(), Bytes.size(), back);
        if (err == EFBIG)
            throw Exception(QStringLiteral("Die gespeicherten Adressdaten stimmen nicht mit dem Original ueberein."));
        if (err != 0)
            throw EOSError(err, QStringLiteral("Lesen: ") + m_name);
        if (back.size() < Bytes.size())
            throw Exception(QStringLiteral("Die gespeicherten Adressdaten sind unvollständig."));
        if (back != Bytes)
            throw Exception(QStringLiteral("Die gespeicherten Adressdaten stimmen nicht mit dem Original ueberein."));
    }
    // The lock re-check, then the rename over the target. TargetWas: the file the caller read and
    // means to replace (none: whatever file is there). A rename whose folder the system did not
    // confirm is passed on (EReplacedUnconfirmed): the file is in place all the same.
    void PutInPlace(const QString &TargetLock, const QString &TargetSession, const struct stat *TargetWas = nullptr)
    {
        m_stream.reset();
        // The target was resolved behind every link before the save: a link at its name now was
        // put there meanwhile. That is what is said, before the lock is looked for beside whatever
        // the link leads to.
        QString folderPath, part;
        SplitFolderAndName(m_real, folderPath, part);
        struct stat there {};
        if (m_folder.Look(part, there) == 0 && S_ISLNK(there.st_mode))
            throw EOSError(NameSwappedError, QStringLiteral("Dateirechte lesen: ") + m_real);
        checkOwnershipBeforeRename(m_real, TargetLock, TargetSession);
        faultPoint("rename");
        const auto inPlace = [&] {
            t_lastWritten = FileIdentityOfHandle(m_hold.Fd());
            m_hold.Release();
            m_name.clear();
        };
        try {
            ReplaceFileKeepMode(m_hold, m_real, -1, TargetWas);
        } catch (const EReplacedUnconfirmed &) {
            inPlace();
            throw;
        }
        inPlace();
    }

private:
    QString m_real;
    TFolderHandle m_folder;
    std::unique_ptr<TExclusiveDBFileStream> m_stream;
    TWorkFileHold m_hold;
    QString m_name;
};

// What a save says when its file took the place of the old one while the system did not confirm
// that it is on the disk: written, not confirmed. The changes count as saved.
QString saveUnconfirmedText(const QString &FileName, const EReplacedUnconfirmed &Error)
{
    return QStringLiteral("Die Datei ") + QLatin1Char('"') + FileName + QLatin1Char('"') +
           QStringLiteral(" wurde gespeichert, doch das System hat nicht bestätigt, dass sie auf dem Datenträger steht.") +
           LineBreaks(2) + GermanOsErrorText(Error.ErrorCode()) + LineBreaks(2) +
           QStringLiteral("Ihre Änderungen stehen in der Datei. Fällt der Rechner aus, bevor das System sie endgültig "
                          "gespeichert hat, kann dort noch die vorige Fassung stehen.");
}

// A text target: the stream through a work file, read back and renamed. RealFile is the file the
// target's name resolved to (a link stays a link: the file it names is the one written).
void saveTextFile(const QString &RealFile, const QByteArray &Bytes, const QString &TargetLock, const QString &TargetSession)
{
    // by name (helper): writes the file its caller names through a work file in its held folder
    TWorkFileWrite workFile(RealFile);
    workFile.Make();
    faultPoint("workfile");
    workFile.WriteAll(Bytes);
    faultPoint("stream");
    faultPoint("readback");
    workFile.CheckHolds(Bytes);
    workFile.PutInPlace(TargetLock, TargetSession);
}

// The address stream of a save, handed on a part at a time.
using TStreamProducer = std::function<void(const std::function<void(QByteArray &&)> &)>;

// What a save of a container wrote and means to find when it reads it back: the stored stream's
// place, the check value in its table, the size of its text and the facts of its pieces.
struct TWrittenStream {
    qint64 Start = -1, Size = 0;
    QString CheckValue;
    qint64 TextSize = 0;
    const TZStreamFacts *Facts = nullptr;
};

// 7.1 - 7.5: the container a save wrote, read back from the disk through the descriptor Fd of the
// file that was written (its name Work may hold another file by now) and compared with what was
// meant; raises the save's message for what differs.
void checkWrittenContainer(int Fd, const QString &Work, const QString &Password, const TWrittenStream &Meant)
{
    TCSVTableFile check(QString(), true, QStringLiteral(".qlmap"), false);
    check.ShowReadOnlyMessage = false;
    // A container whatever its name ends in (a ".BAK" written again has a work file so named).
    check.IsBinary = true;
    check.BinaryDB = std::make_unique<TBinaryDB>(Work, true, false);
    {
        // by name (descriptor): the QFile is opened on the work file's descriptor; the name is only its label
        auto back = std::make_unique<QFile>(Work);
        const int fd = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0 || !back->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            throw Exception(QStringLiteral("Die neue Adressdatei konnte nicht zur Kontrolle gelesen werden."));
        }
        if (!check.BinaryDB->OpenDBStreamOn(std::move(back)))
            throw Exception(QStringLiteral("Die neue Adressdatei konnte nicht zur Kontrolle gelesen werden."));
    }
    // by name (descriptor): the container is already open on the work file's descriptor; the load acts on no name
    if (!check.LoadFromFile(Work, Password))
        throw Exception(QStringLiteral("Die neue Adressdatei konnte nicht zur Kontrolle gelesen werden."));
    if (!check.BinaryDB || check.TheTableList.size() != 1)
        throw Exception(QStringLiteral("Die neue Adressdatei hat eine ungültige Containertabelle."));
    TPFileInfo back;
    back.SetPFileInfo(check.TheTableList.first()->gfc(QStringLiteral("QLMQVBFILE"), 0));
    if (back.start != Meant.Start || back.size != Meant.Size)
        throw Exception(QStringLiteral("Die neuen Adressdaten haben ungültige Dateiverweise."));
    // The stored pieces are inflated side by side, each compared by its SHA-256 and size with the
    // text that was written, so the check takes a fraction of inflating the stream from end to
    // end. Every zlib reader then reads the whole stream as written.
    TZPieceCheck found = TZPieceCheck::Unreadable;
    QByteArray blob;
    qint64 textSize = 0;
    for (const TZPieceFacts &p : Meant.Facts->Pieces)
        textSize += p.TextSize;
    if (check.BinaryDB->ReadStoredBlob(blob, back.start, back.size, back.md5))
        found = ZCheckPieces(blob, *Meant.Facts);
    blob = QByteArray();
    if (found == TZPieceCheck::Unreadable)
        throw Exception(QStringLiteral("Die neuen Adressdaten konnten nicht zur Kontrolle gelesen werden."));
    if (found == TZPieceCheck::Incomplete || textSize != Meant.TextSize)
        throw Exception(QStringLiteral("Die gespeicherten Adressdaten sind unvollständig."));
    if (found != TZPieceCheck::Same ||
        check.TheTableList.first()->GetSectionKeyVal(QStringLiteral("Options"), AdrStreamCheckKey, QString()) != Meant.CheckValue)
        throw Exception(QStringLiteral("Die gespeicherten Adressdaten stimmen nicht mit dem Original ueberein."));
}

// A ".qlmap" target: container in a work file, read back, compared, renamed. The stream is
// compressed and written while it is made, so it is never held whole; its check value and size
// are taken on the way and the read-back is compared against them. FileName is the name the
// container records, RealFile the file it resolved to, which is written.
// IntoFd >= 0: the container is written into that file itself (a new, empty file the caller made
// and holds) in one pass, its table from memory behind the stream and written last,
// then read back through it and synced, without a work file, a pending table or a rename: what an
// end in between leaves is that file, whole or recognisably cut, never a second one.
// TargetWas: the file the caller read and means to replace; another file at the name by then is
// left as it is and the save fails.
void saveContainer(const QString &FileName, const QString &RealFile, const TStreamProducer &Produce, const QString &Password,
                   const QString &TargetLock, const QString &TargetSession, int IntoFd = -1,
                   const struct stat *TargetWas = nullptr)
{
    const bool withPassword = !Password.isEmpty();
    TSha256 streamHash;
    qint64 streamSize = 0;
    QString work;
    std::optional<TWorkFileWrite> workFile;
    std::unique_ptr<TCSVTableFile> tf;
    const QString &real = RealFile;
    const bool inPlace = IntoFd >= 0;
    try {
        // 6.1 - 6.4
        tf = std::make_unique<TCSVTableFile>(QString(), false, QStringLiteral(".qlmap"), withPassword);
        TCSVTableList *table =
            tf->CreateNewTableFromString(QStringLiteral("FileName as string, QLMQVBFILE as files"), QStringLiteral("FileTable"),
                                         QLatin1Char(','));
        tf->PassWord = Password;
        tf->TheDBFiletype = withPassword ? csvCompressedAES : csvCompressed;
        tf->BinaryDB = std::make_unique<TBinaryDB>(QString(), false, withPassword);
        tf->IsBinary = true;
        // 6.5: the work file becomes the container, made in the target's folder held from here on;
        // its pending table is made, read back and removed in that folder too.
        TFolderHandle folder;
        if (inPlace) {
            work = real;
            // by name (descriptor): the QFile is opened on the held file's descriptor; the name is only its label
            auto into = std::make_unique<QFile>(real);
            const int fd = ::fcntl(IntoFd, F_DUPFD_CLOEXEC, 0);
            if (fd < 0 || !into->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                if (fd >= 0)
                    ::close(fd);
                RaiseLastOSError(QStringLiteral("Erstellen: ") + real);
            }
            tf->BinaryDB->fsBinary = std::move(into);
            // by name (helper): holds the folder of the target its caller names
            folder = holdFolderOf(real);
        } else {
            // by name (helper): writes the file its caller names through a work file in its held folder
            workFile.emplace(real);
            workFile->Make();
            work = workFile->Name();
            tf->BinaryDB->fsBinary = workFile->TakeStream();
            if (const int err = workFile->Folder().Duplicate(folder))
                throw EOSError(err, QStringLiteral("Erstellen: ") + work);
        }
        tf->BinaryDB->HoldFolder(std::move(folder));
        tf->Filename = work;
        tf->BinaryDB->DBBinary = work;
        tf->BinaryDB->DBBinaryExt = QStringLiteral(".qlmap");
        tf->BinaryDB->InitializeNewDBStream();
        if (inPlace)
            tf->BinaryDB->MarkWrittenInOnePass();
        faultPoint("workfile");
        // 6.7 - 6.9
        const int row = table->AddNewRecord();
        table->sfc(QStringLiteral("FileName"), FileName, row);
        const QString key = withPassword ? NewStreamKey() : QString();
        qint64 start = -1, size = 0;
        const auto measured = [&](const std::function<void(QByteArray &&)> &Piece) {
            Produce([&](QByteArray &&Bytes) {
                giveUpWhenEnding();
                streamSize += Bytes.size();
                Piece(std::move(Bytes));
            });
        };
        // The check value is taken beside the compression, in the stream's order; what the
        // read-back needs to check the pieces side by side is kept.
        TZStreamFacts facts;
        if (!tf->BinaryDB->AddStreamPiecesToStream(measured, start, size, key,
                                                   [&](const QByteArray &Bytes) { streamHash.Add(Bytes); }, &facts) ||
            streamSize == 0)
            throw Exception(QStringLiteral("Der Adressdatenstream konnte nicht gespeichert werden."));
        // What the loader would refuse is not written: one limit for both.
        if (streamSize > TBinaryDB::BlobInflateCap(size))
            throw Exception(StreamTooLargeText(streamSize, TBinaryDB::BlobInflateCap(size)));
        const QString checkValue = AdrStreamCheckText(streamHash.Result());
        faultPoint("stream");
        TPFileInfo entry;
        entry.datei = ReplaceFileExt(FileName, QStringLiteral(".qvb"));
        entry.datum = SessionNow().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        entry.start = start;
        entry.size = size;
        entry.Ssize = QString::number(size);
        entry.md5 = key;
        entry.UpdateFileInfo();
        table->sfc(QStringLiteral("QLMQVBFILE"), entry.data, row);
        table->SetSectionKeyVal(QStringLiteral("Options"), AdrStreamCheckKey, checkValue);
        // 6.10. A file written in place gets its table behind the stream in the same pass, the
        // table (with the stream's check value) last: no table waits beside it, and until its last
        // byte a reader sees the container cut.
        if (inPlace) {
            tf->BinaryDB->CompleteWithTableText(tf->SealedTableText(true));
        } else {
            // by name (descriptor): the container is open on the work file's stream in the held folder; the table is
            //   written into it
            if (!tf->SaveToFile(work, true, tf->TheDBFiletype))
                throw Exception(QStringLiteral("Die interne Containertabelle konnte nicht gespeichert werden."));
            tf->CloseBinaryFile();
        }
        faultPoint("table");

        // 7.1 - 7.5: read back what is on the disk and compare, through the descriptor of the
        // file that was written (its name may hold another file by now).
        faultPoint("readback");
        checkWrittenContainer(inPlace ? IntoFd : workFile->Fd(), work, Password, {start, size, checkValue, streamSize, &facts});
        tf.reset();
        if (inPlace) {
            // The file itself was written: on the disk once synced, and nothing is renamed over
            // it, a new file the caller made and holds.
            WorkFileFaultPoint("flush", real);
            if (::fsync(IntoFd) != 0)
                RaiseLastOSError(QStringLiteral("Flush: ") + real);
            t_lastWritten = FileIdentityOfHandle(IntoFd);
        } else {
            workFile->PutInPlace(TargetLock, TargetSession, TargetWas);
        }
    } catch (...) {
        // What the failed save made goes, each only while its name still holds it: the pending
        // table, then the work file.
        try {
            if (tf && tf->BinaryDB) {
                tf->BinaryDB->DiscardPendingFile();
                tf->BinaryDB->CloseFile();
            }
            tf.reset();
        } catch (...) {
        }
        workFile.reset();
        throw;
    }
}

// The writing of a save: the address stream into a work file, read back and put in place. One
// whole write that an end of the program waits for; what went wrong (or, for a file in place that
// the system did not confirm, what is true) comes back in Failure and is told by the caller once
// the write is over, so that such an end never waits on a message.
bool writeAdrFile(const QString &Scope, const QString &FileName, const QString &RealFile, const QString &FormatVersion,
                  const QString &TargetLock, const QString &TargetSession, QString &Failure, int IntoFd = -1)
{
    const TWholeFileWrite whole;
    // Every step below takes the one file the name resolved to: the lock, the checks, the work
    // file and the rename cannot meet two different files when a link changes meanwhile.
    const QString &real = RealFile;
    // Only the old ".qvb" kind is text: a file under any other name (a ".BAK" opened and saved in
    // place) is written as the container the loader reads under that name, never as text it would
    // refuse, nor with the password's protection traded for the text kind's.
    const bool container = LowerFileExt(FileName) != QLatin1String(".qvb");
    // by name (helper): the stamp of the file its caller names, to tell whether a failed save changed it
    const TFileStamp before = TFileStamp::Of(real);
    try {
        // 3 - 4: a container keeps its values plain and protects them by its own cipher.
        TAdrTextWriteParams params;
        params.Scope = Scope;
        params.FormatVersion = FormatVersion;
        params.Categories = SessionGetCategories();
        params.Password = container ? QByteArray() : Session().FileInfo.Password;
        if (container) {
            const TStreamProducer produce = [&](const std::function<void(QByteArray &&)> &Piece) { WriteAdrTextUtf8(params, Piece); };
            // by name (helper): writes the file its caller names
            saveContainer(FileName, real, produce, Session().FileInfo.PassWordUtf8, TargetLock, TargetSession, IntoFd);
        } else if (IntoFd >= 0) {
            throw Exception(QStringLiteral("Nur eine Adressdatei (.qlmap) kann so geschrieben werden."));
        } else {
            const QByteArray bytes = EncodeAdrText(MakeAdrText(params), Session().SaveAsMobileCopy);
            // by name (helper): as above
            saveTextFile(real, bytes, TargetLock, TargetSession);
        }
        return true;
    } catch (const EReplacedUnconfirmed &e) {
        Failure = saveUnconfirmedText(FileName, e);
        return true;
    } catch (const Exception &e) {
        // by name (helper): the stamp of the file its caller names, to tell whether a failed save changed it
        Failure = saveFailureText(FileName, e, TFileStamp::Of(real) == before);
    } catch (const std::bad_alloc &) {
        // by name (helper): as above
        Failure = saveFailureText(FileName, Exception(QStringLiteral("Der Arbeitsspeicher reicht nicht aus.")),
                                  TFileStamp::Of(real) == before);
    } catch (const std::exception &e) {
        // by name (helper): as above
        Failure = saveFailureText(FileName, Exception(QString::fromLocal8Bit(e.what())), TFileStamp::Of(real) == before);
    }
    return false;
}

} // namespace

QString StreamTooLargeText(qint64 StreamSize, qint64 Limit)
{
    const auto mb = [](qint64 Bytes) { return QString::number((Bytes + (1 << 20) - 1) >> 20); };
    return QStringLiteral("Die Adressdaten sind mit ") + mb(StreamSize) +
           QStringLiteral(" MB zu umfangreich für eine Adressdatei: Eine Adressdatei kann höchstens ") + mb(Limit) +
           QStringLiteral(" MB Adressdaten aufnehmen, sonst könnte sie nicht mehr geöffnet werden. Verteilen Sie die "
                          "Adressen bitte auf mehrere Dateien (z. B. mit \"Auswahl speichern\").");
}

void SetSaveFaultHook(TSaveFaultHook Hook)
{
    faultHook() = std::move(Hook);
}

QString AdrStreamCheckText(const QByteArray &Digest)
{
    return QString::fromLatin1(Digest.toHex());
}

QString NewStreamKey()
{
    // The container tells a plain blob from an enciphered one by its first two bytes: a key whose
    // encipherment of the zlib header 78 9C would still look plain is drawn again.
    for (;;) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        const QString key =
            QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex().toUpper();
        QByteArray probe("\x78\x9C", 2);
        EncryptStreamRC4(probe, key);
        if (TBinaryDB::BlobLooksEnciphered(probe))
            return key;
    }
}

namespace {
bool saveAdrFileTo(const QString &Scope, const QString &FileName, const QString &RealFile, const QString &FormatVersion,
                   int IntoFd);
} // namespace

std::optional<TFileIdentity> LastWrittenFileIdentity()
{
    return t_lastWritten;
}

bool SaveAdrFile(const QString &Scope, const QString &FileName, bool ShowProgress, const QString &FormatVersion)
{
    // by name (helper): resolves the file its caller names once; every later step takes that value
    return SaveAdrFileTo(Scope, FileName, ResolvedFilePath(FileName), ShowProgress, FormatVersion);
}

bool SaveAdrFileTo(const QString &Scope, const QString &FileName, const QString &RealFile, bool ShowProgress,
                   const QString &FormatVersion)
{
    Q_UNUSED(ShowProgress);
    // by name (helper): saves into the file its caller names
    return saveAdrFileTo(Scope, FileName, RealFile, FormatVersion, -1);
}

bool SaveAdrFileInto(const QString &FileName, int Fd)
{
    // by name (helper): as above
    return saveAdrFileTo(QStringLiteral("all"), FileName, FileName, QStringLiteral("100"), Fd);
}

namespace {
bool saveAdrFileTo(const QString &Scope, const QString &FileName, const QString &RealFile, const QString &FormatVersion, int IntoFd)
{
    const QString &real = RealFile;
    // 1: the open file may be written only with its own session.
    CheckSessionStillValid();
    if (Session().FileReadOnly && InuseFileOf(real) == Session().LockFileName) {
        ShowCannotSaveReason(FileName, Session().LockFileName);
        return false;
    }
    // An existing file this user may not write is never replaced, even when its folder would allow
    // the rename (its mode may have been taken away while it was open).
    if (const auto protection = WriteProtectionOf(real);
        protection == TAdrSession::TWriteProtection::File || protection == TAdrSession::TWriteProtection::Owner) {
        ShowMsg(WriteProtectionText(FileName, protection));
        return false;
    }
    // A file shared through its group keeps that group; a saver outside the group is told so
    // before anything is written.
    // by name (helper): the group of the file its caller names; the write acts through its own descriptor
    if (unsigned gid = 0; !CanKeepGroupOf(real, gid)) {
        ShowMsg(saveFailureText(FileName, Exception(GroupRefusedText(FileName, gid)), true));
        return false;
    }
    // 2: any other target is reserved for the time of the save; a new file the caller made and
    // holds (IntoFd) is nobody else's and is never renamed over.
    QString targetLock, targetSession;
    if (IntoFd < 0) {
        faultPoint("reserve");
        if (!reserveTarget(FileName, real, targetLock, targetSession))
            return false;
    }
    t_lastWritten.reset();
    QString failure;
    // by name (helper): writes the file its caller names
    const bool result = writeAdrFile(Scope, FileName, real, FormatVersion, targetLock, targetSession, failure, IntoFd);
    ReleaseInuseFile(targetLock, targetSession);
    if (!failure.isEmpty())
        ShowMsg(failure);
    // The stamp is that of the open file itself: a copy beside it (same lock file, another
    // extension) must not stand in for it.
    // by name (helper): compares the name its caller gives with the open file's
    if (result && !Session().LockAdrFileName.isEmpty() && AbsoluteFilePath(FileName) == Session().LockAdrFileName) {
        // by name (helper): the stamp of the file its caller names
        RememberFileStamp(real);
        // A container is read back and compared before it takes the file's place: the version the
        // next save may keep copies of.
        if (LowerFileExt(FileName) != QLatin1String(".qvb")) {
            Session().WholeFilePath = real;
            // The file that was written, as its descriptor showed it right after the rename.
            Session().WholeFileIdentity = t_lastWritten;
        }
    }
    return result;
}
} // namespace

bool SaveAdrFileQuietly(const QString &FileName, const QStringList &Categories, int IntoFd)
{
    const TWholeFileWrite whole;
    // by name (helper): resolves the file its caller names once; every later step takes that value
    const QString real = ResolvedFilePath(FileName);
    // A target replaced by a rename is reserved through its lock meanwhile; a new file the caller
    // made and holds (IntoFd) is nobody else's.
    QString targetLock, targetSession;
    if (IntoFd < 0) {
        targetLock = InuseFileOf(real);
        if (!CreateInuseFile(targetLock, targetSession))
            return false;
    }
    bool result = false;
    t_quietSave = true;
    try {
        TAdrTextWriteParams params;
        params.Scope = QStringLiteral("all");
        params.FormatVersion = QStringLiteral("100");
        params.Categories = Categories;
        // Made a piece at a time on the list threads, as a save does: a list thread still busy
        // with the work that keeps the main thread from ending leaves its share to this thread.
        const TStreamProducer produce = [&](const std::function<void(QByteArray &&)> &Piece) { WriteAdrTextUtf8(params, Piece); };
        // by name (helper): writes the file its caller names
        saveContainer(FileName, real, produce, Session().FileInfo.PassWordUtf8, targetLock, targetSession, IntoFd);
        result = true;
    } catch (const EReplacedUnconfirmed &) {
        // The copy is in place: kept, as a copy not yet confirmed by the system.
        result = true;
    } catch (...) {
    }
    t_quietSave = false;
    ReleaseInuseFile(targetLock, targetSession);
    return result;
}

namespace {

// A copy named in its folder as the kernel resolves that folder, its own name kept: a copy is the
// program's own file, so a link at its name is never followed to the file it names (a member of a
// shared backup folder may have put it there, pointing to a private file of the user's), and the
// lock of its write goes beside the copy, never beside that file.
QString copyInItsFolder(const QString &CopyFile)
{
    QString folder, name;
    // by name (helper): the copy's folder and name as its caller gives them, nothing followed yet
    SplitFolderAndName(AbsoluteFilePath(CopyFile), folder, name);
    // by name (helper): resolves the folder of the copy its caller names
    const QString real = ResolvedFilePath(folder);
    return real.endsWith(QLatin1Char('/')) ? real + name : real + QLatin1Char('/') + name;
}

} // namespace

bool RewriteAdrCopy(const QString &CopyFile, const QByteArray &Stream, const QString &Password, bool OwnLock, QString &Error,
                    bool *Held, const struct stat *CopyWas)
{
    const TWholeFileWrite whole;
    Error.clear();
    if (Held)
        *Held = false;
    // A copy is the program's own file: never written through a link or over another user's file.
    // by name (helper): refuses a link or another user's file at the copy's name its caller gives, before the copy is
    //   written in its held folder
    if (OwnFileStateOf(CopyFile) == TOwnFileState::NotOwn) {
        Error = OsErrorText(NotOwnFileError);
        return false;
    }
    // by name (helper): resolves the folder of the copy its caller names once; every later step takes that value
    const QString real = copyInItsFolder(CopyFile);
    // A ".BAK" shares the lock of the open file beside it, which this program holds; any other
    // copy is reserved through a lock of its own for the time of the write.
    QString targetLock, targetSession;
    if (!OwnLock) {
        targetLock = InuseFileOf(real);
        if (!CreateInuseFile(targetLock, targetSession)) {
            if (Held)
                *Held = LastInuseCreateError() == EEXIST;
            Error = QStringLiteral("Die Datei ist in Benutzung oder kann nicht reserviert werden.");
            return false;
        }
    }
    // The open file's session is not this write's business (it may run on another thread).
    const bool quiet = t_quietSave;
    t_quietSave = true;
    bool result = false;
    try {
        const TStreamProducer produce = [&](const std::function<void(QByteArray &&)> &Piece) { Piece(QByteArray(Stream)); };
        // by name (helper): writes the copy its caller names
        saveContainer(CopyFile, real, produce, Password, targetLock, targetSession, -1, CopyWas);
        result = true;
    } catch (const EReplacedUnconfirmed &e) {
        // The copy with the new password is in place: it is kept, and what is not sure is said.
        Error = UnconfirmedWriteText(CopyFile, e.ErrorCode());
        result = true;
    } catch (const Exception &e) {
        const auto *os = dynamic_cast<const EOSError *>(&e);
        Error = os ? GermanOsErrorText(os->ErrorCode()) : e.Message();
    } catch (const std::exception &e) {
        Error = QString::fromLocal8Bit(e.what());
    }
    t_quietSave = quiet;
    ReleaseInuseFile(targetLock, targetSession);
    return result;
}

TCopyWrite EncipherAdrCopy(const QString &CopyFile, const TCopyKeys &Keys, bool OwnLock, TInuseBatch &Locks, QString &Error)
{
    const TWholeFileWrite whole;
    Error.clear();
    // by name (helper): resolves the folder of the copy its caller names once; every later step takes that value
    const QString real = copyInItsFolder(CopyFile);
    QString targetLock, targetSession;
    if (!OwnLock) {
        targetLock = InuseFileOf(real);
        if (!Locks.Create(targetLock, targetSession)) {
            Error = QStringLiteral("Die Datei ist in Benutzung oder kann nicht reserviert werden.");
            return LastInuseCreateError() == EEXIST ? TCopyWrite::Held : TCopyWrite::Failed;
        }
    }
    const bool quiet = t_quietSave;
    t_quietSave = true;
    TCopyWrite result = TCopyWrite::Failed;
    try {
        // The copy's folder is held from here on: the copy is read, and replaced, in it.
        // by name (helper): reads and replaces the copy its caller names in its held folder
        TWorkFileWrite workFile(real);
        const TFolderHandle &folder = workFile.Folder();
        QString folderPath, part;
        SplitFolderAndName(real, folderPath, part);
        // Read under the lock: no other program of ours writes the copy meanwhile. Opened without
        // following a link; the file read is the one that is replaced, or none.
        QByteArray bytes;
        struct stat was {};
        {
            const int fd = folder.OpenRegular(part, &was, false);
            if (fd < 0)
                throw EOSError(-fd, QStringLiteral("Lesen: ") + real);
            const int err = ReadAllFromFd(fd, std::numeric_limits<qint64>::max() / 2, bytes);
            ::close(fd);
            if (err != 0)
                throw EOSError(err, QStringLiteral("Lesen: ") + real);
        }
        TCopyRekeyed made;
        const TCopyRekey what = RekeyCopyBytes(bytes, Keys, made);
        bytes = QByteArray();
        switch (what) {
        case TCopyRekey::Done:
            break;
        case TCopyRekey::NotRead:
            result = TCopyWrite::NotRead;
            break;
        case TCopyRekey::Nothing:
            result = TCopyWrite::Nothing;
            break;
        }
        if (what == TCopyRekey::Done) {
            workFile.Make();
            faultPoint("workfile");
            workFile.WriteAll(made.Bytes);
            // What was made was checked as a reader reads it; what is on the disk must be exactly that.
            faultPoint("readback");
            workFile.CheckHolds(made.Bytes);
            workFile.PutInPlace(targetLock, targetSession, &was);
            result = TCopyWrite::Written;
        }
    } catch (const EReplacedUnconfirmed &e) {
        // The copy with the password is in place: it is kept, and what is not sure is said.
        Error = UnconfirmedWriteText(CopyFile, e.ErrorCode());
        result = TCopyWrite::Unconfirmed;
    } catch (const Exception &e) {
        const auto *os = dynamic_cast<const EOSError *>(&e);
        Error = os ? GermanOsErrorText(os->ErrorCode()) : e.Message();
        result = TCopyWrite::Failed;
    } catch (const std::exception &e) {
        Error = QString::fromLocal8Bit(e.what());
        result = TCopyWrite::Failed;
    }
    t_quietSave = quiet;
    Locks.Release(targetLock, targetSession);
    return result;
}

bool SaveReservedTextFile(const QString &FileName, const QByteArray &Bytes, QString &Error)
{
    const TWholeFileWrite whole;
    Error.clear();
    // by name (helper): resolves the file its caller names once; every later step takes that value
    const QString real = ResolvedFilePath(FileName);
    QString targetLock, targetSession;
    if (!reserveTarget(FileName, real, targetLock, targetSession))
        return false;
    bool result = false;
    try {
        // by name (helper): writes the file its caller names
        saveTextFile(real, Bytes, targetLock, targetSession);
        result = true;
    } catch (const EReplacedUnconfirmed &e) {
        Error = UnconfirmedWriteText(FileName, e.ErrorCode());
        result = true;
    } catch (const Exception &e) {
        Error = e.Message();
    } catch (const std::exception &e) {
        Error = QString::fromLocal8Bit(e.what());
    }
    ReleaseInuseFile(targetLock, targetSession);
    return result;
}

bool SaveCopyAs()
{
    const QString remembered = Session().CurrentFileName;
    TSaveDialogRequest req;
    req.Filter = QStringLiteral("Adressendateien (*.qlmap)|*.qlmap|Adressendateien qlm 9 (*.qvb)|*.qvb|"
                                "Adressendateien qlm 6-8 (*.qvb)|*.qvb");
    req.DefaultExt = QStringLiteral("*.qlmap");
    req.InitialDir = QFileInfo(Session().CurrentFileName).path() + QLatin1Char('/');
    req.FileName = ReplaceFileExt(Session().CurrentFileName, QString()) + QStringLiteral("-Kopie");
    req.Title = QStringLiteral("Datei speichern unter als KOPIE ( *.qlmap oder *.qvb Format )...");
    for (;;) {
        if (!SessionHooks().SaveFileDialog || !SessionHooks().SaveFileDialog(req))
            return false;
        QString name = req.FileName;
        QString version = QStringLiteral("100");
        switch (req.FilterIndex) {
        case 1:
            name = ReplaceFileExt(name, QStringLiteral(".qlmap"));
            break;
        case 2:
            version = QStringLiteral("90");
            name = ReplaceFileExt(name, QStringLiteral(".qvb"));
            break;
        case 3:
            version = QStringLiteral("60");
            name = ReplaceFileExt(name, QStringLiteral(".qvb"));
            break;
        default:
            break;
        }
        if (name == Session().CurrentFileName && Session().NetworkMode) {
            ShowMsg(QStringLiteral("Sie können eine im Netzwerkmodus genutzte Datei nicht mit dem Befehl \"Speichern "
                                   "unter\" unter dem gleichen Namen speichern!") +
                    QStringLiteral("\r\r") + QStringLiteral("Wählen Sie bitte einen anderen Namen!"));
            continue;
        }
        // A name that cannot be written is said so before anything is asked about overwriting it.
        if (const auto protection = WriteProtectionOf(name); protection != TAdrSession::TWriteProtection::None) {
            ShowMsg(WriteProtectionText(name, protection));
            continue;
        }
        // by name (user-named): whether the name the user typed exists (the replace question)
        if (QFileInfo::exists(name) &&
            MsgDlg(QStringLiteral("Die Datei ") + name + QStringLiteral(" existiert bereits!") + QStringLiteral("\r\r") +
                       QStringLiteral("Überschreiben?"),
                   mtInformation, mbYesNo, 0) != mrYes)
            continue;
        Session().CurrentFileName = name;
        const bool net = Session().NetworkMode;
        Session().NetworkMode = false;
        bool ok = false;
        try {
            // by name (user-named): the name the user typed in the save dialog
            ok = SaveAdrFile(QStringLiteral("all"), name, true, version);
        } catch (...) {
            Session().NetworkMode = net;
            Session().CurrentFileName = remembered;
            throw;
        }
        Session().NetworkMode = net;
        Session().CurrentFileName = remembered;
        return ok;
    }
}
