#include "lock_session.h"

#include "adr_close.h"
#include "adr_load.h"
#include "adr_save.h"
#include "adr_session.h"
#include "live_sessions.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"
#include "tw_workfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void applyTimerState()
{
    if (Session().UsageTimer) {
        // A running re-check keeps its rhythm; only a stopped one is started.
        if (Session().FileReadOnly && !Options().OptAdressAlwaysReadOnlyMode) {
            if (!Session().UsageTimer->isActive())
                Session().UsageTimer->start();
        } else {
            Session().UsageTimer->stop();
        }
    }
}

// Saves the edits of a read-only session under another name before the current version is read
// again; True when nothing was to be saved or the copy was written.
bool keepEditsBeforeReload()
{
    if (!Session().AdrFileModified)
        return true;
    return SaveCopyAs();
}

// Closes the open file and loads the current version of it again (with a fresh lock).
void reloadFile(QString FileName)
{
    Session().AdrFileModified = false;
    if (!CloseAdrFile())
        return;
    Session().LoadFromNetStream = false;
    QString name = FileName;
    // by name (user-named): the address file open in the window (the user opened it), loaded again
    if (LoadAdrFile(0, name, false)) {
        Session().CurrentFileName = name;
        SessionDetailRefresh();
        SessionUpdateAdrView(true);
    }
}

// Why the last take-over of a lock that protects nothing failed on this thread, and of which lock:
// said once, by the reason a save or the open gives for the read-only file (ShowCannotSaveReason).
struct TStaleTakeOverFailure {
    QString LockFile;
    QString Why;
};
thread_local TStaleTakeOverFailure t_staleTakeOverFailure;

// The start of what is said about a lock that protects nothing, LockFile of AdrFile, as Values
// gives it.
QString staleLockText(const QString &AdrFile, const QString &LockFile, const QHash<QString, QString> &Values)
{
    if (InuseNamesNobody(Values))
        return QStringLiteral("Die Sperrdatei") + LineBreaks(2) + QLatin1Char('"') + LockFile + QLatin1Char('"') + LineBreaks(2) +
               QStringLiteral("nennt niemanden, der die Adressdatei bearbeitet (sie ist leer oder unvollständig).");
    return QStringLiteral("Die Adressdatei") + LineBreaks(2) + QLatin1Char('"') + AdrFile + QLatin1Char('"') + LineBreaks(2) +
           QStringLiteral("war noch unter Ihrem Benutzernamen auf diesem Computer reserviert, doch kein laufendes Programm "
                          "hält diese Reservierung mehr (z. B. nach einem Absturz, oder die .inuse-Datei wurde von anderer "
                          "Seite geändert).") +
           LineBreaks(2) + QStringLiteral("Sitzung seit: ") + FormatUsedSince(Values.value(QStringLiteral("usedsince")));
}

void showTakeOverFailed(const Exception &E)
{
    ShowMsg(QStringLiteral("Die Bearbeitung konnte nicht übernommen oder protokolliert werden. Die Datei "
                           "bleibt im Nur-Lesenmodus.\n") +
            E.Message());
}

// The lock is gone for the re-check: no lock file, or one that protects nothing and that the open
// takes over (an emptied one nobody holds, as a lock taken over in a sticky folder that its last
// holder could not remove leaves it, or one of this user's that no program holds any more).
bool lockGone(const QString &LockFile)
{
    QFileInfo info(LockFile);
    // by name (lock file): a look whose answer only decides a message; the lock is read O_NOFOLLOW|O_NONBLOCK
    if (!info.exists() && !info.isSymLink())
        return true;
    QHash<QString, QString> values;
    THolder holder = THolder::Unknown;
    const TInuseRead read = ReadInuseFile(LockFile, values, &holder);
    return IsStaleInuse(read, values, holder);
}

// Whether the session may take its lock's place back (HoldsOwnLock): the address file is as this
// program last read or wrote it, so nobody can have saved it meanwhile.
bool fileAsLastSeen()
{
    // by name (user-named): the address file open in the window (the user opened it); only its stamp is compared
    return Session().LoadedFileSize >= 0 && !FileChangedSinceStamp(Session().LockAdrFileName);
}

