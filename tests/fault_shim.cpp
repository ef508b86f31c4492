// Preloaded into the program by the black-box suite to cause the faults that
// cannot be caused from outside. ZEVLIST_FAULTS lists, separated by commas:
//   interrupt      every open, read and write first fails with EINTR once
//   short_writes   every write takes at most 1000 bytes
//   read_fails=N   the Nth read of a file fails with EIO
//   write_fails=N  the Nth write to a file fails with ENOSPC
//   close_fails=N  the Nth close of a file closes it, then reports EIO
//   readdir_fails=N  the Nth read of a directory's entries fails with EIO
//   lookup_fails=N   the Nth fstatat of a name fails with EIO
//   swap_before_open=NAME  just before the first open of an existing file
//                  for writing, or of a directory by its name (not by an
//                  absolute path), NAME in the current directory and the
//                  entry being opened trade places
//   mount_before_open=NAME  just before the first open of an existing file
//                  for writing, NAME in the current directory is bind-mounted
//                  over the entry being opened
//   swap_before_link_read=NAME  just before a symbolic link is first read
//                  (opened as a link itself, or its text read by name), NAME
//                  in the current directory and that link trade places
//   link_before_create=TEXT  just before the first open that may create a
//                  file, a symbolic link with TEXT is made at its name
//   grow_after_read=N  right after the Nth read of a file, a byte is added
//                  to the end of that file, as a writer beside the program
//                  would
//   grow_after_fstat=N  the same, right after the Nth fstat of a file
//   statx_missing  statx fails with ENOSYS, as on a kernel without it
//   no_memory_after_open  once a file is open, every malloc, calloc and
//                  realloc fails with ENOMEM
//   abort_on_allocation_after_open  once a file is open, a malloc, calloc
//                  or realloc ends the program with SIGABRT
// "Of a file" counts regular files only (the input and the listing), never
// the directories that the program walks or a console.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

enum class AllocationFault { none, fail, abort };

// What an allocation does now: set at the first open of a file, and read
// alone by the allocator, which is not instrumented, since the sanitizers'
// runtime allocates as it starts, before it can check anything.
AllocationFault allocation_now = AllocationFault::none;

struct Faults {
    bool interrupt = false;
    bool short_writes = false;
    bool statx_missing = false;
    AllocationFault allocation_after_open = AllocationFault::none;
    long read_fails = 0;
    long write_fails = 0;
    long close_fails = 0;
    long readdir_fails = 0;
    long lookup_fails = 0;
    long grow_after_read = 0;
    long grow_after_fstat = 0;
    long fstats = 0;
    char swap_before_open[256] = "";
    char mount_before_open[256] = "";
    char swap_before_link_read[256] = "";
    char link_before_create[256] = "";
    long reads = 0;
    long writes = 0;
    long closes = 0;
    long readdirs = 0;
    long lookups = 0;
    bool interrupted = false;
};

long count_after(const char* list, const char* name)
{
    const char* found = std::strstr(list, name);
    return found ? std::strtol(found + std::strlen(name), nullptr, 10) : 0;
}

void copy_after(const char* list, const char* name, char (&value)[256])
{
    if (const char* found = std::strstr(list, name)) {
        found += std::strlen(name);
        const std::size_t length = std::strcspn(found, ",");
        if (length < sizeof value)
            std::memcpy(value, found, length);
    }
}

Faults& faults()
{
    static Faults state = [] {
        Faults parsed;
        if (const char* list = std::getenv("ZEVLIST_FAULTS")) {
            parsed.interrupt = std::strstr(list, "interrupt") != nullptr;
            parsed.short_writes = std::strstr(list, "short_writes") != nullptr;
            parsed.statx_missing = std::strstr(list, "statx_missing") != nullptr;
            if (std::strstr(list, "no_memory_after_open"))
                parsed.allocation_after_open = AllocationFault::fail;
            if (std::strstr(list, "abort_on_allocation_after_open"))
                parsed.allocation_after_open = AllocationFault::abort;
            parsed.read_fails = count_after(list, "read_fails=");
            parsed.write_fails = count_after(list, "write_fails=");
            parsed.close_fails = count_after(list, "close_fails=");
            parsed.readdir_fails = count_after(list, "readdir_fails=");
            parsed.lookup_fails = count_after(list, "lookup_fails=");
            parsed.grow_after_read = count_after(list, "grow_after_read=");
            parsed.grow_after_fstat = count_after(list, "grow_after_fstat=");
            copy_after(list, "swap_before_open=", parsed.swap_before_open);
            copy_after(list, "mount_before_open=", parsed.mount_before_open);
            copy_after(list, "swap_before_link_read=", parsed.swap_before_link_read);
            copy_after(list, "link_before_create=", parsed.link_before_create);
        }
        return parsed;
    }();
    return state;
}

