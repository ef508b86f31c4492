#ifndef ZEVLIST_TESTS_ZEV_RECORDS_H
#define ZEVLIST_TESTS_ZEV_RECORDS_H

// Builders for ZEV text files in tests.

#include <cstddef>
#include <string>

// One 80-byte record: the code, the text filled with spaces to 78 bytes, and
// an end byte that must never reach a listing.
inline std::string zev_record(char code, const std::string& text, char end = '#')
{
    std::string record(1, code);
    record += text.substr(0, 78);
    record.resize(79, ' ');
    record += end;
    return record;
}

// A leading record full of what a listing must never show.
inline std::string zev_header()
{
    return zev_record('H', std::string("HEADER\n\0\r\x1a", 10) + "HEADER", '\0');
}

#endif
