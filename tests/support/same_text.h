#ifndef ZEVLIST_TESTS_SAME_TEXT_H
#define ZEVLIST_TESTS_SAME_TEXT_H

// Compares two texts by their first differing line: GoogleTest's own diff of
// two long strings grows with the square of their lines, and a listing of
// 30,000 lines took the machine's memory with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace same_text_detail {

// The line of text that holds byte at, with its line end, and its number
// counted from 1.
inline std::string line_at(const std::string& text, std::size_t at, std::size_t& number)
{
    const std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
    number = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n'))
        + 1;
    const std::size_t end = text.find('\n', start);
    return testing::PrintToString(text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
}

} // namespace same_text_detail

// For EXPECT_PRED_FORMAT2(same_text, got, want).
inline testing::AssertionResult same_text(
    const char* got_expression, const char* want_expression, const std::string& got, const std::string& want)
{
    if (got == want)
        return testing::AssertionSuccess();
    const std::size_t shorter = std::min(got.size(), want.size());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(shorter), want.begin()).first
        - got.begin());
    std::size_t line = 0;
    const std::string want_line = same_text_detail::line_at(want, at, line);
    const std::string got_line = same_text_detail::line_at(got, at, line);
    return testing::AssertionFailure() << got_expression << " differs from " << want_expression << " at byte " << at
                                       << ", line " << line << " (" << got.size() << " bytes against " << want.size()
                                       << ")\n  want: " << want_line << "\n  got:  " << got_line;
}

// The same for a listing that may not have been made at all.
inline testing::AssertionResult same_text(const char* got_expression, const char* want_expression,
    const std::optional<std::string>& got, const std::string& want)
{
    if (!got)
        return testing::AssertionFailure() << got_expression << " made no listing";
    return same_text(got_expression, want_expression, *got, want);
}

// The same for every file of a directory: the same names, and each file by
// its first differing line. For EXPECT_PRED_FORMAT2(same_files, got, want).
template <typename Files>
testing::AssertionResult same_files(
    const char* got_expression, const char* want_expression, const Files& got, const Files& want)
{
    std::string got_names;
    std::string want_names;
    for (const auto& file : got)
        got_names += " " + file.first;
    for (const auto& file : want)
        want_names += " " + file.first;
    if (got_names != want_names)
        return testing::AssertionFailure()
            << got_expression << " holds" << got_names << ", " << want_expression << " holds" << want_names;
    for (const auto& [name, content] : want)
        if (const testing::AssertionResult same = same_text(name.c_str(), want_expression, got.at(name), content);
            !same)
            return same;
    return testing::AssertionSuccess();
}

#endif
