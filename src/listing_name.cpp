// The case-blind lookup of the listing's name on POSIX; see listing_name.h.

#include "listing_name.h"

#include "posix_files.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef __linux__
// opendir would take its buffer from malloc once the input is open, so
// the entries are read with getdents64 into a block in the program's
// image, one read of the directory at a time.
constexpr std::size_t ENTRIES_CAPACITY = 32768;
alignas(8) unsigned char entries_block[ENTRIES_CAPACITY];

struct Entries {
    int directory;
    std::size_t position;
    std::size_t size;
};

bool open_entries(Entries& entries)
{
    entries = {open_at(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY), 0, 0};
    return entries.directory >= 0;
}

// The next entry's name; null at the end, with errno 0, or where the
// directory could not be read.
const char* next_entry(Entries& entries)
{
    if (entries.position == entries.size) {
        ssize_t count;
        do
            count = getdents64(entries.directory, entries_block, sizeof entries_block);
        while (count < 0 && errno == EINTR);
        if (count <= 0) {
            if (count == 0)
                errno = 0;
            return nullptr;
        }
        entries.position = 0;
        entries.size = static_cast<std::size_t>(count);
    }
    const unsigned char* const record = entries_block + entries.position;
    unsigned short length;
    std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
    if (length == 0 || length > entries.size - entries.position) {
        errno = EIO;
        return nullptr;
    }
    entries.position += length;
    return reinterpret_cast<const char*>(record + offsetof(dirent64, d_name));
}

void close_entries(const Entries& entries)
{
    close(entries.directory);
}
#else
struct Entries {
    DIR* directory;
};

bool open_entries(Entries& entries)
{
    entries.directory = opendir(".");
    return entries.directory != nullptr;
}

const char* next_entry(Entries& entries)
{
    errno = 0;
    const dirent* entry = readdir(entries.directory);
    return entry ? entry->d_name : nullptr;
}

void close_entries(const Entries& entries)
{
    closedir(entries.directory);
}
#endif

bool equal_ignoring_ascii_case(const char* left, const char* right)
{
    for (;; ++left, ++right) {
        const unsigned char a = static_cast<unsigned char>(*left);
        const unsigned char b = static_cast<unsigned char>(*right);
        const unsigned char folded_a = a >= 'A' && a <= 'Z' ? static_cast<unsigned char>(a + ('a' - 'A')) : a;
        const unsigned char folded_b = b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
        if (folded_a != folded_b)
            return false;
        if (a == '\0')
            return true;
    }
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads the directory for the spelling of name to use: name itself, else the
// first match in byte order, so the choice does not depend on the order of
// the entries. A directory that cannot be read to its end tells nothing.
Lookup read_spelling(const char* name, char* chosen)
{
    Entries entries;
    if (!open_entries(entries))
        return Lookup::failed;
    chosen[0] = '\0';
    int error;
    for (;;) {
        const char* entry = next_entry(entries);
        if (!entry) {
            error = errno;
            break;
        }
        if (!equal_ignoring_ascii_case(entry, name))
            continue;
        if (std::strcmp(entry, name) == 0) {
            std::strcpy(chosen, name);
            error = 0;
            break;
        }
        if (chosen[0] == '\0' || std::strcmp(entry, chosen) < 0)
            std::strcpy(chosen, entry);
    }
    close_entries(entries);
    if (error != 0)
        return Lookup::failed;
    if (chosen[0] != '\0')
        return Lookup::found;
    std::strcpy(chosen, name);
    return Lookup::absent;
}

// The same choice without reading the directory, which may grant search but
// not read: each case spelling of name is one lookup away. Counting up with
// the first letter as the highest bit, a 0 bit a capital, goes through them
// in byte order.
Lookup probe_spelling(const char* name, char* chosen)
{
    const std::size_t length = std::strlen(name);
    std::size_t letters = 0;
    for (std::size_t i = 0; i < length; ++i)
        letters += is_ascii_letter(name[i]);
    if (letters > 16)
        return Lookup::failed;
    const auto present = [](const char* spelling) {
        struct stat status;
        if (fstatat(AT_FDCWD, spelling, &status, AT_SYMLINK_NOFOLLOW) == 0)
            return Lookup::found;
        return errno == ENOENT ? Lookup::absent : Lookup::failed;
    };
    std::strcpy(chosen, name);
    if (const Lookup exact = present(chosen); exact != Lookup::absent)
        return exact;
    for (std::uint32_t spelling = 0; spelling < (std::uint32_t {1} << letters); ++spelling) {
        std::size_t bit = letters;
        for (std::size_t i = 0; i < length; ++i) {
            if (!is_ascii_letter(name[i]))
                continue;
            const bool capital = (spelling >> --bit & 1) == 0;
            const char lower = static_cast<char>(name[i] | 0x20);
            chosen[i] = capital ? static_cast<char>(lower - ('a' - 'A')) : lower;
        }
        if (const Lookup result = present(chosen); result != Lookup::absent)
            return result;
    }
    std::strcpy(chosen, name);
    return Lookup::absent;
}

} // namespace

Lookup find_listing(const char* name, ListingName& chosen)
{
    if (std::strlen(name) >= LISTING_NAME_CAPACITY)
        return Lookup::failed;
    const Lookup read = read_spelling(name, chosen);
    return read != Lookup::failed ? read : probe_spelling(name, chosen);
}
