#pragma once
// This user's record of the edit sessions that programs on this computer hold: one small file
// per lock this program created or took over, in a private folder of the settings folder
// ("Sitzungen"), naming the session, the computer, the process and when it started. The lock
// file beside the address file stays exactly as other computers read it; the record only lets
// a later start of this user on this computer tell that a lock with its name on it belongs to a
// program that no longer runs (it crashed, or was killed), so the lock can be taken over without
// a manual step.
//
// A lock counts as left behind only when all of this holds: it names this computer and this
// user, a record for its session exists and names this computer, and that record's process is
// gone (the computer was started anew since, or no process with that number and start time
// runs). Anything not known for sure (no record, an unreadable one, no process table) counts as
// a live session.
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
