#ifndef ZEVLIST_TESTS_SCRATCH_H
#define ZEVLIST_TESTS_SCRATCH_H

// Files for the suites that run the built program: a scratch directory per
// case, and whole files read and written as bytes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

inline std::string read_file(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline void write_file(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Every regular file under the directory, by relative path; symbolic links
// are not followed.
inline Files files_in(const fs::path& directory)
{
    Files files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (!entry.is_symlink() && entry.is_regular_file())
            files[fs::relative(entry.path(), directory).string()] = read_file(entry.path());
    return files;
}

struct ScratchDirectory {
    fs::path path;
    ScratchDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "zevlist-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

#endif
