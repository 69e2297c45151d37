#include "adr_load.h"

#include "tw_memory.h"

#include "adr_close.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_save.h"
#include "adr_session.h"
#include "adr_textstream.h"
#include "autobackup.h"
#include "copy_cipher.h"
#include "file_copies.h"
#include "backup_restore.h"
#include "password_copies.h"
#include "recovery_offer.h"
#include "file_commands.h"
#include "lock_session.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_codepage.h"
#include "tw_crypt.h"
#include "tw_fileidentity.h"
#include "tw_msgdlg.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_sidethread.h"
#include "tw_tablefile.h"
#include "tw_tools.h"
#include "tw_version.h"
#include "tw_workfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString AllCategories = QStringLiteral("*.* Alle");

// The standard column names "ID" ... "Tabelle3" in upper case.
void resetFileFieldList()
{
    SplitTextToList(Session().FileFieldList, QStringLiteral("ID;") + AdrFieldNamesText, QLatin1Char(';'));
}

// The record lines whose number the reader could not read, one message each.
void reportInvalidLines(const TAdrTextBody &Body)
{
    for (const QString &line : Body.InvalidLines)
        MsgBox(nullptr, InvalidDataLineText(line), QString(), MB_OK);
}

QString kbText(qint64 Bytes)
{
    return QString::number(Bytes / 1024) + QStringLiteral(" kb");
}

enum class TCheck { Go, Abort };

// The ".BAK" beside the file FileName resolves to, as it is spelled on disk; empty when there is
// none.
QString bakBeside(const QString &FileName)
{
    // by name (look only): names the ".BAK" beside the file in a message; opening it is the user's own choice
    const QString bak = BakFileName(ResolvedFilePath(FileName));
    // by name (look only): as above
    return QFileInfo(bak).isFile() ? bak : QString();
}

// Where the copies of a file are: the restore command for its automatic backups when it has any
// (following it otherwise ends in "Keine Backup-Dateien gefunden!"), and the ".BAK" beside it when
// there is one, which the text names as <tx2>.
QString copiesAdvice(bool WithRestore, bool WithBak)
{
    QString text;
    if (WithRestore)
        text = QStringLiteral(
            "Rufen Sie im Menü \"Datei\" den Befehl \"Datei Wiederherstellen...\" auf: Dort geben Sie diese Datei als "
            "wiederherzustellende Datei an, und \"Backup-Dateien suchen...\" führt ihre automatisch erstellten "
            "Sicherungskopien auf. Die gewählte Kopie wird an Stelle der Datei geladen und mit \"Speichern\" wieder zu "
            "dieser Datei.");
    if (WithBak)
        text += (WithRestore ? QStringLiteral("<cr><cr>Die Fassung vor dem letzten Speichern liegt außerdem neben der Datei als")
                             : QStringLiteral("Die Fassung vor dem letzten Speichern liegt neben der Datei als")) +
                QStringLiteral("<cr><cr><tx2><cr><cr>Sie lässt sich mit \"Öffnen\" öffnen (Dateityp \"Alle Dateien\"). "
                               "Enthält sie Ihre Adressen wie gewünscht, speichern Sie sie mit \"Speichern unter...\" wieder "
                               "unter dem Namen der Datei.");
    return text;
}

// Whether the restore command can list copies of the file; when it can, the restore dialog will
// propose the file, as the advice that names the command says.
bool offerRestore(const QString &FileName)
{
    // by name (look only): whether the file has copies to restore picks only the advice of a message
    if (!HasBackupCopies(FileName))
        return false;
    Session().RestoreProposal = FileName;
    return true;
}

// A container whose data cannot be whole: a stream that inflates beyond anything an address file
// holds, a check value that does not match, a stored stream that is damaged. Nothing is loaded,
// the file on disk stays as it is.
QString damagedFileText(const QString &FileName)
{
    const QString bak = bakBeside(FileName);
    const QString advice = copiesAdvice(offerRestore(FileName), !bak.isEmpty());
    return ExpandMsgPlaceholders(QStringLiteral("Die Datei <tx1> ist beschädigt und kann nicht geöffnet werden.<cr><cr>Die "
                                                "Datei wurde nicht verändert.") +
                                     (advice.isEmpty() ? QString() : QLatin1Char(' ') + advice),
                                 {FileName, bak});
}

void showDamagedFile(const QString &FileName)
{
    ShowMsg(damagedFileText(FileName));
}

// A file that is not an address file at all (no container's mark at its start) says so; it is
// not asked about a password and not offered to be read again.
void showNotAnAddressFile(const QString &FileName)
{
    ShowMsg(ExpandMsgPlaceholders(
        QStringLiteral("Die Datei <tx1> ist keine Adressdatei von Quillmap und kann nicht geöffnet werden.<cr><cr>Die "
                       "Datei wurde nicht verändert."),
        {FileName}));
}

// Why a container could not be read when no password was asked for: no access (the retry question
// says so), no container at all, or a container whose structure is broken.
TContainerRead unreadableContainer(const QString &FileName)
{
    int error = 0;
    // by name (helper): reads the first bytes of the file its caller names, to say why it could not be read
    const int fd = OpenNamedRegularFile(FileName, O_RDONLY, error);
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return TContainerRead::Empty;
    }
    return f.read(TBinaryDB::Magic.size()) == TBinaryDB::Magic ? TContainerRead::Damaged : TContainerRead::NotAddressFile;
}

// Why the table file Tf could not load FileName.
TContainerRead loadFailure(const TCSVTableFile &tf, const QString &FileName)
{
    if (tf.DataDamaged)
        return TContainerRead::Damaged;
    if (tf.PasswordErrorOrCancel)
        return TContainerRead::PasswordCancelled;
    // A password was given but opened nothing.
    // by name (helper): as above
    return tf.PassWord.isEmpty() ? unreadableContainer(FileName) : TContainerRead::WrongPassword;
}

TContainerRead streamOfTables(TCSVTableFile &tf, QByteArray &Bytes, QString &ContainerPw);

// The stream of a ".qlmap" container as the bytes stored (UTF-8 with byte-order mark as written).
// NeverAsk: nothing is asked or told (a read on a thread of its own); a container that needs a
// password ends with PasswordCancelled.
// Password: tried alone, without asking (with NeverAsk).
// ShownName: the name the password question gives the file when FileName is none the user knows
// (a copy read through the descriptor it was checked on).
TContainerRead readContainerBytes(const QString &FileName, QByteArray &Bytes, QString &ContainerPw, bool NeverAsk = false,
                                  const QString &Password = QString(), const QString &ShownName = QString())
{
    Bytes.clear();
    // Reading opens the file for reading only; whether it may be written is the lock's and the
    // file mode's question (AcquireFileLock), not that of a handle held open for writing.
    TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
    tf.ShowReadOnlyMessage = false;
    tf.NeverAsk = NeverAsk;
    tf.AskName = ShownName;
    // A container under another name (the ".BAK" beside a file is a byte copy of it) is read as
    // the container it is, not as a table text. A file read through its descriptor is named by
    // ShownName.
    const QString named = ShownName.isEmpty() ? FileName : ShownName;
    // by name (helper): the first bytes of the file its caller names
    if (LowerFileExt(named) == QLatin1String(".qlmap") ? LowerFileExt(FileName) != QLatin1String(".qlmap")
                                                       : FirstBytesOfFile(FileName, TBinaryDB::Magic.size()) == TBinaryDB::Magic)
        tf.IsBinary = true;
    // by name (helper): reads the container its caller names
    if (!tf.LoadFromFile(FileName, Password))
        // by name (helper): reads the first bytes of the file its caller names, to say why it could not be read
        return loadFailure(tf, FileName);
    return streamOfTables(tf, Bytes, ContainerPw);
}

