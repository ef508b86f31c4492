#ifndef ZEVLIST_TESTS_CLI_CASE_H
#define ZEVLIST_TESTS_CLI_CASE_H

// A row of the black-box table, which runs the built program in a fresh
// directory and compares its standard output, its exit status and every
// file byte for byte; the builders of the shapes most rows take; and the
// inputs and file changes that the suite's files share.

#include "case_table.h"
#include "cli_expectations.h"
#include "harness.h"
#include "model.h"
#include "scratch.h"
#include "zev_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Named, since the rows of one table come from several files.
namespace cli {

struct CliCase {
    const char* name = "";
    Files before = {};
    Invocation invocation = {};
    std::string out = {};
    int status = 0;
    Files after = {};
    std::function<void(const fs::path&)> setup = nullptr;
    Needs needs = Needs::anything;
    // Which rule refused the listing, where the program tells it.
    std::string refusal = {};
};

class CliTest : public testing::TestWithParam<CliCase> { };

// A failing case prints its row's name, as case_table.h has the rows of a
// single file print theirs.
inline void PrintTo(const CliCase& row, std::ostream* out)
{
    *out << row.name;
}

// The builders take a row of its name, its files, its setup and needs, and
// an invocation whose arguments are in.zev unless it names others.
inline CliCase run_on_in_zev(CliCase row)
{
    if (row.invocation.args.empty())
        row.invocation.args = {"in.zev"};
    return row;
}

// Refused before anything is touched: the listing cannot be made, status
// 10, and every file as it was; by a check that is not the walk's rule, so
// the program names no rule.
inline CliCase refused(CliCase row)
{
    row = run_on_in_zev(std::move(row));
    row.out = CREATE_FAILED;
    row.status = 10;
    row.after = row.before;
    return row;
}

// Refused so by the walk's rule that the program names.
inline CliCase refused(const char* refusal, CliCase row)
{
    row = refused(std::move(row));
    row.refusal = refusal;
    return row;
}

// The input, a file of before that the first argument names, listed as the
// model lists it into the file listing (one of before, or a new one):
// nothing said, status 0, and every other file as it was.
inline CliCase lists_into(const std::string& listing, CliCase row)
{
    row = run_on_in_zev(std::move(row));
    row.out = "";
    row.status = 0;
    row.after = row.before;
    row.after[listing] = model_listing(row.before.at(row.invocation.args.front()));
    return row;
}

// A listing several blocks long, far longer than a pipe holds.
inline std::string big_input()
{
    std::string input = zev_header();
    for (int number = 1; number <= 20000; ++number)
        input += zev_record(static_cast<char>('A' + number % 26), "line " + std::to_string(number) + " of the text");
    return input;
}

inline const std::string BIG = big_input();
inline const std::string BIG_LISTING = model_listing(BIG);
inline const long long BIG_LISTING_SIZE = static_cast<long long>(BIG_LISTING.size());

// The sample with its last byte changed: the same size, other bytes.
inline const std::string SAMPLE_BUT_ITS_LAST_BYTE = SAMPLE.substr(0, SAMPLE.size() - 1) + "!";

inline const std::string OTHER = zev_header() + zev_record('O', "other");
inline const std::string OTHER_LISTING = "  1 O other\r\n";

inline void make_read_only(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

inline std::function<void(const fs::path&)> make_fifo(std::string name)
{
    return [name](const fs::path& directory) { mkfifo((directory / name).c_str(), 0644); };
}

// A writer that opens the input FIFO once the program opens it for reading.
inline void feed_fifo(const fs::path& directory)
{
    write_all(open((directory / "in.fifo").c_str(), O_WRONLY), SAMPLE);
}

inline void set_mode(const fs::path& path, mode_t mode)
{
    chmod(path.c_str(), mode);
}

// The entry itself, a link included, made nobody's.
inline void give_to_nobody(const fs::path& path)
{
    lchown(path.c_str(), NOBODY, NOGROUP);
}

// A symbolic link that nobody made.
inline void plant_link(const fs::path& target, const fs::path& link)
{
    fs::create_symlink(target, link);
    give_to_nobody(link);
}

// A directory like /tmp: sticky and writable by all.
inline void share(const fs::path& directory)
{
    set_mode(directory, 01777);
}

} // namespace cli

#endif