// Who has the lock that a lost session held: the words of the lock now at its name and its holder
// as the kernel knows it.
QString lostToText(const QString &LockFile)
{
    QHash<QString, QString> values;
    if (ReadInuseFile(LockFile, values) == TInuseRead::Missing)
        return QStringLiteral("Die Sperrdatei besteht nicht mehr.");
    QString pc, user;
    InuseNamedHolder(values, pc, user);
    QString text = QStringLiteral("Die Sperrdatei nennt jetzt: PC: ") + pc + QStringLiteral(", Benutzer: ") + user + QLatin1Char('.');
    if (const QString held = InuseHolderText(LockFile, values); !held.isEmpty())
        text += QLatin1Char(' ') + held;
    return text;
}

} // namespace

TAdrSession::TWriteProtection WriteProtectionOf(const QString &FileName)
{
    using W = TAdrSession::TWriteProtection;
    const auto refused = [] { return errno == EACCES || errno == EPERM || errno == EROFS; };
    // The file behind a link is the one a save replaces, in its own folder.
    // by name (look only): whether the folder or file refuse writing, for the read-only banner; nothing is done
    //   through the name
    const QString real = ResolvedFilePath(FileName);
    // A folder nobody may write in protects every file in it, whatever the file's own mode: that
    // is what the user is told.
    const QByteArray folder = QFile::encodeName(QFileInfo(real).absolutePath());
    // by name (look only): as above
    if (::access(folder.constData(), W_OK | X_OK) != 0 && refused())
        return W::Folder;
    const QByteArray file = QFile::encodeName(real);
    // by name (look only): as above
    if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), W_OK) != 0 && refused())
        return W::File;
    // A save puts a new file in the old one's place. In a sticky folder only the owner of a file
    // (or of the folder) may do that, whoever may write the file.
    struct stat dir {}, st {};
    const uid_t me = ::geteuid();
    // by name (look only): as above
    if (me != 0 && ::stat(folder.constData(), &dir) == 0 && (dir.st_mode & S_ISVTX) && dir.st_uid != me &&
        ::stat(file.constData(), &st) == 0 && st.st_uid != me)
        return W::Owner;
    return W::None;
}

QString WriteProtectionText(const QString &FileName, TAdrSession::TWriteProtection Protection)
{
    if (Protection == TAdrSession::TWriteProtection::Owner) {
        struct stat st {};
        // by name (look only): the owner's name in a message
        const QString owner = ::stat(QFile::encodeName(ResolvedFilePath(FileName)).constData(), &st) == 0
                                  ? LoginNameOf(st.st_uid)
                                  : QStringLiteral("unbekannt");
        return QStringLiteral("Die Adressdatei") + LineBreaks(2) + QLatin1Char('"') + FileName + QLatin1Char('"') +
               LineBreaks(2) + QStringLiteral("gehört dem Benutzer \"") + owner +
               QStringLiteral("\" und liegt in einem Ordner, in dem nur der Inhaber einer Datei sie ersetzen darf. Beim "
                              "Speichern wird die Datei ersetzt: Sie können sie daher nicht speichern, auch wenn Sie sie "
                              "ändern dürfen.") +
               LineBreaks(2) +
               QStringLiteral("Die Datei kann nur lesend benutzt und nicht gespeichert werden. Mit \"Speichern unter\" können "
                              "Sie die Änderungen unter einem anderen Namen speichern.");
    }
    if (Protection == TAdrSession::TWriteProtection::Folder)
        return QStringLiteral("Der Ordner") + LineBreaks(2) + QLatin1Char('"') + QFileInfo(FileName).absolutePath() +
               QLatin1Char('"') + LineBreaks(2) +
               QStringLiteral("ist schreibgeschützt: Sie haben keine Berechtigung, darin Dateien anzulegen oder zu ersetzen.") +
               LineBreaks(2) + QStringLiteral("Die Adressdatei ") + QLatin1Char('"') + QFileInfo(FileName).fileName() +
               QLatin1Char('"') +
               QStringLiteral(" kann daher nur lesend benutzt und nicht gespeichert werden. Mit \"Speichern unter\" können Sie "
                              "die Änderungen in einem anderen Ordner speichern.");
    return QStringLiteral("Die Adressdatei") + LineBreaks(2) + QLatin1Char('"') + FileName + QLatin1Char('"') + LineBreaks(2) +
           QStringLiteral("ist schreibgeschützt: Sie haben keine Berechtigung, diese Datei zu ändern.") + LineBreaks(2) +
           QStringLiteral("Die Datei kann nur lesend benutzt und nicht gespeichert werden. Mit \"Speichern unter\" können Sie "
                          "die Änderungen unter einem anderen Namen speichern.");
}