// The address stream of the container whose tables Tf has read, checked against its check value;
// ContainerPw receives the password that opened it.
TContainerRead streamOfTables(TCSVTableFile &tf, QByteArray &Bytes, QString &ContainerPw)
{
    // A container without its table has lost what points to the addresses.
    if (tf.TheTableList.isEmpty())
        return TContainerRead::Damaged;
    TCSVTableList *table = tf.TheTableList.first();
    TPFileInfo pfi;
    try {
        pfi.SetPFileInfo(table->gfc(QStringLiteral("QLMQVBFILE"), 0));
    } catch (const EConvertError &) {
        // A position that is no number points nowhere: the entry is damaged.
        return TContainerRead::Damaged;
    }
    if (!tf.BinaryDB)
        return TContainerRead::Damaged;
    QByteArray ms;
    // The entry's key (empty in files whose stream is stored plain) opens an enciphered stream.
    const QString check = table->GetSectionKeyVal(QStringLiteral("Options"), AdrStreamCheckKey, QString());
    if (check.isEmpty()) {
        if (!tf.BinaryDB->ExtractFileStreamFromStream(ms, pfi.start, pfi.size, pfi.md5))
            return TContainerRead::Damaged;
    } else {
        // The check value is taken on a thread of its own while the inflating goes on.
        TSha256 hash;
        bool extracted = false;
        {
            TSideThread hashing;
            extracted = tf.BinaryDB->ExtractFileStreamFromStream(
                ms, pfi.start, pfi.size, pfi.md5,
                [&](const char *Data, qsizetype Size) {
                    hashing.Post([&hash, Data, Size] { hash.Add(QByteArrayView(Data, Size)); });
                },
                [&] { hashing.Wait(); });
            hashing.Wait();
        }
        if (!extracted || check.compare(AdrStreamCheckText(hash.Result()), Qt::CaseInsensitive) != 0)
            return TContainerRead::Damaged;
    }
    ContainerPw = tf.PassWord;
    Bytes = std::move(ms);
    return TContainerRead::Ok;
}

// A container's stream read ahead, for the load of the same file that follows.
struct TReadAhead {
    QString Path; // the file behind every link
    TFileIdentity Identity;
    QByteArray Bytes;
    bool Utf8 = false; // TAdrTextLines::Utf8Usable of the bytes
    qsizetype Start = 0;
    QString Password; // the password that opened the container (empty for none)
};
// Touched by the main thread only; the reading thread hands its result over through the future.
std::future<std::optional<TReadAhead>> g_fileAhead;
bool g_tookReadAhead = false;

// A backup copy read for the restore of a file, standing in for that file at its next load
// (PrepareCopyRestoreQuietly): the container's stream, or an old text file's text.
struct TStandIn {
    QString Target; // the file it stands in for, as the restore names it
    TReadAhead Read; // Bytes, Utf8, Start, Password; Identity: the copy's
    bool IsText = false;
    QString Text;
};
std::optional<TStandIn> g_standIn;

// The copy prepared to stand in for FileName, taken once; one prepared for another file is dropped.
std::optional<TStandIn> takeStandIn(const QString &FileName)
{
    std::optional<TStandIn> r;
    if (g_standIn && g_standIn->Target == FileName)
        r = std::move(g_standIn);
    g_standIn.reset();
    return r;
}

// The read ahead of FileName when it is there and the file is still the one it was read from;
// taken once, whether it fits or not.
std::optional<TReadAhead> takeReadAhead(const QString &RealFile)
{
    if (!g_fileAhead.valid())
        return std::nullopt;
    std::optional<TReadAhead> r = g_fileAhead.get();
    // by name (helper): whether the file its caller names is still the one read ahead
    if (!r || r->Path != RealFile || FileIdentityOf(r->Path) != r->Identity)
        return std::nullopt;
    return r;
}

// What a load found out about the file itself: whether it was read whole (not a recovery copy in
// its place, every record line readable, as many addresses as its version record says, at least
// one), and the version read (device, inode, size, times), unchanged from before the read to after it.
struct TReadOutcome {
    bool Whole = false;
    std::optional<TFileIdentity> Identity;
    qint64 CopySize = 0; // the size of a copy read in the file's place
};

TCheck checkNetworkUseMarks(const QString &FileName)
{
    if (AnsiToUnicode(Session().FileInfo.NetUse) != VerNetUse)
        return TCheck::Go;
    if (AnsiToUnicode(Session().FileInfo.OnlyNetUse) == VerOnlyNetUse) {
        ShowMsg(ExpandMsgPlaceholders(
            QStringLiteral("Achtung! Die Datei <tx1> ist zur ausschließlichen gemeinsamen Nutzung im Netzwerk "
                           "gekennzeichnet!<cr><cr>Diese Datei kann daher nur im Netzwerkmodus bearbeitet werden.<cr><cr>"
                           "Diesen Status kann nur der Netzwerk-Adminstrator mit dem Programm Quillmap - Server ändern."),
            {FileName}));
        CloseAdrFileSilently();
        return TCheck::Abort;
    }
    const int r = MsgDlg(
        ExpandMsgPlaceholders(
            QStringLiteral("Achtung! Die Datei <cr><cr><tx1><cr><cr>ist zur gemeinsamen Nutzung im Netzwerk "
                           "gekennzeichnet!<cr><cr>Soll die Datei trotzdem im Einzelplatz-Modus geöffnet werden?<cr><cr>"
                           "Falls Sie sicher sind, dass zur Zeit nur Sie diese Datei bearbeiten, können Sie die Datei ohne "
                           "weiteres öffnen. Falls zur Zeit noch andere Anwender die Datei bearbeiten, müssen Sie die Datei "
                           "im Netzwerkmodus öffnen, ansonsten sind Datenverluste zu erwarten!"),
            {FileName}),
        mtInformation, mbYesNo, 100);
    if (r == mrYes)
        return TCheck::Go;
    if (!Session().ServerName.isEmpty())
        Session().NetworkMode = true;
    CloseAdrFileSilently();
    return TCheck::Abort;
}

// The question after nothing could be read from FileName; True: read it again.
bool askReadAgain(const QString &FileName)
{
    return MsgDlg(QStringLiteral("Konnte Datei ") + FileName + QStringLiteral(" nicht öffnen.") + LineBreaks(2) +
                      QStringLiteral("Entweder besteht kein Zugriff oder ein erforderliches Passwort wurde nicht oder falsch "
                                     "eingegeben.") +
                      LineBreaks(2) + QStringLiteral("Erneut versuchen?"),
                  mtWarning, mbYesNo, 0) == mrYes;
}

QString newerVersionText(const QString &Version)
{
    return QStringLiteral("Sie haben versucht eine neuere Dateiversion ( ") + Version + QStringLiteral(" ) ") +
           QStringLiteral("zu laden, die mit Quillmap ") + QStringLiteral("10.15") + QStringLiteral(" aber nicht geladen werden ") +
           QStringLiteral("kann. Maximal kann die Dateiversion ( ") + QStringLiteral("100") + QStringLiteral(" ) geladen werden.");
}

