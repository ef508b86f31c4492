// Writes the inputs of the browser suite (tests/web) into a directory: the
// edge cases by name, and COUNT random files R0.zev, R1.zev, ... from the
// model's generator, sized as the DOS build's differential run sizes them.
// Usage: zevlist_web_inputs DIRECTORY COUNT

#include "random_input.h"
#include "random_pick.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

bool write_file(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string header()
{
    return "H" + std::string(78, ' ') + "\x1a";
}

// A LF and then a NUL at each of the 80 places of a record, both in a record
// full of text and in one of a short text and spaces: the code, the text,
// the trailing spaces and the end byte.
std::string line_feeds_and_nuls()
{
    std::string input = header();
    for (const char special : {'\n', '\0'})
        for (const bool full : {true, false})
            for (std::size_t at = 0; at < 80; ++at) {
                std::string record = "A";
                for (std::size_t i = 1; i < 79; ++i)
                    record += full || i < 20 ? static_cast<char>('a' + i % 26) : ' ';
                record += ' ';
                record[at] = special;
                input += record;
            }
    // A NUL code before a LF, and a LF code before a NUL.
    input += std::string("\0text\nmore", 10) + std::string(70, ' ');
    input += std::string("\ntext\0more", 10) + std::string(70, ' ');
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zevlist_web_inputs DIRECTORY COUNT\n");
        return 2;
    }
    const std::string directory = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::string fragment = "Aa fragment of a record" + std::string(14, ' ');
    bool written = write_file(directory + "/empty.zev", "") && write_file(directory + "/header.zev", header())
        && write_file(directory + "/fragment.zev", fragment)
        && write_file(directory + "/header-fragment.zev", header() + fragment)
        && write_file(directory + "/lf-nul.zev", line_feeds_and_nuls());
    std::mt19937_64 random(20261225);
    for (long number = 0; written && number < count; ++number)
        written = write_file(directory + "/R" + std::to_string(number) + ".zev",
            random_input(random, pick(random, 4) == 0 ? pick(random, 3) : pick(random, 400)));
    if (!written) {
        std::perror(directory.c_str());
        return 1;
    }
    return 0;
}