// Alternates: each real call is preceded by one that fails with EINTR.
bool interrupt_now()
{
    Faults& state = faults();
    if (!state.interrupt)
        return false;
    state.interrupted = !state.interrupted;
    if (state.interrupted)
        errno = EINTR;
    return state.interrupted;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// As another user racing the program would: once, atomically.
void swap_before(int directory, const char* path, int flags)
{
    Faults& state = faults();
    if (state.swap_before_open[0] == '\0' || (flags & O_CREAT) != 0)
        return;
    // An absolute path (the process's own /proc/self) is not a name on the way.
    const bool by_name = std::strcmp(path, ".") != 0 && std::strcmp(path, "..") != 0 && path[0] != '/';
    if ((flags & O_ACCMODE) == O_RDONLY && !((flags & O_DIRECTORY) != 0 && by_name))
        return;
    renameat2(AT_FDCWD, state.swap_before_open, directory, path, RENAME_EXCHANGE);
    state.swap_before_open[0] = '\0';
}

// The entry at path in directory, by a name that mount(2) takes.
void name_of(int directory, const char* path, char (&name)[512])
{
    if (directory == AT_FDCWD || path[0] == '/')
        std::snprintf(name, sizeof name, "%s", path);
    else
        std::snprintf(name, sizeof name, "/proc/self/fd/%d/%s", directory, path);
}

// As another user with a second file system would: an entry of another
// device, of the same inode number, say, where the checked one stood.
void mount_before(int directory, const char* path, int flags)
{
    Faults& state = faults();
    if (state.mount_before_open[0] == '\0' || (flags & O_CREAT) != 0 || (flags & O_ACCMODE) == O_RDONLY)
        return;
    char target[512];
    name_of(directory, path, target);
    mount(state.mount_before_open, target, nullptr, MS_BIND, nullptr);
    state.mount_before_open[0] = '\0';
}

void swap_link_before_read(int directory, const char* path)
{
    Faults& state = faults();
    if (state.swap_before_link_read[0] == '\0' || path[0] == '\0')
        return;
    renameat2(AT_FDCWD, state.swap_before_link_read, directory, path, RENAME_EXCHANGE);
    state.swap_before_link_read[0] = '\0';
}

// As another user racing the program would: a name that was free when
// looked up is taken by the time it is made.
void link_before(int directory, const char* path, int flags)
{
    Faults& state = faults();
    if (state.link_before_create[0] == '\0' || (flags & O_CREAT) == 0)
        return;
    symlinkat(state.link_before_create, directory, path);
    state.link_before_create[0] = '\0';
}

// statx, whose times are 64 bits wide on every system: a file dated after
// 2038 is still a file. The system's own files under /proc, which the
// program may read to learn who owns what, are not the case's.
bool is_regular_file(int descriptor)
{
    struct statx status;
    struct statfs system;
    return descriptor > STDERR_FILENO
        && next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(
               descriptor, "", AT_EMPTY_PATH, STATX_TYPE, &status)
        == 0
        && S_ISREG(status.stx_mode) && fstatfs(descriptor, &system) == 0 && system.f_type != PROC_SUPER_MAGIC;
}

int open_at_with(const char* name, int directory, const char* path, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
    if (interrupt_now())
        return -1;
    swap_before(directory, path, flags);
    if ((flags & O_PATH) != 0 && (flags & O_NOFOLLOW) != 0 && (flags & O_DIRECTORY) == 0)
        swap_link_before_read(directory, path);
    mount_before(directory, path, flags);
    link_before(directory, path, flags);
    const int descriptor = next<int (*)(int, const char*, int, ...)>(name)(directory, path, flags, mode);
    const AllocationFault after_open = faults().allocation_after_open;
    if (after_open != AllocationFault::none && descriptor >= 0 && is_regular_file(descriptor))
        allocation_now = after_open;
    return descriptor;
}

// True when this call, counted in calls, is the one to fail, with error.
bool fails_now(long& calls, long failing_call, int error)
{
    if (++calls != failing_call)
        return false;
    errno = error;
    return true;
}

// What a writer beside the program does to the file: one byte more at its end.
void grow(int descriptor)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", descriptor);
    const int writer = next<int (*)(int, const char*, int, ...)>("openat")(AT_FDCWD, name, O_WRONLY | O_APPEND);
    if (writer >= 0) {
        next<ssize_t (*)(int, const void*, size_t)>("write")(writer, "x", 1);
        next<int (*)(int)>("close")(writer);
    }
}

void grow_after_fstat(int descriptor)
{
    Faults& state = faults();
    if (state.grow_after_fstat != 0 && is_regular_file(descriptor) && ++state.fstats == state.grow_after_fstat) {
        state.grow_after_fstat = 0;
        grow(descriptor);
    }
}

// The allocator next in line, looked up once. dlsym may allocate as it
// looks: that allocation fails, which it survives.
template <typename Function>
__attribute__((no_sanitize("address", "undefined"))) Function next_allocator(Function& found, const char* name)
{
    static bool looking = false;
    if (!found && !looking) {
        looking = true;
        found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        looking = false;
    }
    return found;
}