TCheck checkFileVersion(const QString &FileName, int &V, TDataReadmode &Mode)
{
    V = StrToInt(AnsiToUnicode(Session().FileInfo.FileVersion));
    if (V < 100) {
        if (!Session().NetworkMode)
            Session().AdrFileModified = true;
        if (V <= 44)
            Mode = Datensatz;
        if (V == 2) {
            Session().FieldCaptions = IniReadString(QStringLiteral("Zusaetze"), QStringLiteral("Fields"), DefaultFieldCaptions);
            if (IniReadString(QStringLiteral("Optionen"), QStringLiteral("Birthdayfile"), QString()).isEmpty())
                IniWriteString(QStringLiteral("Optionen"), QStringLiteral("Birthdayfile"), FileName);
            LoadFilterList(Session().FilterList);
        }
    } else if (V > 100) {
        ShowMsg(newerVersionText(AnsiToUnicode(Session().FileInfo.FileVersion)));
        return TCheck::Abort;
    }
    return TCheck::Go;
}

TCheck checkOldFilePassword(const QString &FileName)
{
    if (Session().FileInfo.Password.isEmpty())
        return TCheck::Go;
    Session().FileInfo.Password = UnscramblePassword(Session().FileInfo.Password);
    if (Session().LoadFromNetStream)
        return TCheck::Go;
    QString entry;
    const bool ok = SessionHooks().AskOldFilePassword && SessionHooks().AskOldFilePassword(FileName, entry);
    if (ok && !entry.isEmpty() && UnicodeToAnsi(entry) == Session().FileInfo.Password)
        return TCheck::Go;
    // A refused file was never opened: nothing may be asked about or saved over it.
    ShowMsg(ok ? QStringLiteral("Falsches Passwort") : QStringLiteral("Dateiladen abgebrochen!"));
    CloseAdrFileSilently();
    return TCheck::Abort;
}

void readVersion2File(const QString &FieldNameLine, TAdrTextLines &Lines, const QString &FileName)
{
    QString backup = AutoBackupFolder();
    if (!backup.endsWith(QLatin1Char('/')))
        backup += QLatin1Char('/');
    ShowMsg(QStringLiteral("Es wurde eine frühere Dateiversion der Adressendatei ") + QStringLiteral("(Version 2.x) entdeckt!") +
            QStringLiteral("\r\r") + QStringLiteral("Beim Speichern wird die Datei in das Format der Version ") +
            QStringLiteral("10.15") + QStringLiteral(" konvertiert und überschrieben.") + QStringLiteral("\r\n") +
            QStringLiteral("Wenn Sie die Einstellungen für das Autosichern nicht geändert haben, wurde die Datei bereits in ") +
            QStringLiteral("das Verzeichnis ") + QStringLiteral("\r\n\r\n") + backup + GermanWeekdayName(SessionNow().date()) +
            QStringLiteral("\r\n\r\n") +
            QStringLiteral("ln der ursprünglichen Form kopiert und kann bei Bedarf mit der alten Version weiterverwendet werden."));
    Session().FilterList.Clear();
    Session().LastFileName = FileName;
    Session().FileFieldList.Clear();
    SplitTextToList(Session().FileFieldList, FieldNameLine, SepFields);
    if (!Session().LoadFromNetStream)
        // by name (helper): the size of the file its caller names, for the status line
        SessionSetStatusPanel(2, kbText(GetFileSizeOf(FileName)));
    // Version-2 lines carry no usable ID: they are numbered 1, 2, 3, ... in line order, whatever
    // an ID column of the file holds.
    const int first = Session().AdrList.Count();
    reportInvalidLines(ReadAdrTextBody(Lines, Datensatz, 20));
    int number = 0;
    for (int i = first; i < Session().AdrList.Count(); ++i)
        Session().AdrList[i]->ID = ++number;
    Session().HighestAdrID = number;
    if (!Session().NetworkMode)
        Session().AdrFileModified = true;
}

void applyTableDefs()
{
    if (Session().TableDefList.Count() == 0) {
        Session().TableDefList.Add(QStringLiteral("Tabelle1") + SepFields + QStringLiteral("Feld1") + SepItems +
                         QStringLiteral("Feld2") + SepItems + QStringLiteral("Feld3"));
        Session().TableDefList.Add(QStringLiteral("Tabelle2"));
        Session().TableDefList.Add(QStringLiteral("Tabelle3"));
    }
    // Files with fewer than three table lines get the default names for the missing ones.
    while (Session().TableDefList.Count() < 3)
        Session().TableDefList.Add(QStringLiteral("Tabelle") + QString::number(Session().TableDefList.Count() + 1));
    emit Session().TableDefsChanged(Session().TableDefList.ToStringList());
}

void setupCategories(const QStringList &FromFile, bool SeenInFile)
{
    QStringList items = SeenInFile ? FromFile : SessionGetCategories();
    if (items.isEmpty()) {
        // The categories used in the addresses.
        for (const TAdresse *a : Session().AdrList) {
            if (a->Deleted != 0)
                continue;
            for (const QString &c : a->Kategorie.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
                const QString t = c.trimmed();
                if (!t.isEmpty() && !items.contains(t))
                    items.append(t);
            }
        }
    }
    if (items.isEmpty()) {
        AddDefaultCategories();
        items = SessionGetCategories();
    }
    if (!items.contains(AllCategories))
        items.append(AllCategories);
    SessionSetCategories(items, 0);
}

void applyStartView(const QString &FileName)
{
    // -1 until a new address of this file has been given a category.
    Session().CurrentKatIndex = IniReadInteger(QStringLiteral("LetzteKategorie"), QFileInfo(FileName).fileName(), -1);
    Session().CurrentKatName.clear();
    Session().StartViewSetting = IniReadString(QStringLiteral("LoadKat"), FileName, DefaultStartView);
    const QString f1 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 1);
    const QString f2 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 2);
    const QString f3 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 3);
    const QString f4 = GetSepField(QLatin1Char('#'), Session().StartViewSetting, 4);
    auto apply = [](const QString &Filter) {
        emit Session().StartFilterRequested(Filter);
    };
    if (!f1.isEmpty()) {
        if (f1 != AllCategories)
            apply(QStringLiteral("/K:") + f1);
    } else if (!f2.isEmpty()) {
        if (f2 != AllCategories)
            apply(QStringLiteral("/K:") + f2);
    } else if (!f3.isEmpty()) {
        apply(QStringLiteral("/F:") + f3);
    }
    int id = 0;
    if (!f4.isEmpty() && TryStrToInt(f4, id)) {
        for (int row = 0; row < Session().ViewList.Count(); ++row) {
            const int idx = Session().ViewList.Objects(row);
            if (idx >= 0 && idx < Session().AdrList.Count() && Session().AdrList[idx]->ID == id) {
                Session().ViewList.ItemIndex = row;
                Session().CurrentAdrIndex = idx;
                break;
            }
        }
    }
}

// What one reading of a container gave its load: the stream (known to be usable UTF-8 from Start,
// when Utf8 is set), the version of the file it came from when that stood still, the password that
// opened it, how the reading went, and whether a recovery copy stands in for the file.
struct TContainerForLoad {
    QByteArray Bytes;
    std::optional<bool> Utf8;
    qsizetype Start = 0;
    std::optional<TFileIdentity> Version;
    QString Password;
    TContainerRead Read = TContainerRead::Ok;
    bool FromRecovery = false;
};

