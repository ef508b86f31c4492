// The rule for the way to the listing; see listing_rule.h.

#include "listing_rule.h"

#include <sys/stat.h>

namespace {

bool others_may_write(const DirectoryFacts& directory)
{
    return (directory.mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Sticky and writable by more than its owner: the kernel's protected_regular
// draws the line there too.
bool is_shared(const DirectoryFacts& directory)
{
    return (directory.mode & S_ISVTX) != 0 && others_may_write(directory);
}

// Why owner cannot be trusted as anyone at all, or none when it can.
Refusal unknown_owner(uid_t owner, const TrustContext& context)
{
    if (context.names == UserNamespace::unknown)
        return Refusal::unknown_namespace;
    if (context.names == UserNamespace::partial && owner == context.overflow)
        return Refusal::unmapped_owner;
    return Refusal::none;
}

Refusal judge_proc_link(const EntryFacts& entry, const DirectoryFacts& directory, const TrustContext& context)
{
    if (directory.proc_root)
        return Refusal::none;
    if (const Refusal unknown = unknown_owner(entry.owner, context); unknown != Refusal::none)
        return unknown;
    return entry.owner == context.user || entry.owner == 0 ? Refusal::none : Refusal::others_proc_link;
}

// Its own parent did not choose it: whoever may move the directory the walk
// stood in could have moved it under theirs, so only its owner is asked.
Refusal judge_parent(const EntryFacts& entry, const TrustContext& context)
{
    if (const Refusal unknown = unknown_owner(entry.owner, context); unknown != Refusal::none)
        return unknown;
    return entry.owner == context.user || entry.owner == 0 ? Refusal::none : Refusal::others_parent;
}

} // namespace

Refusal judge(Role role, const EntryFacts& entry, const DirectoryFacts& directory, const TrustContext& context)
{
    if (role == Role::proc_link)
        return judge_proc_link(entry, directory, context);
    if (role == Role::parent)
        return judge_parent(entry, context);
    if (!others_may_write(directory))
        return Refusal::none;
    // Anyone may make a second name where protected_hardlinks is off: it is
    // no one's alone.
    if ((S_ISLNK(entry.mode) || S_ISREG(entry.mode)) && entry.names > 1)
        return Refusal::second_name;
    // Others may rename our entries here, but where they choose the file
    // (a shared directory's file, a link, a directory of links, a FIFO that
    // would hold the run and hand its listing to its maker), they could
    // reach ours.
    const bool fifo = S_ISFIFO(entry.mode);
    if (!is_shared(directory) && role == Role::listing && !fifo)
        return Refusal::none;
    if (const Refusal unknown = unknown_owner(entry.owner, context); unknown != Refusal::none)
        return unknown;
    if (entry.owner == context.user || entry.owner == directory.owner)
        return Refusal::none;
    if (role == Role::link)
        return Refusal::planted_link;
    if (role == Role::directory)
        return Refusal::others_directory;
    return fifo ? Refusal::others_fifo : Refusal::planted_entry;
}

UserNamespace read_uid_map(const char* text, unsigned long size)
{
    // Three numbers a line; counts past 2^32 cannot be and are not summed.
    unsigned long long fields[3] = {};
    unsigned field = 0;
    bool in_number = false;
    unsigned long long mapped = 0;
    for (unsigned long i = 0; i < size; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (field == 3 || fields[field] > 0xFFFFFFFFull)
                return UserNamespace::unknown;
            fields[field] = fields[field] * 10 + static_cast<unsigned>(c - '0');
            in_number = true;
        } else if (c == ' ' || c == '\n') {
            field += in_number;
            in_number = false;
            if (c == '\n') {
                if (field != 3)
                    return UserNamespace::unknown;
                mapped += fields[2];
                fields[0] = fields[1] = fields[2] = 0;
                field = 0;
            }
        } else {
            return UserNamespace::unknown;
        }
    }
    if (field != 0 || in_number)
        return UserNamespace::unknown;
    // Owner 4294967295 is (uid_t)-1, which no namespace maps.
    return mapped >= 0xFFFFFFFFull ? UserNamespace::whole : UserNamespace::partial;
}

const char* refusal_name(Refusal refusal)
{
    switch (refusal) {
    case Refusal::none:
        return "none";
    case Refusal::planted_entry:
        return "planted-entry";
    case Refusal::planted_link:
        return "planted-link";
    case Refusal::others_directory:
        return "others-directory";
    case Refusal::others_parent:
        return "others-parent";
    case Refusal::others_fifo:
        return "others-fifo";
    case Refusal::second_name:
        return "second-name";
    case Refusal::unmapped_owner:
        return "unmapped-owner";
    case Refusal::unknown_namespace:
        return "unknown-namespace";
    case Refusal::others_proc_link:
        return "others-proc-link";
    case Refusal::lookup_failed:
        return "lookup-failed";
    case Refusal::too_many_links:
        return "too-many-links";
    case Refusal::too_long:
        return "too-long";
    case Refusal::not_a_file:
        return "not-a-file";
    case Refusal::dangling:
        return "dangling";
    case Refusal::swapped:
        return "swapped";
    case Refusal::open_failed:
        return "open-failed";
    case Refusal::read_only:
        return "read-only";
    }
    return "unknown";
}
