// The walk to the listing on POSIX; see listing_path.h.

#include "listing_path.h"

#include "posix_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace {

// The kernel's own limit on the links that one lookup follows.
constexpr int LINK_LIMIT = 40;

// A directory held only to look names up in it, which needs search
// permission alone.
#if defined(O_PATH)
constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW;
#elif defined(O_SEARCH)
constexpr int DIRECTORY_FLAGS = O_SEARCH | O_DIRECTORY | O_NOFOLLOW;
#else
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
#endif

// The proc file system's root directory has this inode number.
constexpr ino_t PROC_ROOT_INODE = 1;

bool is_proc([[maybe_unused]] int directory)
{
#ifdef __linux__
    struct statfs system;
    const int found = directory == AT_FDCWD ? statfs(".", &system) : fstatfs(directory, &system);
    return found == 0 && system.f_type == PROC_SUPER_MAGIC;
#else
    return false;
#endif
}

// Reads the whole of a small file of /proc, path in directory, into text:
// its size, or -1 when it will not open, is not of the proc file system
// (errno EXDEV), fails, or does not fit (EFBIG).
long read_small_file(int directory, const char* path, char* text, std::size_t capacity)
{
    const int file = open_at(directory, path, O_RDONLY);
    if (file < 0)
        return -1;
    if (!is_proc(file)) {
        close(file);
        errno = EXDEV;
        return -1;
    }
    std::size_t size = 0;
    for (;;) {
        const ssize_t count = read(file, text + size, capacity - size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            close(file);
            return count < 0 || size == capacity ? -1 : static_cast<long>(size);
        }
        size += static_cast<std::size_t>(count);
        if (size == capacity) {
            close(file);
            errno = EFBIG;
            return -1;
        }
    }
}

#ifdef __linux__
// This process's directory of the proc file system at path, held to read
// its entries as this very one: -1 where there is none (errno ENOENT) or
// it is not of the proc file system (EXDEV), as a tmpfs or a directory
// bound over /proc would be.
int open_proc_self(const char* path)
{
    const int self = open_at(AT_FDCWD, path, O_PATH | O_DIRECTORY);
    if (self < 0 || is_proc(self))
        return self;
    close(self);
    errno = EXDEV;
    return -1;
}
#endif

// How many of the directories the walk came down from it remembers; those
// above are forgotten, and judged by their owner if ".." reaches them.
constexpr std::size_t WAY_CAPACITY = 256;

// A directory, as the system tells one from another.
struct Place {
    dev_t device;
    ino_t inode;
};

// The walk's state, which is too large for a small stack.
struct Walk {
    // What is left of the path to walk, from position: the name, or the
    // text of the links met before what follows them.
    char path[WALK_PATH_CAPACITY];
    std::size_t position;
    char name[LISTING_NAME_CAPACITY];
    // The directory held: start until the walk leaves it, so that the
    // listing in the current directory is opened with no descriptor but its
    // own, as the system's own open would.
    int directory;
    int start;
    int links;
    const TrustContext* context;
    // The directories the walk went down from by name, to the one held,
    // the nearest last: a ".." back into one of them is the very directory
    // that was judged on the way down.
    Place way[WAY_CAPACITY];
    std::size_t depth;
};

// What the trust context is read in: the map's text (at most 340 lines
// of at most 33 bytes), and a name in the proc file system.
constexpr std::size_t MAP_CAPACITY = 16384;
struct ContextSpace {
    char text[MAP_CAPACITY];
    char path[PATH_MAX];
};

// In the program's image, as the listing's blocks are: a system that
// cannot give the memory refuses to start the program, so that nothing
// fails for want of it once a file is open, and a small stack is not
// asked for it. One walk at a time, and one context read, each done with
// before it returns.
Walk walk_block;
#ifdef __linux__
ContextSpace context_block;
#endif

void hold(Walk& walk, int next)
{
    if (walk.directory != walk.start)
        close(walk.directory);
    walk.directory = next;
}

bool directory_status(int directory, struct stat& status)
{
    return directory == AT_FDCWD ? fstatat(AT_FDCWD, ".", &status, 0) == 0 : fstat(directory, &status) == 0;
}

EntryFacts entry_facts(const struct stat& status)
{
    return {status.st_mode, status.st_uid, static_cast<unsigned long>(status.st_nlink)};
}

DirectoryFacts directory_facts(const struct stat& status, bool proc)
{
    return {status.st_mode, status.st_uid, proc && status.st_ino == PROC_ROOT_INODE};
}