// One reading of the ".qlmap" file FileName (resolved to RealFile) for its load: the stream read
// ahead when there is one (Ahead, taken), else the file read now, asking its password. With
// OfferCopies (cleared here) its recovery copies are looked at once the file was read, with the
// password that opened it: changes an end of the program kept in one and that are in no file
// since are offered, and a copy the user takes stands in for the file, under the file's name
// (recovery_offer.h).
TContainerForLoad readForLoad(const QString &FileName, const QString &RealFile, std::optional<TReadAhead> &Ahead,
                              bool &OfferCopies)
{
    TContainerForLoad r;
    if (Ahead) {
        // Read while the program started, or before the file open until now was closed for this
        // one (with the password that opened it then).
        r.Bytes = std::move(Ahead->Bytes);
        r.Utf8 = Ahead->Utf8;
        r.Start = Ahead->Start;
        r.Password = Ahead->Password;
        r.Version = Ahead->Identity; // unchanged when it was taken
        Ahead.reset();
        g_tookReadAhead = true;
    } else {
        // by name (helper): the identity of the file its caller names, before and after it is read
        const std::optional<TFileIdentity> before = FileIdentityOf(RealFile);
        // by name (helper): reads the container its caller names
        r.Read = readContainerBytes(RealFile, r.Bytes, r.Password);
        // by name (helper): the identity of the file its caller names, before and after it is read
        if (before && FileIdentityOf(RealFile) == before)
            r.Version = before;
    }
    // A password question given up gives up the open: nothing of the copies is asked or said.
    if (!OfferCopies || r.Read == TContainerRead::PasswordCancelled)
        return r;
    OfferCopies = false;
    const bool fileRead = r.Read == TContainerRead::Ok && !r.Bytes.isEmpty();
    TRecoveryTaken taken = OfferRecoveryCopy(FileName, fileRead, fileRead ? r.Password : QString());
    if (taken.Taken) {
        r = TContainerForLoad();
        r.Bytes = std::move(taken.Bytes);
        r.Password = taken.Password;
        r.FromRecovery = true;
    }
    return r;
}

