// The listing's path on POSIX; see listing_path.h.

#include "listing_path.h"

#include "posix_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace {

// A directory where others than its owner may make entries: its group or
// everyone may write it.
bool is_writable_by_others(const struct stat& directory)
{
    return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A directory such as /tmp, or a team's directory that its group may write:
// sticky, and writable by more than its owner (the kernel's
// protected_regular=2 draws the line there too).
bool is_shared(const struct stat& directory)
{
    return (directory.st_mode & S_ISVTX) != 0 && is_writable_by_others(directory);
}

// Whether this user namespace maps owner, as it shows owners: one that it
// does not map shows as the overflow user, and may be anyone outside.
// Without a map (no /proc, or no user namespaces) every owner is itself.
bool is_mapped(uid_t owner)
{
    const int map = open_at(AT_FDCWD, "/proc/self/uid_map", O_RDONLY);
    if (map < 0)
        return errno == ENOENT;
    // Lines of three numbers: the first owner inside, the first outside,
    // and how many.
    unsigned long long fields[3] = {};
    std::size_t field = 0;
    bool in_number = false;
    bool mapped = false;
    for (;;) {
        char buffer[256];
        const ssize_t count = read(map, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i) {
            const char c = buffer[i];
            if (c >= '0' && c <= '9' && field < 3) {
                fields[field] = fields[field] * 10 + static_cast<unsigned>(c - '0');
                in_number = true;
                continue;
            }
            if (in_number)
                ++field;
            in_number = false;
            if (c == '\n') {
                mapped = mapped || (field == 3 && owner >= fields[0] && owner - fields[0] < fields[2]);
                fields[0] = fields[1] = fields[2] = 0;
                field = 0;
            }
        }
    }
    close(map);
    return mapped;
}

// The owners that the rule trusts in directory: the user and the
// directory's owner, whom the kernel trusts there too.
bool is_trusted(uid_t owner, const struct stat& directory)
{
    return (owner == geteuid() || owner == directory.st_uid) && is_mapped(owner);
}

// The kernel's rule for shared directories (fs.protected_symlinks and
// protected_regular, which some systems leave off): there, an entry that no
// trusted owner made may be a trap laid for us, a link to our own files or
// a file its maker reads; entries that pass cannot be renamed or replaced
// by anyone else there. In any directory that others may write, sticky or
// not, the same holds for a link and a directory on the way: they may
// rename our entries there, but following their link, or their directory
// of links, would let them reach our files. A link with a second name is
// no one's alone: anyone may make one where protected_hardlinks is off.
bool planted_by_another(const struct stat& entry, const struct stat& directory)
{
    if (!is_writable_by_others(directory))
        return false;
    const bool link = S_ISLNK(entry.st_mode);
    if (!link && !S_ISDIR(entry.st_mode) && !is_shared(directory))
        return false;
    return (link && entry.st_nlink > 1) || !is_trusted(entry.st_uid, directory);
}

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

// What is left of the path to walk: the name, or the text of the links met
// before what follows them. The kernel reads each link's text by itself, up
// to PATH_MAX - 1 bytes, so a link of that length with a path of PATH_MAX
// still to go after it fits.
constexpr std::size_t PATH_CAPACITY = 2 * PATH_MAX;
using Path = char[PATH_CAPACITY];

// The directory being walked, AT_FDCWD until the walk leaves the current
// one: the listing in the current directory is opened with no descriptor
// but its own, as the system's own open would.
void release(int directory)
{
    if (directory != AT_FDCWD)
        close(directory);
}

bool directory_status(int directory, struct stat& status)
{
    return directory == AT_FDCWD ? fstatat(AT_FDCWD, ".", &status, 0) == 0 : fstat(directory, &status) == 0;
}

// Moves into the directory name; where entry is given, it is what was
// checked, and the directory entered must be that one.
bool enter(int& directory, const char* name, const struct stat* entry)
{
    const int next = open_at(directory, name, DIRECTORY_FLAGS);
    if (next < 0)
        return false;
    struct stat status;
    if (entry && (fstat(next, &status) != 0 || !same_inode(*entry, status))) {
        close(next);
        return false;
    }
    release(directory);
    directory = next;
    return true;
}

// Moves into the directory that the system link name leads to.
bool enter_through(int& directory, const char* name)
{
    const int next = open_at(directory, name, DIRECTORY_FLAGS & ~O_NOFOLLOW);
    if (next < 0)
        return false;
    release(directory);
    directory = next;
    return true;
}

// Where a link's text that starts with a slash leads from: our root
// directory, reached up until ".." is the directory itself. The name "/"
// would do on a plain system, but qemu-user's -L takes it for the emulated
// system's own root, where /dev/full, say, is not. Once the walk went
// through a link of /proc, it may stand in another mount namespace, whose
// root ".." stops at: there our root is the system's own link to it.
bool enter_root(int& directory, bool through_proc)
{
    if (through_proc)
        return enter_through(directory, "/proc/self/root");
    for (;;) {
        struct stat here;
        struct stat up;
        if (!directory_status(directory, here) || fstatat(directory, "..", &up, 0) != 0)
            return false;
        if (same_inode(here, up))
            return true;
        if (!enter(directory, "..", nullptr))
            return false;
    }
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
bool splice_link(int directory, const char* link, const struct stat& entry, Path& path, std::size_t& position)
{
    const std::size_t rest = std::strlen(path + position);
    if (rest + 2 > sizeof path)
        return false;
    char* const tail = path + sizeof path - rest - 1;
    std::memmove(tail, path + position, rest + 1);
    // readlinkat cuts a long text short without a word: one that fills the
    // room may have been.
    const std::size_t room = static_cast<std::size_t>(tail - path);
    const ssize_t length = read_checked_link(directory, link, entry, path, room);
    if (length <= 0 || static_cast<std::size_t>(length) >= room)
        return false;
    std::memmove(path + length, tail, rest + 1);
    position = 0;
    return true;
}

// A link of the proc file system need not name a file by its text
// (/proc/PID/root leads into another mount namespace, /proc/self/fd/N to
// what a descriptor holds, /dev/stdout to such a link), so the system
// follows it, one step. Its owner is the process's: ours, or root's and the
// kernel's own (/proc/self), which may show as no one mapped here; another
// user's process would lead us to whatever it holds.
bool is_system_link([[maybe_unused]] int directory)
{
#ifdef __linux__
    struct statfs system;
    const int found = directory == AT_FDCWD ? statfs(".", &system) : fstatfs(directory, &system);
    return found == 0 && system.f_type == PROC_SUPER_MAGIC;
#else
    return false;
#endif
}

bool is_followable_system_link(const struct stat& entry)
{
    return entry.st_uid == geteuid() || entry.st_uid == 0 || !is_mapped(entry.st_uid);
}

enum class Walk { opened, vanished, refused };

// Opens for writing name in directory, where it stands as entry, checked:
// with O_NOFOLLOW, and as the same inode, so that a link or another file put
// in its place since is refused; entry is null for a link of /proc, which
// the system follows. In a directory that others may write, a file with a
// second name is refused too: it is not ours alone to empty, and anyone may
// have made that name where protected_hardlinks is off. vanished: name is
// gone. A regular file is opened for reading as well where that is
// permitted, so that it can be compared with the input; anything else for
// writing alone, since a FIFO opened so would not wait for its reader.
Walk open_checked(int directory, const char* name, const struct stat* entry, const struct stat& holder, int& descriptor,
    struct stat& opened)
{
    const int follow = entry ? O_NOFOLLOW : 0;
    const bool regular = entry && S_ISREG(entry->st_mode);
    descriptor = regular ? open_at(directory, name, O_RDWR | follow) : -1;
    if (descriptor < 0 && (!regular || errno == EACCES))
        descriptor = open_at(directory, name, O_WRONLY | follow);
    if (descriptor < 0)
        return errno == ENOENT ? Walk::vanished : Walk::refused;
    if (fstat(descriptor, &opened) != 0 || (entry && !same_inode(*entry, opened))
        || (entry && is_writable_by_others(holder) && S_ISREG(opened.st_mode) && opened.st_nlink > 1)) {
        close(descriptor);
        return Walk::refused;
    }
    return Walk::opened;
}

// Opens for writing what path, walked from directory, leads to: one name at
// a time, as the system would, but each entry on the way, link, directory
// or file, is held to the planted rule of the directory it stands in, and
// opened as the very entry that was checked. vanished: path, a name in the
// first directory, is gone.
Walk walk_to_listing(int& directory, Path& path, int& descriptor, struct stat& opened)
{
    std::size_t position = 0;
    int links = 0;
    bool at_start = true;
    bool through_proc = false;
    for (;; at_start = false) {
        while (path[position] == '/')
            ++position;
        const std::size_t length = std::strcspn(path + position, "/");
        // Nothing left means a directory at the end, which is no listing.
        if (length == 0 || length >= LISTING_NAME_CAPACITY)
            return Walk::refused;
        char name[LISTING_NAME_CAPACITY];
        std::memcpy(name, path + position, length);
        name[length] = '\0';
        position += length;
        const bool last = path[position] == '\0';
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            if (last || (name[1] == '.' && !enter(directory, name, nullptr)))
                return Walk::refused;
            continue;
        }

        struct stat entry;
        struct stat holder;
        if (fstatat(directory, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return at_start && errno == ENOENT ? Walk::vanished : Walk::refused;
        if (!directory_status(directory, holder) || planted_by_another(entry, holder))
            return Walk::refused;
        if (S_ISLNK(entry.st_mode)) {
            if (++links > LINK_LIMIT)
                return Walk::refused;
            if (is_system_link(directory)) {
                if (!is_followable_system_link(entry))
                    return Walk::refused;
                if (!last) {
                    if (!enter_through(directory, name))
                        return Walk::refused;
                    through_proc = true;
                    continue;
                }
                return open_checked(directory, name, nullptr, holder, descriptor, opened) == Walk::opened
                    ? Walk::opened
                    : Walk::refused;
            }
            if (!splice_link(directory, name, entry, path, position)
                || (path[0] == '/' && !enter_root(directory, through_proc)))
                return Walk::refused;
        } else if (!last) {
            if (!S_ISDIR(entry.st_mode) || !enter(directory, name, &entry))
                return Walk::refused;
        } else {
            const Walk walk = open_checked(directory, name, &entry, holder, descriptor, opened);
            return walk == Walk::vanished && !at_start ? Walk::refused : walk;
        }
    }
}

} // namespace

ListingPath open_listing_path(const char* name, ListingName& spelling, int& descriptor, struct stat& status)
{
    const Lookup lookup = find_listing(name, spelling);
    if (lookup == Lookup::failed)
        return ListingPath::refused;
    if (lookup == Lookup::absent)
        return ListingPath::absent;
    int directory = AT_FDCWD;
    Path path;
    std::strcpy(path, spelling);
    const Walk walk = walk_to_listing(directory, path, descriptor, status);
    release(directory);
    if (walk == Walk::vanished)
        return ListingPath::absent;
    return walk == Walk::opened ? ListingPath::opened : ListingPath::refused;
}

int create_new_listing(const ListingName& spelling)
{
    // O_EXCL: a name that appeared meanwhile, or a dangling symbolic link,
    // is not something we made and is left alone.
    return open_at(AT_FDCWD, spelling, O_WRONLY | O_CREAT | O_EXCL, 0666);
}
