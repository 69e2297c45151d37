#pragma once
// This user's record of the edit sessions that programs hold: one small file per lock this
// program created or took over, in a private folder of the settings folder ("Sitzungen"), naming
// the session, the computer, the user, the process and the lock file. The lock file beside the
// address file stays exactly as other computers read it; the record only lets a later start of
// this user tell that a lock with the user's name on it belongs to a program that no longer runs
// (it crashed, was killed, or the computer lost power), so the lock can be taken over without a
// manual step.
//
// The record is written durably (a new file, forced to the disk, renamed into place, the folder
// forced too) and the program keeps it open under a kernel lock (an fcntl lock of its open file
// description) for as long as it holds the session. The kernel drops that lock when the program
// ends in any way, also for a program in another container or on another computer that shares
// this folder. A lock counts as left behind when it names this user and either a record for its
// session exists that nobody holds the kernel lock on, or it names this computer too and no record
// of the user's knows its session (every program records its session before its lock names it,
// so such a lock was written by no program of the user's: a colleague who may write the lock can
// forge one). Anything else not known for sure (a lock of another computer without a record, an
// unreadable record, a lock that cannot be asked about) counts as a live session.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// Notes that this process holds the session SessionID of LockFile. Failures are ignored: without
// a record the lock only cannot be recognised as left behind later.
void RecordLiveSession(const QString &LockFile, const QString &SessionID);
// Removes the record of the session (its lock was released or given up).
void ForgetLiveSession(const QString &SessionID);
// True when the lock with the values Values (section "Usage", see ReadInuseValues) belongs to a
// program of this user on this computer that no longer runs.
bool IsLeftBehindLock(const QHash<QString, QString> &Values);

// The locks this process holds now (lock file, session), whichever thread asks: the end of the
// program from the signal thread releases them when the main thread cannot.
QList<QPair<QString, QString>> HeldLiveSessions();

// The folder of the records (tests look into it).
QString LiveSessionFolder();

// Removes the new records ("<session>.sitzung.neu") that runs of this user left half written when
// they were ended in the middle of writing one, each only when no running program holds it (its
// writer holds it from its creation to its rename); returns how many it removed. The start of the
// program calls it.
int SweepLiveSessionLeftovers();