// RealFile: the file FileName resolved to, which is read. ForReading: an open that changes nothing
// (LoadAdrFileForReading). StandIn: a copy read for the restore of FileName, which is read in its
// place (the file itself is not read and need not exist).
bool loadBody(QString &FileName, const QString &RealFile, TReadOutcome &Read, bool ForReading,
              std::optional<TStandIn> &StandIn)
{
    bool result = false;
    bool dirMissing = false;
    bool cancelled = false;
    bool viewSettingsDone = false;
    QString containerPw;
    const bool fromServer = Session().LoadFromNetStream && !StandIn;
    // "ADRESSEN.QVB" from a Windows drive is the same kind of file as "adressen.qvb". A copy
    // standing in for the file is read as what it is.
    const bool isQvb = StandIn ? StandIn->IsText : LowerFileExt(FileName) == QLatin1String(".qvb");
    // What stands in for the file is a copy: its addresses are not in the file yet.
    const bool fromCopy = StandIn.has_value();

    // Step 4: the folder (a network drive may need a moment).
    if (!fromServer && !fromCopy) {
        const QString dir = QFileInfo(FileName).absolutePath();
        // by name (helper): whether the folder of the file its caller names is there (a network drive may wake)
        if (!QFileInfo(dir).isDir()) {
            SessionWait(5000);
            // by name (helper): as above
            if (!QFileInfo(dir).isDir()) {
                ShowMsg(ExpandMsgPlaceholders(
                    QStringLiteral("Das Verzeichnis<cr><cr><tx1><cr><cr>existiert nicht oder ist zur Zeit (z.B. im "
                                   "Netzwerk) nicht verfügbar!"),
                    {dir}));
                dirMissing = true;
            }
        // by name (helper): whether the file its caller names is there (a network drive may wake)
        } else if (!QFileInfo::exists(FileName)) {
            SessionWait(2000);
        }
    }

    // Step 5 and 6: read, with the retry question. A stream of valid UTF-8 is read line by line
    // straight from its bytes; any other is decoded as a whole first.
    QString text;
    QByteArray bytes;
    std::optional<TAdrTextLines> lines;
    QString firstLine;
    bool haveLines = false;
    g_tookReadAhead = false;
    // The stream read ahead serves the file itself only, read the way it is read here.
    std::optional<TReadAhead> ahead;
    if (!fromServer && !fromCopy && !isQvb && !dirMissing && !Session().NetworkMode)
        // by name (helper): takes what was read ahead of the file its caller names, while it is still that file
        ahead = takeReadAhead(RealFile);
    else
        DropAdrFileReadAhead();
    // The version of the file itself that the lines come from, when it stood still while it was read.
    std::optional<TFileIdentity> readVersion;
    // The recovery copies of the file are looked at once, at its first reading; a read leaves them
    // to the open for editing, which offers them and sweeps what a kill left of them.
    bool offerCopies = !fromServer && !fromCopy && !isQvb && !ForReading;
    bool fromRecovery = false;
    for (;;) {
        text.clear();
        bytes.clear();
        readVersion.reset();
        std::optional<bool> utf8;
        qsizetype start = 0;
        if (fromServer) {
            Session().FilterList.Clear();
            if (!Session().NetFileStream.isEmpty())
                text = DecodeAdrText(Session().NetFileStream);
        } else if (StandIn) {
            // Read through the copy's descriptor before the open file was closed for it.
            Session().FilterList.Clear();
            Session().LastFileName = FileName;
            if (StandIn->IsText) {
                text = std::move(StandIn->Text);
            } else {
                bytes = std::move(StandIn->Read.Bytes);
                utf8 = StandIn->Read.Utf8;
                start = StandIn->Read.Start;
                containerPw = StandIn->Read.Password;
            }
            StandIn.reset();
        // by name (helper): whether the file its caller names is there
        } else if (!dirMissing && QFileInfo::exists(FileName)) {
            Session().FilterList.Clear();
            Session().LastFileName = FileName;
            if (isQvb) {
                // by name (helper): the identity of the file its caller names, before and after it is read
                const std::optional<TFileIdentity> before = FileIdentityOf(RealFile);
                // by name (helper): reads the text file its caller names
                LoadTextFileDetectBOM(text, FileName);
                // Text files never hold a NUL character: a page of zeros (a disk that lost what was
                // written) is damage, not a file of an old version with fewer addresses.
                if (text.contains(QChar(0))) {
                    showDamagedFile(FileName);
                    return false;
                }
                // by name (helper): the identity of the file its caller names, before and after it is read
                if (before && FileIdentityOf(RealFile) == before)
                    readVersion = before;
            } else {
                // by name (helper): reads the container its caller names
                TContainerForLoad read = readForLoad(FileName, RealFile, ahead, offerCopies);
                bytes = std::move(read.Bytes);
                utf8 = read.Utf8;
                start = read.Start;
                readVersion = read.Version;
                containerPw = read.Password;
                fromRecovery = read.FromRecovery;
                switch (read.Read) {
                case TContainerRead::Damaged:
                    showDamagedFile(FileName);
                    return false;
                case TContainerRead::NotAddressFile:
                    showNotAnAddressFile(FileName);
                    return false;
                case TContainerRead::PasswordCancelled:
                    cancelled = true;
                    break;
                default:
                    break;
                }
            }
        }
        if (!bytes.isEmpty() && (utf8 ? *utf8 : TAdrTextLines::Utf8Usable(bytes, start))) {
            lines.emplace(QByteArrayView(bytes).sliced(start));
        } else {
            if (!bytes.isEmpty())
                text = DecodeAdrText(bytes);
            bytes.clear();
            lines.emplace(QStringView(text));
        }
        QStringView first;
        if (lines->Next(first)) {
            firstLine = first.toString();
            haveLines = true;
            break;
        }
        if (cancelled || fromServer || fromCopy)
            break;
        if (!askReadAgain(FileName)) {
            SessionSelectFunctionTab(false);
            return false;
        }
        // by name (helper): whether the folder of the file its caller names is there, for the message
        dirMissing = dirMissing && !QFileInfo(QFileInfo(FileName).absolutePath()).isDir();
    }

    TAdrTextBody body;
    bool hasCount = false;
    bool noAddresses = false;
    if (haveLines) {
        // The captions are the file's own: a file without a captions section (older formats)
        // gets the defaults, never those of the file opened before.
        Session().FieldCaptions.clear();
        // Step 7 - 9: the version record and its checks.
        TFileVersionInfo info;
        if (!ParseVersionRecord(firstLine, info, Session().VerRecordCount)) {
            info = TFileVersionInfo();
            info.PassWordUtf8 = Session().FileInfo.PassWordUtf8;
            Session().FileInfo = info;
            // by name (helper): the size of the file its caller names, for the status line
            readVersion2File(firstLine, *lines, FileName);
        } else {
            info.PassWordUtf8 = Session().FileInfo.PassWordUtf8;
            Session().FileInfo = info;
            hasCount = !GetSepField(SepFields, firstLine, 6).isEmpty();
            if (AnsiToUnicode(Session().FileInfo.ProgID) != VerProgID) {
                ShowMsg(QStringLiteral("Datendatei gehört nicht zum Programm!"));
                return false;
            }
            int v = 0;
            TDataReadmode mode = unbekannt;
            if (!fromServer && checkNetworkUseMarks(FileName) == TCheck::Abort)
                return false;
            if (checkFileVersion(FileName, v, mode) == TCheck::Abort)
                return false;
            if (!fromServer)
                emit Session().FileOpened(FileName);
            if (checkOldFilePassword(FileName) == TCheck::Abort)
                return false;
            // Step 10 - 13
            Session().FileFieldList.Clear();
            QStringView names;
            if (lines->Next(names))
                SplitTextToList(Session().FileFieldList, names.toString(), SepFields);
            // by name (helper): as above
            SessionSetStatusPanel(2, kbText(fromServer ? text.size() : fromCopy ? Read.CopySize : GetFileSizeOf(FileName)));
            LoadFileViewSettings(FileName);
            viewSettingsDone = true;
            Session().ViewList.Clear();
            Session().ViewList.ItemIndex = -1;
            Session().AdrList.Clear();
            Session().VerwList.Clear();
            Session().TableDefList.Clear();
            body = ReadAdrTextBody(*lines, mode, AdrRecordVersionOf(v), [](const TAdresse *Adr) {
                if (!Adr->eMail.isEmpty() || !Adr->eMail2.isEmpty()) {
                    for (const QStringView m : {Adr->eMail.view(), Adr->eMail2.view()}) {
                        const qsizetype at = m.indexOf(QLatin1Char('@'));
                        if (at >= 0) {
                            const QString domain = m.mid(at + 1).toString().toLower();
                            if (!domain.isEmpty() && Session().MailDomainList.IndexOf(domain) < 0)
                                Session().MailDomainList.Add(domain);
                        }
                    }
                }
            }, [&] {
                // The stream is read: its memory goes before the shown list is sorted.
                bytes = QByteArray();
                text = QString();
            });
            lines.reset();
            reportInvalidLines(body);
            // Step 14
            applyTableDefs();
            resetFileFieldList();
            if (Session().ViewList.Count() == 0) {
                noAddresses = true;
                const QFileInfo fi(FileName);
                const QString bak = bakBeside(FileName);
                // The ways back name what exists: the restore command for a copy it can restore,
                // and the ".BAK" as it is spelled on disk.
                const QString advice = copiesAdvice(offerRestore(FileName), !bak.isEmpty());
                ShowMsg(ExpandMsgPlaceholders(
                    QStringLiteral("Achtung: Die Datei <tx1> enthielt keine Adressen!") +
                        (advice.isEmpty()
                             ? QString()
                             : QStringLiteral(
                                   "<cr><cr>Falls die Datei beschädigt wurde und Sie die Adressdatei zuvor bereits einmal "
                                   "gespeichert haben, können Sie versuchen, eine der dabei automatisch erstellten "
                                   "Sicherungskopien zurückzuholen.<cr><cr>") +
                                   advice),
                    {fi.fileName(), bak}));
            }
            Session().ViewList.SetSorted(true);
        }
        result = true;
        // The copy's changes are not in the file yet: the next save puts them there.
        if (fromRecovery || fromCopy)
            Session().AdrFileModified = true;

        // Step 15: caption and status.
        if (fromServer) {
            SessionSetCaption(FileCaption(FileName, false) + QStringLiteral(" (Netzwerkmodus)"));
        } else {
            SessionSetCaption(FileCaption(FileName, Options().OptShowDirInCaption));
        }
        ShowFileInStatusBar(FileName);

        // Step 16: the count of the version record.
        const bool countMatches = !hasCount || Session().VerRecordCount == GetAdrCount();
        if (!countMatches)
            ShowMsg(RecordCountWarning(GetAdrCount(), Session().VerRecordCount));
        Read.Whole = !fromRecovery && !fromCopy && !fromServer && readVersion && countMatches && !noAddresses &&
                     body.InvalidLines.isEmpty();
        Read.Identity = readVersion;
    }

    // Step 17: the password of the next save.
    if (result && isQvb && !fromServer) {
        Session().FileInfo.PassWordUtf8 = AnsiToUnicode(Session().FileInfo.Password);
        ShowMsgOpt(
            QStringLiteral("Die Adressdatei: ") + FileName + LineBreaks(2) +
                QStringLiteral("wird beim Speichern in das neue Dateiformat der Version 10 konvertiert (\".qlmap\").") +
                LineBreaks(2) +
                QStringLiteral("Bitte speichern Sie daher auch die neue Version (falls nicht schon zuvor geschehen), damit "
                               "die Daten übernommen werden!") +
                LineBreaks(2) +
                QStringLiteral("Achtung: Haben Sie jedoch lediglich eine alte Dateiversion versehentlich noch einmal "
                               "geöffnet, speichern Sie diese nicht oder nur unter einem anderen ") +
                QStringLiteral("Namen (\"Speichern unter - [ nicht Kopie speichern unter ]\"), da Sie ansonsten Ihre "
                               "Erstübernahme-Datei wieder mit alten Datei-Inhalten überschreiben würden!") +
                LineBreaks(2) + QStringLiteral("Die alte Dateiversion bleibt unverändert.") + LineBreaks(2) +
                QStringLiteral("Bitte passen Sie ggflls. auch Einträge unter Extras, Optionen, Programmstart und Einträge in "
                               "Dateifavoriten oder ") +
                QStringLiteral("in der Geburtstagserinnerung an!"),
            99123, false);
    } else {
        Session().FileInfo.PassWordUtf8 = containerPw;
    }

    // Step 18 - 21: categories, name list, captions, start view.
    setupCategories(body.Categories, body.CategoriesSeen);
    if (Session().ViewList.Count() > 0) {
        Session().ViewList.ItemIndex = 0;
        Session().CurrentAdrIndex = Session().ViewList.Objects(0);
        emit Session().NameListSetupRequested(Session().ViewList.Count());
        SessionDetailRefresh();
    } else {
        Session().ViewList.ItemIndex = -1;
        Session().CurrentAdrIndex = -1;
        emit Session().NameListSetupRequested(0);
        SessionUpdateAdrView(false);
    }
    if (!viewSettingsDone)
        LoadFileViewSettings(FileName);
    if (Session().FieldCaptions.isEmpty())
        Session().FieldCaptions = DefaultFieldCaptions;
    emit Session().FieldCaptionsChanged(Session().FieldCaptions);
    emit Session().FieldPresetsChanged(!Session().VerwList.Values(QStringLiteral("Feldlistenvorgaben")).isEmpty());
    applyStartView(FileName);

    // Step 22 - 25
    emit Session().FavoriteActivated(FileName);
    if (result && isQvb && !fromServer) {
        const QFileInfo fi(FileName);
        FileName = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".qlmap");
        Session().LastFileName = FileName;
        SessionSetCaption(FileCaption(FileName, true));
        ShowFileInStatusBar(FileName);
    }
    SessionSelectFunctionTab(result);
    if (result && Session().FileReadOnly && !fromServer && !ForReading && !Options().OptAdressAlwaysReadOnlyMode &&
        Options().OptAdressShowReadOnlyMessage) {
        // The file's own mode keeps this user from writing it: that is the reason to give, not
        // another program that might have it open.
        if (Session().WriteProtection == TAdrSession::TWriteProtection::File)
            ShowMsg(WriteProtectionText(Session().LockAdrFileName, TAdrSession::TWriteProtection::File));
        else
            ShowCannotSaveReason(Session().LockAdrFileName);
    }
    return result;
}

} // namespace