// Why an entry that was looked up cannot be reached.
Refusal refusal_of_error(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return Refusal::dangling;
    if (error == ENAMETOOLONG)
        return Refusal::too_long;
    if (error == ELOOP)
        return Refusal::swapped;
    return Refusal::open_failed;
}

// Moves into the directory name, which was judged as entry in holder, the
// directory held: the directory entered must be that one.
Refusal enter(Walk& walk, const char* name, const struct stat& entry, const struct stat& holder)
{
    const int next = open_at(walk.directory, name, DIRECTORY_FLAGS);
    if (next < 0)
        return refusal_of_error(errno);
    struct stat status;
    if (fstat(next, &status) != 0 || !same_inode(entry, status)) {
        close(next);
        return Refusal::swapped;
    }
    if (walk.depth == WAY_CAPACITY) {
        std::memmove(walk.way, walk.way + 1, (WAY_CAPACITY - 1) * sizeof walk.way[0]);
        --walk.depth;
    }
    walk.way[walk.depth++] = {holder.st_dev, holder.st_ino};
    hold(walk, next);
    return Refusal::none;
}

// Moves up: back into the directory the walk came down from, or into one
// that whoever could move the directory held may have put above it, which
// is judged by its owner, as the descriptor opened shows it.
Refusal enter_parent(Walk& walk)
{
    const int next = open_at(walk.directory, "..", DIRECTORY_FLAGS);
    if (next < 0)
        return refusal_of_error(errno);
    struct stat parent;
    if (fstat(next, &parent) != 0) {
        close(next);
        return Refusal::lookup_failed;
    }
    const bool came_from = walk.depth > 0 && walk.way[walk.depth - 1].device == parent.st_dev
        && walk.way[walk.depth - 1].inode == parent.st_ino;
    const Refusal refusal
        = came_from ? Refusal::none : judge(Role::parent, entry_facts(parent), DirectoryFacts {}, *walk.context);
    if (refusal != Refusal::none) {
        close(next);
        return refusal;
    }
    // Above a directory that was not come down to, nothing is remembered.
    walk.depth = came_from ? walk.depth - 1 : 0;
    hold(walk, next);
    return Refusal::none;
}

// Moves into the directory that the /proc link name leads to.
Refusal enter_through(Walk& walk, const char* name)
{
    const int next = open_at(walk.directory, name, DIRECTORY_FLAGS & ~O_NOFOLLOW);
    if (next < 0)
        return refusal_of_error(errno);
    walk.depth = 0;
    hold(walk, next);
    return Refusal::none;
}

// Where a link's text that starts with a slash leads from: our root, as
// the system gives it. The name "/" would do on a plain system, but the
// walk may stand in another mount namespace after a /proc link, and
// qemu-user's -L takes "/" for the emulated system's own root.
Refusal enter_root(Walk& walk)
{
    // The directory held is done with, whatever comes.
    walk.depth = 0;
    hold(walk, walk.start);
#ifdef __linux__
    const int self = open_proc_self("/proc/self");
    if (self < 0 && errno == EXDEV)
        return Refusal::unknown_namespace;
    int next = self < 0 ? -1 : open_at(self, "root", DIRECTORY_FLAGS & ~O_NOFOLLOW);
    if (self >= 0)
        close(self);
    if (self < 0 && errno == ENOENT)
        next = open_at(AT_FDCWD, "/", DIRECTORY_FLAGS);
#else
    const int next = open_at(AT_FDCWD, "/", DIRECTORY_FLAGS);
#endif
    if (next < 0)
        return Refusal::lookup_failed;
    hold(walk, next);
    return Refusal::none;
}

// The text of the link name, read from the very link that was checked as
// entry where the system can hold a link itself, so that one put in its
// place since is not read.
ssize_t read_checked_link(
    int directory, const char* name, [[maybe_unused]] const struct stat& entry, char* text, std::size_t room)
{
#if defined(__linux__) && defined(O_PATH)
    const int link = open_at(directory, name, O_PATH | O_NOFOLLOW);
    if (link < 0)
        return -1;
    struct stat status;
    const ssize_t length
        = fstat(link, &status) == 0 && same_inode(entry, status) ? readlinkat(link, "", text, room) : -1;
    close(link);
    return length;
#else
    return readlinkat(directory, name, text, room);
#endif
}

