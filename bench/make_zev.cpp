// Writes a deterministic, realistic ZEV text file: a header record, then
// records with a code from a small alphabet and a text of words of random
// length filled with spaces; about 1 % hold a LF, a NUL or a tab.
// Usage: make_zev RECORDS FILE

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// splitmix64: the same stream on every platform and library.
std::uint64_t next_random(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

const char* const WORDS[] = {"the", "pump", "housing", "valve", "seal", "of", "and", "cast", "iron", "bronze", "shaft",
    "cover", "bolt", "Nm", "torque", "see", "page", "12", "A-4", "drawing", "part", "no.", "replace", "check", "every",
    "500", "hours", "oil", "level", "filter", "inlet", "outlet"};
const char CODES[] = "TAAAAABCNNE ";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_zev RECORDS FILE\n");
        return 2;
    }
    const unsigned long long records = std::strtoull(argv[1], nullptr, 10);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (!file) {
        std::perror(argv[2]);
        return 1;
    }
    std::uint64_t state = 1987;
    char record[80];
    std::memset(record, ' ', sizeof record);
    std::memcpy(record, "HZEV TEXT FILE, MADE BY make_zev", 32);
    bool written = std::fwrite(record, 1, sizeof record, file) == sizeof record;
    for (unsigned long long number = 0; written && number < records; ++number) {
        std::memset(record, ' ', sizeof record);
        record[0] = CODES[next_random(state) % (sizeof CODES - 1)];
        const std::size_t length = next_random(state) % 79;
        std::string text;
        while (text.size() < length) {
            if (!text.empty())
                text += ' ';
            text += WORDS[next_random(state) % (sizeof WORDS / sizeof WORDS[0])];
        }
        std::memcpy(record + 1, text.data(), text.size() < 78 ? text.size() : 78);
        if (next_random(state) % 100 == 0)
            record[1 + next_random(state) % 78] = "\n\0\t"[next_random(state) % 3];
        written = std::fwrite(record, 1, sizeof record, file) == sizeof record;
    }
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