bool TakeOverLockLeftBehind(const QString &AdrFile, const QString &LockFile, QString &SessionID)
{
    SessionID.clear();
    t_staleTakeOverFailure = {};
    QHash<QString, QString> values;
    THolder holder = THolder::Unknown;
    const TInuseRead read = ReadInuseFile(LockFile, values, &holder);
    if (!IsStaleInuse(read, values, holder))
        return false;
    bool taken = false;
    try {
        taken = TakeOverStaleLock(LockFile, values, SessionID);
    } catch (const Exception &e) {
        // Said by the reason the caller gives for the read-only file, as one message.
        SessionID.clear();
        t_staleTakeOverFailure = {LockFile, e.Message()};
        return false;
    }
    // Told once it is done; a lock naming nobody is taken over without a word.
    if (taken && !InuseNamesNobody(values))
        ShowMsg(staleLockText(AdrFile, LockFile, values) + LineBreaks(2) +
                QStringLiteral("Die Bearbeitung wurde übernommen. Hinweis: Die Übernahme wurde protokolliert."));
    return taken;
}

void AcquireFileLock(const QString &FileName)
{
    // by name (helper): resolves the file its caller names once, for its lock
    AcquireFileLockOf(FileName, ResolvedFilePath(FileName));
}

void AcquireFileLockOf(const QString &FileName, const QString &RealFile)
{
    ReleaseFileLock();
    // by name (helper): the key of the file its caller names, for its lock
    Session().LockAdrFileName = AbsoluteFilePath(FileName);
    Session().LockFileName = ReplaceFileExt(RealFile, QStringLiteral(".inuse"));
    if (Options().OptAdressAlwaysReadOnlyMode) {
        Session().FileReadOnly = true;
    } else {
        // A file this user may not write is read-only whoever holds its lock; it takes none, so
        // that those who may write it are not shut out.
        Session().WriteProtection = WriteProtectionOf(RealFile);
        const bool writable = Session().WriteProtection == TAdrSession::TWriteProtection::None;
        const bool made = writable && CreateInuseFile(Session().LockFileName, Session().LockSessionID);
        // Taken before the take-over looks at a lock left behind: another program's lock (EEXIST)
        // is no fault of this one's.
        const int createError = writable && !made ? LastInuseCreateError() : 0;
        Session().FileReadOnly =
            !writable || (!made && !TakeOverLockLeftBehind(Session().LockAdrFileName, Session().LockFileName, Session().LockSessionID));
        // by name (lock file): whether a lock stands, for the message; the lock is opened O_NOFOLLOW|O_NONBLOCK
        Session().LockCreateError = Session().FileReadOnly && createError != EEXIST &&
                                            !QFileInfo::exists(Session().LockFileName)
                                        ? createError
                                        : 0;
    }
    UpdateReadOnlyState();
}

void ReleaseFileLock()
{
    if (Session().UsageTimer)
        Session().UsageTimer->stop();
    ReleaseInuseFile(Session().LockFileName, Session().LockSessionID);
    Session().FileReadOnly = false;
    Session().SessionLost = false;
    Session().WriteProtection = TAdrSession::TWriteProtection::None;
    Session().LockCreateError = 0;
    Session().LockAdrFileName.clear();
    SessionShowReadOnlyBanner(false);
}

void UpdateReadOnlyState()
{
    emit Session().MoreOptionsButtonChanged(Options().OptAdressShowButtonMoreOptions, !Options().OptAdressAlwaysReadOnlyMode);
    if (!Session().LockFileName.isEmpty() && Options().OptAdressAlwaysReadOnlyMode) {
        QString file = Session().LockFileName, id = Session().LockSessionID;
        ReleaseInuseFile(file, id);
        Session().LockSessionID.clear();
        Session().FileReadOnly = true;
        Session().SessionLost = false;
    }
    SessionShowReadOnlyBanner(Session().FileReadOnly);
    StartUsageTimer();
    applyTimerState();
}

void CheckSessionStillValid()
{
    UpdateReadOnlyState();
    // The session is lost only when another program holds its lock as the kernel knows it (or,
    // where the file system knows no kernel locks, the words name another session): never
    // because of what someone wrote into the lock, emptied it or keeps its text locked.
    if (!Session().FileReadOnly && !Session().LockFileName.isEmpty() &&
        !HoldsOwnLock(Session().LockFileName, Session().LockSessionID, fileAsLastSeen(), true)) {
        Session().FileReadOnly = true;
        Session().SessionLost = true;
        // The lock is someone else's now: this program lets go of it, so that it no longer looks
        // held once its new holder ends.
        ForgetLiveSession(Session().LockSessionID);
        Session().LockSessionID.clear();
        SessionShowReadOnlyBanner(true);
        StartUsageTimer();
        if (!Session().UsageTimer->isActive())
            Session().UsageTimer->start();
    }
}