// Puts the text of the link, checked as entry, in front of what is still to
// be walked, which starts at position with a slash or is empty.
Refusal splice_link(Walk& walk, const struct stat& entry)
{
    const std::size_t rest = std::strlen(walk.path + walk.position);
    if (rest + 2 > sizeof walk.path)
        return Refusal::too_long;
    char* const tail = walk.path + sizeof walk.path - rest - 1;
    std::memmove(tail, walk.path + walk.position, rest + 1);
    // readlinkat cuts a long text short without a word: one that fills the
    // room may have been.
    const std::size_t room = static_cast<std::size_t>(tail - walk.path);
    const ssize_t length = read_checked_link(walk.directory, walk.name, entry, walk.path, room);
    if (length <= 0)
        return Refusal::swapped;
    if (static_cast<std::size_t>(length) >= room)
        return Refusal::too_long;
    std::memmove(walk.path + length, tail, rest + 1);
    walk.position = 0;
    return Refusal::none;
}

// Opens for writing the listing, the entry name of the directory held,
// judged as entry (null for a /proc link, which the system follows): with
// O_NOFOLLOW, and as the same inode, so that a link or another file put in
// its place since is refused, and judged again as it is open. A regular
// file is opened for reading as well where that is permitted, so that it
// can be compared with the input; anything else for writing alone, since a
// FIFO opened so would not wait for its reader.
ListingPath open_checked(Walk& walk, const struct stat* entry, const struct stat& holder, int& descriptor,
    struct stat& opened, Refusal& reason)
{
    const int follow = entry ? O_NOFOLLOW : 0;
    const bool regular = entry && S_ISREG(entry->st_mode);
    descriptor = regular ? open_at(walk.directory, walk.name, O_RDWR | follow) : -1;
    if (descriptor < 0 && (!regular || errno == EACCES))
        descriptor = open_at(walk.directory, walk.name, O_WRONLY | follow);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return ListingPath::absent;
        reason = refusal_of_error(errno);
        return ListingPath::refused;
    }
    reason = fstat(descriptor, &opened) != 0   ? Refusal::open_failed
        : entry && !same_inode(*entry, opened) ? Refusal::swapped
        : entry ? judge(Role::listing, entry_facts(opened), directory_facts(holder, false), *walk.context)
                : Refusal::none;
    if (reason == Refusal::none)
        return ListingPath::opened;
    close(descriptor);
    return ListingPath::refused;
}

ListingPath refuse(Refusal& reason, Refusal why)
{
    reason = why;
    return ListingPath::refused;
}

// One name at a time, as the system would, each entry judged by the rule in
// the directory it stands in before it is followed, entered or opened.
// absent: the first name is gone.
ListingPath walk_to_listing(Walk& walk, int& descriptor, struct stat& opened, Refusal& reason)
{
    for (bool at_start = true;; at_start = false) {
        while (walk.path[walk.position] == '/')
            ++walk.position;
        const std::size_t length = std::strcspn(walk.path + walk.position, "/");
        // Nothing left means a directory at the end, which is no listing.
        if (length == 0)
            return refuse(reason, Refusal::not_a_file);
        if (length >= sizeof walk.name)
            return refuse(reason, Refusal::too_long);
        std::memcpy(walk.name, walk.path + walk.position, length);
        walk.name[length] = '\0';
        walk.position += length;
        const bool last = walk.path[walk.position] == '\0';
        const bool dots = std::strcmp(walk.name, "..") == 0;
        if (dots || std::strcmp(walk.name, ".") == 0) {
            reason = last ? Refusal::not_a_file : dots ? enter_parent(walk) : Refusal::none;
            if (reason != Refusal::none)
                return ListingPath::refused;
            continue;
        }

        struct stat entry;
        struct stat holder;
        if (fstatat(walk.directory, walk.name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (at_start && errno == ENOENT)
                return ListingPath::absent;
            return refuse(reason, errno == ENOENT ? Refusal::dangling : refusal_of_error(errno));
        }
        if (!directory_status(walk.directory, holder))
            return refuse(reason, Refusal::lookup_failed);
        if (S_ISLNK(entry.st_mode)) {
            const bool proc = is_proc(walk.directory);
            reason = judge(
                proc ? Role::proc_link : Role::link, entry_facts(entry), directory_facts(holder, proc), *walk.context);
            if (reason == Refusal::none && ++walk.links > LINK_LIMIT)
                reason = Refusal::too_many_links;
            if (reason != Refusal::none)
                return ListingPath::refused;
            if (proc) {
                if (last) {
                    const ListingPath found = open_checked(walk, nullptr, holder, descriptor, opened, reason);
                    if (found == ListingPath::absent)
                        reason = Refusal::dangling;
                    return found == ListingPath::absent ? ListingPath::refused : found;
                }
                reason = enter_through(walk, walk.name);
            } else {
                reason = splice_link(walk, entry);
                if (reason == Refusal::none && walk.path[0] == '/')
                    reason = enter_root(walk);
            }
        } else if (!last) {
            reason = !S_ISDIR(entry.st_mode)
                ? Refusal::not_a_file
                : judge(Role::directory, entry_facts(entry), directory_facts(holder, false), *walk.context);
            if (reason == Refusal::none)
                reason = enter(walk, walk.name, entry, holder);
        } else {
            reason = judge(Role::listing, entry_facts(entry), directory_facts(holder, false), *walk.context);
            if (reason != Refusal::none)
                return ListingPath::refused;
            const ListingPath found = open_checked(walk, &entry, holder, descriptor, opened, reason);
            if (found == ListingPath::absent && !at_start)
                return refuse(reason, Refusal::dangling);
            return found;
        }
        if (reason != Refusal::none)
            return ListingPath::refused;
    }
}

} // namespace