QString RecordCountWarning(int Loaded, int Saved)
{
    QString s = QStringLiteral("WARNUNG!!!!!!") + QStringLiteral("\r\r") + QStringLiteral("Eine Prüfung hat ergeben, dass ") +
                QString::number(Loaded) + QStringLiteral(" Datensätze geladen werden konnten. ") + QStringLiteral("\r") +
                QStringLiteral("Zuvor wurden allerdings ") + QString::number(Saved) +
                QStringLiteral(" Datensätze (=Adressen) in die Datei gespeichert!") + QStringLiteral("\r\r") +
                QStringLiteral("Dies deutet darauf hin, dass die Datei wahrscheinlich beschädigt wurde. ") +
                QStringLiteral("\r\r") + QStringLiteral("Sie sollten daher Ihre Daten ") +
                QStringLiteral("überprüfen und im Falle von fehlenden Daten eine Dateiwiederherstellung versuchen (Menü Datei).");
    if (Session().NetworkMode)
        s += QStringLiteral("\r\r") +
             QStringLiteral("Dateien, die im Netzwerkmodus im Zusammenarbeit mit Quillmap Server bearbeitet werden, müssen vom ") +
             QStringLiteral("Administrator wiederhergestellt werden, der das Programm Quillmap Server verwaltet.");
    return s;
}

namespace {

bool loadAdrFile(QString &FileName, bool ForReading)
{
    Session().HighestAdrID = 0;
    // A backup copy read for the restore of this file stands in for it: the file itself need not
    // exist and is not read.
    std::optional<TStandIn> standIn = takeStandIn(FileName);
    // by name (helper): whether the file its caller names is a file
    if (!standIn && !Session().NetworkMode && (FileName.isEmpty() || !QFileInfo(FileName).isFile()))
        return false;
    // What an earlier loading proposed to restore is no longer the file in question.
    Session().RestoreProposal.clear();
    const bool fromDisk = !Session().NetworkMode && !Session().LoadFromNetStream;
    // Resolved once: the lock, the sweep of work files, the stamp and the read all take the file
    // behind every link, the one its saves will write.
    // by name (helper): resolves the file its caller names once; the lock, the sweep, the stamp and the read all take
    //   that value
    const QString real = fromDisk ? ResolvedFilePath(FileName) : FileName;
    // A file that could not be opened does not become the file of the next start.
    const QString lastFileBefore = Session().LastFileName;
    if (fromDisk && ForReading) {
        // Read-only without a lock: what stands beside the file, a lock left behind included, is
        // the business of the next open for editing.
        ReleaseFileLock();
        Session().FileReadOnly = true;
    } else if (fromDisk) {
        // by name (helper): locks the file its caller names
        AcquireFileLockOf(FileName, real);
        // Work files of a save that died with its process go, now that this program holds the lock.
        if (!Session().FileReadOnly && !Session().LockSessionID.isEmpty())
            // by name (own name): sweeps this user's left-behind work files beside the file (own regular files nobody
            //   holds, by descriptor)
            RemoveStaleWorkFiles(real);
    }
    // The stamp of the version about to be read: a save by another program from now on shows.
    if (!Session().LoadFromNetStream)
        // by name (helper): the stamp of the file its caller names
        RememberFileStamp(real);
    // The name read, before an old ".qvb" file's name becomes the ".qlmap" one it is saved under.
    const QString readName = FileName;
    TReadOutcome read;
    const bool fromCopy = standIn.has_value();
    if (standIn)
        read.CopySize = standIn->Read.Identity.Size;
    bool result = false;
    try {
        // by name (helper): loads the file its caller names
        result = loadBody(FileName, real, read, ForReading, standIn);
    } catch (...) {
        // No half-open file stays behind: lists, caption and name list read so far go with the
        // lock, or the window would show a file that is neither open nor locked.
        if (Session().CurrentFileName.isEmpty())
            CloseAdrFileSilently();
        else
            ReleaseFileLock();
        Session().LastFileName = lastFileBefore;
        throw;
    }
    if (!result) {
        ReleaseFileLock();
        Session().LastFileName = lastFileBefore;
    }
    ReturnFreeMemory();
    // The automatic copy is made only of a file that was read whole, and of that very version:
    // a file damaged since never takes the place of the good copies kept for it. A copy that
    // could not be made is said now that the file is open.
    if (result && fromDisk && read.Whole) {
        Session().WholeFilePath = real;
        Session().WholeFileIdentity = read.Identity;
        // by name (helper): backs up the file its caller names
        const QString backupProblem = ForReading ? QString() : MakeAutoBackupSaying(readName, read.Identity, true);
        if (!backupProblem.isEmpty())
            ShowMsg(backupProblem);
    }
    // Copies that an earlier run was giving the file's password when it ended get it now; not
    // while a copy stands in for the file, whose password need not be the file's.
    if (result && fromDisk && !fromCopy && !ForReading)
        // by name (helper): finishes the password work on the copies of the file its caller names
        FinishCopyProtectionAtOpen(real);
    return result;
}

} // namespace

bool LoadAdrFile(quint8 OpenMode, QString &FileName, bool Reserved)
{
    Q_UNUSED(OpenMode);
    Q_UNUSED(Reserved);
    // by name (helper): loads the file its caller names
    return loadAdrFile(FileName, false);
}

bool LoadAdrFileForReading(QString &FileName)
{
    // by name (helper): reads the file its caller names, changing nothing
    return loadAdrFile(FileName, true);
}

bool LoadTextFileDetectBOM(QString &Text, const QString &FileName)
{
    Text.clear();
    // by name (helper): reads the text file its caller names
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xFE) {
        Text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        return true;
    }
    if (bytes.startsWith("\xEF\xBB\xBF") || (bytes.size() >= 2 && quint8(bytes[0]) == 0xFE && quint8(bytes[1]) == 0xFF) ||
        IsValidUTF8(bytes))
        Text = DecodeAdrText(bytes);
    else
        Text = AnsiToUnicode(bytes);
    return false;
}

bool LoadTextFileDetectBOM(TStrings &List, const QString &FileName)
{
    QString text;
    // by name (helper): as above
    const bool utf16 = LoadTextFileDetectBOM(text, FileName);
    List.Clear();
    for (const QStringView l : SplitAdrTextLines(text))
        List.Add(l.toString());
    return utf16;
}

