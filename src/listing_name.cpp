// The case-blind lookup of the listing's name on POSIX; see listing_name.h.

#include "listing_name.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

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
    DIR* directory = opendir(".");
    if (!directory)
        return Lookup::failed;
    chosen[0] = '\0';
    int error;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (!entry) {
            error = errno;
            break;
        }
        if (!equal_ignoring_ascii_case(entry->d_name, name))
            continue;
        if (std::strcmp(entry->d_name, name) == 0) {
            std::strcpy(chosen, name);
            error = 0;
            break;
        }
        if (chosen[0] == '\0' || std::strcmp(entry->d_name, chosen) < 0)
            std::strcpy(chosen, entry->d_name);
    }
    closedir(directory);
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