void ShowCannotSaveReason(const QString &FileName, const QString &LockFile)
{
    // by name (look only): the name of the lock, for the message
    const QString lock = LockFile.isEmpty() ? InuseFileName(FileName) : LockFile;
    if (Options().OptAdressAlwaysReadOnlyMode && lock == Session().LockFileName) {
        ShowMsg(QStringLiteral(
            "Die Adressdatei wurde aufgrund der Option zum dauerhaften Nur-Lesenmodus geöffnet und kann nicht "
            "gespeichert werden. Mit \"Speichern unter\" oder \"Kopie speichern unter\" können Sie die Änderungen "
            "unter einem anderen Namen speichern."));
        return;
    }
    if (Session().SessionLost && lock == Session().LockFileName) {
        ShowMsg(QStringLiteral(
            "Die Adressdatei kann nicht gespeichert werden, weil Ihre ursprüngliche Bearbeitungssitzung nicht mehr "
            "gültig ist. Die .inuse-Datei wurde geändert, entfernt oder kann nicht mehr geprüft werden.\n\nDie Datei "
            "wurde in den Nur-Lesenmodus versetzt. Speichern Sie Ihre Änderungen mit \"Speichern unter\" unter einem "
            "anderen Namen. Zum Weiterbearbeiten der ursprünglichen Datei muss deren aktueller Stand neu geöffnet "
            "werden.") + LineBreaks(2) + lostToText(lock));
        return;
    }
    const TAdrSession::TWriteProtection protection = WriteProtectionOf(FileName);
    if (protection != TAdrSession::TWriteProtection::None) {
        ShowMsg(WriteProtectionText(FileName, protection));
        return;
    }
    // A lock file that cannot be read, or one that could not be made, says why: no one need be
    // using the file at all.
    QHash<QString, QString> values;
    THolder holder = THolder::Unknown;
    const TInuseRead read = ReadInuseFile(lock, values, &holder);
    // A lock that protects nothing, kept only because it could not be taken over: said as it is,
    // with what kept it.
    if (IsStaleInuse(read, values, holder)) {
        const QString why = t_staleTakeOverFailure.LockFile == lock ? t_staleTakeOverFailure.Why : QString();
        QString what;
        if (!why.isEmpty())
            what = QStringLiteral("Die Bearbeitung konnte jedoch nicht übernommen werden:") + LineBreaks(2) + why + LineBreaks(2);
        else if (lock == Session().LockFileName)
            what = QStringLiteral("Wenn Sie die Adressdatei neu öffnen, wird die Bearbeitung übernommen.") + LineBreaks(2);
        ShowMsg(staleLockText(FileName, lock, values) + LineBreaks(2) + what +
                QStringLiteral("Die Datei kann nur lesend benutzt und nicht gespeichert werden. Mit \"Speichern unter\" können "
                               "Sie die Änderungen unter einem anderen Namen speichern."));
        return;
    }
    const int createError = lock == Session().LockFileName ? Session().LockCreateError : LastInuseCreateError();
    const QString problem = InuseProblemText(FileName, read, read == TInuseRead::Missing ? createError : 0);
    if (!problem.isEmpty()) {
        ShowMsg(problem);
        return;
    }
    QString pc, user;
    InuseNamedHolder(values, pc, user);
    // Who holds it as the kernel knows it; for a lock naming the user himself that something keeps,
    // what that can be and what to do.
    QString held = InuseHolderText(lock, values);
    if (!held.isEmpty() && HolderOfLockFile(lock, values) == THolder::Alive && InuseNamesThisUser(values))
        held += LineBreaks(2) +
                QStringLiteral("Die Sperrdatei nennt Sie selbst. Arbeiten Sie in einem anderen Quillmap-Fenster mit dieser "
                               "Datei, speichern und schließen Sie sie dort. Sonst hält ein anderer Prozess die Sperrdatei "
                               "gesperrt: Beenden Sie ihn oder bitten Sie seinen Benutzer darum. Sobald niemand die "
                               "Sperrdatei mehr hält, wird angeboten, die Datei zur Bearbeitung neu zu öffnen.");
    ShowMsg(QStringLiteral("Die Adressdatei") + LineBreaks(2) + QLatin1Char('"') + FileName + QLatin1Char('"') +
            LineBreaks(2) + QStringLiteral("ist bereits in Benutzung oder kann nicht exklusiv reserviert werden.") +
            LineBreaks(2) + QStringLiteral("PC: ") + pc + QLatin1Char('\n') + QStringLiteral("Benutzer: ") + user +
            QStringLiteral("\n\n") + (held.isEmpty() ? QString() : held + LineBreaks(2)) +
            QStringLiteral("Die Datei kann nur lesend benutzt und nicht gespeichert werden. ") +
            QStringLiteral("Mit \"Speichern unter\" können Sie die Datei unter einem anderen Namen weiterarbeiten und "
                           "später geänderte Daten mit der Abgleichfunktion in die jetzt geladene Adressdatei "
                           "übernehmen.") +
            LineBreaks(2) + QStringLiteral("Siehe auch unter Schalter \"Hilfe\" oder Schalter \"Weitere Optionen\""));
}

