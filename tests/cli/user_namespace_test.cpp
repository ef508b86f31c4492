// Black-box case in user namespaces, where an owner that the namespace does
// not map shows as the overflow user.

#include "cli_case.h"

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace cli;

// In a user namespace an owner that it does not map shows as the overflow
// user: root's shared directory and another user's link there look alike,
// and neither is trusted. The user is nobody, whom the namespace maps.
TEST(Cli, UnmappedOwnersAreNotTrusted)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    const std::vector<std::string> program = command_line(Invocation {.args = {"in.zev"}, .user = User::nobody});
    struct Row {
        const char* namespace_option;
        bool planted;
        std::string out;
        int status;
        std::string refusal;
    };
    for (const Row& row : {Row {"--map-root-user", true, CREATE_FAILED, 10, "unmapped-owner"},
             Row {"--user", true, CREATE_FAILED, 10, "unmapped-owner"}, Row {"--map-root-user", false, "", 0, ""}}) {
        SCOPED_TRACE(std::string(row.namespace_option) + (row.planted ? ", planted link" : ", own listing"));
        ScratchDirectory scratch;
        const fs::path& d = scratch.path;
        share(d);
        write_file(d / "in.zev", OTHER);
        write_file(d / "important", OLD);
        give_to_nobody(d / "important");
        if (row.planted) {
            fs::create_symlink("important", d / "zevtext.lst");
            lchown((d / "zevtext.lst").c_str(), NOBODY - 1, NOGROUP - 1);
        } else {
            write_file(d / "zevtext.lst", OLD);
            give_to_nobody(d / "zevtext.lst");
        }
        const Result probe = run_program(d,
            Invocation {
                .args = {"unshare", row.namespace_option, "true"}, .user = User::nobody, .command = Command::as_given});
        if (probe.status != 0)
            GTEST_SKIP() << "no user namespace for nobody: " << probe.err;
        std::vector<std::string> words = {"unshare", row.namespace_option};
        words.insert(words.end(), program.begin(), program.end());
        const Result result
            = run_program(d, Invocation {.args = words, .user = User::nobody, .command = Command::as_given});
        SCOPED_TRACE(standard_error_of(result));
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(read_file(d / "important"), OLD);
        EXPECT_EQ(read_file(d / "zevtext.lst"), row.planted ? OLD : OTHER_LISTING);
        if (tells_refusals()) {
            EXPECT_EQ(refusal_of(result), row.refusal);
        }
    }
}

} // namespace
