/* A fault-injecting preload library for the write tests: it fails the n-th call of one kind that
 * touches a file under one folder, the way a full disk, a quota or a failing disk fails it.
 *
 *   QLM_FAULT_CALL    write | fsync | fdatasync | close | rename | open (open: only with O_CREAT)
 *   QLM_FAULT_N       which matching call fails (1 = the first); 0 only counts them
 *   QLM_FAULT_ERRNO   the error number the failing call returns (default EIO)
 *   QLM_FAULT_DIR     the folder (absolute, no trailing slash) whose files count
 *   QLM_FAULT_REPORT  a file the library writes to: "injected" when it failed a call ("folder"
 *                     too when that was the sync of a folder), and the number of matching calls
 *                     when the process ends
 *   QLM_FAULT_KILL    1: the process is killed (SIGKILL) at that call instead of the call failing,
 *                     as a logout or a power cut would end it there
 *   QLM_CREATE_LOG    a file to which every file creation under QLM_FAULT_DIR is appended as
 *                     "<mode in octal> <path>", the mode the file has right after its creation
 *                     (QLM_FAULT_CALL may then be left out)
 *
 * The count of matching calls so far is asked with qlm_fault_calls() (found by dlsym).
 *
 * "fsync" counts fsync and fdatasync alike; "rename" counts rename, renameat and renameat2;
 * "close" counts only descriptors open for writing (a failed close of a file that was only read
 * loses nothing). A failing close still closes the descriptor, as the kernel does. The library works with the
 * raw system calls itself, so it never counts or fails its own work. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum kind { K_NONE, K_WRITE, K_FSYNC, K_CLOSE, K_RENAME, K_OPEN };

static enum kind g_kind = K_NONE;
static long g_n;
static int g_errno = EIO;
static char g_dir[PATH_MAX];
static size_t g_dirlen;
static char g_report[PATH_MAX];
static char g_createlog[PATH_MAX];
static int g_kill;
static atomic_long g_seen;

static void report(const char *text)
{
    if (!g_report[0])
        return;
    const long fd = syscall(SYS_openat, AT_FDCWD, g_report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    syscall(SYS_write, fd, text, strlen(text));
    syscall(SYS_close, fd);
}

__attribute__((constructor)) static void setup(void)
{
    const char *call = getenv("QLM_FAULT_CALL");
    const char *dir = getenv("QLM_FAULT_DIR");
    const char *log = getenv("QLM_CREATE_LOG");
    if (!dir || !*dir || strlen(dir) >= sizeof g_dir)
        return;
    if (log && *log && strlen(log) < sizeof g_createlog) {
        strcpy(g_createlog, log);
        strcpy(g_dir, dir);
        g_dirlen = strlen(g_dir);
    }
    if (!call)
        return;
    if (!strcmp(call, "write"))
        g_kind = K_WRITE;
    else if (!strcmp(call, "fsync") || !strcmp(call, "fdatasync"))
        g_kind = K_FSYNC;
    else if (!strcmp(call, "close"))
        g_kind = K_CLOSE;
    else if (!strcmp(call, "rename"))
        g_kind = K_RENAME;
    else if (!strcmp(call, "open"))
        g_kind = K_OPEN;
    strcpy(g_dir, dir);
    g_dirlen = strlen(g_dir);
    const char *n = getenv("QLM_FAULT_N");
    g_n = n ? atol(n) : 0;
    const char *e = getenv("QLM_FAULT_ERRNO");
    if (e && atoi(e) > 0)
        g_errno = atoi(e);
    const char *r = getenv("QLM_FAULT_REPORT");
    if (r && strlen(r) < sizeof g_report)
        strcpy(g_report, r);
    const char *k = getenv("QLM_FAULT_KILL");
    g_kill = k && atoi(k) == 1;
}

__attribute__((destructor)) static void finish(void)
{
    if (g_kind == K_NONE)
        return;
    char line[64];
    snprintf(line, sizeof line, "calls %ld\n", (long)atomic_load(&g_seen));
    report(line);
}

static int under_dir(const char *path)
{
    return path && strncmp(path, g_dir, g_dirlen) == 0 && (path[g_dirlen] == '/' || path[g_dirlen] == '\0');
}

/* The absolute form of a path relative to dirfd (or the working folder), as spelled. */
static int path_under_dir(int dirfd, const char *path)
{
    if (!path)
        return 0;
    if (path[0] == '/')
        return under_dir(path);
    char base[PATH_MAX], full[PATH_MAX * 2];
    if (dirfd == AT_FDCWD) {
        if (syscall(SYS_getcwd, base, sizeof base) < 0)
            return 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const long n = syscall(SYS_readlinkat, AT_FDCWD, link, base, sizeof base - 1);
        if (n <= 0)
            return 0;
        base[n] = '\0';
    }
    snprintf(full, sizeof full, "%s/%s", base, path);
    return under_dir(full);
}