void StartUsageTimer()
{
    if (!Session().UsageTimer) {
        Session().UsageTimer = new TLocalUsageTimer();
        Session().UsageTimer->setInterval(SessionHooks().UsageTimerInterval);
    }
}

void TakeOverFromBanner()
{
    if (Session().UsageTimer)
        Session().UsageTimer->TakeOver();
}

void FreeUsageTimer()
{
    delete Session().UsageTimer;
    Session().UsageTimer = nullptr;
}

// ---------------------------------------------------------------------------------------------

TLocalUsageTimer::TLocalUsageTimer(QObject *Parent) : QTimer(Parent)
{
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &TLocalUsageTimer::CheckUsage);
}

void TLocalUsageTimer::CheckUsage()
{
    if (Options().OptAdressAlwaysReadOnlyMode || !Session().FileReadOnly || Session().NetworkMode || Session().LoadFromNetStream || Session().LockAdrFileName.isEmpty() ||
        !SessionMainFormActive())
        return;
    // by name (user-named): the lock of the address file open in the window (the user opened it; his own link is
    //   meant)
    if (!lockGone(InuseFileName(Session().LockAdrFileName)) ||
        WriteProtectionOf(Session().LockAdrFileName) != TAdrSession::TWriteProtection::None)
        return;
    // A lock that could not be made (no space left) was never another user's: it is made as soon
    // as it can be, without a question, while nobody has saved the file since it was read.
    // by name (user-named): the address file open in the window (the user opened it)
    if (Session().LockCreateError != 0 && !FileChangedSinceStamp(Session().LockAdrFileName)) {
        QString id;
        if (CreateInuseFile(Session().LockFileName, id)) {
            Session().LockSessionID = id;
            Session().FileReadOnly = false;
            Session().LockCreateError = 0;
            UpdateReadOnlyState();
        } else {
            // Taken by another program in this moment: its lock, as any other.
            Session().LockCreateError = LastInuseCreateError() == EEXIST ? 0 : LastInuseCreateError();
        }
        return;
    }
    stop();
    try {
        QString text = QStringLiteral("Die Adressdatei wird nicht mehr von einem anderen Anwender benutzt.\n\nSoll die "
                                      "aktuelle Version neu geöffnet und zur Bearbeitung übernommen werden?\n\n");
        if (Session().AdrFileModified)
            text += QStringLiteral(
                "( Hinweis: Während des Nur Lesemodus wurden Bearbeitungen vorgenommen. Vor Einlesen der aktuellen "
                "Adressenversion erhalten Sie die Gelegenheit diese bei Bedarf unter einem anderen Namen zu sepichern, "
                "um sie z.B. später mit der Abgleichfunktion wieder übernehmen zu können. )");
        if (MsgDlg(text, mtConfirmation, mbYesNo, 0) == mrYes) {
            // The current version replaces the edits only once they were written somewhere.
            if (keepEditsBeforeReload())
                reloadFile(Session().LockAdrFileName);
        }
    } catch (const Exception &e) {
        ShowMsg(e.Message());
    }
    applyTimerState();
}