void LoadFileViewSettings(const QString &FileName)
{
    const QString s = IniReadString(QStringLiteral("Suchfilter"), FileName, QStringLiteral("Name#PLZ#Ort"));
    Session().SortField1 = GetSepField(QLatin1Char('#'), s, 1);
    if (Session().SortField1.isEmpty())
        Session().SortField1 = QStringLiteral("Name");
    Session().SortKeyField1 = UpperCaseLocale(Session().SortField1);
    Session().SortField2 = GetSepField(QLatin1Char('#'), s, 2);
    if (Session().SortField2.isEmpty() && FileName.contains(QStringLiteral("unbenannt")))
        Session().SortField2 = QStringLiteral("Ort");
    Session().SortKeyField2 = UpperCaseLocale(Session().SortField2);
    Session().SortField3 = GetSepField(QLatin1Char('#'), s, 3);
    Session().SortKeyField3 = UpperCaseLocale(Session().SortField3);
    const QString layout =
        IniReadStringFrom(GridSettingsIniFile, QFileInfo(FileName).fileName(), GridSettingsKey, QString());
    if (!layout.isEmpty())
        emit Session().GridLayoutRequested(layout);
}

void AddDefaultCategories()
{
    SessionSetCategories({QStringLiteral("Privat"), QStringLiteral("Versicherung"), QStringLiteral("EDV"),
                          QStringLiteral("Kunden"), QStringLiteral("Ärzte"), QStringLiteral("Familie"), AllCategories},
                         0);
}

void ReadAdrFileAhead(const QString &FileName)
{
    DropAdrFileReadAhead();
    if (FileName.isEmpty() || LowerFileExt(FileName) != QLatin1String(".qlmap"))
        return;
    // by name (helper): resolves the file its caller names once, to read it ahead
    const QString path = ResolvedFilePath(FileName);
    // by name (helper): the identity of the file its caller names, before and after it is read ahead
    const std::optional<TFileIdentity> before = FileIdentityOf(path);
    if (!before)
        return;
    // No thread to be had (std::system_error): nothing is read ahead.
    try {
        // by name (helper): reads ahead the file its caller names, on a thread of its own
        g_fileAhead = std::async(std::launch::async, [path, before]() -> std::optional<TReadAhead> {
            try {
                TReadAhead r;
                r.Path = path;
                r.Identity = *before;
                QString pw;
                // Anything but a whole stream read without a question is left to the load itself, which
                // asks and tells as always.
                // by name (helper): reads ahead the container its caller names, and compares its identity before and
                //   after
                if (readContainerBytes(path, r.Bytes, pw, true) != TContainerRead::Ok || r.Bytes.isEmpty() ||
                    FileIdentityOf(path) != before)
                    return std::nullopt;
                r.Utf8 = TAdrTextLines::Utf8Usable(r.Bytes, r.Start);
                return r;
            } catch (...) {
                return std::nullopt;
            }
        });
    } catch (...) {
    }
}

void WaitForAdrFileReadAhead()
{
    if (g_fileAhead.valid())
        g_fileAhead.wait();
}

void DropAdrFileReadAhead()
{
    if (g_fileAhead.valid())
        g_fileAhead.get();
    g_standIn.reset();
}

bool LastLoadTookReadAhead()
{
    return g_tookReadAhead;
}

namespace {

// A backup copy to read for the restore of Target, through the descriptor Fd its checks were made on.
struct TCopyToRead {
    int Fd = -1;
    QString Target;
};

// PrepareAdrFileOpen; Tell: the reasons are said here, else only given back. Copy: FileName is a
// backup copy (the name its messages and its password question give it), read through Copy->Fd
// only, to stand in for Copy->Target.
TOpenRefusal prepareOpen(const QString &FileName, bool Tell, const TCopyToRead *Copy = nullptr)
{
    DropAdrFileReadAhead();
    // by name (helper): whether the file its caller names is a file
    if (!Copy && (FileName.isEmpty() || !QFileInfo(FileName).isFile()))
        return TOpenRefusal::Unreadable;
    // A copy is read by its descriptor: /proc/self/fd/N opens the very file checked, whatever
    // its name in the folder has become since.
    // by name (helper): resolves the file its caller names once
    const QString real = Copy ? QStringLiteral("/proc/self/fd/") + QString::number(Copy->Fd) : ResolvedFilePath(FileName);
    const bool isQvb = LowerFileExt(FileName) == QLatin1String(".qvb");
    for (;;) {
        TReadAhead read;
        read.Path = real;
        QString text;
        std::optional<TAdrTextLines> lines;
        // by name (helper): the identity of the file its caller names, before and after it is read
        const std::optional<TFileIdentity> before =
            Copy ? FileIdentityOfHandle(Copy->Fd) : isQvb ? std::nullopt : FileIdentityOf(real);
        if (isQvb) {
            // by name (helper): reads the text file its caller names
            LoadTextFileDetectBOM(text, real);
            if (text.contains(QChar(0))) {
                if (Tell)
                    showDamagedFile(FileName);
                return TOpenRefusal::Damaged;
            }
            lines.emplace(QStringView(text));
        } else {
            // by name (helper): reads the container its caller names
            switch (readContainerBytes(real, read.Bytes, read.Password, false, QString(), Copy ? FileName : QString())) {
            case TContainerRead::Damaged:
                if (Tell)
                    showDamagedFile(FileName);
                return TOpenRefusal::Damaged;
            case TContainerRead::NotAddressFile:
                if (Tell)
                    showNotAnAddressFile(FileName);
                return TOpenRefusal::NotAddressFile;
            case TContainerRead::PasswordCancelled:
                return TOpenRefusal::PasswordCancelled;
            default:
                break;
            }
            if (before)
                read.Identity = *before;
            read.Utf8 = TAdrTextLines::Utf8Usable(read.Bytes, read.Start);
            if (read.Utf8) {
                lines.emplace(QByteArrayView(read.Bytes).sliced(read.Start));
            } else {
                text = DecodeAdrText(read.Bytes);
                lines.emplace(QStringView(text));
            }
        }
        // A copy written to while it was read is not the one listed: none of it is taken.
        if (Copy && (!before || FileIdentityOfHandle(Copy->Fd) != before))
            return TOpenRefusal::Changed;
        QStringView first;
        if (!read.Bytes.isEmpty() || !text.isEmpty()) {
            if (lines->Next(first)) {
                // What the loader would refuse after the version record is refused here.
                TFileVersionInfo info;
                int count = 0;
                if (ParseVersionRecord(first.toString(), info, count)) {
                    if (AnsiToUnicode(info.ProgID) != VerProgID) {
                        if (Tell)
                            ShowMsg(QStringLiteral("Datendatei gehört nicht zum Programm!"));
                        return TOpenRefusal::OtherProgram;
                    }
                    int v = 0;
                    if (TryStrToInt(AnsiToUnicode(info.FileVersion), v) && v > 100) {
                        if (Tell)
                            ShowMsg(newerVersionText(AnsiToUnicode(info.FileVersion)));
                        return TOpenRefusal::NewerVersion;
                    }
                }
                lines.reset();
                if (Copy) {
                    // The copy stands in for its file at that file's load, which reads nothing else.
                    TStandIn in;
                    in.Target = Copy->Target;
                    in.IsText = isQvb;
                    in.Text = std::move(text);
                    in.Read = std::move(read);
                    g_standIn = std::move(in);
                } else if (!isQvb) {
                    // The load that follows takes the stream instead of asking and reading again.
                    std::promise<std::optional<TReadAhead>> done;
                    done.set_value(std::move(read));
                    g_fileAhead = done.get_future();
                }
                return TOpenRefusal::None;
            }
        }
        if (!askReadAgain(FileName))
            return TOpenRefusal::Unreadable;
    }
}

} // namespace

bool PrepareAdrFileOpen(const QString &FileName)
{
    // by name (helper): checks the file its caller names before it is opened
    return prepareOpen(FileName, true) == TOpenRefusal::None;
}

