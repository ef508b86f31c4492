#ifndef ZEVLIST_LISTING_NAME_H
#define ZEVLIST_LISTING_NAME_H

// The listing's name on POSIX is case-blind, as on DOS: an existing entry in
// the current directory whose name matches in any case of ASCII letters is
// the listing, so that a second one never appears beside it. Where several
// match, the one spelled as given wins, then the first in byte order; a
// directory that grants search but not read is searched by looking up each
// spelling. Nothing is opened but the directory.

#include <climits>
#include <cstddef>

constexpr std::size_t LISTING_NAME_CAPACITY = NAME_MAX + 1;
using ListingName = char[LISTING_NAME_CAPACITY];

// found: chosen is the existing entry's name; absent: no entry matches, and
// chosen is name; failed: it cannot be told (the directory could not be
// read to its end nor every spelling looked up, or name is too long).
enum class Lookup { found, absent, failed };

Lookup find_listing(const char* name, ListingName& chosen);

#endif
