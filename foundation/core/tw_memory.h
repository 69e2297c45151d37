#pragma once
// How the process takes its memory from the system.
#include <string>

// A large address file is held in hundreds of megabytes of small pieces. With the system's
// ordinary 4 KiB pages every first touch of a page is a fault of its own, which on a virtual
// machine costs more than reading the file (100,000 addresses: some 65,000 faults, seconds of
// waiting). glibc's allocator asks for transparent huge pages when its tunable says so, but reads
// the tunable only when a process starts: so where the system gives huge pages on request only,
// the program starts itself once more at once with the tunable set. Call it first thing in main,
// before any thread exists; it returns when nothing was to be done or the new start failed.
// In the new start the environment is put back as it was, so programs started from it inherit
// nothing of this, and the process takes its program's name again ("quillmap", "qlmtool"), where
// the new start alone would show as "exe".
void RestartWithLargeMemoryPages(char **Argv);

// What RestartWithLargeMemoryPages does before it starts the program anew, for a program about
// to be started from outside (the launcher qlmstart): where the system gives huge pages only on
// request and the user's setting does not name them already, sets the allocator's tunable in the
// environment and notes the value before, which the program started puts back. True when it set
// them. A program started so does not start itself once more, and loads its libraries only once.
bool SetLargePagesForNextStart();

// The name the new start gives its process (as ps and top show it) for the path of its program
// file: the file's name, at most 15 bytes, without the " (deleted)" of a replaced file.
std::string ProcessNameOf(const std::string &ProgramFile);

// The value of GLIBC_TUNABLES for the new start, given its value now (nullptr: not set); empty
// when no new start is wanted because the setting already names the allocator's huge pages (the
// user's own choice, or the new start itself).
std::string LargePagesTunables(const char *Current);

// Gives the memory that the allocator holds free back to the system. Reading a large file leaves
// tens of megabytes of freed buffers (the inflated stream, the decoded lines) inside the heap,
// where they would count as the program's memory for as long as it runs.
void ReturnFreeMemory();

// While it lives, the heaps grow in large steps. Reading a large file allocates on several threads
// at once, and every few pages a heap adds take the process's address-space lock, for which the
// threads then wait on each other (a third of reading 100,000 addresses). At its end the steps are
// small again, so that a heap which frees much after it gives the memory back at once; the room
// a heap took ahead and never used costs no memory. Nested or on several threads at once, the
// steps stay large until the last one ends.
class TBulkAllocation {
public:
    TBulkAllocation();
    ~TBulkAllocation();
    TBulkAllocation(const TBulkAllocation &) = delete;
    TBulkAllocation &operator=(const TBulkAllocation &) = delete;
};

// Makes freed memory go back to the system while the program runs. glibc raises its thresholds
// for trimming the heap and for giving large blocks their own mapping each time such a block is
// freed, up to tens of megabytes: after reading a file, every later keystroke's and sort's buffers
// would stay in the heap, and the threads' heaps would never shrink. Fixed thresholds keep the
// program's memory near what it holds. Call it first thing in main, after
// RestartWithLargeMemoryPages.
void KeepHeapSmall();