TOpenRefusal PrepareAdrFileOpenQuietly(const QString &FileName)
{
    // by name (helper): as above
    return prepareOpen(FileName, false);
}

TOpenRefusal PrepareCopyRestoreQuietly(int Fd, const QString &Shown, const QString &Target)
{
    const TCopyToRead copy{Fd, Target};
    // by name (descriptor): the copy is read through /proc/self/fd/N of Fd, the descriptor the restore list's check
    //   holds; Shown only names it in messages
    return prepareOpen(Shown, false, &copy);
}

bool LoadRestoredCopy(QString &Target)
{
    if (!g_standIn || g_standIn->Target != Target) {
        g_standIn.reset();
        return false;
    }
    // by name (user-named): the file the user restores, named in the dialog; the copy read through its descriptor
    //   stands in for it
    return LoadAdrFile(Target);
}

QString CopyRefusalReason(TOpenRefusal Why)
{
    switch (Why) {
    case TOpenRefusal::PasswordCancelled:
        return QStringLiteral("Die Abfrage ihres Passworts wurde abgebrochen.");
    case TOpenRefusal::Damaged:
        return QStringLiteral("Sie ist beschädigt und kann nicht geöffnet werden.");
    case TOpenRefusal::NotAddressFile:
        return QStringLiteral("Sie ist keine Adressdatei von Quillmap.");
    case TOpenRefusal::OtherProgram:
        return QStringLiteral("Sie gehört nicht zum Programm.");
    case TOpenRefusal::NewerVersion:
        return QStringLiteral("Sie stammt von einer neueren Programmversion und kann mit dieser nicht geladen werden.");
    case TOpenRefusal::Changed:
        return QStringLiteral("Sie wurde verändert, während sie gelesen wurde. Bitte lassen Sie die Backup-Dateien erneut "
                              "suchen.");
    default:
        return QStringLiteral("Sie konnte nicht gelesen werden: Entweder besteht kein Zugriff oder ihr Passwort wurde nicht "
                              "oder falsch eingegeben.");
    }
}

TContainerRead ReadAdrCopyBytes(const QString &FileName, const QString &Password, QByteArray &Bytes, QString *Opened)
{
    QString pw;
    // by name (helper): reads the copy its caller names
    const TContainerRead r = readContainerBytes(FileName, Bytes, pw, true, Password);
    if (Opened)
        *Opened = pw;
    return r;
}

TContainerRead ReadAdrCopyWithTable(int Fd, const QByteArray &Table, const QString &Password, QByteArray &Bytes, QString *Opened)
{
    Bytes.clear();
    const QString name = QStringLiteral("/proc/self/fd/") + QString::number(Fd);
    TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
    tf.ShowReadOnlyMessage = false;
    tf.NeverAsk = true;
    tf.IsBinary = true;
    tf.BinaryDB = std::make_unique<TBinaryDB>(name, true, false);
    // by name (descriptor): the name is /proc/self/fd/N of the copy held open, and the container is already open on
    //   it; no name is resolved
    auto file = std::make_unique<QFile>(name);
    const int dup = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0 || !file->open(dup, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (dup >= 0)
            ::close(dup);
        return TContainerRead::Empty;
    }
    // Only a container cut right behind its stored files takes a table from beside it.
    if (!tf.BinaryDB->OpenDBStreamOnWithTable(std::move(file), Table))
        return TContainerRead::Damaged;
    // by name (descriptor): as above
    if (!tf.LoadFromFile(name, Password)) {
        // by name (descriptor): the name is /proc/self/fd/N of the copy held open; no name is resolved
        const TContainerRead r = loadFailure(tf, name);
        return r == TContainerRead::NotAddressFile || r == TContainerRead::Empty ? TContainerRead::Damaged : r;
    }
    QString pw;
    const TContainerRead r = streamOfTables(tf, Bytes, pw);
    if (Opened)
        *Opened = pw;
    return r;
}

TContainerRead ReadAdrContainerText(const QString &FileName, QString &Text, QString &ContainerPw)
{
    QByteArray bytes;
    // by name (helper): reads the container its caller names
    const TContainerRead r = readContainerBytes(FileName, bytes, ContainerPw);
    Text = DecodeAdrText(bytes);
    return r;
}

namespace {

// A container by its name or by its first bytes (a ".BAK" or a copy under another name).
bool looksLikeContainer(const QString &FileName)
{
    if (LowerFileExt(FileName) == QLatin1String(".qlmap"))
        return true;
    // by name (helper): the first bytes of the file its caller names
    return FirstBytesOfFile(FileName, TBinaryDB::Magic.size()) == TBinaryDB::Magic;
}

// Whether the container Copy is one its writer never completed (opened without waiting).
bool containerCut(const QString &Copy)
{
    // by name (descriptor): O_NONBLOCK, then fstat by the descriptor: a copy the restore list holds; a swap gives only
    //   another file's answer to a yes/no question
    const int fd = ::open(QFile::encodeName(Copy).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool cut = ContainerShapeOf(fd) == TContainerShape::Cut;
    ::close(fd);
    return cut;
}

} // namespace

bool AdrCopyReads(const QString &Copy)
{
    // by name (helper): whether the copy its caller names reads as an address file
    if (looksLikeContainer(Copy)) {
        // A container its writer never completed holds nothing to restore, whatever a password
        // would do; only a table left beside it by a writer of an earlier version may complete it.
        // by name (look only): whether a copy has its table beside it, for the restore list
        if (containerCut(Copy) && !QFileInfo(TBinaryDB::GetDataTempFileForBinary(Copy)).isFile())
            return false;
        QByteArray bytes;
        QString pw;
        // by name (helper): whether the copy its caller names reads as an address file
        const TContainerRead r = readContainerBytes(Copy, bytes, pw, true);
        return (r == TContainerRead::Ok && !bytes.isEmpty()) || r == TContainerRead::PasswordCancelled;
    }
    QString text;
    // by name (helper): as above
    LoadTextFileDetectBOM(text, Copy);
    return !text.trimmed().isEmpty() && !text.contains(QChar(0));
}

std::optional<TFileIdentity> WholeVersionOnDisk(const QString &RealFile)
{
    // by name (helper): the identity of the file its caller names, before and after it is read
    const std::optional<TFileIdentity> now = FileIdentityOf(RealFile);
    if (!now)
        return std::nullopt;
    if (RealFile == Session().WholeFilePath && now == Session().WholeFileIdentity)
        return now;
    bool whole = false;
    // by name (helper): whether the file its caller names is whole on the disk
    if (looksLikeContainer(RealFile)) {
        // With the file's password, or one it had before in this run (a copy restored, a file
        // whose password was changed and not saved since).
        QStringList passwords{Session().FileInfo.PassWordUtf8};
        passwords += Session().FormerFilePasswords;
        passwords.removeDuplicates();
        for (const QString &pw : passwords) {
            QByteArray bytes;
            QString opened;
            // by name (helper): as above
            const TContainerRead r = readContainerBytes(RealFile, bytes, opened, true, pw);
            if (r == TContainerRead::Ok) {
                whole = !bytes.isEmpty();
                break;
            }
            if (r != TContainerRead::PasswordCancelled && r != TContainerRead::WrongPassword)
                break;
        }
    } else {
        QString text;
        // by name (helper): as above
        LoadTextFileDetectBOM(text, RealFile);
        whole = !text.trimmed().isEmpty() && !text.contains(QChar(0));
    }
    // by name (helper): the identity of the file its caller names, before and after it is read
    if (!whole || FileIdentityOf(RealFile) != now)
        return std::nullopt;
    return now;
}
