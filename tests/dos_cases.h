#ifndef ZEVLIST_TESTS_DOS_CASES_H
#define ZEVLIST_TESTS_DOS_CASES_H

// The one table of DOS cases, which each DOS runs: DOSBox (tests/dos_test.cpp,
// a DOSBox to a case) and the real kernels, FreeDOS and MS-DOS 4.00 under
// qemu (tests/freedos_test.cpp, every case in one boot). A row says what
// the case needs; where a DOS cannot give it that, cannot_express() says
// why and the row is skipped there. A new case is one row in
// tests/dos_cases.cpp, with dosbox_cannot or real_kernels_cannot where only
// one kind of DOS can run it. The suites' builds define ZEVLIST_BINARY.

#include "harness.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

enum class Dos { dosbox, freedos, msdos4 };

// Where a case's current directory lies.
enum class Disk {
    own_directory, // DOSBox: a host directory as C:; a real kernel: C:\Cn, a directory of its own
    fat, // DOSBox: a FAT floppy image as A:; a real kernel: C:\Cn, as every disk of it is FAT
    write_protected_floppy, // a real kernel's A:, the boot floppy, write-protected
    small_disk, // a real kernel's D:, 504 KiB, empty
    small_root_directory, // a real kernel's E:, a root directory of 16 entries, full
};

struct Link {
    std::string name = {};
    std::string target = {};
};

struct DosCase {
    const char* name = "";
    Files before = {}; // in the case's directory
    // %D is the case's directory: c: or a: in DOSBox, C:\Cn on a real kernel.
    std::string tail = {};
    std::string out = {};
    int status = 0;
    Files after = {}; // names in capitals, as DOS makes them
    std::string cd = {}; // a directory of the case's, which the program runs in
    // A second drive for a directory of the case's ("." the case's own):
    // DOSBox mounts it, a real kernel makes it with C:\TOOLS\SUBST.COM.
    std::string second_drive = {};
    std::string second_drive_directory = ".";
    std::vector<std::string> faults = {}; // for tests/dos/fault.asm: "3F 2 1E", the second read
    Disk disk = Disk::own_directory;
    std::vector<Link> links = {}; // on the host
    std::vector<std::string> older = {}; // files of before dated an hour earlier than the rest
    // Where set, the listing is a part of it from the start, not all of it
    // and not nothing; after holds the other files.
    std::string listing_part_of = {};
    // DOS commands run first, one a line: %P is the program, %T\ the tools'
    // directory (DIRTY.COM, HOLE.COM, ...), %D as in tail.
    std::string first_commands = {};
    std::string keys = {}; // qemu's names of the keys typed once the program waits
    std::vector<std::string> attributes = {}; // mattrib's flags for files of before: "+h ZEVTEXT.LST"
    // What it runs first stays resident: on a real kernel, after every case
    // that does not.
    bool stays_resident = false;
    const char* dosbox_cannot = nullptr; // why DOSBox cannot run it, where it cannot
    const char* real_kernels_cannot = nullptr;
};

const std::vector<DosCase>& dos_cases();

// Why dos cannot run the case, or nullptr.
const char* cannot_express(const DosCase& row, Dos dos);

// The row's files of before in directory, dated now but those of older.
void write_before(const DosCase& row, const fs::path& directory);

// text with %D, %P and %T as a DOS has them.
std::string in_place(
    std::string text, const std::string& directory, const std::string& program, const std::string& tools);

inline const char* dos_program()
{
    return std::getenv("ZEVLIST_DOS_PROGRAM");
}

// Enough records for several reads and several writes of the listing, with
// LF, Ctrl-Z and CR in the text of every fifth.
std::string many_records(int count);

// What every DOS suite's case needs first: the DOS build, and mtools
// without their checks of the images' geometry.
class DosProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!dos_program())
            GTEST_SKIP() << "ZEVLIST_DOS_PROGRAM names no DOS build";
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
    }
};

// A row as a test's parameter, printed by its name: rows hold pages of files.
struct DosRow {
    std::size_t index;
};

inline void PrintTo(const DosRow& row, std::ostream* out)
{
    *out << dos_cases()[row.index].name;
}

inline std::vector<DosRow> dos_rows()
{
    std::vector<DosRow> rows;
    for (std::size_t index = 0; index < dos_cases().size(); ++index)
        rows.push_back({index});
    return rows;
}

// The name of each row's test.
inline std::string dos_case_name(const testing::TestParamInfo<DosRow>& info)
{
    return dos_cases()[info.param.index].name;
}

#endif
