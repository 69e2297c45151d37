#pragma once
// Writes of the user's files that the end of the process must not cut in half. A save, a recovery
// copy or any other write that puts a file in place (a work file renamed over its target) runs
// inside a TWholeFileWrite. Whatever ends the process from another thread (the end on a signal,
// its watchdog, the command-line tool's Ctrl+C) first calls EndFileWrites: from then on no new
// write begins, and it returns once the writes under way are done, so the process never ends
// with a file half written and the locks are released only after the last rename.
class TWholeFileWrite {
public:
    // Waits forever when the writes were ended on another thread (the process is about to end);
    // a write that begins inside another one on the same thread always goes ahead.
    TWholeFileWrite();
    ~TWholeFileWrite();
    TWholeFileWrite(const TWholeFileWrite &) = delete;
    TWholeFileWrite &operator=(const TWholeFileWrite &) = delete;
};

// Lets no new write begin and waits until every write under way is done. With Abandon, the writes
// under way are asked to give up instead of finishing (WholeFileWritesAbandoned): a write that
// gives up removes its work file and leaves its target as it was.
void EndFileWrites(bool Abandon = false);
// True once the writes were ended with Abandon: a write checks it between its steps and before
// it puts its file in place.
bool WholeFileWritesAbandoned();
// True while the calling thread is inside a write of its own.
bool WholeFileWriteOnThisThread();
// The number of writes under way (tests).
int WholeFileWritesUnderWay();
// Opens the writes again (tests only: the process goes on after EndFileWrites).
void ReopenFileWritesForTests();
