// Starts PROGRAM with ARGUMENTS, the allocator's large pages set for it where the system gives
// them only on request. A program of Quillmap started bare sets them by starting itself once
// more, which loads its libraries twice (for the program's windows about a tenth of a second);
// started from here it loads them once. The program puts the environment back as it was, so
// what it starts inherits nothing of this.
//     qlmstart PROGRAM [ARGUMENTS...]
#include "tw_memory.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: qlmstart PROGRAMM [ARGUMENTE...]\n");
        return 2;
    }
    std::setlocale(LC_MESSAGES, ""); // the system's reason in the user's language
    SetLargePagesForNextStart();
    // by name (system): the program the desktop entry or the build tree's starter names (the installed program beside
    //   it)
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "qlmstart: %s kann nicht gestartet werden: %s\n", argv[1], std::strerror(errno));
    return 127;
}