TrustContext read_trust_context([[maybe_unused]] const char* proc)
{
    TrustContext context {geteuid(), UserNamespace::whole, 0};
#ifdef __linux__
    const std::size_t proc_length = std::strlen(proc);
    if (proc_length + sizeof "/sys/kernel/overflowuid" > sizeof context_block.path) {
        context.names = UserNamespace::unknown;
        return context;
    }
    char* const text = context_block.text;
    const auto in_proc = [proc, proc_length](const char* name) {
        std::memcpy(context_block.path, proc, proc_length);
        std::strcpy(context_block.path + proc_length, name);
        return context_block.path;
    };
    // The map is read in this process's directory of the proc file system,
    // as held; within the fewest descriptors (the standard three, the
    // input), by its name in that directory, still a file of the proc file
    // system. Without user namespaces, the directory has no map.
    const int self = open_proc_self(in_proc("/self"));
    long size = self < 0 ? -1 : read_small_file(self, "uid_map", text, MAP_CAPACITY);
    int error = errno;
    if (self >= 0)
        close(self);
    if (self >= 0 && size < 0 && error == EMFILE) {
        size = read_small_file(AT_FDCWD, in_proc("/self/uid_map"), text, MAP_CAPACITY);
        error = errno;
    }
    const bool no_namespaces = self >= 0 && size < 0 && error == ENOENT;
    context.names = size >= 0 ? read_uid_map(text, static_cast<unsigned long>(size))
        : no_namespaces       ? UserNamespace::whole
                              : UserNamespace::unknown;
    if (context.names == UserNamespace::partial) {
        const long length = read_small_file(AT_FDCWD, in_proc("/sys/kernel/overflowuid"), text, 32);
        char* end = nullptr;
        const unsigned long overflow = length > 0 ? (text[length] = '\0', std::strtoul(text, &end, 10)) : 0;
        if (length <= 0 || end == text || *end != '\n' || overflow > 0xFFFFFFFEul)
            context.names = UserNamespace::unknown;
        else
            context.overflow = static_cast<uid_t>(overflow);
    }
#endif
    return context;
}

ListingPath open_walked(
    int start, const char* path, const TrustContext& context, int& descriptor, struct stat& status, Refusal& reason)
{
    reason = Refusal::none;
    descriptor = -1;
    if (std::strlen(path) >= WALK_PATH_CAPACITY) {
        reason = Refusal::too_long;
        return ListingPath::refused;
    }
    Walk& walk = walk_block;
    std::strcpy(walk.path, path);
    walk.position = 0;
    walk.directory = walk.start = start;
    walk.links = 0;
    walk.context = &context;
    walk.depth = 0;
    const ListingPath found = walk_to_listing(walk, descriptor, status, reason);
    hold(walk, start);
    return found;
}

ListingPath open_listing_path(
    const char* name, ListingName& spelling, int& descriptor, struct stat& status, Refusal& reason)
{
    reason = Refusal::none;
    const Lookup lookup = find_listing(name, spelling);
    if (lookup == Lookup::failed) {
        reason = Refusal::lookup_failed;
        return ListingPath::refused;
    }
    if (lookup == Lookup::absent)
        return ListingPath::absent;
    const TrustContext context = read_trust_context("/proc");
    return open_walked(AT_FDCWD, spelling, context, descriptor, status, reason);
}

int create_new_listing(const ListingName& spelling)
{
    // O_EXCL: a name that appeared meanwhile, or a dangling symbolic link,
    // is not something we made and is left alone.
    return open_at(AT_FDCWD, spelling, O_WRONLY | O_CREAT | O_EXCL, 0666);
}
