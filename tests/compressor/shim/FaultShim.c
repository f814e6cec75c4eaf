// Preloaded into the compressor by its tests, to do to it what the world
// outside may do at the worst moment:
//   FAULT_KILL_AT=write:3    the process kills itself with SIGKILL at the
//                            3rd call of write (on a file, not a terminal
//                            stream), fsync, linkat, rename or unlink
//   FAULT_DENY_FOLDER=name   a folder of that name cannot be opened (EACCES)
//   FAULT_NO_TMPFILE=1       files without a name cannot be made (EOPNOTSUPP)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

// Reads FAULT_KILL_AT on every call and counts only calls whose name matches the part before ':'.
// Requiring ':' right after the name keeps a longer name from matching, so "linkat:1" is not taken
// as "link". With FAULT_KILL_AT=write:3, the third counted write kills the process. The single
// counter is shared, so only the one named kind is ever counted.
static void KillAt(const char* call) {
    static int calls = 0;
    const char* at = getenv("FAULT_KILL_AT");
    const size_t length = strlen(call);
    if (!at || strncmp(at, call, length) != 0 || at[length] != ':') return;
    // SIGKILL cannot be caught, so the program gets no chance to clean up, just as when it is
    // killed from outside.
    if (++calls == atoi(at + length + 1)) kill(getpid(), SIGKILL);
}

// Only the last path component is compared, so a folder with the denied name is refused at any
// depth and whether it is reached by full or relative path.
static int Denied(const char* path) {
    const char* denied = getenv("FAULT_DENY_FOLDER");
    if (!denied) return 0;
    const char* slash = strrchr(path, '/');
    return strcmp(slash ? slash + 1 : path, denied) == 0;
}

// The variadic mode argument is present only when a file may be created. O_TMPFILE includes the
// O_DIRECTORY bits, so only a full-mask match means O_TMPFILE; a plain directory open must not
// read a mode.
static mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    // RTLD_NEXT resolves to the next definition after this library, normally the C library's, and
    // the result is cached in the static pointer.
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    // The full-mask test makes sure ordinary O_DIRECTORY opens are not refused as unnamed-file
    // requests.
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("FAULT_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if ((flags & O_DIRECTORY) && Denied(path)) {
        errno = EACCES;
        return -1;
    }
    // The mode is always passed on; it is 0 when no creation flag asked for one.
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if ((flags & O_DIRECTORY) && Denied(path)) {
        errno = EACCES;
        return -1;
    }
    return real(folder, path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t length) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "write");
    // Descriptors 0 to 2 are skipped, so the program's own messages on stdout and stderr do not
    // advance the count.
    if (fd > 2) KillAt("write");
    return real(fd, bytes, length);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "fsync");
    KillAt("fsync");
    return real(fd);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static int (*real)(int, const char*, int, const char*, int);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "linkat");
    KillAt("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "link");
    // Counted under "linkat", so one FAULT_KILL_AT=linkat:N covers whichever of link or linkat the
    // program uses.
    KillAt("linkat");
    return real(from, to);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "rename");
    KillAt("rename");
    return real(from, to);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "unlink");
    KillAt("unlink");
    return real(path);
}

// The large-file names of the same calls.
int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    // Forwards to the hooked open above, so the large-file entry points get the same faults and
    // the same real call.
    return open(path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    // Forwards to the hooked openat, so denied folders are refused here too.
    return openat(folder, path, flags, mode);
}
