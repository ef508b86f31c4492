#ifndef ZEVLIST_TESTS_CLI_EXPECTATIONS_H
#define ZEVLIST_TESTS_CLI_EXPECTATIONS_H

// What the program says, and a small input with its listing, for the suites
// that run the built program.

#include "zev_records.h"

#include <string>

inline const std::string USAGE = "\r\ntype ZEVLIST <filename>\r\n\r\nCreates a file called ZEVTEXT.LST\r\n";
inline const std::string OPEN_FAILED = "unable to open specified file\r\n";
inline const std::string CREATE_FAILED = "unable to create ZEVTEXT.LST\r\n";
inline const std::string READ_FAILED = "unable to read specified file\r\n";
inline const std::string WRITE_FAILED = "unable to write ZEVTEXT.LST\r\n";

inline const std::string SAMPLE = zev_header() + zev_record('A', "ALPHA") + zev_record(' ', "indented")
    + zev_record('Z', "") + zev_record('L', "two\nlines") + "fragment";
inline const std::string SAMPLE_LISTING = "  1 A ALPHA\r\n  2   indented\r\n  3 Z \r\n  4 L two\r\nlines\r\n";
inline const std::string OLD = "old listing\r\n";

#endif