static int fd_under_dir(int fd)
{
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const long n = syscall(SYS_readlinkat, AT_FDCWD, link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return under_dir(target);
}

/* True when this call is the one to fail (it counts every matching call). */
static int strike(enum kind k, int matches)
{
    if (g_kind != k || !matches)
        return 0;
    const long seen = atomic_fetch_add(&g_seen, 1) + 1;
    if (g_n <= 0 || seen != g_n)
        return 0;
    report("injected\n");
    if (g_kill)
        syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
    return 1;
}

/* The number of matching calls so far: a program run under the library looks it up (dlsym) to
 * learn where a step of its own begins and ends among the calls it makes. */
__attribute__((visibility("default"))) long qlm_fault_calls(void)
{
    return atomic_load(&g_seen);
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

/* True (with errno set) when this call on fd is the one to fail. */
static int fails_fd(enum kind k, int fd, int matches)
{
    if (g_kind != k || !strike(k, matches && fd_under_dir(fd)))
        return 0;
    /* A sync of a folder (after a rename) is told apart from that of a file. */
    struct stat st;
    if (k == K_FSYNC && syscall(SYS_fstat, fd, &st) == 0 && S_ISDIR(st.st_mode))
        report("folder\n");
    errno = g_errno;
    return 1;
}

static int fails_rename(int fromfd, const char *from, int tofd, const char *to)
{
    if (g_kind != K_RENAME || !strike(K_RENAME, path_under_dir(fromfd, from) || path_under_dir(tofd, to)))
        return 0;
    errno = g_errno;
    return 1;
}

static int creating(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* Notes a file just created as fd under the folder, with its mode at that moment. */
static void log_creation(int fd, int dirfd, const char *path, int flags)
{
    if (fd < 0 || !g_createlog[0] || !creating(flags) || !path_under_dir(dirfd, path))
        return;
    struct stat st;
    if (syscall(SYS_fstat, fd, &st) != 0)
        return;
    char line[PATH_MAX + 32];
    char full[PATH_MAX];
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const long len = syscall(SYS_readlinkat, AT_FDCWD, link, full, sizeof full - 1);
    if (len <= 0)
        return;
    full[len] = '\0';
    snprintf(line, sizeof line, "%o %s\n", (unsigned)(st.st_mode & 07777), full);
    const long out = syscall(SYS_openat, AT_FDCWD, g_createlog, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        return;
    syscall(SYS_write, out, line, strlen(line));
    syscall(SYS_close, out);
}

static int fails_open(int dirfd, const char *path, int flags)
{
    if (g_kind != K_OPEN || !creating(flags) || !strike(K_OPEN, path_under_dir(dirfd, path)))
        return 0;
    errno = g_errno;
    return 1;
}

static int open_for_writing(int fd)
{
    const long flags = syscall(SYS_fcntl, fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

ssize_t write(int fd, const void *buf, size_t count)
{
    static ssize_t (*next)(int, const void *, size_t);
    if (!next)
        next = NEXT("write", ssize_t(*)(int, const void *, size_t));
    return fails_fd(K_WRITE, fd, 1) ? -1 : next(fd, buf, count);
}

int fsync(int fd)
{
    static int (*next)(int);
    if (!next)
        next = NEXT("fsync", int (*)(int));
    return fails_fd(K_FSYNC, fd, 1) ? -1 : next(fd);
}

int fdatasync(int fd)
{
    static int (*next)(int);
    if (!next)
        next = NEXT("fdatasync", int (*)(int));
    return fails_fd(K_FSYNC, fd, 1) ? -1 : next(fd);
}

int close(int fd)
{
    static int (*next)(int);
    if (!next)
        next = NEXT("close", int (*)(int));
    if (g_kind == K_CLOSE && fails_fd(K_CLOSE, fd, open_for_writing(fd))) {
        const int error = errno;
        next(fd);
        errno = error;
        return -1;
    }
    return next(fd);
}

int rename(const char *from, const char *to)
{
    static int (*next)(const char *, const char *);
    if (!next)
        next = NEXT("rename", int (*)(const char *, const char *));
    return fails_rename(AT_FDCWD, from, AT_FDCWD, to) ? -1 : next(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    static int (*next)(int, const char *, int, const char *);
    if (!next)
        next = NEXT("renameat", int (*)(int, const char *, int, const char *));
    return fails_rename(fromfd, from, tofd, to) ? -1 : next(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    static int (*next)(int, const char *, int, const char *, unsigned int);
    if (!next)
        next = NEXT("renameat2", int (*)(int, const char *, int, const char *, unsigned int));
    return fails_rename(fromfd, from, tofd, to) ? -1 : next(fromfd, from, tofd, to, flags);
}

/* The mode argument is there only when the call creates a file. */
#define MODE_ARG(flags, mode)                                                                      \
    mode_t mode = 0;                                                                               \
    if (creating(flags)) {                                                                         \
        va_list ap;                                                                                \
        va_start(ap, flags);                                                                       \
        mode = (mode_t)va_arg(ap, int);                                                            \
        va_end(ap);                                                                                \
    }

int open(const char *path, int flags, ...)
{
    static int (*next)(const char *, int, ...);
    if (!next)
        next = NEXT("open", int (*)(const char *, int, ...));
    MODE_ARG(flags, mode)
    if (fails_open(AT_FDCWD, path, flags))
        return -1;
    const int fd = next(path, flags, mode);
    log_creation(fd, AT_FDCWD, path, flags);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    static int (*next)(const char *, int, ...);
    if (!next)
        next = NEXT("open64", int (*)(const char *, int, ...));
    MODE_ARG(flags, mode)
    if (fails_open(AT_FDCWD, path, flags))
        return -1;
    const int fd = next(path, flags, mode);
    log_creation(fd, AT_FDCWD, path, flags);
    return fd;
}

int openat(int dirfd, const char *path, int flags, ...)
{
    static int (*next)(int, const char *, int, ...);
    if (!next)
        next = NEXT("openat", int (*)(int, const char *, int, ...));
    MODE_ARG(flags, mode)
    if (fails_open(dirfd, path, flags))
        return -1;
    const int fd = next(dirfd, path, flags, mode);
    log_creation(fd, dirfd, path, flags);
    return fd;
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    static int (*next)(int, const char *, int, ...);
    if (!next)
        next = NEXT("openat64", int (*)(int, const char *, int, ...));
    MODE_ARG(flags, mode)
    if (fails_open(dirfd, path, flags))
        return -1;
    const int fd = next(dirfd, path, flags, mode);
    log_creation(fd, dirfd, path, flags);
    return fd;
}

int creat(const char *path, mode_t mode)
{
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}