void TLocalUsageTimer::TakeOver()
{
    if (Options().OptAdressAlwaysReadOnlyMode || !Options().OptAdressShowButtonMoreOptions || !Session().FileReadOnly || Session().NetworkMode ||
        Session().LoadFromNetStream || Session().LockFileName.isEmpty())
        return;
    // Taking the lock over cannot make a write-protected file or folder writable.
    if (const auto protection = WriteProtectionOf(Session().LockAdrFileName); protection != TAdrSession::TWriteProtection::None) {
        ShowMsg(WriteProtectionText(Session().LockAdrFileName, protection));
        return;
    }
    stop();
    // The lock this take-over rewrites, and its holder as the kernel knows it: a running program's
    // lock is no lock of a program that ended, and the question says so and whose it is.
    const QString lock = Session().LockFileName;
    QHash<QString, QString> values;
    const TInuseRead read = ReadInuseFile(lock, values);
    QString pc, user;
    InuseNamedHolder(values, pc, user);
    const QString held = InuseHolderText(lock, values);
    QString text;
    int keep = mrNone;
    if (HolderOfLockFile(lock, values) == THolder::Alive) {
        text = QStringLiteral("Die Adressendatei wird gerade von einem laufenden Programm bearbeitet.") + LineBreaks(2) + held +
               LineBreaks(2) + QStringLiteral("( laut Sperrdatei: ") + pc + QStringLiteral(", ") + user + QStringLiteral(" )") +
               LineBreaks(2) +
               QStringLiteral("Wenn Sie die Bearbeitung übernehmen, kann dieses Programm seine Änderungen nicht mehr unter "
                              "diesem Dateinamen speichern; beim nächsten Speichern erfährt es, dass und von wem die "
                              "Bearbeitung übernommen wurde. Übernehmen Sie nur, wenn Sie mit seinem Benutzer gesprochen "
                              "haben.") +
               LineBreaks(2) + QStringLiteral("Hinweis: Die Übernahme wird protokolliert. ") + LineBreaks(2) +
               QStringLiteral("Soll die Bearbeitung trotzdem übernommen werden?");
        // Enter and Escape keep the running program's work.
        keep = mrNo;
    } else {
        QString info;
        if (read != TInuseRead::Missing)
            info = LineBreaks(2) + QStringLiteral("( derzeit anscheinend: ") + pc + QStringLiteral(", ") + user +
                   QStringLiteral(" )") + LineBreaks(2) + (held.isEmpty() ? QString() : held + LineBreaks(2));
        text = QStringLiteral("Falls Sie absolut sicher sind, dass kein anderer Anwender die Adressendatei gerade bearbeitet, ") +
               info + QStringLiteral("können Sie die Bearbeitung der Datei übernehmen.") + LineBreaks(2) +
               QStringLiteral("Falls noch nicht geschehen, lesen Sie bitte die Hinweise ") +
               QStringLiteral("unter dem Schalter \"Hilfe\", bevor Sie hier die Bearbeitung übernehmen.") + LineBreaks(2) +
               QStringLiteral("Hinweis: Die Übernahme wird protokolliert. ") + LineBreaks(2) +
               QStringLiteral("Soll die Bearbeitung nun übernommen werden?");
    }
    if (MsgDlg(text, mtWarning, mbYesNo, 0, keep, keep) == mrYes) {
        // Saves that the former holder made after this session read the file must not be
        // overwritten: such a take-over goes with reading the current version again.
        const QString adrFile = Session().LockAdrFileName;
        // by name (user-named): the address file open in the window (the user opened it)
        const bool changed = FileChangedSinceStamp(adrFile);
        bool proceed = true;
        if (changed) {
            const QString q =
                QStringLiteral("Die Adressdatei wurde gespeichert, nachdem Sie sie geöffnet haben. Die Bearbeitung kann "
                               "nur mit der aktuellen Version übernommen werden, sonst gingen diese Änderungen "
                               "verloren.") +
                LineBreaks(2) + QStringLiteral("Soll die aktuelle Version neu geöffnet und zur Bearbeitung übernommen werden?");
            proceed = MsgDlg(q, mtConfirmation, mbYesNo, 0) == mrYes && keepEditsBeforeReload();
        }
        if (proceed) {
            try {
                QString id;
                if (TakeOverInuseFile(Session().LockFileName, TakeOverLogFileName(), id)) {
                    Session().LockSessionID = id;
                    Session().FileReadOnly = false;
                    Session().SessionLost = false;
                    SessionShowReadOnlyBanner(false);
                    if (changed)
                        reloadFile(adrFile);
                }
            } catch (const Exception &e) {
                showTakeOverFailed(e);
            }
        }
    }
    applyTimerState();
}