__attribute__((no_sanitize("address", "undefined"))) bool allocation_fails()
{
    if (allocation_now == AllocationFault::abort)
        std::abort();
    return allocation_now == AllocationFault::fail;
}

} // namespace

extern "C" {

__attribute__((no_sanitize("address", "undefined"))) void* malloc(size_t size)
{
    static void* (*allocate)(size_t) = nullptr;
    if (allocation_fails() || !next_allocator(allocate, "malloc")) {
        errno = ENOMEM;
        return nullptr;
    }
    return allocate(size);
}

__attribute__((no_sanitize("address", "undefined"))) void* calloc(size_t count, size_t size)
{
    static void* (*allocate)(size_t, size_t) = nullptr;
    if (allocation_fails() || !next_allocator(allocate, "calloc")) {
        errno = ENOMEM;
        return nullptr;
    }
    return allocate(count, size);
}

__attribute__((no_sanitize("address", "undefined"))) void* realloc(void* block, size_t size)
{
    static void* (*allocate)(void*, size_t) = nullptr;
    if (allocation_fails() || !next_allocator(allocate, "realloc")) {
        errno = ENOMEM;
        return nullptr;
    }
    return allocate(block, size);
}

ssize_t getdents64(int directory, void* entries, size_t size)
{
    return fails_now(faults().readdirs, faults().readdir_fails, EIO)
        ? -1
        : next<ssize_t (*)(int, void*, size_t)>("getdents64")(directory, entries, size);
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_at_with("openat", AT_FDCWD, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_at_with("openat64", AT_FDCWD, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

int openat(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_at_with("openat", directory, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

int openat64(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_at_with("openat64", directory, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

int fstatat(int directory, const char* path, struct stat* status, int flags)
{
    return fails_now(faults().lookups, faults().lookup_fails, EIO)
        ? -1
        : next<int (*)(int, const char*, struct stat*, int)>("fstatat")(directory, path, status, flags);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags)
{
    return fails_now(faults().lookups, faults().lookup_fails, EIO)
        ? -1
        : next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(directory, path, status, flags);
}

int statx(int directory, const char* path, int flags, unsigned mask, struct statx* status)
{
    if (faults().statx_missing) {
        errno = ENOSYS;
        return -1;
    }
    return next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(directory, path, flags, mask, status);
}

ssize_t readlinkat(int directory, const char* path, char* text, size_t size)
{
    swap_link_before_read(directory, path);
    return next<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat")(directory, path, text, size);
}

// What a 32-bit program built with 64-bit times calls for fstatat.
int __fstatat64_time64(int directory, const char* path, void* status, int flags)
{
    return fails_now(faults().lookups, faults().lookup_fails, EIO)
        ? -1
        : next<int (*)(int, const char*, void*, int)>("__fstatat64_time64")(directory, path, status, flags);
}

ssize_t read(int descriptor, void* buffer, size_t size)
{
    if (interrupt_now())
        return -1;
    Faults& state = faults();
    if (is_regular_file(descriptor) && fails_now(state.reads, state.read_fails, EIO))
        return -1;
    const ssize_t count = next<ssize_t (*)(int, void*, size_t)>("read")(descriptor, buffer, size);
    if (state.grow_after_read != 0 && state.reads == state.grow_after_read && is_regular_file(descriptor)) {
        state.grow_after_read = 0;
        grow(descriptor);
    }
    return count;
}

int fstat(int descriptor, struct stat* status)
{
    const int result = next<int (*)(int, struct stat*)>("fstat")(descriptor, status);
    grow_after_fstat(descriptor);
    return result;
}

int fstat64(int descriptor, struct stat64* status)
{
    const int result = next<int (*)(int, struct stat64*)>("fstat64")(descriptor, status);
    grow_after_fstat(descriptor);
    return result;
}

// What a 32-bit program built with 64-bit times calls for fstat.
int __fstat64_time64(int descriptor, void* status)
{
    const int result = next<int (*)(int, void*)>("__fstat64_time64")(descriptor, status);
    grow_after_fstat(descriptor);
    return result;
}

ssize_t write(int descriptor, const void* data, size_t size)
{
    if (interrupt_now())
        return -1;
    Faults& state = faults();
    if (is_regular_file(descriptor) && fails_now(state.writes, state.write_fails, ENOSPC))
        return -1;
    if (state.short_writes && size > 1000)
        size = 1000;
    return next<ssize_t (*)(int, const void*, size_t)>("write")(descriptor, data, size);
}

int close(int descriptor)
{
    Faults& state = faults();
    const bool counted = is_regular_file(descriptor);
    const int result = next<int (*)(int)>("close")(descriptor);
    if (counted && fails_now(state.closes, state.close_fails, EIO))
        return -1;
    return result;
}
}
