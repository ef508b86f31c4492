#ifndef ZEVLIST_TESTS_MODEL_H
#define ZEVLIST_TESTS_MODEL_H

// The listing rules written as plainly as possible, sharing nothing with the
// program: what listing the program must make of a ZEV text file.

#include <string>

inline std::string model_listing(const std::string& input)
{
    std::string dos;
    long long number = 0;
    for (std::size_t at = 80; at + 80 <= input.size(); at += 80) {
        ++number;
        const char code = input[at];
        const std::string after_code = input.substr(at + 1, 78);
        std::string text = after_code.substr(0, after_code.find('\0'));
        if (code != '\0') {
            // Code and text are trimmed as one string.
            const std::string whole = code + text;
            const std::size_t last = whole.find_last_not_of(' ');
            text = last == std::string::npos || last == 0 ? "" : whole.substr(1, last);
        }
        std::string line = std::to_string(number);
        line.insert(0, line.size() < 3 ? 3 - line.size() : 0, ' ');
        line += ' ';
        line += code;
        line += ' ';
        line += text;
        line += '\n';
        for (char c : line)
            dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return dos;
}

#endif
